#pragma once

#include "features/nutrition/diet_host.h"
#include "features/nutrition/diet_widgets.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class MealSlotCard;
class ProgressRing;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TimerSource;

// One slot of the self-tracking view: label, time and what was eaten, the slot's kcal; a tap
// opens the add-meal menu.
class SelfSlotCard : public QAbstractButton {
    Q_OBJECT
public:
    SelfSlotCard(const QString& key, const QString& label, const QList<QJsonObject>& entries,
                 QWidget* parent = nullptr);
    QString key() const { return m_key; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString totalText() const { return m_total; }
    bool isEmptySlot() const { return m_empty; }
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_key;
    QString m_title;
    QString m_subtitle;
    QString m_total;
    bool m_empty;
};

// Timers of the plan rows' long press (tests put a manual source in).
extern const Provider<TimerSource> mealPlanTimersProvider;

// The day's meal plan on the diet home: a weekday picker, the planned meals of the weekday as
// meal slots with their ticks (a tick logs into today's diary, an untick removes the entry),
// or on today without a plan the self-tracking list of today's diary; the menu of the ways to
// add a meal and, for a self-managed client, the deletion of a planned meal.
class CalendarMealPlanCard : public QWidget {
    Q_OBJECT
public:
    using Inputs = MealPlanContainer::Inputs;

    CalendarMealPlanCard(ProviderContainer& container, DietHost host, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // Today in local time, from the clock; its diary key "YYYY-MM-DD"; 0 (Monday) .. 6.
    QDate today() const;
    QString todayKey() const;
    int todayIndex() const;

    bool isLoading() const { return m_loading; }
    const QSet<QString>& tickedKeys() const { return m_ticked; }
    const QHash<QString, qint64>& logIds() const { return m_logIds; }
    // Keys whose diary write (or the planned meal's deletion) has not answered yet.
    const QSet<QString>& busyKeys() const { return m_busy; }
    const QSet<QString>& collapsedTypes() const { return m_collapsed; }
    // "loading", "slots", "self", "empty" or "error" (nothing could be read yet).
    QString shownView() const { return m_view; }
    QString emptyText() const;
    QString dayTitle() const;
    QString dayDate() const;
    QAbstractButton* previousDayButton() const { return m_prev; }
    QAbstractButton* nextDayButton() const { return m_next; }
    QPushButton* dayButton() const { return m_dayButton; }
    QList<MealSlotCard*> slotCards() const;
    QList<SelfSlotCard*> selfCards() const;
    int loadsFinished() const { return m_loads; }

    QCoro::Task<> loadPlan();
    void applyPlanAndLog(std::optional<QJsonObject> plan, const QJsonArray& entries);
    QCoro::Task<> showDayPicker();
    QCoro::Task<> openAddMealsMenu();
    QCoro::Task<> openAddMealsWizard();
    QCoro::Task<> showMealOptions(QJsonObject meal);
    QCoro::Task<> toggleMealCheck(QString key, QJsonObject meal);

Q_SIGNALS:
    // After every merge and every load's end.
    void planLoaded();

private:
    void render();
    void renderSlots(const QJsonArray& day);
    void renderSelfTracking();
    void clearSelfCards();
    // A new value of read (after its first) loads the card again.
    void followRead(const AsyncProvider<QJsonObject>& read);
    // Reads again the plan and the diary, whichever failed.
    void retryRead();

    ProviderContainer& m_container;
    DietHost m_host;
    Inputs m_inputs;
    std::optional<QJsonObject> m_plan;
    bool m_loading = true;
    int m_loads = 0;
    // The diary answer the card last showed, to catch one that came during the first load.
    std::optional<QJsonObject> m_shownDay;
    QSet<QString> m_ticked;
    QHash<QString, qint64> m_logIds;
    QSet<QString> m_busy;
    QList<QJsonObject> m_todayLog;
    QHash<QString, int> m_chosen;
    QSet<QString> m_collapsed;
    std::optional<QString> m_mealFrequency;
    QString m_view;
    // The first reads failed and nothing was shown yet: what the error view says.
    std::optional<QString> m_loadError;
    bool m_everLoaded = false;
    bool m_reading = false;
    bool m_readAgain = false;

    QAbstractButton* m_prev;
    QAbstractButton* m_next;
    QPushButton* m_dayButton;
    QLabel* m_dayTitle;
    QLabel* m_dayDate;
    ProgressRing* m_spinner;
    QWidget* m_slotsBox;
    QVBoxLayout* m_slotsColumn;
    int m_slotsDay = -1;
    QStringList m_slotTypes;
    QHash<QString, MealSlotCard*> m_slotCards;
    QWidget* m_selfBox;
    QVBoxLayout* m_selfColumn;
    QWidget* m_emptyBox;
    QLabel* m_emptyText;
    QAbstractButton* m_retry = nullptr;
};
