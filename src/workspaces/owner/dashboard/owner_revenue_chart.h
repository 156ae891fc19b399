#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

// The chart's label of a monthly record: the short month name of "YYYY-MM…" (month, else
// year_month), else the record's label, else "".
QString ownerRevenueChartLabel(const QVariantMap& record);
// "+12%", "+0%", "-8%": no decimals.
QString ownerRevenueChangeText(double percent);
// The smooth line through the points: a cubic per segment, control points at 0.32 of the
// neighbours' span and kept within the segment's own heights, so it never overshoots.
QPainterPath ownerRevenueSmoothPath(const QList<QPointF>& points, qreal smoothness = 0.32);

// The monthly revenue trend: header "Ricavi ultimi N mesi" with the change badge, then a
// smooth line over the months with its area, grid, month titles and a tooltip of the point
// nearest the pointer within 10 px.
class OwnerRevenueTrendChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 28;
    static constexpr int kChartHeight = 160;
    static constexpr int kTitleHeight = 26;
    static constexpr qreal kPickRadius = 10.0;

    explicit OwnerRevenueTrendChart(QList<QVariantMap> records, QWidget* parent = nullptr);
    // New records, drawn at the next paint (a picked point past the end is dropped).
    void setRecords(QList<QVariantMap> records);

    QString headerText() const;
    // The badge's text; none with fewer than 2 records or a second-to-last total of 0.
    std::optional<QString> badgeText() const;
    bool badgeRising() const;
    double axisTop() const;
    // The bottom title at a whole x ("" for none).
    QString titleAt(int index) const;
    // Where record i's point is drawn.
    QPointF pointAt(int index) const;
    QRectF plotRect() const;
    // The record nearest in horizontal distance within 10 px of x; none otherwise.
    std::optional<int> pickAt(qreal x) const;
    void setPicked(std::optional<int> index);
    std::optional<int> picked() const { return m_picked; }
    // "Mar  €1235" for the picked point.
    QString tooltipText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    QList<QVariantMap> m_records;
    QList<double> m_totals;
    std::optional<int> m_picked;
};
