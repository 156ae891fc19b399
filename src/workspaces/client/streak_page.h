#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QList>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct CalendarEvent;

inline const QString kStreakPagePath = QStringLiteral("/streak");

// One day of the streak calendar: a 32 px circle, a flame on a completed day.
class StreakDayCell : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { completed, today, selected, plain };
    StreakDayCell(QDate day, Look look, bool selected, QColor numberColor, QWidget* parent = nullptr);
    QDate day() const { return m_day; }
    Look look() const { return m_look; }
    bool isSelectedDay() const { return m_selected; }
    QColor numberColor() const { return m_numberColor; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QDate m_day;
    Look m_look;
    bool m_selected;
    QColor m_numberColor;
};

// "La Tua Serie": the streak in weeks, a month calendar of completed, workout and selected days,
// the selected day's events and the gems. The events are the client data as it is on each build.
class StreakPage : public QWidget {
    Q_OBJECT
public:
    StreakPage(ProviderContainer& container, int streakDays, int gems, QWidget* parent = nullptr);

    QString monthTitle() const;
    int leadingBlanks() const { return m_blanks; }
    QList<StreakDayCell*> dayCells() const { return m_cells; }
    StreakDayCell* cellOf(int day) const;
    QToolButton* previousMonthButton() const { return m_prev; }
    QToolButton* nextMonthButton() const { return m_next; }
    QPushButton* backButton() const { return m_back; }
    std::optional<QDate> selectedDay() const { return m_selected; }
    // The details' header, then one line per event ("title|details|badge") or the no-events text.
    QStringList detailTexts() const { return m_detailTexts; }

    void showMonth(int month, int year);
    void selectDay(QDate day);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    QList<CalendarEvent> events() const;
    QDate today() const;

    ProviderContainer& m_container;
    int m_month;
    int m_year;
    std::optional<QDate> m_selected;
    int m_blanks = 0;
    QLabel* m_monthLabel = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    QPushButton* m_back = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsColumn = nullptr;
    QList<StreakDayCell*> m_cells;
    QStringList m_detailTexts;
};
