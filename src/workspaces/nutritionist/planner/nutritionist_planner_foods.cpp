/*
 * Changes the planner's foods and pins in m_data, then saves the stored keys it touched and emits
 * changed(), in that order. Adding or deleting a food also raises m_foodsRevision, while pinning
 * does not. Pins belong to the scope pinScopeKey() gives; without one they read as empty and
 * cannot be changed.
 */
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

QList<PlannerFoodItem> NutritionistPlanner::allFoods() const
{
    return plannercatalogue::allFoods(m_data.customFoods, m_data.hiddenFoodIds);
}

QSet<QString> NutritionistPlanner::currentPinnedIds() const
{
    const std::optional<QString> scope = pinScopeKey();
    if (!scope)
        return {};
    const QStringList ids = m_data.pinnedFoodIds.value(*scope);
    return QSet<QString>(ids.begin(), ids.end());
}

void NutritionistPlanner::togglePinned(const QString& foodId)
{
    const std::optional<QString> scope = pinScopeKey();
    if (!scope)
        return;
    // operator[] creates the list on the first pin of a scope. Removing the last pin leaves an
    // empty list under that key.
    QStringList& ids = m_data.pinnedFoodIds[*scope];
    if (ids.contains(foodId))
        ids.removeAll(foodId);
    else
        ids << foodId;
    saveKey(NutritionistPlannerStore::kPinnedFoods);
    emit changed();
}

void NutritionistPlanner::addCustomFood(const PlannerFoodItem& food)
{
    m_data.customFoods << food;
    ++m_foodsRevision;
    saveKey(NutritionistPlannerStore::kCustomFoods);
    emit changed();
}

// Counts placements across all client drafts, not just one plan: the same food twice in one slot
// counts 2.
int NutritionistPlanner::placementsOf(const QString& foodId) const
{
    int n = 0;
    for (const PlannerWeekPlan& plan : m_data.clientDrafts)
        for (const PlannerDayPlan& day : plan)
            for (const QList<PlannerAssignedFood>& slot : day)
                n += int(std::count_if(slot.begin(), slot.end(),
                                       [&](const PlannerAssignedFood& a) { return a.food.id == foodId; }));
    return n;
}

int NutritionistPlanner::deleteFood(const PlannerFoodItem& food)
{
    // Counted before the drafts are purged below, as afterwards the result would be 0.
    const int removed = placementsOf(food.id);
    // A custom food is dropped from its list, while any other is only marked hidden, once per id.
    if (food.isCustom)
        m_data.customFoods.removeIf([&](const PlannerFoodItem& f) { return f.id == food.id; });
    else if (!m_data.hiddenFoodIds.contains(food.id))
        m_data.hiddenFoodIds << food.id;
    // Slots left empty stay as empty lists.
    for (PlannerWeekPlan& plan : m_data.clientDrafts)
        for (PlannerDayPlan& day : plan)
            for (QList<PlannerAssignedFood>& slot : day)
                slot.removeIf([&](const PlannerAssignedFood& a) { return a.food.id == food.id; });
    ++m_foodsRevision;
    saveKey(food.isCustom ? NutritionistPlannerStore::kCustomFoods : NutritionistPlannerStore::kHiddenFoods);
    saveKey(NutritionistPlannerStore::kClientDrafts);
    emit changed();
    return removed;
}
