#include "workspaces/owner/dashboard/owner_revenue_history.h"

#include "core/platform/provider_container.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/app_overlay.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

OwnerRevenueSummary ownerRevenueSummary(const QList<QVariantMap>& records)
{
    OwnerRevenueSummary s;
    if (records.isEmpty())
        return s;
    bool first = true;
    for (const QVariantMap& r : records) {
        double t = r.value(QStringLiteral("total")).toDouble();
        if (!std::isfinite(t))
            t = 0.0;
        s.sum += t;
        s.peak = first ? t : std::max(s.peak, t);
        first = false;
    }
    s.average = s.sum / double(records.size());
    return s;
}

OwnerRevenueHistorySheet::OwnerRevenueHistorySheet(QList<QVariantMap> records, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerRevenueHistorySheet"));
    const int n = int(records.size());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Andamento Ricavi"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    col->addWidget(title);
    m_subtitle = new QLabel(QStringLiteral("Ultimi %1 mesi").arg(n), this);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    col->addWidget(m_subtitle);

    const OwnerRevenueSummary s = ownerRevenueSummary(records);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The first figure names the months it adds up.
    tiles->addWidget(summaryTile(QStringLiteral("Totale %1 mesi").arg(n), OwnerPalette::rise, s.sum), 1);
    tiles->addWidget(summaryTile(QStringLiteral("Media mensile"), OwnerPalette::online, s.average), 1);
    tiles->addWidget(summaryTile(QStringLiteral("Picco"), OwnerPalette::cash, s.peak), 1);
    col->addLayout(tiles);

    m_chart = new OwnerRevenueTrendChart(std::move(records), this);
    col->addWidget(m_chart);
    col->addStretch(1);
}

QWidget* OwnerRevenueHistorySheet::summaryTile(const QString& label, const QColor& color, double amount)
{
    auto* tile = new QWidget(this);
    tile->setObjectName(QStringLiteral("ownerRevenueSummaryTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("QWidget#ownerRevenueSummaryTile { background: %1; border: 1px solid %2;"
                                       " border-radius: 12px; }")
                            .arg(AppColors::withOpacity(color, 0.10).name(QColor::HexArgb),
                                 AppColors::withOpacity(color, 0.30).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 10, 12, 10);
    auto* l = new QLabel(label, tile);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    const QString text = formatMoney(amount, MoneyStyle::euroPointAdaptive);
    auto* v = new QLabel(text, tile);
    v->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(color.name()));
    col->addWidget(l);
    col->addWidget(v);
    m_summary << qMakePair(label, text);
    return tile;
}

namespace {

QCoro::Task<> ownerRevenueHistoryOpen(QWidget* context, QWidget* content)
{
    co_await showAppBottomSheet(context, content, OwnerPalette::dotRing);
}

} // namespace

void showOwnerRevenueHistorySheet(QWidget* context, const QList<QVariantMap>& records)
{
    if (records.isEmpty() || !context)
        return;
    fireAndForget(ownerRevenueHistoryOpen(context, new OwnerRevenueHistorySheet(records)), "[OwnerDashboard]");
}
