/*
 * Manages the planner's diet standards: creating, renaming, deleting, opening and copying them to
 * a client. Each edit changes m_data first, then saves the keys it touched, then emits changed()
 * so views redraw from the new state.
 */
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

bool NutritionistPlanner::templateNameExists(const QString& name, const std::optional<QString>& exceptId) const
{
    // Case is ignored, so "Dieta A" clashes with "dieta a". exceptId leaves out the standard being
    // renamed, which may keep its own name.
    const QString lower = name.toLower();
    for (const PlannerDietTemplate& t : m_data.dietTemplates)
        if ((!exceptId || t.id != *exceptId) && t.name.toLower() == lower)
            return true;
    return false;
}

QString NutritionistPlanner::createTemplate(const QString& name, qint64 nowMs)
{
    PlannerDietTemplate t;
    t.id = QStringLiteral("tpl_") + QString::number(nowMs);
    t.name = name;
    m_data.dietTemplates << t;
    saveKey(NutritionistPlannerStore::kDietTemplates);
    // openTemplate emits changed(), so no second signal is needed here.
    openTemplate(t.id);
    return t.id;
}

void NutritionistPlanner::renameTemplate(const QString& id, const QString& name)
{
    for (PlannerDietTemplate& t : m_data.dietTemplates)
        if (t.id == id)
            t.name = name;
    saveKey(NutritionistPlannerStore::kDietTemplates);
    emit changed();
}

void NutritionistPlanner::deleteTemplate(const QString& id)
{
    m_data.dietTemplates.removeIf([&](const PlannerDietTemplate& t) { return t.id == id; });
    // Closes the standard before the signal, so listeners don't look for an open one that is gone.
    if (editingTemplateId == id)
        editingTemplateId.reset();
    saveKey(NutritionistPlannerStore::kDietTemplates);
    emit changed();
}

void NutritionistPlanner::openTemplate(const std::optional<QString>& id)
{
    editingTemplateId = id;
    selectedDayIndex = 0;
    emit changed();
}

void NutritionistPlanner::assignTemplateToClient(const QString& templateId, const QString& clientId)
{
    // Points into dietTemplates, which must not be modified while it is in use; the writes below
    // go to other containers.
    const PlannerDietTemplate* source = nullptr;
    for (const PlannerDietTemplate& t : m_data.dietTemplates)
        if (t.id == templateId)
            source = &t;
    if (!source)
        return;
    // Only the standard's days: a day it lacks is absent from the new draft.
    m_data.clientDrafts[clientId] = source->weeklyPlan;
    // Day 2 with 5 meals for client "c7" is stored as "c7|2" -> 5.
    for (auto it = source->mealsPerDay.begin(); it != source->mealsPerDay.end(); ++it)
        m_data.clientMealsPerDay[clientId + QLatin1Char('|') + QString::number(it.key())] = it.value();
    QStringList& clients = m_data.templateAssignments[templateId];
    if (!clients.contains(clientId))
        clients << clientId;
    saveKey(NutritionistPlannerStore::kClientDrafts);
    saveKey(NutritionistPlannerStore::kMealsPerDay);
    saveKey(NutritionistPlannerStore::kTemplateAssignments);
    emit changed();
}
