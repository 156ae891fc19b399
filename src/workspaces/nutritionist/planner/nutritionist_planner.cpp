/*
 * Holds the rules for meal slots, amounts and totals of a weekly food plan, and the state object
 * that edits and saves that plan. The plan being edited follows the selection: an open standard
 * comes first, then the selected client's draft, else an empty scratch plan. An edit changes
 * m_data in memory, is written through saveKey() and is then announced with changed(). open() has
 * to run first, because saveKey() refuses to write until the stored data has been loaded.
 */
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <cmath>

namespace plannerrules {

namespace {
// Scans the list for the key; an unknown key gives the first entry, "pasto". The list is static,
// so the returned reference stays valid.
const PlannerMealSlot& plannerSlot(const char* key)
{
    static const QList<PlannerMealSlot> all{
        {QStringLiteral("pasto"), QStringLiteral("Pasto"), QStringLiteral("\U0001F37D\uFE0F")},
        {QStringLiteral("colazione"), QStringLiteral("Colazione"), QStringLiteral("\u2600\uFE0F")},
        {QStringLiteral("spuntino"), QStringLiteral("Spuntino"), QStringLiteral("\U0001F34E")},
        {QStringLiteral("pre_pranzo"), QStringLiteral("Pre pranzo"), QStringLiteral("\U0001F957")},
        {QStringLiteral("pranzo"), QStringLiteral("Pranzo"), QStringLiteral("\U0001F35D")},
        {QStringLiteral("spuntino_pom"), QStringLiteral("Spuntino pomeriggio"), QStringLiteral("\U0001F968")},
        {QStringLiteral("merenda"), QStringLiteral("Merenda"), QStringLiteral("\U0001F964")},
        {QStringLiteral("cena"), QStringLiteral("Cena"), QStringLiteral("\U0001F319")},
        {QStringLiteral("spuntino_ser"), QStringLiteral("Spuntino sera"), QStringLiteral("\U0001F330")},
    };
    for (const PlannerMealSlot& s : all)
        if (s.key == QLatin1String(key))
            return s;
    return all.first();
}

// Half away from zero.
long plannerRound(double v)
{
    return std::lround(v);
}
} // namespace

QList<PlannerMealSlot> mealSlots(int count)
{
    static const QList<QList<const char*>> table{
        {"pasto"},
        {"pranzo", "cena"},
        {"colazione", "pranzo", "cena"},
        {"colazione", "pranzo", "merenda", "cena"},
        {"colazione", "spuntino", "pranzo", "merenda", "cena"},
        {"colazione", "spuntino", "pranzo", "merenda", "cena", "spuntino_ser"},
        {"colazione", "spuntino", "pranzo", "spuntino_pom", "merenda", "cena", "spuntino_ser"},
        {"colazione", "spuntino", "pre_pranzo", "pranzo", "spuntino_pom", "merenda", "cena", "spuntino_ser"},
    };
    // Keeps count - 1 inside the eight rows of the table: 0 or 9 becomes 5 and reads row 4.
    if (count < 1 || count > 8)
        count = 5;
    QList<PlannerMealSlot> slotList;
    for (const char* key : table[count - 1]) {
        PlannerMealSlot s = plannerSlot(key);
        // From six meals on the day also has an evening snack, so the plain one is labelled as the
        // morning snack. Only the label of this copy changes; the key stays, so foods stored under
        // it are still found.
        if (s.key == QLatin1String("spuntino") && count >= 6)
            s.label = QStringLiteral("Spuntino mattina");
        slotList << s;
    }
    return slotList;
}

QString weekdayName(int day)
{
    static const QStringList names{QStringLiteral("Lunedì"), QStringLiteral("Martedì"), QStringLiteral("Mercoledì"),
                                   QStringLiteral("Giovedì"), QStringLiteral("Venerdì"), QStringLiteral("Sabato"),
                                   QStringLiteral("Domenica")};
    // The second modulo brings negative days into 0..6: -1 gives (-1 + 7) % 7 = 6, Domenica, while
    // 7 wraps to 0, Lunedì.
    return names.value(((day % 7) + 7) % 7);
}

QString fmtNum(double v)
{
    // Only an exactly whole value loses its decimal: 12.04 takes the other path and gives "12.0".
    if (v == std::floor(v))
        return QString::number(qint64(v));
    return QString::number(v, 'f', 1);
}

DayTotals dayTotals(const PlannerDayPlan& day)
{
    DayTotals t;
    for (const QList<PlannerAssignedFood>& slot : day)
        for (const PlannerAssignedFood& a : slot) {
            t.kcal += a.actualKcal();
            t.protein += a.actualProtein();
            t.carbs += a.actualCarbs();
            t.fat += a.actualFat();
        }
    return t;
}

// Counts placements, not distinct foods: the same food placed twice adds 2.
int foodCount(const PlannerWeekPlan& plan)
{
    int n = 0;
    for (const PlannerDayPlan& day : plan)
        for (const QList<PlannerAssignedFood>& slot : day)
            n += int(slot.size());
    return n;
}

int amountValue(const QString& text)
{
    bool ok = false;
    // The whole text has to parse, so "12.5" or an empty field ends as 0, while "-3" passes
    // through as -3.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString amountPreview(const PlannerFoodItem& food, const QString& text, const QString& unit)
{
    const int n = amountValue(text);
    if (unit == QLatin1String("qty"))
        return QStringLiteral("%1 \u00D7 %2").arg(n).arg(food.name);
    // Food values are per 100, so 89 kcal at an amount of 150 gives 133.5 and shows 134.
    auto part = [n](double per100) { return plannerRound(per100 * n / 100.0); };
    return QStringLiteral("\u2248 %1 kcal  \u00B7  P%2g  C%3g  G%4g")
        .arg(part(food.kcal))
        .arg(part(food.protein))
        .arg(part(food.carbs))
        .arg(part(food.fat));
}

// Replaces an amount that would be out of scale in the new unit: 150 becomes "1" for pieces, and 2
// becomes "100" for other units. The limits are kept as typed (20 pieces, 5 of another unit).
// Unreadable text counts as 0, so it stays for pieces and becomes "100" otherwise.
QString amountAfterUnitChange(const QString& text, const QString& newUnit)
{
    const int n = amountValue(text);
    if (newUnit == QLatin1String("qty") && n > 20)
        return QStringLiteral("1");
    if (newUnit != QLatin1String("qty") && n < 5)
        return QStringLiteral("100");
    return text;
}

QString amountPrompt(const QString& unit)
{
    if (unit == QLatin1String("qty"))
        return QStringLiteral("Quante unità?  (es. 1 banana, 2 arance…)");
    return QStringLiteral("Quanti ") + unit + QStringLiteral(" vuoi assegnare?");
}

std::optional<PlannerAssignedFood> amountResult(const PlannerFoodItem& food, const QString& text, const QString& unit)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Zero and negative amounts are refused like unreadable text, so a placed food made here has
    // an amount of at least 1.
    if (!ok || n <= 0)
        return std::nullopt;
    return PlannerAssignedFood{food, n, unit};
}

QString copiedMessage(int sourceDay, int days)
{
    return QStringLiteral("\"%1\" copiato in %2 %3.")
        .arg(weekdayName(sourceDay))
        .arg(days)
        .arg(days == 1 ? QStringLiteral("giorno") : QStringLiteral("giorni"));
}

QString clearQuestion(int count, bool standard)
{
    return QStringLiteral("Sei sicuro di voler eliminare tutti gli alimenti (%1) da %2? Questa azione non può essere annullata.")
        .arg(count)
        .arg(standard ? QStringLiteral("lo standard") : QStringLiteral("la dieta del cliente"));
}

} // namespace plannerrules

// The store is built from *m_prefs because prefs has already been moved from. m_prefs is declared
// before m_store, so it is set first and released last. prefs must not be null.
NutritionistPlanner::NutritionistPlanner(std::shared_ptr<QSettings> prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(std::move(prefs))
    , m_store(std::make_unique<NutritionistPlannerStore>(*m_prefs))
{
}

// Claims the keys before reading them. Damaged entries raise a message but do not stop the load,
// and the raised foods revision marks lists built from the earlier data as outdated.
void NutritionistPlanner::open(const QString& accountId)
{
    m_store->claimFor(accountId);
    QStringList damaged;
    m_data = m_store->load(&damaged);
    m_loaded = true;
    ++m_foodsRevision;
    if (!damaged.isEmpty())
        emit message(kUnreadableMessage);
    emit changed();
}

std::optional<QString> NutritionistPlanner::pinScopeKey() const
{
    if (editingTemplateId)
        return QStringLiteral("template:") + *editingTemplateId;
    if (selectedClientId)
        return QStringLiteral("client:") + *selectedClientId;
    return std::nullopt;
}

// The key is client id, bar, day, such as "abc|2"; setCurrentMealsPerDay() and copyDayTo() must
// build it the same way. A day without an entry has 5 meals.
int NutritionistPlanner::mealsForDay(const QString& clientId, int day) const
{
    return m_data.clientMealsPerDay.value(clientId + QLatin1Char('|') + QString::number(day), 5);
}

int NutritionistPlanner::currentMealsPerDay() const
{
    if (editingTemplateId) {
        for (const PlannerDietTemplate& t : m_data.dietTemplates)
            if (t.id == *editingTemplateId)
                return t.mealsPerDay.value(selectedDayIndex, 5);
        // An open standard that is not in the list gives 5 and does not fall back to the client.
        return 5;
    }
    if (selectedClientId)
        return mealsForDay(*selectedClientId, selectedDayIndex);
    return 5;
}

// The pointer leads into m_data.dietTemplates, so do not keep it across a change to that list. It
// is null when no standard is open or its id is not found.
PlannerDietTemplate* NutritionistPlanner::editingTemplate()
{
    if (!editingTemplateId)
        return nullptr;
    for (PlannerDietTemplate& t : m_data.dietTemplates)
        if (t.id == *editingTemplateId)
            return &t;
    return nullptr;
}

// Returns a live reference for the caller to edit and then persist. The client branch creates an
// empty draft on first use. Without a target the scratch plan is emptied on each call, so edits
// made there do not carry over.
PlannerWeekPlan& NutritionistPlanner::weeklyFoodAssignment()
{
    if (editingTemplateId) {
        if (PlannerDietTemplate* t = editingTemplate())
            return t->weeklyPlan;
        m_scratchTemplate = {};
        return m_scratchTemplate.weeklyPlan;
    }
    if (selectedClientId)
        return m_data.clientDrafts[*selectedClientId];
    m_scratchPlan.clear();
    return m_scratchPlan;
}

void NutritionistPlanner::addFood(const QString& slot, const PlannerAssignedFood& food)
{
    weeklyFoodAssignment()[selectedDayIndex][slot].append(food);
    persistCurrentPlan();
    emit changed();
}

void NutritionistPlanner::removeFood(const QString& slot, int index)
{
    QList<PlannerAssignedFood>& list = weeklyFoodAssignment()[selectedDayIndex][slot];
    // A stale index leaves the list as it is, with no write and no signal.
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    persistCurrentPlan();
    emit changed();
}

// Stores count unchecked; mealSlots() shows five slots for a value outside 1..8. Foods in slots
// that a lower count hides stay in the plan.
void NutritionistPlanner::setCurrentMealsPerDay(int count)
{
    if (editingTemplateId) {
        PlannerDietTemplate* t = editingTemplate();
        if (!t)
            return;
        t->mealsPerDay[selectedDayIndex] = count;
        saveKey(NutritionistPlannerStore::kDietTemplates);
    } else if (selectedClientId) {
        m_data.clientMealsPerDay[*selectedClientId + QLatin1Char('|') + QString::number(selectedDayIndex)] = count;
        saveKey(NutritionistPlannerStore::kMealsPerDay);
    } else {
        return;
    }
    emit changed();
}

bool NutritionistPlanner::copyDayTo(const QList<int>& targets)
{
    PlannerWeekPlan& plan = weeklyFoodAssignment();
    // A copy, not a reference, because plan[day] below may insert into the same container or
    // overwrite the source day.
    const PlannerDayPlan source = plan.value(selectedDayIndex);
    // Wraps the day in a one-day week so that foodCount() can count it.
    if (plannerrules::foodCount(PlannerWeekPlan{{0, source}}) == 0) {
        emit message(kNothingToCopy);
        return false;
    }
    // Having no target days counts as success, but nothing is written or announced.
    if (targets.isEmpty())
        return true;
    const int sourceMeals = currentMealsPerDay();
    PlannerDietTemplate* t = editingTemplateId ? editingTemplate() : nullptr;
    for (int day : targets) {
        plan[day] = source;
        if (t)
            t->mealsPerDay[day] = t->mealsPerDay.value(selectedDayIndex, 5);
        else if (!editingTemplateId && selectedClientId)
            m_data.clientMealsPerDay[*selectedClientId + QLatin1Char('|') + QString::number(day)] = sourceMeals;
    }
    persistCurrentPlan();
    // A standard carries its meal counts inside itself, so the save above covers them. A client's
    // counts live under their own key and need this second write.
    if (!editingTemplateId)
        saveKey(NutritionistPlannerStore::kMealsPerDay);
    emit message(plannerrules::copiedMessage(selectedDayIndex, int(targets.size())));
    emit changed();
    return true;
}

// Empties every day of the current plan but leaves the meal counts.
void NutritionistPlanner::clearPlan()
{
    weeklyFoodAssignment().clear();
    persistCurrentPlan();
    emit changed();
}

void NutritionistPlanner::persistCurrentPlan()
{
    saveKey(editingTemplateId ? NutritionistPlannerStore::kDietTemplates : NutritionistPlannerStore::kClientDrafts);
}

bool NutritionistPlanner::saveKey(const char* key)
{
    // Nothing is written over a key that has not been read yet.
    if (!m_loaded)
        return false;
    if (m_store->save(QLatin1String(key), m_data))
        return true;
    // The warning appears on the first failed write only, so a run of edits does not repeat it.
    // The edit stays in memory even when the write fails.
    if (!m_writeFailShown) {
        m_writeFailShown = true;
        emit message(kWriteFailedMessage);
    }
    return false;
}
