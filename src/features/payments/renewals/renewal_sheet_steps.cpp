/*
 * Turns the sheet's current fields into a new widget tree for the wizard step being shown. The
 * builders read the chosen plan, the payment method, the terminal and checkout state and the last
 * result or error, and lay them out without starting a payment. Taps on a plan or a method write
 * one field and then call rebuild(), so the fields hold the truth and the widgets are a picture of
 * them. Each step body is returned without a parent, so the caller has to put it in a layout or
 * otherwise take ownership. Code that changes a field shown here has to ask for a rebuild itself,
 * because these widgets do not watch the fields.
 */
#include "features/payments/renewals/renewal_sheet.h"

// The renewal sheet's step views: plan, summary, terminal, QR checkout, processing, success
// and error.

#include "core/platform/provider_container.h"
#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/renewals/manual_payment_confirmation.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/payments/renewals/renewal_format.h"
#include "features/payments/renewals/renewal_sheet_parts.h"
#include "features/payments/renewals/renewal_widgets.h"
#include "features/payments/renewals/terminal_poller.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/qr_code.h"
#include "kit/styled_text.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QIcon>
#include <QVBoxLayout>

#include <chrono>

namespace {

// "label value" on one line, the value bold or monospaced when asked.
QWidget* renewalSummaryRow(const QString& label, const QString& value, bool valueBold = false,
                           bool valueMono = false, QWidget* parent = nullptr)
{
    auto* row = new QWidget(parent);
    // The row's name carries its label, as in "summaryRow_Totale", while the value label has the
    // same name in every row. To find one value, look up the row first and then its "summaryValue"
    // child.
    row->setObjectName(QStringLiteral("summaryRow_") + label);
    // Joins both texts so that assistive tools can announce the row as one item, for example
    // "Cliente: " followed by the name.
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->addWidget(StyledText::label(label, 14, 500, AppColors::textSecondary, row,
                                   StyledText::Option::plain));
    h->addStretch();
    QLabel* v = StyledText::label(value, 14, valueBold ? 800 : 600, AppColors::text, row,
                                  StyledText::Option::plain);
    v->setObjectName(QStringLiteral("summaryValue"));
    if (valueMono) {
        // Works on a copy of the label's font so that size and weight stay as they were. The style
        // hint lets Qt pick another fixed-width font on systems that have no family called
        // "monospace".
        QFont mono = v->font();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        v->setFont(mono);
    }
    h->addWidget(v);
    return row;
}

// Puts the child between two equal stretches, so it keeps its own width in the middle of the row.
// The wrapper becomes the child's parent, which is why callers can pass a widget made without one:
// it is deleted together with the wrapper.
QWidget* renewalCentred(QWidget* child, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    h->addWidget(child);
    h->addStretch();
    child->setParent(w);
    return w;
}

// The test-mode terminal is asked to present a card; the poll reads the outcome.
QCoro::Task<> simulateRenewalTap(std::shared_ptr<RenewalDeskOps> ops)
{
    // The shared pointer is taken by value, so the coroutine keeps the desk operations alive until
    // the request ends, even if the sheet is closed meanwhile. Any exception stops here: this
    // request changes no field of the sheet and shows no error of its own.
    try {
        co_await ops->simulateTerminalPayment();
    } catch (...) {
    }
}

} // namespace

// Shows one of four views: a spinner, the load error, a note that there are no plans, or a card
// for each plan. A tap on a card only records the choice and redraws; the handler does not move to
// another step.
QWidget* RenewalSheet::buildPlanStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StyledText::label(QStringLiteral("Piano"), 14, 700, AppColors::textSecondary,
                                        body,
                                        StyledText::Option::plain | StyledText::Option::wrap));
    // The order of these tests matters. m_plans is also empty while loading and may be empty after
    // a failure, so the "no plans" note must come last or it would appear before the answer is
    // known.
    if (m_plansLoading) {
        column->addWidget(renewalCentred(new ProgressRing(28, 3, AppColors::primary), body));
    } else if (m_planError) {
        column->addWidget(StyledText::named(
            StyledText::label(*m_planError, 14, 500, AppColors::error, body,
                              StyledText::Option::plain | StyledText::Option::wrap),
            "planError"));
    } else if (m_plans.isEmpty()) {
        column->addWidget(StyledText::named(
            StyledText::label(QStringLiteral("Nessun piano attivo configurato"), 14, 500,
                              AppColors::textSecondary, body,
                              StyledText::Option::plain | StyledText::Option::wrap),
            "noPlans"));
    } else {
        for (int i = 0; i < m_plans.size(); ++i) {
            const QJsonObject plan = m_plans.at(i).toObject();
            // Plans are compared by the text of their id, not by the whole object, so the choice
            // stays marked if the list is replaced by one with other details. A numeric 7 and a
            // text "7" count as the same id. Ids have to differ between plans for a single card to
            // be marked.
            const bool selected = m_selected && renewalPlanId(*m_selected) == renewalPlanId(plan);
            auto* card = new AccentCard(selected ? AppColors::primary : RenewalPalette::faintBorder, body);
            card->setObjectName(QStringLiteral("planCard"));
            // All plan cards share one object name, so the id and the selected state are also
            // stored as properties. A card can then be told apart without reading its labels.
            card->setProperty("planId", renewalPlanId(plan));
            card->setProperty("selected", selected);
            card->setTapEnabled(true);
            // The type selector limits the tint to the card itself; a bare background rule would
            // also be inherited by the labels inside it.
            if (selected)
                card->setStyleSheet(QStringLiteral("AccentCard { background: %1; }")
                                        .arg(renewalui::tint(AppColors::primary, 0.08)));
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            row->addWidget(
                StyledText::label(selected ? QStringLiteral("◉") : QStringLiteral("○"), 18, 600,
                                  selected ? AppColors::primary : AppColors::textSecondary, card,
                                  StyledText::Option::plain));
            auto* names = new QVBoxLayout;
            names->setSpacing(2);
            const QString name = renewalPlanName(plan);
            names->addWidget(StyledText::label(name.isEmpty() ? QStringLiteral("Piano") : name, 15,
                                               700, AppColors::text, card,
                                               StyledText::Option::plain));
            // Only a missing key drops this line. A key that is present with a null value still
            // adds it, with whatever text durationLabel gives for null.
            if (plan.contains(QLatin1String("duration_months")))
                names->addWidget(StyledText::label(
                    renewalfmt::durationLabel(plan.value(QLatin1String("duration_months"))), 12,
                    500, AppColors::textSecondary, card, StyledText::Option::plain));
            row->addLayout(names, 1);
            QLabel* price = StyledText::label(renewalPriceOf(plan), 16, 800, AppColors::text, card,
                                              StyledText::Option::plain);
            price->setObjectName(QStringLiteral("planPrice"));
            row->addWidget(price);
            card->column()->addLayout(row);
            // The handler holds its own copy of the plan, so it does not depend on m_plans keeping
            // the same content or order. The field is set before rebuild() so that the new cards
            // are drawn from the new choice.
            connect(card, &AccentCard::tapped, this, [this, plan] {
                m_selected = plan;
                rebuild();
            });
            column->addWidget(card);
        }
    }
    column->addStretch();
    return body;
}

// Lists what is about to be sold and lets the desk pick how it is paid. The tiles write m_method,
// which the processing and success steps read later for their texts.
QWidget* RenewalSheet::buildSummaryStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // With no plan chosen this is an empty object, so the rows fall back to values such as "-" for
    // the name instead of reading an empty optional.
    const QJsonObject plan = m_selected.value_or(QJsonObject());
    QWidget* box = renewalui::box(body);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->setSpacing(0);
    const QString name = renewalPlanName(plan);
    rows->addWidget(renewalSummaryRow(QStringLiteral("Cliente"), m_clientName, false, false, box));
    rows->addWidget(renewalSummaryRow(QStringLiteral("Piano"), name.isEmpty() ? QStringLiteral("-") : name,
                               false, false, box));
    rows->addWidget(renewalSummaryRow(QStringLiteral("Durata"),
                               renewalfmt::durationLabel(plan.value(QLatin1String("duration_months"))),
                               false, false, box));
    rows->addWidget(renewalSummaryRow(QStringLiteral("Totale"), renewalPriceOf(plan), true, false, box));
    column->addWidget(box);
    column->addWidget(StyledText::label(QStringLiteral("Metodo di pagamento"), 14, 700,
                                        AppColors::textSecondary, body,
                                        StyledText::Option::plain | StyledText::Option::wrap));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    struct Tile { QString key; QString label; renewalui::RenewalGlyph glyph; };
    QList<Tile> offered;
    // Only the exact mode "manual" reduces the choice to the counter tile; any other value,
    // including the initial "stripe", offers all three. The counter tile has its own label but
    // keeps the key "cash", so code that tests m_method needs no extra case for it.
    if (m_paymentMode == QLatin1String("manual"))
        offered = {{QStringLiteral("cash"), QStringLiteral("Paga al banco"), renewalui::RenewalGlyph::banknote}};
    else
        offered = {{QStringLiteral("cash"), QStringLiteral("Contanti"), renewalui::RenewalGlyph::banknote},
                   {QStringLiteral("card"), QStringLiteral("Carta"), renewalui::RenewalGlyph::card},
                   {QStringLiteral("qr"), QStringLiteral("QR"), renewalui::RenewalGlyph::qr}};
    for (const Tile& t : std::as_const(offered)) {
        // No button group keeps the tiles exclusive. Each one compares its key with the single
        // field m_method, so at most one can match. A new tile therefore needs a key of its own.
        const bool on = m_method == t.key;
        auto* tile = new QToolButton(body);
        tile->setText(t.label);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIcon(QIcon(renewalui::glyphPixmap(t.glyph, 26, on ? AppColors::primary : AppColors::text)));
        tile->setIconSize(QSize(26, 26));
        tile->setObjectName(QStringLiteral("methodTile_") + t.key);
        tile->setAccessibleName(t.label);
        tile->setCheckable(true);
        tile->setChecked(on);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(72);
        tile->setFont(AppTheme::font(14, 700));
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The four values go in through one arg() call, so a percent sign inside one value cannot
        // be taken for a later placeholder. A chosen tile gets a 2px border in the primary colour,
        // the others 1px in the faint one. HexArgb writes colours as #AARRGGBB, which keeps their
        // transparency.
        tile->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: %3px solid %4;"
                                           " border-radius: 12px; padding: 8px; }")
                                .arg((on ? AppColors::primary : AppColors::text).name(QColor::HexArgb),
                                     on ? renewalui::tint(AppColors::primary, 0.12)
                                        : RenewalPalette::box.name(QColor::HexArgb),
                                     on ? QStringLiteral("2") : QStringLiteral("1"),
                                     (on ? AppColors::primary : RenewalPalette::faintBorder).name(QColor::HexArgb)));
        // The key is copied because t refers to an entry of the local list, which is gone by the
        // time the tile is clicked.
        const QString key = t.key;
        connect(tile, &QToolButton::clicked, this, [this, key] {
            m_method = key;
            rebuild();
        });
        tiles->addWidget(tile);
    }
    column->addLayout(tiles);
    column->addStretch();
    return body;
}

// Shows the amount and the request to present the card, and adds parts as the terminal fields fill
// in. Nothing here follows the payment; the view is a snapshot of m_terminalId and
// m_terminalTestMode at the time it is built.
QWidget* RenewalSheet::buildPosStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(renewalui::glyphPixmap(renewalui::RenewalGlyph::contactless, 34, AppColors::primary));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(72, 72);
    // The radius is half of the fixed 72px side, which turns the square label into a circle.
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 36px;")
                            .arg(renewalui::tint(AppColors::primary, 0.12)));
    column->addWidget(renewalCentred(icon, body));
    const QJsonObject plan = m_selected.value_or(QJsonObject());
    QLabel* price =
        StyledText::named(StyledText::label(renewalPriceOf(plan), 30, 800, AppColors::text, body,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "posPrice");
    price->setAlignment(Qt::AlignCenter);
    column->addWidget(price);
    QLabel* hint =
        StyledText::named(StyledText::label(QStringLiteral("Avvicina la carta al lettore POS"), 15,
                                            500, AppColors::textSecondary, body,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "posHint");
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    // The spinner depends on a terminal payment id being set. Until then only the price and the
    // hint are visible.
    if (!m_terminalId.isEmpty()) {
        auto* ring = new ProgressRing(20, 2.5, AppColors::primary);
        ring->setObjectName(QStringLiteral("posSpinner"));
        column->addWidget(renewalCentred(ring, body));
    }
    if (m_terminalTestMode) {
        QPushButton* tap = renewalui::outlineButton(QStringLiteral("Simula tap (test mode)"),
                                                    RenewalPalette::testAmber, body);
        tap->setObjectName(QStringLiteral("simulateTap"));
        // The handler captures the shared operations rather than the sheet, so the coroutine it
        // starts never reaches back into widgets that may have been deleted.
        const std::shared_ptr<RenewalDeskOps> ops = m_ops;
        connect(tap, &QPushButton::clicked, this,
                [ops] { fireAndForget(simulateRenewalTap(ops), "[Renewal]"); });
        column->addWidget(tap);
    }
    column->addStretch();
    return body;
}

// Covers both halves of the online checkout: waiting for the link, then showing it as a code with
// the price and a copy button. m_checkoutUrl alone decides which half is built.
QWidget* RenewalSheet::buildQrStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    // The early return leaves out the code and the copy button while there is no link to encode or
    // copy. Once the link is stored, the step has to be built again for them to appear.
    if (m_checkoutUrl.isEmpty()) {
        column->addWidget(renewalCentred(new ProgressRing(28, 3, AppColors::primary), body));
        QLabel* making = StyledText::named(
            StyledText::label(QStringLiteral("Generazione link di pagamento…"), 14, 500,
                              AppColors::textSecondary, body,
                              StyledText::Option::plain | StyledText::Option::wrap),
            "qrMaking");
        making->setAlignment(Qt::AlignCenter);
        column->addWidget(making);
        column->addStretch();
        return body;
    }
    QLabel* lead = StyledText::named(
        StyledText::label(
            QStringLiteral("Fai inquadrare il QR al cliente. Pagherà dal suo telefono."), 14, 500,
            AppColors::textSecondary, body, StyledText::Option::plain | StyledText::Option::wrap),
        "qrLead");
    lead->setAlignment(Qt::AlignCenter);
    column->addWidget(lead);
    auto* paper = new QWidget;
    paper->setObjectName(QStringLiteral("qrPaper"));
    paper->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the fill and the rounded corners on the panel, so the label with the
    // code inside does not pick them up.
    paper->setStyleSheet(QStringLiteral("#qrPaper { background: %1; border-radius: 12px; }")
                             .arg(RenewalPalette::qrPaper.name(QColor::HexArgb)));
    auto* paperLayout = new QVBoxLayout(paper);
    // With 12px on each side the 200px code sits on a 224px panel. The plain border matters, since
    // scanners need clear space around a QR code.
    paperLayout->setContentsMargins(12, 12, 12, 12);
    auto* qr = new QLabel(paper);
    qr->setObjectName(QStringLiteral("checkoutQr"));
    // The label does not scale its pixmap, so its fixed size and the size asked of qrCodeImage
    // have to stay equal. Changing kQrSide changes both.
    qr->setFixedSize(kQrSide, kQrSide);
    qr->setPixmap(QPixmap::fromImage(qrCodeImage(m_checkoutUrl, kQrSide)));
    paperLayout->addWidget(qr);
    column->addWidget(renewalCentred(paper, body));
    QLabel* price =
        StyledText::named(StyledText::label(renewalPriceOf(m_selected.value_or(QJsonObject())), 26,
                                            800, AppColors::text, body,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "qrPrice");
    price->setAlignment(Qt::AlignCenter);
    column->addWidget(price);
    auto* waitRow = new QWidget(body);
    auto* wr = new QHBoxLayout(waitRow);
    wr->setContentsMargins(0, 0, 0, 0);
    wr->addStretch();
    wr->addWidget(new ProgressRing(16, 2, AppColors::primary, waitRow));
    wr->addWidget(StyledText::label(QStringLiteral("In attesa del pagamento…"), 13, 500,
                                    AppColors::textSecondary, waitRow, StyledText::Option::plain));
    wr->addStretch();
    column->addWidget(waitRow);
    QPushButton* copy = renewalui::outlineButton(QStringLiteral("Copia link"), AppColors::text, body);
    copy->setObjectName(QStringLiteral("copyLink"));
    // The link is read from the field at the moment of the click, not when the button is built.
    // Using the sheet as context object ends the connection when the sheet is destroyed.
    connect(copy, &QPushButton::clicked, this, [this] {
        m_clipboard->setText(m_checkoutUrl);
        showSnack(this, QStringLiteral("Link copiato"));
    });
    column->addWidget(copy);
    column->addStretch();
    return body;
}

QWidget* RenewalSheet::buildProcessingStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(14);
    column->addWidget(renewalCentred(new ProgressRing(32, 3, AppColors::primary), body));
    // Cash has a sentence of its own, because it is recorded rather than processed. Any other
    // method is named through paymentMethodLabel, so a new key needs a label there.
    const QString text = m_method == QLatin1String("cash")
                             ? QStringLiteral("Registrazione pagamento in contanti…")
                             : QStringLiteral("Elaborazione pagamento ") +
                                   renewalfmt::paymentMethodLabel(m_method) + QStringLiteral("…");
    QLabel* l =
        StyledText::named(StyledText::label(text, 15, 500, AppColors::textSecondary, body,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "processingText");
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
    column->addStretch();
    return body;
}

// Combines the recorded result with what the sheet already knows, so the view can still be built
// when the result is absent or lacks some fields.
QWidget* RenewalSheet::buildSuccessStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    // The label starts without a parent; adding it to the column hands it to the body, which then
    // deletes it.
    QLabel* mark = StyledText::label(QStringLiteral("✓"), 40, 800, RenewalPalette::successAccent,
                                     nullptr, StyledText::Option::plain);
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    const QJsonObject result = m_result.value_or(QJsonObject());
    QString planName = result.value(QLatin1String("plan_name")).toString();
    // The name in the result wins. If it is missing, empty or not a string, toString() gives an
    // empty text and the chosen plan's name is used instead.
    if (planName.isEmpty() && m_selected)
        planName = renewalPlanName(*m_selected);
    QLabel* name =
        StyledText::named(StyledText::label(planName, 18, 700, AppColors::text, body,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "successPlan");
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    QLabel* method = StyledText::named(
        StyledText::label(QStringLiteral("Pagamento: ") + renewalfmt::paymentMethodLabel(m_method),
                          14, 500, AppColors::textSecondary, body,
                          StyledText::Option::plain | StyledText::Option::wrap),
        "successMethod");
    method->setAlignment(Qt::AlignCenter);
    column->addWidget(method);
    QWidget* box = renewalui::box(body);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->addWidget(renewalSummaryRow(QStringLiteral("Scadenza"),
                               renewalfmt::localDate(result.value(QLatin1String("current_period_end"))),
                               false, false, box));
    const QJsonValue sub = result.value(QLatin1String("subscription_id"));
    // A numeric id is turned into whole digits first, because toString() on a JSON number gives an
    // empty text and the row would vanish. A missing or null id does end up empty, and then no row
    // is added.
    const QString subId = sub.isDouble() ? QString::number(qint64(sub.toDouble())) : sub.toString();
    if (!subId.isEmpty())
        rows->addWidget(renewalSummaryRow(QStringLiteral("ID abbonamento"), subId.left(8), false, true, box));
    column->addWidget(box);
    column->addStretch();
    return body;
}

// Shows the failure text and, where one is known, a hint on what to do. The step adds no buttons
// of its own.
QWidget* RenewalSheet::buildErrorStep()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    QLabel* mark = StyledText::label(QStringLiteral("!"), 40, 800, RenewalPalette::errorAccent,
                                     nullptr, StyledText::Option::plain);
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    const QString text = m_errorText.value_or(QStringLiteral("Errore sconosciuto"));
    QLabel* l =
        StyledText::named(StyledText::label(text, 15, 600, AppColors::text, body,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "errorText");
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
    // The hint is worked out from the very text shown above, including the fallback used when no
    // error was stored. Rewording a message can therefore change or remove its hint; an empty hint
    // adds no label.
    const QString hint = renewalfmt::errorHint(text);
    if (!hint.isEmpty()) {
        QLabel* h = StyledText::named(
            StyledText::label(hint, 13, 500, AppColors::textSecondary, body,
                              StyledText::Option::plain | StyledText::Option::wrap),
            "errorHint");
        h->setAlignment(Qt::AlignCenter);
        column->addWidget(h);
    }
    column->addStretch();
    return body;
}
