/*
 * Shows the month's figures twice: as a compact tile on the dashboard and as a detailed sheet. The
 * zone builds its labels once, and setData then refills them from each bundle and creates, updates
 * or removes the trend card as the revenue history changes. The sheet is a snapshot: its
 * constructor lays out the data and totals it is given, and only the arrangement of its two
 * channel cards changes afterwards, with the width. Both tap callbacks are handed in from outside,
 * so the zone itself doesn't know what they open.
 */
#include "workspaces/owner/dashboard/owner_operations_zone.h"

#include "core/platform/provider_container.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/glass_card.h"
#include "kit/styled_text.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {

// The one format for the amounts in the sheet. The tile's headline uses the adaptive style
// instead, so the same revenue may be written differently in the two places.
QString opsFixed(double euros)
{
    return formatMoney(euros, MoneyStyle::euroPointSigned);
}

// The trend card: the chart and "Dettagli ›"; a tap anywhere opens the history.
class OwnerOpsTrendCard : public QWidget {
public:
    // The callback is taken by value and moved in, so each card owns its own copy and doesn't
    // depend on the zone's member.
    OwnerOpsTrendCard(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("ownerTrendCard"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QWidget#ownerTrendCard { background: %1; border: 1px solid %2;"
                                     " border-radius: 16px; }")
                          .arg(AppColors::white(0.03).name(QColor::HexArgb),
                               AppColors::white(0.08).name(QColor::HexArgb)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // Calling an empty std::function throws, so a card built without a callback simply ignores
        // the tap.
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A panel tinted and bordered with its colour.
QWidget* opsTinted(const QString& name, const QColor& colour, QWidget* parent)
{
    // The name serves both as object name and as style selector. That ties the fill and the border
    // to this panel; a rule without the selector would also reach the labels inside it.
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                         .arg(name, AppColors::withOpacity(colour, 0.08).name(QColor::HexArgb),
                              AppColors::withOpacity(colour, 0.25).name(QColor::HexArgb)));
    return w;
}

// One line of a channel card: icon badge, title over subtitle, amount at the right. The widgets
// get their parent explicitly because the row isn't attached to anything yet; the caller must add
// the returned layout to its own, which then owns it.
QHBoxLayout* opsRevenueRow(const QColor& colour, const QString& icon, const QString& title,
                           const QString& subtitle, double amount, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* badge = new QWidget(parent);
    // The 16 px icon leaves 30 - 16 = 14 px free in the badge, so moving it by 7 on both axes
    // centres it. Change the three numbers together.
    badge->setFixedSize(30, 30);
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                             .arg(AppColors::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    (new OwnerDashboardIcon(icon, 16, colour, badge))->move(7, 7);
    row->addWidget(badge);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(StyledText::label(title, 13, 600, AppColors::text, parent,
                                       StyledText::Option::paletteColour));
    names->addWidget(StyledText::label(subtitle, 11, 400, AppColors::textSecondary, parent,
                                       StyledText::Option::paletteColour));
    // The stretch gives the names all the spare width, which pushes the amount to the right edge.
    row->addLayout(names, 1);
    row->addWidget(StyledText::label(opsFixed(amount), 13, 700, colour, parent,
                                     StyledText::Option::paletteColour));
    return row;
}

// Both arrays must hold three entries in the order subscriptions, trainer appointments,
// nutritionist consultations. The compiler sees plain pointers here and checks neither the length
// nor the order. The estimated flag picks the object name as well as the "(stimato)" marks, so it
// also decides which of the two cards this is.
QWidget* opsChannelCard(const QString& label, const QColor& colour, bool estimated, bool localNote,
                        const double amounts[3], const int counts[3], QWidget* parent)
{
    auto* card = opsTinted(estimated ? QStringLiteral("ownerCashCard") : QStringLiteral("ownerOnlineCard"),
                           colour, parent);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(
        StyledText::label(label, 14, 700, colour, card, StyledText::Option::paletteColour));
    if (estimated)
        head->addWidget(
            StyledText::label(QStringLiteral("(stimato)"), 12, 400, AppColors::textSecondary, card,
                              StyledText::Option::paletteColour | StyledText::Option::italic));
    head->addStretch(1);
    col->addLayout(head);
    // The note takes a line of its own under the heading, and no space at all when it isn't
    // wanted.
    if (localNote)
        col->addWidget(
            StyledText::label(QStringLiteral("Stripe non disponibile · solo dati locali"), 10, 400,
                              OwnerPalette::latest, card,
                              StyledText::Option::paletteColour | StyledText::Option::italic));
    col->addLayout(opsRevenueRow(OwnerPalette::online, QStringLiteral("card"), QStringLiteral("Abbonamenti"),
                                 QString::number(counts[0]) + QStringLiteral(" attivi"), amounts[0], card));
    col->addLayout(opsRevenueRow(AppColors::primary, QStringLiteral("dumbbell"),
                                 QStringLiteral("Appuntamenti Trainer"),
                                 QString::number(counts[1]) + QStringLiteral(" questo mese"), amounts[1], card));
    col->addLayout(opsRevenueRow(OwnerPalette::approve, QStringLiteral("cutlery"),
                                 QStringLiteral("Consulenze Nutrizionista"),
                                 QString::number(counts[2]) + QStringLiteral(" questo mese"), amounts[2], card));
    auto* line = new QFrame(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(AppColors::withOpacity(colour, 0.4).name(QColor::HexArgb)));
    col->addWidget(line);
    auto* total = new QHBoxLayout;
    total->addWidget(StyledText::label(QStringLiteral("Totale"), 13, 500, AppColors::textSecondary,
                                       card, StyledText::Option::paletteColour));
    total->addStretch(1);
    // Summed from the same three amounts the rows show, so the card agrees with itself: 300, 120
    // and 80 give 500. It isn't compared with the month's total revenue.
    total->addWidget(StyledText::label(opsFixed(amounts[0] + amounts[1] + amounts[2]), 14, 800,
                                       colour, card, StyledText::Option::paletteColour));
    if (estimated)
        total->addWidget(
            StyledText::label(QStringLiteral(" stimato"), 11, 400, AppColors::textSecondary, card,
                              StyledText::Option::paletteColour | StyledText::Option::italic));
    col->addLayout(total);
    // Side by side, both cards are as tall as the taller one. The stretch collects the extra
    // height at the bottom and keeps the rows together at the top.
    col->addStretch(1);
    return card;
}

// A coroutine of its own, so that the caller can start the sheet without waiting for it. The
// options come by value because the frame outlives the caller's local variable; a reference would
// dangle after the first suspension.
QCoro::Task<> ownerCurrentMonthOpen(QWidget* context, QWidget* content, SheetOptions options)
{
    co_await showAppBottomSheet(context, content, OwnerPalette::sheetPanel, options);
}

} // namespace

// Adds up the commissions due and takes them off the month's revenue. With a revenue of 1000 and
// dues of 120 and 80, commissions are 200 and net is 800. Net isn't clamped, so it goes below zero
// when the commissions exceed the revenue.
OwnerMonthTotals ownerMonthTotals(const OwnerDashboardData& data)
{
    OwnerMonthTotals t;
    for (const QVariantMap& c : data.commissions) {
        // A missing or non-numeric value reads as 0 and adds nothing.
        const double due = c.value(QStringLiteral("commission_due")).toDouble();
        // A single NaN or infinity would spoil the sum and the net with it, so such a record is
        // skipped and the others still count.
        if (std::isfinite(due))
            t.commissions += due;
    }
    t.net = data.monthlyRevenue - t.commissions;
    return t;
}

// The plan's part of the subscription revenue as a whole percentage: 250 of 1000 gives "25%", 125
// of 1000 is 12.5 and rounds away from zero to "13%". Each plan is rounded by itself, so three
// equal plans show 33% each and add up to 99.
QString ownerPlanShareText(double revenue, double subscriptionRevenue)
{
    // A zero or negative total gives 0 rather than a division that means nothing.
    const double share = subscriptionRevenue > 0 ? revenue / subscriptionRevenue * 100.0 : 0.0;
    // llround has no defined result for NaN or infinity, hence the check before it.
    return QString::number(std::isfinite(share) ? std::llround(share) : 0) + QLatin1Char('%');
}

// ---- zone

OwnerOperationsZone::OwnerOperationsZone(std::function<void()> openMonth, std::function<void()> openHistory,
                                         QWidget* parent)
    : QWidget(parent)
    , m_openHistory(std::move(openHistory))
{
    // Builds the fixed part only. The value labels stay empty and there is no trend card until the
    // first setData.
    setObjectName(QStringLiteral("ownerOperationsZone"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // Has no parent yet; the GlassCard made below receives it as its content. It must exist first,
    // because the labels and rows are created as its children.
    auto* inner = new QWidget;
    auto* tileCol = new QVBoxLayout(inner);
    tileCol->setContentsMargins(0, 0, 0, 0);
    tileCol->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(StyledText::label(QStringLiteral("Ricavi Mensili"), 12, 500,
                                      AppColors::textSecondary, inner,
                                      StyledText::Option::paletteColour));
    head->addStretch(1);
    head->addWidget(new OwnerDashboardIcon(QStringLiteral("info"), 16, AppColors::textSecondary, inner));
    tileCol->addLayout(head);
    m_revenue = StyledText::label(QString(), 30, 800, OwnerPalette::rise, inner,
                                  StyledText::Option::paletteColour);
    m_revenue->setObjectName(QStringLiteral("ownerDashboardRevenue"));
    tileCol->addWidget(m_revenue);
    tileCol->addSpacing(4);
    // metricRow finds the parent for its labels through tileCol, so the column must already be
    // installed on inner.
    m_subscriptions = metricRow(tileCol, QStringLiteral("Abbonamenti Attivi"));
    m_subscriptions->setObjectName(QStringLiteral("ownerDashboardSubscriptions"));
    m_members = metricRow(tileCol, QStringLiteral("Clienti Attivi"));
    m_members->setObjectName(QStringLiteral("ownerDashboardMembers"));
    m_staff = metricRow(tileCol, QStringLiteral("Staff"));
    m_tile = new GlassCard(inner, GlassVariant::base, this);
    m_tile->setObjectName(QStringLiteral("ownerOperationsTile"));
    m_tile->setPadding(20, 18);
    m_tile->setRadius(20);
    // Can be moved, since the tile is made just once. The history callback is stored in a member
    // instead, because trend cards come and go.
    m_tile->setOnTap(std::move(openMonth));
    // The zone's green washing the card, fading out.
    m_tile->setStyleSheet(QStringLiteral("GlassCard#ownerOperationsTile { background: qlineargradient(x1:0, y1:0,"
                                         " x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                              .arg(AppColors::withOpacity(OwnerPalette::rise, 0.12).name(QColor::HexArgb),
                                   AppColors::withOpacity(OwnerPalette::rise, 0.0).name(QColor::HexArgb)));
    col->addWidget(m_tile);
    // An empty layout that holds the trend card's place below the tile, so that setData can add
    // the card at any time.
    m_trendHost = new QVBoxLayout;
    m_trendHost->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_trendHost);
}

// Adds a caption and an empty value label as one row and returns the value label, which the caller
// keeps for setData to fill. The column must already belong to a widget, or parentWidget() is
// null.
QLabel* OwnerOperationsZone::metricRow(QVBoxLayout* col, const QString& label)
{
    QWidget* parent = col->parentWidget();
    auto* row = new QHBoxLayout;
    row->addWidget(StyledText::label(label, 13, 400, AppColors::textSecondary, parent,
                                     StyledText::Option::paletteColour));
    row->addStretch(1);
    QLabel* value = StyledText::label(QString(), 14, 700, AppColors::text, parent,
                                      StyledText::Option::paletteColour);
    row->addWidget(value);
    col->addLayout(row);
    return value;
}

// May be called any number of times. The four figures are rewritten on every call; the trend card
// is touched only when the history differs from the last one, or when there is no card yet.
void OwnerOperationsZone::setData(const OwnerDashboardData& d)
{
    m_revenue->setText(formatMoney(d.monthlyRevenue, MoneyStyle::euroPointAdaptive));
    m_subscriptions->setText(QString::number(d.activeSubscriptions));
    m_members->setText(QString::number(d.activeMembers));
    m_staff->setText(QString::number(d.staffActive));
    // The trend card stays; its chart takes a new history.
    if (m_trendCard && d.revenueHistory == m_history)
        return;
    // Remembered for the comparison on the next call. It is stored before the branches below, so
    // each of them leaves m_history matching the latest data.
    m_history = d.revenueHistory;
    // No history means no card. deleteLater waits for the event loop, so a card still handling an
    // event isn't destroyed under it, while clearing the pointer at once lets the next non-empty
    // history build a new card.
    if (m_history.isEmpty()) {
        if (m_trendCard)
            m_trendCard->deleteLater();
        m_trendCard = nullptr;
        return;
    }
    if (m_trendCard) {
        // Handing the records to the existing chart keeps the card, its place in the layout and
        // its callback.
        if (auto* chart = m_trendCard->findChild<OwnerRevenueTrendChart*>()) {
            chart->setRecords(m_history);
            return;
        }
    }
    // The callback is copied, not moved: if the history empties and later returns, another card
    // needs it again.
    auto* card = new OwnerOpsTrendCard(m_openHistory, this);
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(16, 14, 16, 12);
    cardCol->addWidget(new OwnerRevenueTrendChart(m_history, card));
    auto* details = new QHBoxLayout;
    details->addStretch(1);
    auto* link = StyledText::label(QStringLiteral("Dettagli"), 12, 600, AppColors::primary, card,
                                   StyledText::Option::paletteColour);
    link->setObjectName(QStringLiteral("ownerTrendDetails"));
    details->addWidget(link);
    details->addWidget(new OwnerDashboardIcon(QStringLiteral("chevron"), 14, AppColors::primary, card));
    cardCol->addLayout(details);
    m_trendHost->addWidget(card);
    // A child created after its parent is on screen starts hidden, so the card is shown
    // explicitly. If the zone isn't visible yet, the card appears together with it.
    card->show();
    m_trendCard = card;
}

// ---- current month sheet

OwnerCurrentMonthSheet::OwnerCurrentMonthSheet(const OwnerDashboardData& d, OwnerMonthTotals totals,
                                               QWidget* parent)
    : QWidget(parent)
{
    // Everything is laid out here from the data passed in. The totals come ready-made and must
    // belong to the same data, or the net at the bottom won't match the revenue at the top.
    setObjectName(QStringLiteral("ownerCurrentMonthSheet"));
    auto* col = new QVBoxLayout(this);
    // The side margins of 20 and 20 are the 40 that resizeEvent subtracts; change them together.
    col->setContentsMargins(20, 12, 20, 28);
    col->setSpacing(14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(StyledText::label(QStringLiteral("Ricavi del Mese"), 20, 800, AppColors::text,
                                        this, StyledText::Option::paletteColour));
    titles->addWidget(StyledText::label(QStringLiteral("Dettaglio entrate del mese corrente"), 12,
                                        400, AppColors::textSecondary, this,
                                        StyledText::Option::paletteColour));
    col->addLayout(titles);

    auto* totalBox = opsTinted(QStringLiteral("ownerMonthTotalBox"), OwnerPalette::rise, this);
    auto* totalRow = new QHBoxLayout(totalBox);
    totalRow->setContentsMargins(16, 14, 16, 14);
    totalRow->setSpacing(12);
    totalRow->addWidget(new OwnerDashboardIcon(QStringLiteral("wallet"), 28, OwnerPalette::rise, totalBox));
    auto* totalCol = new QVBoxLayout;
    totalCol->setSpacing(2);
    totalCol->addWidget(StyledText::label(QStringLiteral("Ricavi Totali"), 12, 500,
                                          AppColors::textSecondary, totalBox,
                                          StyledText::Option::paletteColour));
    totalCol->addWidget(StyledText::label(opsFixed(d.monthlyRevenue), 26, 800, OwnerPalette::rise,
                                          totalBox, StyledText::Option::paletteColour));
    totalRow->addLayout(totalCol, 1);
    col->addWidget(totalBox);

    // These three arrays share the order opsChannelCard expects. There is one set of counts for
    // both channels, so the Online and Cash cards show the same numbers of subscriptions and
    // appointments and differ only in the amounts.
    const int counts[3] = {d.activeSubscriptions, d.appointmentCount, d.nutritionAppointmentCount};
    const double online[3] = {d.subscriptionRevenueStripe, d.appointmentRevenueOnline,
                              d.nutritionAppointmentRevenueOnline};
    const double cash[3] = {d.subscriptionRevenueCashEstimated, d.appointmentRevenueCash,
                            d.nutritionAppointmentRevenueCash};
    // Only the Online card can carry the local-data note, and it does so when the revenue source
    // is exactly "fallback".
    m_online = opsChannelCard(QStringLiteral("Online"), OwnerPalette::online, false,
                              d.revenueSource == QLatin1String("fallback"), online, counts, this);
    m_cash = opsChannelCard(QStringLiteral("Cash"), OwnerPalette::cash, true, false, cash, counts, this);
    // Starts stacked; resizeEvent turns it once the real width is known.
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom);
    m_cards->setSpacing(12);
    // Equal stretch factors give the two cards the same share of the space in either direction.
    m_cards->addWidget(m_online, 1);
    m_cards->addWidget(m_cash, 1);
    col->addLayout(m_cards);

    // Without plans the heading is left out too, rather than standing over an empty list.
    if (!d.revenueByPlan.isEmpty()) {
        col->addWidget(StyledText::label(QStringLiteral("Ricavi per Piano"), 15, 700,
                                         AppColors::text, this, StyledText::Option::paletteColour));
        for (const QVariantMap& plan : d.revenueByPlan) {
            const double revenue = plan.value(QStringLiteral("revenue")).toDouble();
            // Read as a double and then cut to an integer, so a count held as 12.0 prints as "12".
            const qint64 count = qint64(plan.value(QStringLiteral("count")).toDouble());
            auto* row = new QHBoxLayout;
            auto* left = new QVBoxLayout;
            left->setSpacing(1);
            left->addWidget(StyledText::label(plan.value(QStringLiteral("name")).toString(), 13,
                                              600, AppColors::text, this,
                                              StyledText::Option::paletteColour));
            left->addWidget(StyledText::label(QString::number(count) + QStringLiteral(" abbonati"),
                                              11, 400, AppColors::textSecondary, this,
                                              StyledText::Option::paletteColour));
            row->addLayout(left, 1);
            auto* right = new QVBoxLayout;
            right->setSpacing(1);
            right->addWidget(StyledText::label(opsFixed(revenue), 13, 700, AppColors::text, this,
                                               StyledText::Option::paletteColour),
                             0, Qt::AlignRight);
            // The share is measured against the subscription revenue, not the month's total
            // revenue shown at the top of the sheet.
            right->addWidget(StyledText::label(ownerPlanShareText(revenue, d.subscriptionRevenue),
                                               11, 400, AppColors::textSecondary, this,
                                               StyledText::Option::paletteColour),
                             0, Qt::AlignRight);
            row->addLayout(right);
            col->addLayout(row);
        }
    }

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    col->addWidget(divider);
    auto* commissions = new QHBoxLayout;
    commissions->addWidget(StyledText::label(QStringLiteral("Commissioni Totali"), 13, 500,
                                             AppColors::textSecondary, this,
                                             StyledText::Option::paletteColour));
    commissions->addStretch(1);
    // The minus is plain text put before the amount, so the commissions are passed as the positive
    // sum that ownerMonthTotals returns.
    commissions->addWidget(StyledText::label(QStringLiteral("- ") + opsFixed(totals.commissions),
                                             13, 700, OwnerPalette::fall, this,
                                             StyledText::Option::paletteColour));
    col->addLayout(commissions);
    auto* net = new QHBoxLayout;
    net->addWidget(StyledText::label(QStringLiteral("Ricavo Netto"), 15, 800, AppColors::text, this,
                                     StyledText::Option::paletteColour));
    net->addStretch(1);
    net->addWidget(StyledText::label(opsFixed(totals.net), 16, 800, OwnerPalette::rise, this,
                                     StyledText::Option::paletteColour));
    col->addLayout(net);
    // Takes up any height beyond the content, so the rows stay at the top instead of spreading
    // out.
    col->addStretch(1);
}

void OwnerCurrentMonthSheet::paintEvent(QPaintEvent*)
{
    // The thin top border in the zone's green.
    QPainter p(this);
    // The strip is 1.5 px high and lies within the 12 px top margin, so the content doesn't cover
    // it.
    p.fillRect(QRectF(0, 0, width(), 1.5), AppColors::withOpacity(OwnerPalette::rise, 0.6));
}

// Asks the layout itself, so there is no separate flag that could fall out of step with what is
// shown.
bool OwnerCurrentMonthSheet::cardsSideBySide() const
{
    return m_cards->direction() == QBoxLayout::LeftToRight;
}

void OwnerCurrentMonthSheet::resizeEvent(QResizeEvent*)
{
    // The width the content has, inside the sheet's side margins.
    const int contentWidth = width() - 40;
    // The comparison is strict: a sheet 640 wide has 600 for its content and stays stacked, one of
    // 641 has 601 and puts the cards side by side.
    const QBoxLayout::Direction want = contentWidth > 600 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cards->direction() != want)
        m_cards->setDirection(want);
}

// Collects the text of every label at any depth, including those inside the two cards. The order
// is that of the object tree, not of positions on the screen.
QStringList OwnerCurrentMonthSheet::texts() const
{
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>())
        out << l->text();
    return out;
}

void showOwnerCurrentMonthSheet(QWidget* context, const OwnerDashboardData& data)
{
    // Checked before anything is created: the window height below needs the context, and leaving
    // later would strand a sheet that has no parent.
    if (!context)
        return;
    auto* sheet = new OwnerCurrentMonthSheet(data, ownerMonthTotals(data));
    // Taken from the top-level window rather than from the context widget, which may be just a
    // small part of it.
    const int windowHeight = context->window()->height();
    QWidget* scroll =
        ownerDraggableSheet(sheet, 0.70, 0.45, 0.95, QStringLiteral("ownerCurrentMonthScroll"));
    SheetOptions options;
    options.isScrollControlled = true;
    // The same 0.95 as the last fraction given to ownerDraggableSheet; keep the two equal. The
    // cast cuts the fraction off: a window 777 high gives 738.15, so 738.
    options.maxHeight = int(windowHeight * 0.95);
    // Returns at once while the sheet stays open. The sheet already holds its figures in its
    // labels, so the caller's data isn't needed any longer.
    fireAndForget(ownerCurrentMonthOpen(context, scroll, options), "[OwnerDashboard]");
}
