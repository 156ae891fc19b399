#pragma once

#include "core/platform/provider_container.h"

#include <QDate>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppSheet;
class NutriDayStrip;
class PullRefreshArea;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The nutritionist's agenda: one week as a strip of seven days and the selected day's
// appointments from the shared appointments read; an add button books on that day, the tune
// button opens the weekly availability. Today comes from the clock; nothing is saved.
class NutritionistScheduleScreen : public QWidget {
    Q_OBJECT
public:
    explicit NutritionistScheduleScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QDate today() const;
    QDate weekStart() const { return m_weekStart; }
    int selectedIndex() const { return m_selected; }
    QDate selectedDate() const { return m_weekStart.addDays(m_selected); }
    void changeWeek(int weeks);
    void goToToday();
    void selectDay(int index);

    QString weekLabelText() const;
    QString headingText() const;
    // "shimmer", "error", "empty" or "cards".
    QString shownState() const;
    QString errorText() const;
    // One line per card: time, minutes line, initial, name, status word (joined by "|").
    QStringList cardTexts() const;
    NutriDayStrip* dayStrip() const { return m_strip; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* tuneButton() const { return m_tune; }
    QPushButton* weekLabelButton() const { return m_weekLabel; }
    PullRefreshArea* refreshArea() const { return m_area; }

    // The sheets (their content; null when none could open).
    QWidget* showNewAppointmentSheet();
    QWidget* showAvailabilitySettings();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refreshWeek();
    void refreshList();

    ProviderContainer& m_container;
    QDate m_weekStart;
    int m_selected = 0;
    std::optional<QJsonArray> m_appointments;
    bool m_failed = false;
    QString m_error;

    PullRefreshArea* m_area = nullptr;
    QPushButton* m_weekLabel = nullptr;
    QPushButton* m_tune = nullptr;
    QPushButton* m_add = nullptr;
    NutriDayStrip* m_strip = nullptr;
    QLabel* m_heading = nullptr;
    QStackedWidget* m_list = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardsCol = nullptr;
};

// The seven days of a week: short names over day numbers, the selected cell filled (the fill
// slides over 200 ms), today's number in the primary colour with a dot when not selected.
class NutriDayStrip : public QWidget {
    Q_OBJECT
public:
    explicit NutriDayStrip(QWidget* parent = nullptr);
    void setWeek(const QDate& weekStart, int selected, const QDate& today);
    int selected() const { return m_selected; }
    // The cell marked as today (-1 when today is not in the week shown).
    int todayCell() const;
    QPoint cellCenter(int index) const;
    QSize sizeHint() const override { return {420, 64}; }

Q_SIGNALS:
    void daySelected(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QDate m_weekStart;
    QDate m_today;
    int m_selected = 0;
    qreal m_fillAt = 0;
};
