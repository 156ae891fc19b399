/*
 * Lists the renewals that are due and lets staff record a payment for one of them. The sheet's
 * load() stores the server's answer, and refreshView() derives the counters, the model rows and
 * the visible page from that answer and the loading and error state. The delegate paints each row
 * with a button that is not a real widget, so an event filter maps mouse releases back to a row
 * and starts registerRow(). That asks for a method, then a confirmation, sends the renewal and
 * usually loads the list again. Work after an await first checks that the sheet still exists.
 */
#include "features/payments/renewals/renewals_due_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/exception_text.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/renewals/manual_payment_confirmation.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/payments/renewals/renewal_format.h"
#include "features/payments/renewals/renewal_widgets.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order matters: pickRenewalPaymentMethod() pairs these keys with its glyphs by position, so a
// new key needs a glyph at the same index. The chosen key is also what is sent with the renewal.
const QStringList kDueMethodKeys = {QStringLiteral("cash"), QStringLiteral("pos"),
                                    QStringLiteral("bank"), QStringLiteral("card")};

// Accepts an id as a JSON number or string and gives the same text for both: 42 and "42" both
// become "42". Going through qint64 avoids exponent notation for large ids and cuts off any
// fraction. Null, missing and other types give an empty string, which callers treat as absent.
QString dueText(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.isString() ? v.toString() : QString();
}

// A missing or malformed "buckets" object counts as 0, so the counters can be drawn before the
// first answer arrives.
int dueCount(const QJsonObject& answer, const char* key)
{
    const QJsonValue buckets = answer.value(QLatin1String("buckets"));
    if (!buckets.isObject())
        return 0;
    return buckets.toObject().value(QLatin1String(key)).toInt(0);
}

// A price that is not a JSON number yields 0. This value goes to the confirmation, while lineOf()
// formats the raw JSON value for the list.
double duePrice(const QJsonObject& row)
{
    const QJsonValue p = row.value(QLatin1String("plan_price"));
    return p.isDouble() ? p.toDouble() : 0;
}

// Clicks on a row's button become registrations.
class RenewalsDueClicks : public QObject {
public:
    // The list is the parent, so the filter is destroyed with it and the raw m_list pointer cannot
    // outlive its target. The filter sits on the viewport because that is where an item view
    // receives its mouse events.
    RenewalsDueClicks(QListView* list, std::function<void(int)> onButton)
        : QObject(list)
        , m_list(list)
        , m_onButton(std::move(onButton))
    {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // The position is in viewport coordinates, the same system indexAt() and visualRect() use,
        // so no mapping is needed even when the list is scrolled.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return false;
        // The hit test shares buttonRect() with paint(), which keeps the clickable area identical
        // to the drawn button. A hit is consumed by returning true, and a release elsewhere goes
        // on to the list as usual.
        if (RenewalsDueDelegate::buttonRect(m_list->visualRect(index)).contains(at)) {
            m_onButton(index.row());
            return true;
        }
        return false;
    }

private:
    QListView* m_list;
    std::function<void(int)> m_onButton;
};

} // namespace

// Gives the four manual methods their own wording and passes other keys to the general labels. The
// same text appears on the picker's tiles and in the confirmation.
QString renewalDueMethodLabel(const QString& key)
{
    if (key == QLatin1String("cash"))
        return QStringLiteral("Contanti");
    if (key == QLatin1String("pos"))
        return QStringLiteral("POS bancario");
    if (key == QLatin1String("bank"))
        return QStringLiteral("Bonifico");
    if (key == QLatin1String("card"))
        return QStringLiteral("Carta (manuale)");
    return labels::paymentMethod(key);
}

// ---- model

int RenewalsDueModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RenewalsDueModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the current array because an index may have been made before
    // setRows() replaced it with a shorter one.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject row = m_rows.at(index.row()).toObject();
    const QString bucket = row.value(QLatin1String("bucket")).toString();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: {
        const QString name = dueText(row, "client_name");
        return name.isEmpty() ? QStringLiteral("—") : name;
    }
    case TagRole: return bucketLabel(bucket);
    case LineRole: return lineOf(row);
    case ColorRole: return bucketColor(bucket);
    // Busy state is not part of the row's JSON. It is looked up by key in a separate set, so the
    // delegate shows progress without the server data being altered.
    case BusyRole: return isBusy(keyOf(row));
    case RowRole: return row.toVariantMap();
    default: return {};
    }
}

// Replaces the rows with a full reset and leaves m_busy alone. A renewal still being sent
// therefore keeps its progress ring when the list is reloaded, even if its row has moved.
void RenewalsDueModel::setRows(const QJsonArray& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Out-of-range rows give an empty object, which registerRow() then rejects because its ids are
// empty.
QJsonObject RenewalsDueModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).toObject() : QJsonObject();
}

void RenewalsDueModel::setBusy(const QString& key, bool busy)
{
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
    // The whole list is searched because the key, not a row number, identifies the renewal. If two
    // rows share a key, both are repainted. If the row has gone in the meantime, nothing is
    // emitted.
    for (int i = 0; i < m_rows.size(); ++i)
        if (keyOf(m_rows.at(i).toObject()) == key)
            Q_EMIT dataChanged(index(i), index(i), {BusyRole});
}

// Client 12 with plan 7 gives "12/7". The key does not depend on the row's position, so it stays
// usable across the awaits in registerRow() and across a reload.
QString RenewalsDueModel::keyOf(const QJsonObject& row)
{
    return dueText(row, "client_id") + u'/' + dueText(row, "plan_id");
}

// A bucket other than "overdue" or "today", including a missing one, is shown as upcoming.
// bucketColor() uses the same fallback, so the label and colour agree.
QString RenewalsDueModel::bucketLabel(const QString& bucket)
{
    if (bucket == QLatin1String("overdue"))
        return QStringLiteral("SCADUTO");
    if (bucket == QLatin1String("today"))
        return QStringLiteral("OGGI");
    return QStringLiteral("IN ARRIVO");
}

QColor RenewalsDueModel::bucketColor(const QString& bucket)
{
    if (bucket == QLatin1String("overdue"))
        return RenewalPalette::overdue;
    if (bucket == QLatin1String("today"))
        return RenewalPalette::today;
    return RenewalPalette::dueSoon;
}

QString RenewalsDueModel::lineOf(const QJsonObject& row)
{
    const QString plan = dueText(row, "plan_name");
    return (plan.isEmpty() ? QStringLiteral("Piano") : plan) + QStringLiteral(" · ") +
           renewalfmt::commaAmount(row.value(QLatin1String("plan_price"))) +
           QStringLiteral(" · scade ") +
           renewalfmt::shortDueDate(row.value(QLatin1String("current_period_end")));
}

// ---- delegate

QRect RenewalsDueDelegate::buttonRect(const QRect& item)
{
    const QRect card = item.adjusted(0, 0, 0, -kGap);
    return QRect(card.right() - 12 - 96, card.center().y() - 17, 96, 34);
}

QSize RenewalsDueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The gap is part of each item's height and paint() leaves it empty, which is what separates
    // the cards. The height is the same for every row, as setUniformItemSizes(true) on the list
    // requires.
    return {option.rect.width(), kRowHeight + kGap};
}

void RenewalsDueDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    const QColor color = index.data(RenewalsDueModel::ColorRole).value<QColor>();
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp under
    // antialiasing.
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p->fillPath(shape, RenewalPalette::box);
    p->setPen(QPen(RenewalPalette::faintBorder, 1));
    p->drawPath(shape);
    p->fillRect(QRect(card.left() + 10, card.top() + 12, 4, card.height() - 24), color);

    const QRect button = buttonRect(option.rect);
    const int textLeft = card.left() + 26;
    const int textRight = button.left() - 12;
    QFont nameFont = AppTheme::font(15, 700);
    p->setFont(nameFont);
    const QFontMetrics nameMetrics(nameFont);
    const QString tag = index.data(RenewalsDueModel::TagRole).toString();
    QFont tagFont = AppTheme::font(10, 800);
    const QFontMetrics tagMetrics(tagFont);
    // The tag is measured before the name is shortened, because it follows the name directly and
    // must still fit before the button. With an item 520 wide at x = 0, text runs from 26 to 399.
    // A tag 52 wide leaves the name 399 - 26 - 52 - 8 = 313, so the tag starts at 347 at the
    // latest and ends at 399.
    const int tagWidth = tagMetrics.horizontalAdvance(tag) + 12;
    const QString name = nameMetrics.elidedText(index.data(RenewalsDueModel::NameRole).toString(),
                                                Qt::ElideRight, textRight - textLeft - tagWidth - 8);
    const int nameTop = card.top() + 12;
    p->setPen(AppColors::text);
    p->drawText(QRect(textLeft, nameTop, nameMetrics.horizontalAdvance(name) + 2, 22),
                Qt::AlignLeft | Qt::AlignVCenter, name);
    const QRect tagRect(textLeft + nameMetrics.horizontalAdvance(name) + 8, nameTop + 3, tagWidth, 16);
    QColor tagFill = color;
    tagFill.setAlphaF(0.16);
    p->setPen(Qt::NoPen);
    p->setBrush(tagFill);
    p->drawRoundedRect(tagRect, 6, 6);
    p->setFont(tagFont);
    p->setPen(color);
    p->drawText(tagRect, Qt::AlignCenter, tag);

    QFont lineFont = AppTheme::font(13, 500);
    p->setFont(lineFont);
    p->setPen(AppColors::textSecondary);
    const QString line = QFontMetrics(lineFont).elidedText(
        index.data(RenewalsDueModel::LineRole).toString(), Qt::ElideRight, textRight - textLeft);
    p->drawText(QRect(textLeft, nameTop + 26, textRight - textLeft, 20),
                Qt::AlignLeft | Qt::AlignVCenter, line);

    // While a renewal is being sent, a ring replaces the button's text and the fill is fainter.
    // This is only a picture: registerRow() does the actual refusal of a second click, by checking
    // isBusy().
    const bool busy = index.data(RenewalsDueModel::BusyRole).toBool();
    p->setPen(Qt::NoPen);
    p->setBrush(busy ? AppColors::withOpacity(AppColors::primary, 0.6) : AppColors::primary);
    p->drawRoundedRect(button, 10, 10);
    if (busy) {
        const QRectF ring(button.center().x() - 8, button.center().y() - 8, 16, 16);
        ProgressRing::paintRing(*p, ring, 2, AppColors::onPrimary, 0.3);
    } else {
        p->setFont(AppTheme::font(13, 700));
        p->setPen(AppColors::onPrimary);
        p->drawText(button, Qt::AlignCenter, QStringLiteral("Registra"));
    }
    p->restore();
}

// ---- sheet

QCoro::Task<> showRenewalsDueSheet(QWidget* context, ProviderContainer& ref)
{
    auto* sheet = new RenewalsDueSheet(ref);
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, RenewalPalette::sheet, options);
}

// Builds the whole layout first, then calls refreshView() and starts load(). That order is needed
// because refreshView() touches the chips, the reload button, the error label, the stack and the
// model.
RenewalsDueSheet::RenewalsDueSheet(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ops(ref.read(renewalDeskOpsProvider))
    , m_model(new RenewalsDueModel(this))
{
    setObjectName(QStringLiteral("renewalsDueSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    QLabel* title = StyledText::label(QStringLiteral("Rinnovi da registrare"), 20, 700,
                                      AppColors::text, this, StyledText::Option::plain);
    title->setObjectName(QStringLiteral("dueTitle"));
    head->addWidget(title, 1);
    m_reload = new QToolButton(this);
    m_reload->setObjectName(QStringLiteral("dueReload"));
    m_reload->setText(QStringLiteral("⟳"));
    m_reload->setToolTip(QStringLiteral("Ricarica"));
    m_reload->setCursor(Qt::PointingHandCursor);
    m_reload->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none;"
                                           " font-size: 20px; padding: 4px; }"
                                           "QToolButton:disabled { color: %2; }")
                                .arg(AppColors::text.name(QColor::HexArgb),
                                     AppColors::textHint.name(QColor::HexArgb)));
    // refreshView() disables this button while m_loading is set, so a second click cannot start
    // another load during the first.
    connect(m_reload, &QToolButton::clicked, this, [this] { fireAndForget(load(), "[Renewals]"); });
    head->addWidget(m_reload);
    column->addLayout(head);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const char* const chipNames[3] = {"chip_overdue", "chip_today", "chip_due_soon"};
    for (int i = 0; i < 3; ++i) {
        m_chips[i] = new QLabel(this);
        m_chips[i]->setObjectName(QLatin1String(chipNames[i]));
        m_chips[i]->setTextFormat(Qt::RichText);
        m_chips[i]->setAlignment(Qt::AlignCenter);
        m_chips[i]->setMinimumHeight(40);
        m_chips[i]->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                                      .arg(RenewalPalette::box.name(QColor::HexArgb),
                                           RenewalPalette::faintBorder.name(QColor::HexArgb)));
        chips->addWidget(m_chips[i], 1);
    }
    column->addLayout(chips);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    StyledText::setTextColour(divider, RenewalPalette::faintBorder);
    column->addWidget(divider);

    // The pages are added in the order spinner, error, empty, list. refreshView() selects them by
    // the numbers 0 to 3 and bodyState() names them by the same numbers, so inserting or moving a
    // page means changing all three places.
    m_body = new QStackedWidget(this);
    auto* spinnerPage = new QWidget;
    auto* sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(new ProgressRing(28, 3, AppColors::primary), 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);
    auto* errorPage = new QWidget;
    auto* ep = new QVBoxLayout(errorPage);
    ep->addWidget(StyledText::label(QStringLiteral("⚠"), 28, 700, AppColors::error, nullptr,
                                    StyledText::Option::plain),
                  0, Qt::AlignCenter);
    m_errorLabel =
        StyledText::label(QString(), 14, 500, AppColors::error, nullptr, StyledText::Option::plain);
    m_errorLabel->setObjectName(QStringLiteral("dueError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    ep->addWidget(m_errorLabel);
    m_body->addWidget(errorPage);
    auto* emptyPage = new QWidget;
    auto* mp = new QVBoxLayout(emptyPage);
    mp->addWidget(StyledText::label(QStringLiteral("✓"), 30, 800, RenewalPalette::dueSoon, nullptr,
                                    StyledText::Option::plain),
                  0, Qt::AlignCenter);
    QLabel* empty =
        StyledText::label(QStringLiteral("Nessun rinnovo in arrivo nei prossimi 14 giorni."), 14,
                          500, AppColors::textSecondary, nullptr, StyledText::Option::plain);
    empty->setObjectName(QStringLiteral("dueEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    mp->addWidget(empty);
    m_body->addWidget(emptyPage);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("dueList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RenewalsDueDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The object is not stored because the list owns it. The lambda may capture this since the
    // list, and the filter with it, belongs to the sheet.
    new RenewalsDueClicks(m_list, [this](int row) { fireAndForget(registerRow(row), "[Renewals]"); });
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    setMinimumWidth(460);
    refreshView();
    fireAndForget(load(), "[Renewals]");
}

// Reports the visible page as a word. The names array must follow the order in which the pages
// were added to m_body.
QString RenewalsDueSheet::bodyState() const
{
    static const char* const names[] = {"spinner", "error", "empty", "list"};
    return QLatin1String(names[m_body->currentIndex()]);
}

// The height follows the row count, held between 2 and 6 so that an empty list still has room for
// its message and a long one scrolls. The fixed parts add up to 198, to which each counted row
// adds its height and gap.
QSize RenewalsDueSheet::sizeHint() const
{
    const int rows = std::max(2, std::min(int(m_model->rowCount()), 6));
    int h = 10 + 4 + 12 + 34 + 12 + 40 + 12 + 2 + 12 + 20 +
            rows * (RenewalsDueDelegate::kRowHeight + RenewalsDueDelegate::kGap) + 40;
    // Limits the sheet to 85% of the window, for example 680 in a window 800 high. The limit is
    // skipped when the sheet is itself the window, because its height would then depend on its own
    // current size.
    if (const QWidget* top = window(); top && top != this)
        h = std::min(h, int(top->height() * 0.85));
    return {560, h};
}

// Redraws everything from m_answer, m_loading and m_error, so callers change those fields first
// and then call this. Before the first answer the empty object gives counters of 0 and no rows.
void RenewalsDueSheet::refreshView()
{
    const QJsonObject answer = m_answer.value_or(QJsonObject());
    const struct { const char* key; QString label; QColor color; } chips[3] = {
        {"overdue", QStringLiteral("Scaduti"), RenewalPalette::overdue},
        {"today", QStringLiteral("Oggi"), RenewalPalette::today},
        {"due_soon", QStringLiteral("In settimana"), RenewalPalette::dueSoon}};
    for (int i = 0; i < 3; ++i) {
        const int n = dueCount(answer, chips[i].key);
        m_chips[i]->setText(QStringLiteral("<span style=\"color:%1; font-size:18px; font-weight:800\">%2</span>"
                                           " <span style=\"color:%3; font-size:13px\">%4</span>")
                                .arg(chips[i].color.name(), QString::number(n),
                                     AppColors::textSecondary.name(), chips[i].label));
        m_chips[i]->setAccessibleName(QString::number(n) + u' ' + chips[i].label);
        m_chips[i]->setProperty("count", n);
    }
    m_reload->setEnabled(!m_loading);
    const QJsonValue rows = answer.value(QLatin1String("renewals"));
    // The rows are set before the page is chosen, because the choice between the empty page and
    // the list reads the model's row count. Loading takes precedence over an error, and an error
    // over the rows.
    m_model->setRows(rows.isArray() ? rows.toArray() : QJsonArray());
    if (m_loading)
        m_body->setCurrentIndex(0);
    else if (m_error) {
        m_errorLabel->setText(QStringLiteral("Errore: ") + *m_error);
        m_body->setCurrentIndex(1);
    } else if (m_model->rowCount() == 0)
        m_body->setCurrentIndex(2);
    else
        m_body->setCurrentIndex(3);
    // The preferred height depends on the row count, so the layout is told that the hint has
    // changed and the surrounding sheet, if there is one, is laid out again.
    updateGeometry();
    if (AppSheet* s = AppSheet::of(this))
        s->relayout();
}

QCoro::Task<> RenewalsDueSheet::load()
{
    // The sheet can be closed while the request is running. The guarded pointer detects that
    // afterwards, and the local shared pointer keeps the operations object alive until the call
    // ends.
    QPointer<RenewalsDueSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    m_loading = true;
    m_error.reset();
    refreshView();
    QJsonObject answer;
    std::exception_ptr error;
    try {
        answer = co_await ops->getRenewalsDue();
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure both pass
        // through the same check for a closed sheet before any member is touched.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure leaves m_answer as it was. The counters therefore keep the last good figures while
    // the body shows the error, and a later successful load replaces them.
    if (error)
        m_error = kindMessage(error, "[Renewals]");
    else
        m_answer = answer;
    m_loading = false;
    refreshView();
}

QCoro::Task<> RenewalsDueSheet::registerRow(int index)
{
    // The row is copied and its values are read before the first await. A reload during the
    // dialogs may reorder or remove rows, so the index must not be used again after this point.
    const QJsonObject row = m_model->rowAt(index);
    const QString key = RenewalsDueModel::keyOf(row);
    if (m_model->isBusy(key))
        co_return;
    const QString clientName = dueText(row, "client_name").isEmpty() ? QStringLiteral("—")
                                                                      : dueText(row, "client_name");
    const QString planName = dueText(row, "plan_name");
    const QString planId = dueText(row, "plan_id");
    const QString clientId = dueText(row, "client_id");
    const double price = duePrice(row);
    // Without both ids the renewal cannot be addressed, so the click ends here, before any dialog
    // opens.
    if (planId.isEmpty() || clientId.isEmpty())
        co_return;
    QPointer<RenewalsDueSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    const std::optional<QString> method = co_await pickRenewalPaymentMethod(this);
    if (!self || !method)
        co_return;
    // Every argument is made before the await (GCC miscompiles temporaries in it).
    const QString methodLabel = renewalDueMethodLabel(*method);
    const QString description =
        QStringLiteral("Rinnovo · ") + (planName.isEmpty() ? QStringLiteral("Piano") : planName);
    const std::optional<QString> client = clientName;
    const std::optional<bool> yes =
        co_await showManualPaymentConfirmation(this, price, methodLabel, description, client);
    // The optional is compared with true, so a dialog closed without an answer counts as a
    // refusal, just like an explicit no.
    if (!self || yes != true)
        co_return;
    // The row is marked only after the confirmation, so cancelling either dialog leaves nothing to
    // undo. From here on, each path on which the sheet survives clears the mark again.
    m_model->setBusy(key, true);
    bool done = false;
    std::exception_ptr error;
    // The intent names the operation by client and plan, for example "renew|12|7", and leaves out
    // the payment method. The idempotency key is taken from m_intents before sending, and the
    // outcome is reported to m_intents under the same intent.
    const QString intent = QStringLiteral("renew|%1|%2").arg(clientId, planId);
    const QString idempotencyKey = m_intents.keyFor(intent);
    try {
        const QString key = *method;
        const std::optional<QString> noIntent;
        co_await ops->renewSubscription(clientId, planId, key, noIntent, idempotencyKey);
        done = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // error is null after success, so one call reports both outcomes. It comes after the check on
    // self because m_intents and m_model belong to the sheet.
    m_intents.settleAfter(intent, error);
    m_model->setBusy(key, false);
    OverlayHost* host = OverlayHost::of(this);
    // An unknown outcome is handled before plain success or failure: the message differs and the
    // list is reloaded. An ordinary failure shows its message and leaves the list as it is.
    if (writeonce::isUnknownOutcome(error)) {
        // The list read again shows whether the renewal was recorded.
        if (host)
            host->showSnack(writeonce::unknownOutcomeText(), RenewalPalette::refuseRed, 6000);
        co_await load();
        co_return;
    }
    if (done) {
        if (host)
            host->showSnack(QStringLiteral("Rinnovo registrato per ") + clientName, false, 4000);
        co_await load();
    } else if (host) {
        host->showSnack(QStringLiteral("Errore: ") + kindMessage(error, "[Renewals]"), RenewalPalette::refuseRed, 4000);
    }
}

// Shows one tile per manual method and returns the chosen key, or nothing if the sheet ends
// without a choice. The key travels as the sheet's result, so no state is shared with the caller.
QCoro::Task<std::optional<QString>> pickRenewalPaymentMethod(QWidget* context)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("renewalMethodPicker"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(10);
    column->addWidget(new SheetDragHandle(body), 0, Qt::AlignHCenter);
    column->addWidget(StyledText::label(QStringLiteral("Come è stato pagato?"), 18, 700,
                                        AppColors::text, body, StyledText::Option::plain));
    // Matched by position with kDueMethodKeys: cash, pos, bank and card take banknote, terminal,
    // bank and card. The loop runs over the keys, so this array must have at least as many
    // entries.
    const renewalui::RenewalGlyph glyphs[] = {renewalui::RenewalGlyph::banknote,
                                              renewalui::RenewalGlyph::terminal,
                                              renewalui::RenewalGlyph::bank,
                                              renewalui::RenewalGlyph::card};
    QPointer<QWidget> guard = body;
    for (int i = 0; i < kDueMethodKeys.size(); ++i) {
        const QString key = kDueMethodKeys.at(i);
        auto* tile = new QPushButton(QStringLiteral("  ") + renewalDueMethodLabel(key), body);
        tile->setIcon(QIcon(renewalui::glyphPixmap(glyphs[i], 22, AppColors::primary)));
        tile->setIconSize(QSize(22, 22));
        tile->setObjectName(QStringLiteral("pick_") + key);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(48);
        tile->setFont(AppTheme::font(15, 600));
        tile->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 12px; padding: 10px 14px; text-align: left; }")
                                .arg(AppColors::text.name(QColor::HexArgb),
                                     RenewalPalette::box.name(QColor::HexArgb),
                                     RenewalPalette::faintBorder.name(QColor::HexArgb)));
        // The key is captured by value because the loop variable is gone by the time the tile is
        // clicked.
        QObject::connect(tile, &QPushButton::clicked, body, [guard, key] {
            if (AppSheet* s = AppSheet::of(guard))
                s->close(key);
        });
        column->addWidget(tile);
    }
    QPushButton* cancel = checkoutui::textButton(QStringLiteral("Annulla"), AppColors::textSecondary, false, body);
    cancel->setObjectName(QStringLiteral("pickCancel"));
    QObject::connect(cancel, &QPushButton::clicked, body, [guard] {
        if (AppSheet* s = AppSheet::of(guard))
            s->close();
    });
    column->addWidget(cancel);
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant picked = co_await showAppBottomSheet(context, body, RenewalPalette::sheet, options);
    // The result's type tells a choice from a cancellation: a tile closes the sheet with a
    // QString, while the cancel button passes no key. A result of another type becomes nullopt,
    // and registerRow() then stops without sending anything.
    if (picked.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return picked.toString();
}
