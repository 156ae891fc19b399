#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class OwnerRevenueTrendChart;
class QLabel;

// Sum, average and peak of the records' totals (a missing total counts 0).
struct OwnerRevenueSummary {
    double sum = 0.0;
    double average = 0.0;
    double peak = 0.0;
};
OwnerRevenueSummary ownerRevenueSummary(const QList<QVariantMap>& records);

// The month-by-month list, newest first: each month's label, its change against the older month,
// its total, a bar split by channel and the breakdown chips. Painted rows, no widget per row.
class OwnerMonthlyRevenueList : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString text;
        QColor colour;
        bool estimate = false;
    };
    struct Row {
        QString label;
        std::optional<QString> change;
        bool rising = true;
        QString total;
        double fill = 0.0;          // of the track, 0 to 1
        qint64 weights[3] = {0, 0, 0}; // online, cash, appointments and nutrition
        QList<Chip> chips;
        bool noRevenue = false;     // the line ends with "Nessun ricavo"
    };

    explicit OwnerMonthlyRevenueList(QList<QVariantMap> records, QWidget* parent = nullptr);
    // "Marzo 2025" from year_month (else month); a text under 7 characters or without a month
    // of 1 to 12 as it is.
    static QString labelFor(const QVariantMap& record);
    QList<Row> rows() const { return m_rows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int rowHeight(const Row& row, int width) const;

    QList<Row> m_rows;
};

// The content of the revenue history sheet: title, "Ultimi N mesi", the three summary figures
// ("Totale N mesi", "Media mensile", "Picco"), the trend chart, "Mese per mese" and the list.
class OwnerRevenueHistorySheet : public QWidget {
    Q_OBJECT
public:
    explicit OwnerRevenueHistorySheet(QList<QVariantMap> records, QWidget* parent = nullptr);

    QLabel* subtitleLabel() const { return m_subtitle; }
    // Label and amount text of each summary figure, in order.
    QList<QPair<QString, QString>> summaryTexts() const { return m_summary; }
    OwnerRevenueTrendChart* chart() const { return m_chart; }
    OwnerMonthlyRevenueList* list() const { return m_list; }

private:
    QWidget* summaryTile(const QString& label, const QColor& color, double amount);

    QLabel* m_subtitle;
    QList<QPair<QString, QString>> m_summary;
    OwnerRevenueTrendChart* m_chart;
    OwnerMonthlyRevenueList* m_list;
};

// Opens the history over context (85 % of the window high); nothing with no records.
void showOwnerRevenueHistorySheet(QWidget* context, const QList<QVariantMap>& records);
