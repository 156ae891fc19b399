#pragma once

#include "features/nutrition/diet_host.h"
#include "features/nutrition/diet_wizard_parts.h"
#include "features/nutrition/meal_slots.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;
class WizardOption;

// One food to log: the values of this portion (grams are shown only, never sent).
struct PendingMeal {
    QString name;
    int grams = 100;
    int kcal = 0;
    int protein = 0;
    int carbs = 0;
    int fat = 0;
    bool operator==(const PendingMeal&) const = default;

    // A recent meal of the backend: "Pasto" without a name, numbers cut to whole ones.
    static PendingMeal fromRecent(const QJsonObject& recent);
};

// The food dialog: name, grams, kcal and macros; refuses a blank name (silently) and negative
// values (the field is marked).
class PendingMealFormDialog : public QWidget {
    Q_OBJECT
public:
    explicit PendingMealFormDialog(std::optional<PendingMeal> meal, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_nameC; }
    QLineEdit* gramsField() const { return m_gramsC; }
    QLineEdit* kcalField() const { return m_calsC; }
    QLineEdit* proteinField() const { return m_proC; }
    QLineEdit* carbsField() const { return m_carbsC; }
    QLineEdit* fatField() const { return m_fatC; }
    QAbstractButton* saveButton() const { return m_save; }
    QString title() const { return m_titleText; }
    // The fields refused by the last save.
    QList<QLineEdit*> markedFields() const { return m_marked; }
    void save();

private:
    QString m_titleText;
    QLineEdit* m_nameC;
    QLineEdit* m_gramsC;
    QLineEdit* m_calsC;
    QLineEdit* m_proC;
    QLineEdit* m_carbsC;
    QLineEdit* m_fatC;
    QAbstractButton* m_save;
    QList<QLineEdit*> m_marked;
};

// Opens the food dialog over context; the food, or nothing when cancelled.
QCoro::Task<std::optional<PendingMeal>> showPendingMealForm(QWidget* context,
                                                            std::optional<PendingMeal> meal);

// Three steps to log several foods under one meal of today's diary: the foods (typed or from
// the recent meals), the meal they go to, a summary; one food logged at a time.
class AddMealsWizardSheet : public DietWizardShell {
    Q_OBJECT
public:
    static constexpr int kSteps = 3;

    AddMealsWizardSheet(ProviderContainer& container, DietHost host, QWidget* parent = nullptr);

    const QList<PendingMeal>& pendingMeals() const { return m_pending; }
    std::optional<QString> chosenMealType() const { return m_mealType; }
    std::optional<QJsonArray> recentMeals() const { return m_recents; }
    bool isSubmitting() const { return isSaving(); }
    QList<mealslots::MealSlot> visibleMealTypes() const;
    // The summary's note on foods the diary did not take ("2 alimenti non registrati").
    QString unloggedText() const;

    void addPending(const PendingMeal& meal);
    void addFromRecent(const QJsonObject& recent);
    void chooseMealType(const QString& key);
    QCoro::Task<> addFood();
    QCoro::Task<> editFood(int index);
    void removeFood(int index);
    QCoro::Task<> submitAll();

Q_SIGNALS:
    void recentsLoaded();
    void submitFinished();

protected:
    QString titleOf(int step) const override;
    bool canGoNext(int step) const override;
    QString lastStepLabel() const override;
    void updatePages() override;
    void save() override;

private:
    QWidget* buildStepFoods();
    QWidget* buildStepWhen();
    QWidget* buildStepSummary();
    QCoro::Task<> loadRecents();
    void rebuildFoods();
    void rebuildRecents();
    void rebuildWhen();
    void rebuildSummary();

    ProviderContainer& m_container;
    DietHost m_host;
    QList<PendingMeal> m_pending;
    std::optional<QString> m_mealType;
    std::optional<QJsonArray> m_recents;
    std::optional<QString> m_mealFrequency;
    int m_unlogged = 0;

    QWidget* m_recentsBox = nullptr;
    QVBoxLayout* m_foodsColumn = nullptr;
    QAbstractButton* m_addButton = nullptr;
    QLabel* m_whenCount = nullptr;
    QVBoxLayout* m_whenColumn = nullptr;
    QVBoxLayout* m_summaryColumn = nullptr;
    QLabel* m_unloggedLabel = nullptr;
};

// Opens the wizard over context in a diet sheet; true after every food was logged, nothing
// when it was closed otherwise.
QCoro::Task<std::optional<bool>> showAddMealsWizard(QWidget* context, ProviderContainer& container,
                                                    DietHost host);
