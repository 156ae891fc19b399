#pragma once

#include "core/models/calendar_event.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QWidget>

class ProviderContainer;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

inline const QString kCalendarPath = QStringLiteral("/calendar");

// "2026-01-05": the year unpadded, month and day on two digits.
QString calendarDayKey(QDate day);
// "Domenica 5 Gennaio".
QString calendarItalianDate(QDate day);
QString calendarMonthName(int month);
// The mark and icon colour of an event, and its icon name.
QColor calendarEventColour(const CalendarEvent& event);
QString calendarEventIcon(const CalendarEvent& event);
// The details line: trimmed, empty for a JSON text.
QString calendarDetailsLine(const CalendarEvent& event);

// A month, Sunday first: the blanks before day 1, then one cell per day, each with up to three
// marks. Painted in one pass; the marks are gathered once per month or event list.
class CalendarMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit CalendarMonthGrid(QWidget* parent = nullptr);
    void setMonth(int year, int month);
    void setEvents(const QList<CalendarEvent>& events);
    void setToday(QDate today);
    void setSelected(QDate day);
    int year() const { return m_year; }
    int month() const { return m_month; }
    int leadingBlanks() const;
    int dayCount() const;
    QDate selected() const { return m_selected; }
    QList<QColor> marksOf(int day) const { return m_marks.value(day); }
    QRect cellRect(int day) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void dayTapped(QDate day);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void gather();

    int m_year = 2000;
    int m_month = 1;
    QDate m_today;
    QDate m_selected;
    QList<CalendarEvent> m_events;
    QHash<int, QList<QColor>> m_marks;
    QHash<int, bool> m_hasEvents;
};

// The client's month calendar from the client data set; an appointment can be cancelled.
class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(ProviderContainer& container, QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    CalendarMonthGrid* grid() const { return m_grid; }
    QLabel* monthTitle() const { return m_monthTitle; }
    QPushButton* previousButton() const { return m_prev; }
    QPushButton* nextButton() const { return m_next; }
    QWidget* details() const { return m_details; }
    QList<CalendarEvent> eventsOf(QDate day) const;
    void selectDay(QDate day);
    void stepMonth(int delta);
    QCoro::Task<> cancelEvent(CalendarEvent event);

Q_SIGNALS:
    void eventsRead();

private:
    enum class Read { none, first, afterCancel };
    void apply(const QList<CalendarEvent>& events);
    void rebuildDetails();
    QWidget* eventCard(const CalendarEvent& event, int index);

    ProviderContainer& m_container;
    QStackedWidget* m_stack;
    QLabel* m_monthTitle;
    QPushButton* m_prev;
    QPushButton* m_next;
    CalendarMonthGrid* m_grid;
    QWidget* m_details;
    QVBoxLayout* m_detailsColumn;
    QList<CalendarEvent> m_events;
    QDate m_selected;
    bool m_loading = true;
    Read m_read = Read::first;
};

// Pushes the calendar page over the current one.
void showCalendarSheet(ProviderContainer& container);
