/*
 * Shows the user's payment receipts as a scrolling list and opens a receipt's page when its row is
 * clicked. ReceiptsScreen::load fetches a JSON array, ReceiptsModel turns each entry into texts
 * and flags by role, and ReceiptDelegate paints them. The flags m_loading and m_refreshing choose
 * between spinner, empty block and list through showArea, and also keep a pull from starting a
 * second load. Pulls are recognised in eventFilter from mouse drags and wheel turns at the top of
 * either scroll area.
 */
#include "features/payments/checkout/receipts_screen.h"

#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/checkout/membership_format.h"
#include "kit/app_overlay.h"
#include "kit/page_scaffold.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

// The page is created without a parent and handed to pushCheckoutPage; this coroutine ends when
// that call does.
QCoro::Task<> openReceiptsScreen(QWidget* context, ProviderContainer& ref)
{
    auto* page = new ReceiptsScreen(ref);
    co_await pushCheckoutPage(context, page, false);
}

// ---- model

void ReceiptsModel::setReceipts(const QJsonArray& receipts)
{
    // The whole array is swapped inside a model reset, so attached views drop their old indexes
    // and read the rows again.
    beginResetModel();
    m_receipts = receipts;
    endResetModel();
}

int ReceiptsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_receipts.size());
}

// A missing or non-string description falls back to a general word; an empty string is kept as it
// is.
QString ReceiptsModel::titleText(const QJsonObject& receipt)
{
    const QJsonValue d = receipt.value(QLatin1String("description"));
    return d.isString() ? d.toString() : QStringLiteral("Pagamento");
}

// Puts the receipt code before the date when there is one, as in "AB12  ·  " followed by the date;
// otherwise the date stands alone.
QString ReceiptsModel::subtitleText(const QJsonObject& receipt)
{
    const QString date = membershipformat::receiptDate(receipt.value(QLatin1String("created")));
    const QJsonValue code = receipt.value(QLatin1String("receipt_code"));
    if (code.isString() && !code.toString().isEmpty())
        return code.toString() + QStringLiteral("  ·  ") + date;
    return date;
}

// Returns an empty text when amount_cents is not a whole number, so the row shows no amount
// instead of a wrong one. A missing currency counts as euro; "EUR" and "eur" both give the € sign,
// while "usd" gives the prefix "USD ".
QString ReceiptsModel::amountText(const QJsonObject& receipt)
{
    const std::optional<qint64> cents = membershipformat::wholeNumber(receipt.value(QLatin1String("amount_cents")));
    if (!cents)
        return {};
    const QJsonValue currency = receipt.value(QLatin1String("currency"));
    const QString code = currency.isString() ? currency.toString() : QStringLiteral("eur");
    const QString sign = code.toLower() == QLatin1String("eur") ? QStringLiteral("€")
                                                               : code.toUpper() + QLatin1Char(' ');
    return sign + membershipformat::twoDecimalsCents(*cents);
}

QVariant ReceiptsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_receipts.size())
        return {};
    // An entry that is not an object becomes an empty one, so the row still appears with the
    // fallback texts.
    const QJsonObject r = m_receipts.at(index.row()).toObject();
    switch (role) {
    case Qt::DisplayRole:
        return titleText(r);
    case subtitleRole:
        return subtitleText(r);
    case amountRole:
        return amountText(r);
    case sportivaRole:
        return r.value(QLatin1String("is_ricevuta_sportiva")).toBool();
    case urlRole: {
        const QJsonValue url = r.value(QLatin1String("receipt_url"));
        // An empty string means there is nothing to open; the delegate's hover effect and
        // openReceipt both depend on that.
        return url.isString() ? url.toString() : QString();
    }
    default:
        return {};
    }
}

// ---- delegate

void ReceiptDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for its rows, so the pen, brush and font set below must not leak
    // into the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    // Only rows with a link light up under the pointer, matching openReceipt, which ignores the
    // others.
    if ((option.state & QStyle::State_MouseOver) && !index.data(ReceiptsModel::urlRole).toString().isEmpty())
        p->fillRect(option.rect, AppColors::white(0.03));
    CheckoutGlyph::paint(*p, QRectF(r.left(), r.center().y() - 12, 24, 24), CheckoutGlyphKind::receipt,
                         AppColors::primary);
    // Columns are measured from the inset row. For an item 400 wide starting at 0, r runs from 8
    // to 391, the title column starts at 48 and the amount column at 261. The amount takes 96
    // pixels, up to 357, which leaves a gap of 14 before the glyph at 371.
    const int left = r.left() + 40;
    const int right = r.right() - 130;
    QFont titleFont = AppTheme::font(15, 600);
    p->setFont(titleFont);
    const QFontMetrics fm(titleFont);
    const bool sportiva = index.data(ReceiptsModel::sportivaRole).toBool();
    const QString badge = QStringLiteral("Ricevuta sportiva");
    QFont badgeFont = AppTheme::font(11, 600);
    // The extra 16 gives the centred badge text 8 pixels on each side; a row without a badge
    // reserves nothing for it.
    const int badgeWidth = sportiva ? QFontMetrics(badgeFont).horizontalAdvance(badge) + 16 : 0;
    // The badge's width and an 8 pixel gap are taken off before eliding, so a long title is
    // shortened to make room for the pill. The floor of 40 keeps the width usable in a narrow
    // window.
    const QString title = fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                        qMax(40, right - left - badgeWidth - 8));
    p->setPen(AppColors::text);
    const QRect titleRect(left, r.top() + 12, right - left, 22);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (sportiva) {
        // Measured on the elided title, so the pill follows the text as drawn.
        const int x = left + fm.horizontalAdvance(title) + 8;
        const QRect pill(x, r.top() + 14, badgeWidth, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(AppColors::success, 0.18));
        p->drawRoundedRect(pill, 9, 9);
        p->setFont(badgeFont);
        p->setPen(AppColors::success);
        p->drawText(pill, Qt::AlignCenter, badge);
    }
    p->setFont(AppTheme::font(12, 400));
    p->setPen(AppColors::textSecondary);
    p->drawText(QRect(left, r.top() + 36, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(ReceiptsModel::subtitleRole).toString());
    p->setFont(AppTheme::font(15, 700));
    p->setPen(AppColors::text);
    p->drawText(QRect(right, r.top(), 96, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                index.data(ReceiptsModel::amountRole).toString());
    CheckoutGlyph::paint(*p, QRectF(r.right() - 20, r.center().y() - 9, 18, 18), CheckoutGlyphKind::external,
                         AppColors::textSecondary);
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->drawLine(r.left(), option.rect.bottom(), r.right(), option.rect.bottom());
    p->restore();
}

QSize ReceiptDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height, which setUniformItemSizes on the list relies on.
    return {option.rect.width(), kReceiptRowHeight};
}

// ---- screen

ReceiptsScreen::ReceiptsScreen(ProviderContainer& ref, QWidget* parent)
    : CheckoutPage(parent)
    , m_ref(ref)
    , m_ops(ref.read(clientMessagingOpsProvider))
{
    setObjectName(QStringLiteral("receiptsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#receiptsScreen { background: %1; }").arg(AppColors::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    CenteredScrollOptions options;
    options.maxWidth = 720;
    options.margins = QMargins(24, 0, 24, 0);
    options.vertical = CenteredScrollOptions::Vertical::fill;
    auto* scaffold = new PageScaffold(QStringLiteral("Ricevute"), this, options);
    scaffold->setBackVisible(true);
    StyledText::setTextColour(scaffold->titleLabel(), AppColors::text);
    if (auto* back = scaffold->findChild<QWidget*>(QStringLiteral("backButton")))
        back->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(AppColors::text.name()));
    scaffold->scroll()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(scaffold, &PageScaffold::backRequested, this, &CheckoutPage::requestClose);
    outer->addWidget(scaffold);

    // Sits above the stack, so a refresh can show progress while the list or the empty block stays
    // visible.
    m_pullIndicator = new ProgressRing(24, 2.5, AppColors::primary, this);
    m_pullIndicator->setObjectName(QStringLiteral("pullIndicator"));
    scaffold->body()->addWidget(m_pullIndicator, 0, Qt::AlignHCenter);
    m_pullIndicator->hide();

    // The order in which pages are added fixes their indexes: spinner 0, empty block 1, list 2.
    // showArea selects by these numbers.
    m_stack = new QStackedWidget(this);
    m_spinner = new ProgressRing(36, 3.5, AppColors::primary);
    auto* spinnerBox = new QWidget;
    auto* sb = new QVBoxLayout(spinnerBox);
    sb->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerBox);

    // The empty block scrolls, so a pull works on it too.
    m_empty = new QScrollArea;
    m_empty->setObjectName(QStringLiteral("receiptsEmpty"));
    m_empty->setFrameShape(QFrame::NoFrame);
    m_empty->setWidgetResizable(true);
    m_empty->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* emptyBlock = new QWidget;
    auto* eb = new QVBoxLayout(emptyBlock);
    eb->setContentsMargins(0, 80, 0, 80);
    eb->addWidget(new CheckoutGlyph(CheckoutGlyphKind::receipt, 48, AppColors::textHint, emptyBlock), 0,
                  Qt::AlignHCenter);
    QLabel* emptyText =
        StyledText::label(QStringLiteral("Nessuna ricevuta ancora."), 15, 500,
                          AppColors::textSecondary, emptyBlock, StyledText::Option::plain);
    emptyText->setAlignment(Qt::AlignHCenter);
    eb->addWidget(emptyText);
    eb->addStretch();
    m_empty->setWidget(emptyBlock);
    m_stack->addWidget(m_empty);

    m_model = new ReceiptsModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("receiptsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReceiptDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openReceipt(index.row()); });
    m_stack->addWidget(m_list);
    scaffold->body()->addWidget(m_stack, 1);

    // Mouse and wheel events of a scroll area arrive at its viewport, so the filter goes there;
    // eventFilter compares against these same two objects.
    m_list->viewport()->installEventFilter(this);
    m_empty->viewport()->installEventFilter(this);
    showArea();
    // Started without waiting, so the screen may be closed before the answer comes; load guards
    // against that itself.
    fireAndForget(load(), "[Receipts]");
}

// Loading wins over the row count, so the empty text does not appear before the first answer.
QString ReceiptsScreen::areaState() const
{
    if (m_loading)
        return QStringLiteral("spinner");
    return m_model->rowCount() == 0 ? QStringLiteral("empty") : QStringLiteral("list");
}

void ReceiptsScreen::showArea()
{
    const QString state = areaState();
    m_stack->setCurrentIndex(state == QLatin1String("spinner") ? 0 : state == QLatin1String("empty") ? 1 : 2);
    // Limited to refreshes, so the small indicator and the large spinner are not shown together.
    m_pullIndicator->setVisible(m_refreshing && !m_loading);
}

// Serves both the first load and a refresh. While m_loading is set the large spinner is already
// showing; otherwise m_refreshing is raised and the current content stays in place.
QCoro::Task<> ReceiptsScreen::load()
{
    QPointer<ReceiptsScreen> self = this;
    // A shared copy in the coroutine frame keeps the service alive even if the screen is destroyed
    // during the request.
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    if (!m_loading) {
        m_refreshing = true;
        showArea();
    }
    QJsonArray receipts;
    bool failed = false;
    try {
        receipts = co_await ops->getMyReceipts();
    } catch (...) {
        failed = true;
    }
    // Must come before any member is touched, since the screen may have been deleted during the
    // wait.
    if (!self)
        co_return;
    // A failed request leaves the earlier receipts alone: a refresh keeps its list, and a first
    // load ends in the empty block.
    if (!failed)
        m_model->setReceipts(receipts);
    m_loading = false;
    m_refreshing = false;
    showArea();
    // Emitted after a failure as well as after a success, once the flags and the visible area are
    // up to date.
    Q_EMIT loadFinished();
}

void ReceiptsScreen::openReceipt(int row)
{
    // A row outside the model gives an invalid index, for which data returns nothing, so the link
    // is empty and the method returns.
    const QString link = m_model->data(m_model->index(row, 0), ReceiptsModel::urlRole).toString();
    if (link.isEmpty())
        return;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    // A malformed link is ignored quietly; the snack below is kept for a link that the opener
    // turns down.
    if (!url.isValid())
        return;
    // Only an https receipt page leaves the application, or the page of a backend on this
    // machine (the demo's).
    const bool opened = m_ref.read(urlOpenerProvider)->openSignInPage(url);
    if (!opened)
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Impossibile aprire la ricevuta"), false, 4000);
}

void ReceiptsScreen::pulled(int distance)
{
    // Turning pulls away while a load is running keeps two requests from overlapping and finishing
    // out of order.
    if (distance < kPullThreshold || m_refreshing || m_loading)
        return;
    fireAndForget(load(), "[Receipts]");
}

// Watches the events without consuming them: they go on to the base class, so scrolling and clicks
// are still handled as usual.
bool ReceiptsScreen::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractScrollArea* area = watched == m_list->viewport() ? static_cast<QAbstractScrollArea*>(m_list)
        : watched == m_empty->viewport()                      ? static_cast<QAbstractScrollArea*>(m_empty)
                                                              : nullptr;
    if (!area)
        return CheckoutPage::eventFilter(watched, event);
    // Also true when the content is too short to scroll. It is read before the area handles the
    // event, so the wheel step that reaches the top does not yet count as a pull.
    const bool atTop = area->verticalScrollBar()->value() == area->verticalScrollBar()->minimum();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A drag counts only if it began with the left button at the top; one that starts further
        // down remains ordinary scrolling.
        m_pressed = e->button() == Qt::LeftButton && atTop;
        m_pressY = int(e->position().y());
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_pressed && int(e->position().y()) - m_pressY >= kPullThreshold) {
            // Cleared at the threshold, so one press starts at most one pull however far the
            // pointer goes on.
            m_pressed = false;
            pulled(int(e->position().y()) - m_pressY);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        if (atTop && e->angleDelta().y() > 0) {
            // Wheel steps are scaled down and summed: a notch of 120 adds 40. Turning the other
            // way or leaving the top resets the sum, so only an unbroken upward run counts.
            m_wheelPull += e->angleDelta().y() / 3;
            if (m_wheelPull >= kPullThreshold) {
                m_wheelPull = 0;
                // Passes the threshold itself, because the sum was just cleared and pulled rejects
                // smaller distances.
                pulled(kPullThreshold);
            }
        } else {
            m_wheelPull = 0;
        }
        break;
    }
    default:
        break;
    }
    return CheckoutPage::eventFilter(watched, event);
}
