#pragma once

#include <QDate>
#include <QDateTime>
#include <QRectF>
#include <QWidget>

// The strip above an agenda: a month header with arrows to the previous and next week over the
// seven days of one week. It keeps no state of its own: the agenda's owner holds the week and
// the selected day, listens to the signals and sets them back.
class WeekDayPicker : public QWidget {
    Q_OBJECT
public:
    explicit WeekDayPicker(const QDateTime& weekStart = {}, int selectedDay = 0,
                           QWidget* parent = nullptr);

    QDateTime weekStart() const { return m_weekStart; }
    int selectedDay() const { return m_selected; }
    // The day offset is clamped to 0..6.
    void setWeek(const QDateTime& weekStart, int selectedDay);

    // The date that counts as today; the current local date unless set (tests, fake clocks).
    void setToday(const QDate& today);
    QDate today() const;

    // What is shown: "<month> <year>" of the selected day, each cell's label and day.
    QString headerText() const;
    static QString monthName(int month);
    static QString dayLabel(int position);
    QDate cellDate(int position) const;
    bool isCellToday(int position) const;

    // Where things are, in widget coordinates.
    QRectF previousRect() const;
    QRectF nextRect() const;
    QRectF cellRect(int position) const;
    // The rounded box of a cell (inside its margin).
    QRectF cellBoxRect(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void daySelected(int dayOffset);
    // -1 for the previous week, +1 for the next.
    void weekChanged(int direction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Target { none, previous, next, cell };
    struct Hit {
        Target target = Target::none;
        int position = -1;
    };
    Hit hitAt(const QPointF& pos) const;
    qreal cellHeight() const;
    void paintHeader(QPainter& painter) const;
    void paintCell(QPainter& painter, int position) const;

    QDateTime m_weekStart;
    int m_selected = 0;
    QDate m_today;
    Hit m_pressed;
};
