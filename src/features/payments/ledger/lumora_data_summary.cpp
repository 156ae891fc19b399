/*
 * Shows a payouts answer as two amount tiles and a list of transactions, and runs what a user
 * starts from a row: receipt sheet, PDF, refund, fiscal re-issue and local print. load() replaces
 * the answer, showState() picks the spinner, error or content page, and fillContent() passes the
 * answer to the model. Clicks arrive in eventFilter() and menu choices go through runMenuAction().
 * The coroutines may outlive the panel, so they hold a QPointer to it and test it after waiting,
 * before they touch it. m_busyIds, keyed by payment id, keeps a second re-issue or print of a
 * payment from starting.
 */
#include "features/payments/ledger/lumora_data_summary.h"
#include "features/payments/ledger/ledger_row_paint.h"

#include "core/models/auth_state.h"
#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/ledger_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/fiscal/fiscal_print_registry.h"
#include "features/payments/fiscal/fiscal_providers.h"
#include "features/payments/fiscal/local_printer_service.h"
#include "features/payments/ledger/receipt_pdf.h"
#include "features/payments/ledger/receipt_widgets.h"
#include "features/payments/ledger/refund_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_menu.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Makes the tile with three empty labels in a fixed order: title, amount, split. setLedgerTile()
// finds them by that position, so a label added here must come last or the indexes there must
// follow.
QWidget* ledgerTile(const QColor& color, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("ledgerTile"));
    // The colours are written with their alpha (HexArgb); the plain name would drop it and paint
    // the tile solid. The selector goes by object name because QLabel is a QFrame too, and a rule
    // for the type would put the border round each label.
    tile->setStyleSheet(QStringLiteral("#ledgerTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(AppColors::withOpacity(color, 0.10).name(QColor::HexArgb),
                                 AppColors::withOpacity(color, 0.35).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(2);
    col->addWidget(StyledText::label({}, 12, 600, color, tile));
    col->addWidget(StyledText::label({}, 20, 700, AppColors::text, tile));
    col->addWidget(StyledText::label({}, 11, 400, AppColors::textSecondary, tile));
    return tile;
}

// Without a split the third label is hidden as well as emptied, so it takes no space in the
// column.
void setLedgerTile(QWidget* tile, const QString& title, double amount, std::optional<QString> split)
{
    const QList<QLabel*> labels = tile->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    labels.at(0)->setText(title);
    labels.at(1)->setText(QStringLiteral("€") + ledger::pointAmount(amount));
    labels.at(2)->setText(split.value_or(QString()));
    labels.at(2)->setVisible(split.has_value());
}

// Asks isHidden(), not isVisible(): a label that was not hidden itself still counts while the
// panel or its page is off screen.
QStringList ledgerTileTexts(QWidget* tile)
{
    QStringList out;
    for (QLabel* l : tile->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!l->isHidden())
            out.append(l->text());
    return out;
}

// ---- the receipt sheet

QWidget* receiptSheetRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    QLabel* l = StyledText::label(label, 13, 400, AppColors::textSecondary, row);
    // The fixed label column makes the values of all sheet rows begin at the same place.
    l->setFixedWidth(110);
    h->addWidget(l);
    h->addWidget(value, 1);
    return row;
}

// The text form of the row above: right-aligned and wrapped. The label is made without a parent
// and gets one when the row's layout takes it in.
QWidget* receiptSheetRow(const QString& label, const QString& value, QWidget* parent, int px = 13, int weight = 600)
{
    QLabel* v = StyledText::label(value, px, weight, AppColors::text);
    v->setWordWrap(true);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return receiptSheetRow(label, v, parent);
}

// The payment method in the receipt sheet: the source's chip and an optional suffix, drawn against
// the right edge like the text values of the other rows.
class LedgerSourceChipLabel : public QWidget {
public:
    LedgerSourceChipLabel(ledger::SourceChip chip, QString suffix, QWidget* parent)
        : QWidget(parent), m_chip(std::move(chip)), m_suffix(std::move(suffix))
    {
        setMinimumHeight(20);
        // The text is only painted, so assistive tools would find none without this name.
        setAccessibleName(m_suffix.isEmpty() ? m_chip.label : m_chip.label + QLatin1Char(' ') + m_suffix);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = AppTheme::font(12, 400);
        const int suffixW = m_suffix.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(m_suffix) + 6;
        // The left edge must be known before the chip is drawn, so its width is computed here with
        // the font and 10 px that paintLedgerChip() uses. With a width of 300, a 40 px suffix (46
        // with its gap) and a 40 px chip, x is 214: the chip ends at 254 and the suffix runs from
        // 260 to 300.
        const int chipW = QFontMetrics(AppTheme::font(9, 700)).horizontalAdvance(m_chip.label) + 10;
        const int x = width() - suffixW - chipW;
        paintLedgerChip(p, x, height() / 2, m_chip.label, m_chip.color);
        if (!m_suffix.isEmpty()) {
            p.setFont(f);
            p.setPen(AppColors::textSecondary);
            p.drawText(QRect(x + chipW + 6, 0, suffixW, height()), Qt::AlignLeft | Qt::AlignVCenter, m_suffix);
        }
    }

private:
    ledger::SourceChip m_chip;
    QString m_suffix;
};

// Asks for its content's whole height (the sheet caps it) and a dialog's width.
class LedgerSheetScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        // Without a widget the invalid size of -1 by -1 still yields a usable 520 by 1.
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return {qMax(520, inner.width()), inner.height() + 2};
    }
    // Lets the sheet shrink long content and scroll it, while short content is not padded: content
    // of 150 px asks for at least 152, content of 900 px for 240.
    QSize minimumSizeHint() const override { return {320, qMin(sizeHint().height(), 240)}; }
};

} // namespace

// ---- panel

LumoraDataSummary* LumoraDataSummary::owner(ProviderContainer& ref, QWidget* parent)
{
    return new LumoraDataSummary(LedgerMode::owner, ref, parent);
}

LumoraDataSummary* LumoraDataSummary::professional(ProviderContainer& ref, QWidget* parent)
{
    return new LumoraDataSummary(LedgerMode::professional, ref, parent);
}

// Builds the three pages first and loads last, because load() calls showState() before its first
// wait and that needs the stack and its labels. The service is held by a shared pointer, so a
// running call or an open refund dialog can keep it beyond the panel.
LumoraDataSummary::LumoraDataSummary(LedgerMode mode, ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_ref(ref)
    , m_service(std::make_shared<LedgerService>(ref.read(apiClientProvider), ref.read(ledgerReadersProvider)))
{
    setObjectName(QStringLiteral("lumoraDataSummary"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // showState() selects pages by number, so the order in which they are added matters: 0
    // spinner, 1 error, 2 content.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto* spinnerBox = new QWidget;
    auto* sb = new QHBoxLayout(spinnerBox);
    sb->setContentsMargins(0, 8, 0, 8);
    m_spinner = new ProgressRing(18, 2, LedgerPalette::indigo, spinnerBox);
    sb->addWidget(m_spinner, 0, Qt::AlignLeft);
    m_stack->addWidget(spinnerBox);

    auto* errorBox = new QFrame;
    errorBox->setObjectName(QStringLiteral("ledgerError"));
    errorBox->setStyleSheet(QStringLiteral("#ledgerError { background: %1; border-radius: 12px; }")
                                .arg(AppColors::withOpacity(LedgerPalette::red, 0.10).name(QColor::HexArgb)));
    auto* eb = new QHBoxLayout(errorBox);
    eb->setContentsMargins(12, 10, 12, 10);
    eb->addWidget(new CheckoutGlyph(CheckoutGlyphKind::error, 18, LedgerPalette::red, errorBox));
    m_errorText = StyledText::label({}, 13, 500, AppColors::text, errorBox);
    m_errorText->setWordWrap(true);
    eb->addWidget(m_errorText, 1);
    m_retry = new QPushButton(QStringLiteral("Riprova"), errorBox);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 6px 10px;"
                                          " font-size: 13px; font-weight: 600; }")
                               .arg(AppColors::primary.name()));
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(load(), "[Ledger]"); });
    eb->addWidget(m_retry);
    m_stack->addWidget(errorBox);

    auto* content = new QWidget;
    auto* cc = new QVBoxLayout(content);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(10);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    m_monthTile = ledgerTile(LedgerPalette::green, content);
    m_totalTile = ledgerTile(LedgerPalette::indigo, content);
    tiles->addWidget(m_monthTile, 1);
    tiles->addWidget(m_totalTile, 1);
    cc->addLayout(tiles);
    cc->addWidget(StyledText::label(QStringLiteral("Transazioni recenti"), 14, 700, AppColors::text,
                                    content));
    m_empty = StyledText::label(QStringLiteral("Nessuna transazione ancora."), 13, 400,
                                AppColors::textSecondary, content);
    cc->addWidget(m_empty);
    m_model = new LedgerRowsModel(this);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("ledgerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LedgerRowDelegate(m_list));
    // The list measures one row and uses that size for the rest, which matters for a long ledger
    // and is right only while the delegate's height is constant.
    m_list->setUniformItemSizes(true);
    // The delegate's hover background needs mouse moves that come without a pressed button.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // An item view receives its mouse events on the viewport; a filter on the list itself would
    // miss the clicks.
    m_list->viewport()->installEventFilter(this);
    cc->addWidget(m_list);
    cc->addStretch();
    m_stack->addWidget(content);

    showState();
    fireAndForget(load(), "[Ledger]");
}

LumoraDataSummary::~LumoraDataSummary() = default;

// Loading comes first, so a reload shows the spinner even when older rows exist. After that the
// answer decides: a reload that fails keeps the earlier answer and returns to "content". An answer
// without a summary counts as "error".
QString LumoraDataSummary::areaState() const
{
    if (m_loading)
        return QStringLiteral("loading");
    return payouts() ? QStringLiteral("content") : QStringLiteral("error");
}

void LumoraDataSummary::showState()
{
    const QString state = areaState();
    m_stack->setCurrentIndex(state == QLatin1String("loading") ? 0 : state == QLatin1String("error") ? 1 : 2);
    // m_error is empty when the request itself succeeded but its answer had no summary; then the
    // sentence is shown without a reason.
    if (state == QLatin1String("error"))
        m_errorText->setText(m_error ? QStringLiteral("Impossibile caricare le transazioni: ") + *m_error
                                     : QStringLiteral("Impossibile caricare le transazioni."));
    if (state == QLatin1String("content"))
        fillContent();
}

// Returns a reference, hence the static empty value for the time before the first answer. The
// reference into m_answer ends when load() replaces it, so it must not be held across a wait;
// downloadReceiptPdf() copies the value for that reason.
const std::optional<QJsonObject>& LumoraDataSummary::payouts() const
{
    static const std::optional<QJsonObject> none;
    return m_answer ? m_answer->summary() : none;
}

// Asks the answer for each of its rows and builds a new list on each call; the list on screen goes
// through the model's slots instead.
QList<QJsonObject> LumoraDataSummary::transfers() const
{
    QList<QJsonObject> rows;
    if (!payouts())
        return rows;
    rows.reserve(m_answer->rowCount());
    for (int i = 0; i < m_answer->rowCount(); ++i)
        rows.append(m_answer->row(i));
    return rows;
}

// A missing answer, a missing key and a value that is not a number all give 0, so the tiles always
// have an amount to show.
double LumoraDataSummary::amount(const char* key) const
{
    return payouts() ? ledger::numberOr0(payouts()->value(QLatin1String(key))) : 0.0;
}

void LumoraDataSummary::fillContent()
{
    const bool owner = m_mode == LedgerMode::owner;
    // The split appears only for an owner and only when both parts are above zero, since a single
    // part would just repeat the total. 120 and 30.5 give "Stripe €120.00 · Cassa €30.50"; 120 and
    // 0 give none, and the tile hides its third line.
    auto split = [this, owner](const char* stripeKey, const char* cashKey) -> std::optional<QString> {
        const double stripe = amount(stripeKey);
        const double cash = amount(cashKey);
        if (!owner || stripe <= 0 || cash <= 0)
            return std::nullopt;
        return QStringLiteral("Stripe €") + ledger::pointAmount(stripe) + QStringLiteral(" · Cassa €") +
            ledger::pointAmount(cash);
    };
    setLedgerTile(m_monthTile, QStringLiteral("Questo mese"),
                  amount(owner ? "this_month_gym_revenue" : "this_month_earned"),
                  split("this_month_gym_revenue_stripe", "this_month_gym_revenue_cash"));
    setLedgerTile(m_totalTile, owner ? QStringLiteral("Totale ricavi") : QStringLiteral("Totale"),
                  amount(owner ? "gym_revenue" : "total_earned"), split("gym_revenue_stripe", "gym_revenue_cash"));

    // The model must have the new rows before the count is read, as the placeholder and the list's
    // height depend on it.
    m_model->setRows(m_answer, owner);
    const int count = m_model->rowCount();
    m_empty->setVisible(count == 0);
    m_list->setVisible(count > 0);
    // The list is exactly as tall as its rows until kListMaxHeight, then it scrolls inside. With
    // three rows it is three times kLedgerRowHeight, provided that is below the cap.
    m_list->setFixedHeight(qMin(kListMaxHeight, count * LedgerRowDelegate::kLedgerRowHeight));
    m_list->setVerticalScrollBarPolicy(count > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

QStringList LumoraDataSummary::monthTileTexts() const
{
    return ledgerTileTexts(m_monthTile);
}

QStringList LumoraDataSummary::totalTileTexts() const
{
    return ledgerTileTexts(m_totalTile);
}

// Runs at the start, from the retry button, and after a refund, a re-issue or a print. Calls may
// overlap; only the latest one changes what is shown.
QCoro::Task<> LumoraDataSummary::load()
{
    QPointer<LumoraDataSummary> self = this;
    const auto service = m_service;
    const LedgerMode mode = m_mode;
    // The number tells overlapping loads apart. If load 1 answers after load 2 has begun, 1
    // differs from m_loadSerial and load 1 ends without touching m_loading, which load 2 still
    // needs. The self test has to stand before that comparison, as m_loadSerial is a member of the
    // panel.
    const quint64 serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    showState();
    ledger::PayoutsAnswer answer;
    std::exception_ptr failure;
    try {
        answer = co_await service->getPayouts(mode);
    } catch (...) {
        // Only stored here: whether the panel still exists and still wants this answer is checked
        // before the failure is looked at.
        failure = std::current_exception();
    }
    // A reload started meanwhile shows its own answer, not this older one.
    if (!self || serial != m_loadSerial)
        co_return;
    if (failure) {
        m_error = ledger::loadErrorText(failure);
    } else {
        // A new object rather than a change to the old one: the model shares the previous answer
        // and goes on reading it until fillContent() hands over this one.
        m_answer = std::make_shared<const ledger::PayoutsAnswer>(std::move(answer));
    }
    m_loading = false;
    showState();
    // Sent after showState(), so a listener already finds the new page and rows. A load that was
    // overtaken sends nothing.
    Q_EMIT loadFinished();
}

// Without an overlay host around the panel the message is dropped.
void LumoraDataSummary::snack(const QString& text, const QColor& background)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, background, 4000);
}

// The active gym's registry, or that of the user's default gym when no gym is active or its id is
// empty. With neither the result is null, so callers must test it; printing then goes on without
// the registry's guard.
std::shared_ptr<FiscalPrintRegistry> LumoraDataSummary::registry() const
{
    std::optional<QString> gym = m_ref.get(activeGymIdProvider);
    if (!gym || gym->isEmpty())
        gym = defaultGymIdFor(m_ref.read(authProvider)->state().user);
    if (!gym)
        return {};
    return m_ref.read(fiscalPrintRegistriesProvider)->forGym(*gym);
}

// Kept by payment id because row numbers can change with a reload. A call with true needs its
// matching false once the work ends, or the row's print and re-issue entries stay disabled for as
// long as the panel lives.
void LumoraDataSummary::setRowBusy(const QString& paymentId, bool busy)
{
    if (busy)
        m_busyIds.insert(paymentId);
    else
        m_busyIds.remove(paymentId);
    m_list->viewport()->update();
}

// Decides which entries a row offers and which are enabled. A row whose only extra is a receipt
// link gets no menu; the link is then reached through the receipt sheet.
QList<LumoraDataSummary::MenuItem> LumoraDataSummary::menuItems(int row) const
{
    QList<MenuItem> items;
    if (row < 0 || row >= m_model->rowCount())
        return items;
    const ledger::LedgerRow& r = m_model->rowAt(row);
    if (!r.hasActions())
        return items;
    const bool busy = m_busyIds.contains(r.id);
    if (!r.receiptUrl.isEmpty())
        items.append({QStringLiteral("receipt"), QStringLiteral("Apri ricevuta"), AppColors::text, true});
    if (r.canPrintLocal) {
        const auto reg = registry();
        // An entry in unconfirmed() only changes the wording to "Riconferma scontrino"; the
        // entry's value, and so the method it starts, stays the same.
        const bool printedUnconfirmed = reg && reg->unconfirmed(r.id).has_value();
        // Besides this panel's own busy set, a print under way in the gym's registry also disables
        // the entry, wherever it was started.
        const bool inFlight = reg && reg->isInFlight(r.id);
        items.append({QStringLiteral("print_local"),
                      printedUnconfirmed ? QStringLiteral("Riconferma scontrino") : QStringLiteral("Stampa scontrino"),
                      LedgerPalette::blue, !busy && !inFlight});
    }
    if (r.canRefund)
        items.append({QStringLiteral("refund"), QStringLiteral("Rimborsa"), LedgerPalette::amber, true});
    if (r.canRefiscalize)
        items.append({QStringLiteral("retry_fiscal"), QStringLiteral("Riemetti scontrino"), LedgerPalette::blue, !busy});
    return items;
}

QMenu* LumoraDataSummary::openActionsMenu(int row, const QPoint& globalPos)
{
    const QList<MenuItem> items = menuItems(row);
    if (items.isEmpty())
        return nullptr;
    auto* menu = new AppMenu(this);
    menu->setObjectName(QStringLiteral("ledgerActions"));
    // A new menu is made at each opening with the panel as parent; without this attribute the
    // closed ones would pile up until the panel goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The id is copied because the reference from rowAt() does not survive a reload while the menu
    // is open.
    const QString id = m_model->rowAt(row).id;
    QPointer<LumoraDataSummary> self = this;
    for (const MenuItem& item : items) {
        QAction* a = menu->addAction(item.text);
        a->setData(item.value);
        a->setEnabled(item.enabled);
        // If a reload has removed the payment in the meantime, the loop finds no match and the
        // choice is dropped.
        connect(a, &QAction::triggered, this, [self, id, value = item.value] {
            if (!self)
                return;
            // The row may have moved with a reload: find it again by its id.
            for (int i = 0; i < self->m_model->rowCount(); ++i)
                if (self->m_model->rowAt(i).id == id) {
                    self->runMenuAction(i, value);
                    return;
                }
        });
    }
    // A null point means the cursor's position. QPoint counts (0, 0) as null, so that corner
    // cannot be asked for explicitly.
    menu->popupAt(globalPos.isNull() ? QCursor::pos() : globalPos);
    return menu;
}

// Checks the row's flags again, because the menu may have been built before a reload: if the
// payment can no longer be refunded by now, a "refund" choice does nothing.
void LumoraDataSummary::runMenuAction(int row, const QString& value)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, not a reference, since the work started below can lead to a reload that empties the
    // model's slots.
    const ledger::LedgerRow r = m_model->rowAt(row);
    if (value == QLatin1String("receipt"))
        openReceipt(r.receiptUrl);
    else if (value == QLatin1String("print_local") && r.canPrintLocal)
        fireAndForget(printLocalReceipt(r.id, r.map), "[Ledger]");
    else if (value == QLatin1String("refund") && r.canRefund)
        showRefundDialog(row);
    else if (value == QLatin1String("retry_fiscal") && r.canRefiscalize)
        fireAndForget(retryFiscalize(r.id), "[Ledger]");
}

// Sorts a left click on a row into two cases: on the dots of a row with actions it opens the menu,
// anywhere else the receipt sheet. Other buttons and clicks below the last row go on to the list.
bool LumoraDataSummary::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        if (e->button() == Qt::LeftButton && index.isValid()) {
            // The same 4 px inset as in the delegate's paint(), so that the tested square is the
            // one that was drawn. Position and rectangle are both in viewport coordinates.
            const QRect rowRect = m_list->visualRect(index).adjusted(4, 0, -4, 0);
            if (m_model->rowAt(index.row()).hasActions() && LedgerRowDelegate::menuButtonRect(rowRect).contains(pos))
                openActionsMenu(index.row(), m_list->viewport()->mapToGlobal(pos));
            else
                openReceiptSheet(index.row());
            // The release ends here; the list's own click handling does not see it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LumoraDataSummary::openReceipt(const QString& address)
{
    const QString link = address.trimmed();
    if (link.isEmpty())
        return;
    // Strict parsing refuses a malformed address, where the tolerant mode would try to repair it.
    // An empty or invalid address ends quietly; the message below is for a valid one that the
    // opener did not open.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return;
    // Only an https receipt leaves the application, or the page of a backend on this machine
    // (the demo's).
    const bool opened = m_ref.read(urlOpenerProvider)->openSignInPage(url);
    if (!opened)
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Impossibile aprire la ricevuta"), false, 4000);
}

// Builds the sheet from the row as it is now and returns it, or null without a host, a valid row
// or an answer with a summary. Nothing in the sheet refers back to the row number.
AppSheet* LumoraDataSummary::openReceiptSheet(int row)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host || row < 0 || row >= m_model->rowCount() || !payouts())
        return nullptr;
    // The map is copied, so the sheet's contents and its PDF button stay the same when a reload
    // changes the list behind it.
    const QJsonObject map = m_model->rowAt(row).map;
    const ledger::ReceiptFigures f = ledger::receiptFigures(map, *payouts());

    // Made without a parent; the scroll area takes ownership in setWidget() at the end.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("receiptSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 10, 20, 20);
    col->setSpacing(6);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    QLabel* title = StyledText::label(f.title(false), 13, 600, AppColors::textSecondary, content);
    title->setObjectName(QStringLiteral("receiptTitle"));
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    if (!f.issuerName.isEmpty()) {
        QLabel* issuer = StyledText::label(f.issuerName, 20, 700, AppColors::text, content);
        issuer->setAlignment(Qt::AlignHCenter);
        col->addWidget(issuer);
    }
    // The prefix is added only to a VAT number that exists, so an empty one stays an empty line
    // and is skipped, not shown as a bare "P. IVA".
    for (const QString& line : {f.vatNumber.isEmpty() ? QString() : QStringLiteral("P. IVA ") + f.vatNumber, f.address}) {
        if (line.isEmpty())
            continue;
        QLabel* l = StyledText::label(line, 12, 400, AppColors::textSecondary, content);
        l->setAlignment(Qt::AlignHCenter);
        col->addWidget(l);
    }
    col->addSpacing(8);
    col->addWidget(receiptSheetRow(QStringLiteral("Data"), f.date, content));
    if (!f.client.isEmpty())
        col->addWidget(receiptSheetRow(QStringLiteral("Cliente"), f.client, content));
    col->addWidget(receiptSheetRow(QStringLiteral("Descrizione"), f.description, content));
    if (!f.category.isEmpty())
        col->addWidget(receiptSheetRow(QStringLiteral("Categoria"), f.category, content));
    // The storno flag is passed as false here, while the list passes the row's own, so the chip
    // here depends on the source alone.
    auto* method = new LedgerSourceChipLabel(ledger::sourceChipInfo(f.source, false), f.sheetMethodSuffix(), content);
    method->setObjectName(QStringLiteral("receiptMethod"));
    col->addWidget(receiptSheetRow(QStringLiteral("Metodo"), method, content));
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.10).name(QColor::HexArgb)));
    col->addWidget(divider);
    auto euro = [](qint64 cents) { return QStringLiteral("€") + ledger::commaCents(cents); };
    // Three cases. A rate above zero shows taxable and tax: at 22 with 10000 and 2200 cents the
    // rows read "€100,00" and "IVA 22%" with "€22,00". A rate of zero shows "Esente IVA". No rate
    // at all shows neither, only the total.
    if (f.rate && *f.rate > 0) {
        col->addWidget(receiptSheetRow(QStringLiteral("Imponibile"), euro(f.taxableCents), content));
        col->addWidget(receiptSheetRow(QStringLiteral("IVA ") + QString::number(*f.rate) + QLatin1Char('%'),
                                       euro(f.vatCents), content));
    } else if (f.rate) {
        col->addWidget(receiptSheetRow(QStringLiteral("Esente IVA"), QStringLiteral("—"), content));
    }
    col->addWidget(receiptSheetRow(QStringLiteral("Totale"), euro(f.totalCents), content, 18, 800));
    const QString fiscalNumber = ledger::valueText(map.value(QLatin1String("fiscal_receipt_number")));
    // The fiscal block depends on the number alone; a status without a number does not bring it
    // up.
    if (!fiscalNumber.trimmed().isEmpty()) {
        // valueText() turns a missing or null value into "", so absence is tested first; the block
        // can then tell "not given" from an empty text.
        auto opt = [&map](const char* key) -> std::optional<QString> {
            const QJsonValue v = map.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull())
                return std::nullopt;
            return ledger::valueText(v);
        };
        col->addSpacing(6);
        col->addWidget(new FiscalReceiptBlock(fiscalNumber, opt("fiscal_receipt_date"), opt("fiscal_status"),
                                              opt("ade_status"), content));
    }
    if (!f.disclosure.isEmpty()) {
        QLabel* d = StyledText::label(f.disclosure, 11, 400, AppColors::textSecondary, content);
        d->setObjectName(QStringLiteral("receiptDisclosure"));
        d->setWordWrap(true);
        // Starts from the label's own font, so that only the slant changes and the size and weight
        // set above remain.
        QFont it = d->font();
        it.setItalic(true);
        d->setFont(it);
        d->setContentsMargins(10, 8, 10, 8);
        d->setStyleSheet(QStringLiteral("#receiptDisclosure { color: %1; background: %2; border-radius: 8px; }")
                             .arg(AppColors::textSecondary.name(QColor::HexArgb), AppColors::white(0.05).name(QColor::HexArgb)));
        col->addWidget(d);
    }
    col->addSpacing(8);
    QPointer<LumoraDataSummary> self = this;
    const QString original = ledger::valueText(map.value(QLatin1String("ricevuta_pdf_url"))).trimmed();
    const QString stripe = ledger::valueText(map.value(QLatin1String("receipt_url"))).trimmed();
    QPointer<QWidget> guard = content;
    // Makes the callback for one link. The content and the panel are guarded separately, since
    // either may be gone when the button is pressed: it closes the sheet if that still exists,
    // then lets the panel open the address.
    auto opener = [self, guard](QString address) {
        return [self, guard, address] {
            if (guard)
                if (AppSheet* sheet = AppSheet::of(guard))
                    sheet->close();
            if (self)
                self->openReceipt(address);
        };
    };
    // A link that is missing or blank is passed as an empty callback, not as one that opens
    // nothing.
    auto* actions = new ReceiptActions(
        [self, map]() -> QCoro::Task<> {
            // The captures belong to the lambda object, not to the coroutine's frame, so nothing
            // captured may be read after this wait. The map is passed by value and lives on in the
            // called coroutine.
            if (self)
                co_await self->downloadReceiptPdf(map);
        },
        original.isEmpty() ? ReceiptActions::Open() : opener(original),
        stripe.isEmpty() ? ReceiptActions::Open() : opener(stripe), content);
    col->addWidget(actions);

    auto* scroll = new LedgerSheetScroll;
    scroll->setObjectName(QStringLiteral("receiptSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content are made transparent so that the colour given
    // to openSheet() shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    return host->openSheet(scroll, LedgerPalette::sheet, options);
}

// Builds the PDF, offers it for sharing and saves it to a file only when sharing is unavailable. A
// failure in any of the steps ends up in one text, shown at the end if the panel still exists.
QCoro::Task<> LumoraDataSummary::downloadReceiptPdf(QJsonObject row)
{
    QPointer<LumoraDataSummary> self = this;
    // Fetched before the wait and held by the coroutine, so the fallback save still works when the
    // panel has been closed during the sharing.
    const std::shared_ptr<ReceiptFileLayer> files = m_ref.read(receiptFileLayerProvider);
    const QJsonObject summary = payouts().value_or(QJsonObject());
    QString failure;
    QString savedPath;
    QByteArray bytes;
    const QString name = ledger::receiptFileName(row);
    try {
        bytes = buildReceiptPdf(ledger::receiptFigures(row, summary));
        // An empty result is raised as an error, so it takes the same path as a failed build and
        // no empty file is shared.
        if (bytes.isEmpty())
            throw UserFacingError(QStringLiteral("PDF vuoto"));
    } catch (const std::exception&) {
        failure = kindMessage(std::current_exception(), "[Ledger]");
    }
    // A null text stands for "no failure so far". The test is isNull(), not isEmpty(), so a text
    // that is set but empty still counts as a failure.
    if (failure.isNull()) {
        bool shared = false;
        bool unavailable = false;
        try {
            co_await files->share(bytes, name);
            shared = true;
        } catch (const DocumentSharingUnavailable&) {
            unavailable = true;
        } catch (const std::exception&) {
            failure = kindMessage(std::current_exception(), "[Ledger]");
        }
        // Only the unavailable case falls back to a file; another error from share() is reported
        // and nothing is saved.
        if (unavailable) {
            try {
                savedPath = files->save(bytes, name);
            } catch (const std::exception&) {
                failure = kindMessage(std::current_exception(), "[Ledger]");
            }
        }
        Q_UNUSED(shared);
    }
    if (!self)
        co_return;
    // After a completed share both texts are unset and no message appears. A saved file is
    // announced with its path, as the user has not chosen the place.
    if (!failure.isNull())
        self->snack(QStringLiteral("Errore PDF: ") + failure, LedgerPalette::snackError);
    else if (!savedPath.isEmpty())
        if (OverlayHost* host = OverlayHost::of(self))
            host->showSnack(QStringLiteral("PDF salvato: ") + savedPath, false, 4000);
}

// Opens the refund form on a copy of the row's map; the dialog makes its call through the shared
// service, and the panel only learns the result.
AppSheet* LumoraDataSummary::showRefundDialog(int row)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host || row < 0 || row >= m_model->rowCount())
        return nullptr;
    auto* dialog = new RefundDialog(m_model->rowAt(row).map, m_service);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = RefundDialog::kRefundDialogWidth + 48;
    AppSheet* sheet = host->openSheet(dialog, AppColors::surface, options);
    QPointer<LumoraDataSummary> self = this;
    connect(sheet, &AppSheet::finished, this, [self](const QVariant& result) {
        // The type is checked first because QVariant would also turn a number or a text into true.
        // A sheet that is closed without a result gives an invalid value and does not reload.
        if (!self || result.typeId() != QMetaType::Bool || !result.toBool())
            return;
        // The reload waits two seconds after the refund. The handle is kept in a member, and the
        // callback tests the panel again because it may close in that time.
        self->m_reloadTimer = self->m_ref.read(ledgerTimersProvider)->singleShot(std::chrono::milliseconds(2000), [self] {
            if (self)
                fireAndForget(self->load(), "[Ledger]");
        });
    });
    return sheet;
}

// Asks the server to issue the fiscal receipt again, then reports the result and reloads. Apart
// from a refused repeat, actionFinished follows success and failure alike while the panel exists.
QCoro::Task<> LumoraDataSummary::retryFiscalize(QString paymentId)
{
    // A second request for a row whose re-issue or print runs is not sent.
    if (m_busyIds.contains(paymentId))
        co_return;
    QPointer<LumoraDataSummary> self = this;
    const auto service = m_service;
    // Marked before the first wait, so no second click can slip in between the check above and the
    // mark.
    setRowBusy(paymentId, true);
    QJsonObject answer;
    std::exception_ptr failure;
    try {
        answer = co_await service->refiscalizePayment(paymentId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Freed before the outcome is looked at, so a failed attempt can be repeated at once.
    self->setRowBusy(paymentId, false);
    if (failure) {
        self->snack(QStringLiteral("Errore riemissione: ") + ledger::actionErrorText(failure), LedgerPalette::snackRed);
        Q_EMIT self->actionFinished(paymentId);
        co_return;
    }
    const QJsonValue statusValue = answer.value(QLatin1String("status"));
    // A missing or null status becomes "unknown", which is not "ok" and so gives the orange
    // message.
    const QString status = statusValue.isUndefined() || statusValue.isNull() ? QStringLiteral("unknown")
                                                                            : ledger::valueText(statusValue);
    const QString number = ledger::valueText(answer.value(QLatin1String("fiscal_receipt_number")));
    const QString message = ledger::valueText(answer.value(QLatin1String("message")));
    const bool ok = status == QLatin1String("ok");
    // The number is shown only with status "ok": number 42 gives "Scontrino emesso: N. 42".
    // Otherwise the server's message is shown, or the general sentence if there is none, even when
    // the status is not "ok"; the colour then makes the difference.
    const QString text = ok && !number.isEmpty() ? QStringLiteral("Scontrino emesso: N. ") + number
        : message.isEmpty()                      ? QStringLiteral("Riemissione completata")
                                                 : message;
    self->snack(text, ok ? LedgerPalette::snackGreen : LedgerPalette::snackOrange);
    Q_EMIT self->actionFinished(paymentId);
    fireAndForget(self->load(), "[Ledger]");
}

// Prints a receipt on the gym's own printer in four steps: claim the payment in the registry, read
// the printer's settings, print and confirm, release the claim. The outcome is collected in local
// variables and shown only after the release, if the panel is still there.
QCoro::Task<> LumoraDataSummary::printLocalReceipt(QString paymentId, QJsonObject row)
{
    QPointer<LumoraDataSummary> self = this;
    // What the work needs is taken from the container before the first wait and held in the frame,
    // so a print that has begun can finish without the panel.
    const auto backend = fiscalBackendOn(m_ref.read(apiClientProvider));
    const auto registry = this->registry();
    const RtDriverOptions driverOptions = *m_ref.read(rtDriverOptionsProvider);
    // A print already running here or in the automatic printing is not started again.
    if (m_busyIds.contains(paymentId) || (registry && registry->isInFlight(paymentId)))
        co_return;
    setRowBusy(paymentId, true);
    // The registry can still refuse after the check above, for instance for a payment already
    // confirmed. Without a registry the print simply begins.
    const bool began = !registry || registry->tryBegin(paymentId);
    const bool alreadyConfirmed = !began && registry && registry->isConfirmed(paymentId);
    QString error;
    std::optional<LocalPrintResult> result;
    bool notConfigured = false;
    if (began) {
        try {
            const QJsonObject config = co_await backend->getFiscalProviderConfig();
            const QJsonValue maskedValue = config.value(QLatin1String("fiscal_provider_config_masked"));
            // Settings that are missing or not an object become an empty object, so address and
            // model come out empty and the user is asked to configure them.
            const QJsonObject masked = maskedValue.isObject() ? maskedValue.toObject() : QJsonObject();
            QString ip = ledger::valueText(masked.value(QLatin1String("printer_ip"))).trimmed();
            const QString model = ledger::valueText(masked.value(QLatin1String("printer_model"))).trimmed();
            // A withheld address is no address.
            if (ip == QLatin1String("***"))
                ip.clear();
            if (ip.isEmpty() || model.isEmpty()) {
                notConfigured = true;
            } else {
                const auto service = std::make_shared<LocalPrinterService>(backend, registry, driverOptions);
                // The registry goes along with the printer service, and the row's map is the copy
                // taken at the start, so a reload meanwhile does not change what is printed.
                result = co_await service->printAndConfirm(paymentId, row, ip, model);
            }
        } catch (const std::exception& e) {
            error = kindMessage(std::current_exception(), "[Ledger]");
            // The general sentence is set first, and the client's message replaces it only when
            // there is one.
            if (const auto* api = dynamic_cast<const ApiError*>(&e); api && !api->message().isEmpty())
                error = api->message();
        }
        // Done for a claim that was won, after success and after an error, and before the panel is
        // tested. Placed after that test, closing the panel during a print would leave the payment
        // marked as in flight.
        if (registry)
            registry->end(paymentId);
    }
    if (!self)
        co_return;
    self->setRowBusy(paymentId, false);
    // A payment confirmed elsewhere needs no message, only fresh rows. If the claim was refused
    // for another reason, none of the branches applies and the attempt ends without a text.
    if (alreadyConfirmed) {
        fireAndForget(self->load(), "[Ledger]");
    } else if (notConfigured) {
        self->snack(QStringLiteral("Configura modello + IP della stampante in Impostazioni → POS prima di stampare."),
                    LedgerPalette::snackOrange);
    } else if (!error.isNull()) {
        self->snack(QStringLiteral("Errore stampa scontrino: ") + error, LedgerPalette::snackRed);
    } else if (result && result->success) {
        self->snack(QStringLiteral("Scontrino stampato: N. ") + result->receiptNumber, LedgerPalette::snackGreen);
        // Only a successful print or an already confirmed one reloads; after the other outcomes
        // the list stays as it is.
        fireAndForget(self->load(), "[Ledger]");
    } else if (result) {
        self->snack(QStringLiteral("Errore stampa: ") +
                        (result->errorMessage.isEmpty() ? QStringLiteral("sconosciuto") : result->errorMessage),
                    LedgerPalette::snackRed);
    }
    // Comes last for each attempt that got past the first check, whatever its outcome, as long as
    // the panel exists. A reload started above may still be running at this point; loadFinished
    // tells when it is done.
    Q_EMIT self->actionFinished(paymentId);
}
