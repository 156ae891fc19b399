#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class OwnerRevenueTrendChart;
class QLabel;

// Sum, average and peak of the records' totals (a missing total counts 0).
struct OwnerRevenueSummary {
    double sum = 0.0;
    double average = 0.0;
    double peak = 0.0;
};
OwnerRevenueSummary ownerRevenueSummary(const QList<QVariantMap>& records);

// The content of the revenue history sheet: title, "Ultimi N mesi", the three summary figures
// ("Totale N mesi", "Media mensile", "Picco") and the trend chart.
class OwnerRevenueHistorySheet : public QWidget {
    Q_OBJECT
public:
    explicit OwnerRevenueHistorySheet(QList<QVariantMap> records, QWidget* parent = nullptr);

    QLabel* subtitleLabel() const { return m_subtitle; }
    // Label and amount text of each summary figure, in order.
    QList<QPair<QString, QString>> summaryTexts() const { return m_summary; }
    OwnerRevenueTrendChart* chart() const { return m_chart; }

private:
    QWidget* summaryTile(const QString& label, const QColor& color, double amount);

    QLabel* m_subtitle;
    QList<QPair<QString, QString>> m_summary;
    OwnerRevenueTrendChart* m_chart;
};

// Opens the history over context; nothing with no records.
void showOwnerRevenueHistorySheet(QWidget* context, const QList<QVariantMap>& records);
