#pragma once

#include "core/models/diet_progress.h"
#include "core/platform/provider_container.h"
#include "features/nutrition/diet_host.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QAbstractButton;

// How the weekly plan shows a meal type: colour, short label and emoji.
struct PlanMealType {
    QColor color;
    QString shortLabel;
    QString emoji;
};
PlanMealType planMealTypeOf(const QString& key);
// "Lunedì" .. "Domenica" and "LUN" .. "DOM" by weekday index (0 = Monday).
QString planDayName(int day);
QString planDayShort(int day);
// The map entries of a day grouped by meal type ("altro" without one): the five known types in
// their order, then the others by first occurrence; each group keeps the day's order.
QList<QPair<QString, QList<QJsonObject>>> planGroupMeals(const QJsonArray& meals);

// One day of the weekly plan at a time, with the day chips; editing when canEdit.
class WeeklyMealList : public QWidget {
    Q_OBJECT
public:
    WeeklyMealList(ProviderContainer& container, DietHost host, bool canEdit, QWidget* parent = nullptr);

    int selectedDay() const { return m_selectedDay; }
    int todayIndex() const { return m_today; }
    // No plan yet and the first load still running.
    bool isLoading() const { return m_loading; }
    void selectDay(int day);
    // The meals of a day as the plan holds them.
    QJsonArray mealsOf(int day) const;
    // The meal-type keys of the shown day's groups, in display order.
    QStringList shownGroups() const { return m_shownGroups; }

    QCoro::Task<> deleteMeal(qint64 id);
    void refreshPlan();
    QCoro::Task<> showCopyDaySheet(int day, QJsonArray meals);
    QCoro::Task<> copyDayToTargets(QList<QJsonObject> meals, QList<int> days);
    // Opens the add sheet for the day; the list does not wait for it.
    void showAddMealSheet(int day);

Q_SIGNALS:
    void copyFinished();
    void deleteFinished();

private:
    void onPlan(const AsyncValue<QJsonObject>& value);
    void render();
    QWidget* buildMealRow(const QJsonObject& meal, const PlanMealType& type);

    ProviderContainer& m_container;
    DietHost m_host;
    bool m_canEdit;
    int m_today;
    int m_selectedDay;
    bool m_loading = true;
    QJsonObject m_plan;
    QSet<qint64> m_deleting;
    QStringList m_shownGroups;
    QList<QAbstractButton*> m_chips;
    QLabel* m_dayTitle;
    QLabel* m_dayCount;
    QAbstractButton* m_copy = nullptr;
    QAbstractButton* m_add = nullptr;
    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
};

// The client's diet plan page: the four daily targets and the weekly meal list, over the
// window until closed.
class DietPlanPage : public QWidget {
    Q_OBJECT
public:
    DietPlanPage(ProviderContainer& container, DietHost host, bool hasNutritionist,
                 DietProgress progress, std::function<void()> onDietChanged, QWidget* window);

    // Opens the page over context's window with the loaded client data; nullptr (and nothing
    // shown) while the client data has not loaded.
    static DietPlanPage* open(QWidget* context, ProviderContainer& container, DietHost host,
                              std::function<void()> onDietChanged);

    bool hasDietTargets() const { return m_progress.calories.target > 0; }
    bool canSelfManage() const { return !m_hasNutritionist; }
    WeeklyMealList* mealList() const { return m_list; }

    QCoro::Task<> resetDiet();
    void goBack();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildNoDietView();
    QWidget* buildPlanView();

    ProviderContainer& m_container;
    DietHost m_host;
    bool m_hasNutritionist;
    DietProgress m_progress;
    std::function<void()> m_onDietChanged;
    WeeklyMealList* m_list = nullptr;
    QPointer<QWidget> m_opener; // the page it was opened from
};
