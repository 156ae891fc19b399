#pragma once

#include "workspaces/owner/dashboard/owner_dashboard_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class GlassCard;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

// The commissions total (each entry's commission_due, missing 0) and the month's net.
struct OwnerMonthTotals {
    double commissions = 0.0;
    double net = 0.0;
};
OwnerMonthTotals ownerMonthTotals(const OwnerDashboardData& data);
// A plan's share of the subscription revenue, no decimals, "%"; "0%" when that is not above 0.
QString ownerPlanShareText(double revenue, double subscriptionRevenue);

// The body of the zone Operazioni: the tile of the month (its tap opens the current month) and,
// with a revenue history, the trend card (its tap opens the history).
class OwnerOperationsZone : public QWidget {
    Q_OBJECT
public:
    OwnerOperationsZone(std::function<void()> openMonth, std::function<void()> openHistory,
                        QWidget* parent = nullptr);
    void setData(const OwnerDashboardData& data);

    GlassCard* tile() const { return m_tile; }
    QLabel* revenueLabel() const { return m_revenue; }
    QLabel* subscriptionsLabel() const { return m_subscriptions; }
    QLabel* membersLabel() const { return m_members; }
    QLabel* staffLabel() const { return m_staff; }
    QWidget* trendCard() const { return m_trendCard; }

private:
    QLabel* metricRow(QVBoxLayout* col, const QString& label);

    std::function<void()> m_openHistory;
    GlassCard* m_tile;
    QLabel* m_revenue;
    QLabel* m_subscriptions;
    QLabel* m_members;
    QLabel* m_staff;
    QVBoxLayout* m_trendHost;
    QPointer<QWidget> m_trendCard;
    QList<QVariantMap> m_history;
};

// The sheet of the current month: the total, the "Online" and "Cash" cards (side by side above
// 600 of content width), the plans' revenue, the commissions and the net as they were when it
// opened.
class OwnerCurrentMonthSheet : public QWidget {
    Q_OBJECT
public:
    OwnerCurrentMonthSheet(const OwnerDashboardData& data, OwnerMonthTotals totals, QWidget* parent = nullptr);

    bool cardsSideBySide() const;
    QWidget* onlineCard() const { return m_online; }
    QWidget* cashCard() const { return m_cash; }
    // Every text the sheet shows.
    QStringList texts() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QBoxLayout* m_cards;
    QWidget* m_online;
    QWidget* m_cash;
};

// Opens the current month's sheet over context (70 % of the window high).
void showOwnerCurrentMonthSheet(QWidget* context, const OwnerDashboardData& data);
