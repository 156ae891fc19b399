#pragma once

#include "workspaces/trainer/agenda/agenda_rules.h"

#include <QWidget>

// The month grid: a row of weekday names over 6 x 7 equal cells, each with its day label,
// the day's first three events as bars and "+N altri". Painted in one pass; taps on a bar
// open its event, elsewhere in a cell they select the day.
class AgendaMonthGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 28;
    static constexpr int kBarHeight = 18;
    static constexpr int kBarGap = 3;
    explicit AgendaMonthGrid(QWidget* parent = nullptr);

    // The index must outlive the grid's use of it (the screen owns both).
    void setIndex(const AgendaDayIndex* index);
    void setMonth(const QDate& month);
    void setSelected(const QDate& day);
    void setToday(const QDate& today);
    QDate month() const { return m_month; }

    QRectF cellRect(int row, int column) const;
    QRectF barRect(int row, int column, int bar) const;
    QDate dateAt(const QPointF& pos) const;
    // The event whose bar holds pos, if any.
    std::optional<TrainerEvent> eventAt(const QPointF& pos) const;
    // What a cell shows (for tests and the screen's texts).
    struct CellView {
        QDate date;
        QString label;
        bool inMonth = false;
        bool today = false;
        bool selected = false;
        QList<TrainerEvent> bars;
        QString more;
    };
    CellView cellView(int row, int column) const;

Q_SIGNALS:
    void daySelected(const QDate& day);
    void eventActivated(const TrainerEvent& event);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    const AgendaDayIndex* m_index = nullptr;
    QDate m_month;
    QDate m_selected;
    QDate m_today;
};

// The small month of the side column: weekday initials over 42 day cells with event dots.
class AgendaMiniMonth : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 34;
    explicit AgendaMiniMonth(QWidget* parent = nullptr);
    void setIndex(const AgendaDayIndex* index);
    void setMonth(const QDate& month);
    void setSelected(const QDate& day);
    void setToday(const QDate& today);
    QRectF cellRect(int row, int column) const;
    bool hasDot(int row, int column) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void daySelected(const QDate& day);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    const AgendaDayIndex* m_index = nullptr;
    QDate m_month;
    QDate m_selected;
    QDate m_today;
};
