/*
 * Keeps the state of an agenda that has two forms, a narrow one and a wide one, inside a single
 * widget. The position in time is held twice, as a week start with a day index and as a month with
 * a selected date, so a change to navigation has to consider both pairs. The trainer's profile
 * comes in as an AsyncValue, which also has room for a state without data. Most child widgets are
 * plain pointers that start as null, and each form has its own pending section while the change
 * requests exist once.
 */
#pragma once

#include "core/models/trainer_models.h"
#include "core/platform/provider_container.h"
#include "workspaces/trainer/agenda/agenda_requests.h"
#include "workspaces/trainer/agenda/agenda_rules.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <memory>

class AgendaMiniMonth;
class AgendaMonthGrid;
class AppSheet;
class AppointmentAnswers;
class Clock;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TrainerChangeRequestsSection;
class TrainerPendingSection;
class PullRefreshArea;
class WeekDayPicker;

// The trainer's agenda: up to 1024 wide a list with the requests, today's card and the week
// strip; wider a toolbar, a side column (mini month, the day's events, the requests) and the
// month grid. Dates are local calendar days; today is read from the clock at each build.
class TrainerScheduleScreen : public QWidget {
    Q_OBJECT
public:
    // The container is kept by reference, so it must outlive the screen. The clock is shared, and
    // leaving it out passes an empty pointer.
    explicit TrainerScheduleScreen(ProviderContainer& container, std::shared_ptr<const Clock> clock = {},
                                   QWidget* parent = nullptr);
    ~TrainerScheduleScreen() override;

    QDate today() const;
    bool isWide() const;
    QDate weekStart() const { return m_weekStart; }
    int selectedDayIndex() const { return m_selectedDayIndex; }
    QDate currentMonth() const { return m_currentMonth; }
    QDate selectedDate() const { return m_selectedDate; }

    void changeWeek(int weeks);
    void changeMonth(int delta);
    void goToToday();
    void selectWeekDay(int index);
    void selectDate(const QDate& day);
    AppSheet* showEventDetail(const TrainerEvent& event);

    QStackedWidget* pages() const { return m_pages; }
    QLabel* todaySummary() const { return m_todaySummary; }
    QLabel* monthTitle() const { return m_monthTitle; }
    QLabel* dayTitle() const { return m_dayTitle; }
    QLabel* errorLabel() const { return m_error; }
    WeekDayPicker* weekPicker() const { return m_weekPicker; }
    AgendaMonthGrid* monthGrid() const { return m_grid; }
    AgendaMiniMonth* miniMonth() const { return m_mini; }
    PullRefreshArea* narrowArea() const { return m_narrowArea; }
    // The texts of the selected week day's rows and of the side column's tiles.
    QStringList weekRowTitles() const;
    QStringList sideTileTitles() const;
    // Returns one of two separate instances, picked by the argument and not by the screen's
    // present width.
    TrainerPendingSection* pendingSection(bool wide) const { return wide ? m_pendingWide : m_pendingNarrow; }
    TrainerChangeRequestsSection* changeRequests() const { return m_changeRequests; }
    AppointmentAnswers* answers() const { return m_answers; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* buildNarrow();
    QWidget* buildWide();
    void onData(const AsyncValue<TrainerProfile>& v);
    void refreshPage();
    void refreshNarrow();
    void refreshWide();
    void placeChangeRequests();

    ProviderContainer& m_container;
    std::shared_ptr<const Clock> m_clock;
    AsyncValue<TrainerProfile> m_value;
    AgendaDayIndex m_index;
    // A default QDate is null, so this and the two dates below are invalid until they are given a
    // value.
    QDate m_weekStart;
    int m_selectedDayIndex = 0;
    QDate m_currentMonth;
    QDate m_selectedDate;
    // Starts at -1, which differs from both 0 and 1, the values a true or false layout choice
    // converts to.
    int m_layout = -1;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_error = nullptr;
    PullRefreshArea* m_errorArea = nullptr;
    PullRefreshArea* m_narrowArea = nullptr;
    QLabel* m_todaySummary = nullptr;
    WeekDayPicker* m_weekPicker = nullptr;
    QVBoxLayout* m_weekRows = nullptr;
    QWidget* m_weekRowsHost = nullptr;
    QLabel* m_monthTitle = nullptr;
    QLabel* m_miniTitle = nullptr;
    QLabel* m_dayTitle = nullptr;
    QLabel* m_dayCount = nullptr;
    QVBoxLayout* m_sideTiles = nullptr;
    QWidget* m_sideTilesHost = nullptr;
    AgendaMonthGrid* m_grid = nullptr;
    AgendaMiniMonth* m_mini = nullptr;
    AppointmentAnswers* m_answers = nullptr;
    TrainerPendingSection* m_pendingNarrow = nullptr;
    TrainerPendingSection* m_pendingWide = nullptr;
    // A QPointer turns null by itself when the section is destroyed, so a reader must allow for
    // null even after it was once set.
    QPointer<TrainerChangeRequestsSection> m_changeRequests;
    // One slot per form for the single change requests section; a widget can sit in only one
    // layout at a time.
    QVBoxLayout* m_narrowChangeSlot = nullptr;
    QVBoxLayout* m_wideChangeSlot = nullptr;
};
