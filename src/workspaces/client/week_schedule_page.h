#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

class LoadedArea;
class ProviderContainer;
class PullRefreshArea;
class QPushButton;
class QVBoxLayout;

inline const QString kWeekSchedulePath = QStringLiteral("/week");

// "7 mar" from "2025-03-07"; a text of another shape unchanged, nothing for "".
QString weekShortDate(const QString& date);
// "3 × 10", the reps alone, "4 serie" or "" from an exercise's sets and reps.
QString weekDoseLabel(const QJsonObject& exercise);

// One day of the plan: header (day, date, workout, count, done mark) and, open, its exercises.
class WeekDayCard : public QWidget {
    Q_OBJECT
public:
    explicit WeekDayCard(const QJsonObject& day, QWidget* parent = nullptr);
    bool isExpandable() const { return m_expandable; }
    bool isExpanded() const { return m_expanded; }
    bool isToday() const { return m_today; }
    void toggle();
    QWidget* header() const { return m_header; }
    QStringList doseLabels() const { return m_doses; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_header;
    QWidget* m_exercises = nullptr;
    class QLabel* m_chevron = nullptr;
    QStringList m_doses;
    bool m_today;
    bool m_expandable;
    bool m_expanded;
};

// The coming seven days of the client's plan, read from the backend; pull to read again.
class WeekSchedulePage : public QWidget {
    Q_OBJECT
public:
    explicit WeekSchedulePage(ProviderContainer& container, QWidget* parent = nullptr);
    LoadedArea* area() const { return m_area; }
    PullRefreshArea* scroll() const { return m_scroll; }
    QList<WeekDayCard*> cards() const;
    bool isLoading() const { return m_loading; }
    QCoro::Task<> reload();

Q_SIGNALS:
    void loaded();

private:
    void show(const QJsonArray& days);

    ProviderContainer& m_container;
    LoadedArea* m_area;
    PullRefreshArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_column;
    quint64 m_attempt = 0;
    bool m_loading = false;
};

// Pushes the week page over the current one.
void showWeekSchedule(ProviderContainer& container);
