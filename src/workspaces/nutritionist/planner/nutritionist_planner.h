#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner_store.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

// One meal slot of the day view.
struct PlannerMealSlot {
    QString key;
    QString label;
    QString emoji;
};

namespace plannerrules {
// The slots of a day with count meals (anything outside 1..8 takes the list of 5).
QList<PlannerMealSlot> mealSlots(int count);
QString weekdayName(int day);
// 150.0 -> "150", 12.34 -> "12.3", 7.06 -> "7.1".
QString fmtNum(double v);
struct DayTotals {
    double kcal = 0, protein = 0, carbs = 0, fat = 0;
};
// Every placed food of the day, also in slots the meal count hides.
DayTotals dayTotals(const PlannerDayPlan& day);
int foodCount(const PlannerWeekPlan& plan);
// The amount dialog: the field read as a whole number (0 when it is not one), its preview, what
// the field becomes when the unit changes, the placed food "Aggiungi" gives (none: stays open).
int amountValue(const QString& text);
QString amountPreview(const PlannerFoodItem& food, const QString& text, const QString& unit);
QString amountAfterUnitChange(const QString& text, const QString& newUnit);
QString amountPrompt(const QString& unit);
std::optional<PlannerAssignedFood> amountResult(const PlannerFoodItem& food, const QString& text, const QString& unit);
QString copiedMessage(int sourceDay, int days);
QString clearQuestion(int count, bool standard);
} // namespace plannerrules

// The planner's state over its store: the plan being edited (the open standard's, else the
// selected client's draft), meal counts, and the writes after every change.
class NutritionistPlanner : public QObject {
    Q_OBJECT
public:
    static inline const QString kUnreadableMessage =
        QStringLiteral("Alcuni dati del pianificatore salvati su questo PC non erano leggibili: sono stati saltati.");
    static inline const QString kWriteFailedMessage =
        QStringLiteral("Impossibile salvare il piano su questo PC: le ultime modifiche potrebbero andare perse.");
    static inline const QString kNothingToCopy = QStringLiteral("Nessun alimento da copiare in questo giorno.");

    explicit NutritionistPlanner(std::shared_ptr<QSettings> prefs, QObject* parent = nullptr);

    // Claims the keys for the account and reads all eight; until then nothing is written.
    void open(const QString& accountId);
    bool isLoaded() const { return m_loaded; }

    const PlannerData& data() const { return m_data; }
    PlannerData& data() { return m_data; }

    std::optional<QString> selectedClientId;
    std::optional<QString> editingTemplateId;
    int selectedDayIndex = 0;

    std::optional<QString> pinScopeKey() const;
    int mealsForDay(const QString& clientId, int day) const;
    int currentMealsPerDay() const;
    PlannerDietTemplate* editingTemplate();
    PlannerWeekPlan& weeklyFoodAssignment();
    QList<PlannerMealSlot> currentMealSlots() const { return plannerrules::mealSlots(currentMealsPerDay()); }

    // Changes of the plan, each written at once.
    void addFood(const QString& slot, const PlannerAssignedFood& food);
    void removeFood(const QString& slot, int index);
    void setCurrentMealsPerDay(int count);
    // Copies the selected day onto each target day with its meal count; false (and the
    // message) when the day holds no food.
    bool copyDayTo(const QList<int>& targets);
    void clearPlan();
    void persistCurrentPlan();
    bool saveKey(const char* key);

    // The catalogue (nutritionist_planner_foods.cpp): built-in and custom foods without the
    // hidden ones; foodsRevision moves whenever that list changes.
    QList<PlannerFoodItem> allFoods() const;
    int foodsRevision() const { return m_foodsRevision; }
    QSet<QString> currentPinnedIds() const;
    // Pins or unpins in the current scope; nothing without one.
    void togglePinned(const QString& foodId);
    void addCustomFood(const PlannerFoodItem& food);
    // Placements of a food over every client's draft (standards not counted).
    int placementsOf(const QString& foodId) const;
    // Deletes a custom food or hides a built-in one, and takes it out of every client's draft;
    // gives the placements removed.
    int deleteFood(const PlannerFoodItem& food);

    // Diet standards (nutritionist_planner_templates.cpp). Names are compared lower-cased.
    bool templateNameExists(const QString& name, const std::optional<QString>& exceptId = std::nullopt) const;
    // Appends "tpl_<ms>" with the name and opens it on Monday.
    QString createTemplate(const QString& name, qint64 nowMs);
    void renameTemplate(const QString& id, const QString& name);
    // Removes the standard (closing it when open); drafts copied from it stay.
    void deleteTemplate(const QString& id);
    void openTemplate(const std::optional<QString>& id);
    // Replaces the client's draft by a copy of the standard's week, sets the client's meal
    // counts of the standard's days and notes the client under the standard.
    void assignTemplateToClient(const QString& templateId, const QString& clientId);

signals:
    void changed();
    void message(const QString& text);

private:
    std::shared_ptr<QSettings> m_prefs;
    std::unique_ptr<NutritionistPlannerStore> m_store;
    PlannerData m_data;
    PlannerWeekPlan m_scratchPlan;
    PlannerDietTemplate m_scratchTemplate;
    bool m_loaded = false;
    int m_foodsRevision = 0;
    bool m_writeFailShown = false;
};
