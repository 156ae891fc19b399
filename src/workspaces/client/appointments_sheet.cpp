/*
 * Shows the client's appointments in a draggable sheet and runs their cancellation. The model
 * keeps the raw JSON records, and AppointmentRowView is derived from them anew for painting,
 * sizing, tap tests and cancelling, so these follow the same rules. AppointmentsContent fills the
 * model once from appointmentsProvider. A confirmed cancellation marks the row first, then calls
 * the backend, and puts the old record back on failure. The calendar and booking buttons only
 * close the sheet; showAppointmentsSheet opens the next one after that.
 */
#include "workspaces/client/appointments_sheet.h"

#include "core/net/user_error_text.h"
#include "core/theme/appointments_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"
#include "features/chat/chat_list_paint.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/shimmer.h"
#include "workspaces/client/appointments_dialogs.h"
#include "workspaces/client/booking_wizard.h"
#include "workspaces/client/calendar_page.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These sizes are shared by sizeHint, paint and cancelRect. An active row is 2 * 14 + 48 + 24 + 8
// = 108 high, another one 84, so a change here moves the drawing and the tap area together.
constexpr int kApptCardPad = 14;
constexpr int kApptGap = 8;
constexpr int kApptTile = 48;
constexpr int kApptLine = 24;

QString apptText(const QJsonObject& o, const char* key, const QString& fallback = QString())
{
    return social::text(o, key, fallback);
}

// Works by exclusion: an unknown or empty status counts as active. Both spellings of cancelled are
// accepted, and the backend's word is compared exactly, case included.
bool apptActive(const QString& status)
{
    return status != QLatin1String("canceled") && status != QLatin1String("cancelled") &&
           status != QLatin1String("completed");
}

// A missing or non-numeric value gives 0, and a fraction is cut off, so 1.9 becomes 1.
int apptDays(const QJsonObject& o)
{
    return int(o.value(QLatin1String("cancel_days_remaining")).toDouble());
}

} // namespace

QWidget* clientSheetHandle(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("clientSheetHandle"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 16);
    auto* bar = new SheetDragHandle(box);
    bar->setColor(AppColors::textHint);
    col->addWidget(bar, 0, Qt::AlignHCenter);
    return box;
}

// Derives everything from the record alone, so it can be called again whenever a record changes;
// nothing is cached.
AppointmentRowView AppointmentRowView::of(const QJsonObject& r)
{
    AppointmentRowView v;
    v.id = apptText(r, "id");
    v.title = labels::sessionType(apptText(r, "session_type"));
    v.when = shownDate(apptText(r, "date")) + QStringLiteral(" \u2022 ") + apptText(r, "time");
    const QString name = apptText(r, "trainer_name");
    if (!name.isEmpty())
        v.with = QStringLiteral("con ") + name;
    const QString status = apptText(r, "status");
    v.badgeKnown = true;
    if (status == QLatin1String("confirmed")) {
        v.badge = QStringLiteral("Confermato");
        v.badgeColour = AppColors::success;
    } else if (status == QLatin1String("pending")) {
        v.badge = QStringLiteral("In attesa");
        v.badgeColour = AppointmentsPalette::pending;
    } else if (status == QLatin1String("pending_trainer")) {
        v.badge = QStringLiteral("In attesa del trainer");
        v.badgeColour = AppointmentsPalette::pending;
    } else if (status == QLatin1String("canceled") || status == QLatin1String("cancelled")) {
        v.badge = QStringLiteral("Annullato");
        v.badgeColour = AppColors::error;
    } else if (status == QLatin1String("completed")) {
        v.badge = QStringLiteral("Completato");
        v.badgeColour = AppointmentsPalette::completedBlue;
    } else {
        // A status outside the table still gets a label, but clears badgeKnown so that paint uses
        // the neutral pill.
        v.badge = labels::status(status);
        v.badgeColour = AppColors::textSecondary;
        v.badgeKnown = false;
    }
    v.active = apptActive(status);
    v.canCancel = r.value(QLatin1String("can_cancel")).toBool(false);
    // Does not depend on canCancel: a row past its window still answers a tap, which then explains
    // why it is blocked. The id is required because the backend call identifies the appointment by
    // it.
    v.cancelOffered = v.active && !v.id.isEmpty();
    if (v.active) {
        const int days = apptDays(r);
        // The backend's can_cancel outranks the day count: with can_cancel false and 3 days left
        // the line still says cancelling is over. Otherwise 1 takes the singular and other numbers
        // the plural.
        v.windowLine = !v.canCancel ? QStringLiteral("Cancellazione non più disponibile")
                       : days == 1  ? QStringLiteral("1 giorno rimasto per annullare")
                                    : QString::number(days) + QStringLiteral(" giorni rimasti per annullare");
    }
    return v;
}

AppointmentCancelTexts AppointmentCancelTexts::of(const QJsonObject& r)
{
    AppointmentCancelTexts t;
    const QString name = apptText(r, "trainer_name");
    t.question = QStringLiteral("Sei sicuro di voler annullare l'appuntamento") +
                 (name.isEmpty() ? QString() : QStringLiteral(" con ") + name) + QStringLiteral(" del ") +
                 apptText(r, "date") + QStringLiteral("?");
    // Uses the same day count as the row: 0 gives the "proprio entro la finestra" text, 1 gives "1
    // giorno", 3 gives "3 giorni".
    const int days = apptDays(r);
    t.window = days < 1 ? QStringLiteral("Stai annullando proprio entro la finestra consentita.")
                        : QStringLiteral("Hai ancora ") + QString::number(days) +
                              (days == 1 ? QStringLiteral(" giorno") : QStringLiteral(" giorni")) +
                              QStringLiteral(" per annullare e ricevere un rimborso completo.");
    // An authorized payment has its hold released, and a paid one with a price above 0 names the
    // amount. In other cases, such as paid without a price, refund stays unset and the dialog
    // leaves that box out.
    const QString payment = apptText(r, "payment_status");
    const double price = r.value(QLatin1String("price")).toDouble();
    if (payment == QLatin1String("authorized"))
        t.refund = QStringLiteral("La pre-autorizzazione verrà annullata. Nessun importo è stato addebitato sulla tua carta.");
    else if (payment == QLatin1String("paid") && price > 0)
        t.refund = QStringLiteral("L'importo di ") + formatMoney(price, MoneyStyle::euroPoint) +
                   QStringLiteral(" verrà rimborsato sulla tua carta entro 5-10 giorni lavorativi.");
    return t;
}

// ---- model

int AppointmentsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which a flat list does not have.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant AppointmentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    // The delegate reads the whole record through this role and derives the row view itself.
    if (role == RecordRole)
        return m_records.at(index.row());
    if (role == Qt::DisplayRole)
        return AppointmentRowView::of(m_records.at(index.row())).title;
    return {};
}

void AppointmentsModel::setRecords(const QJsonArray& records)
{
    beginResetModel();
    m_records.clear();
    for (const QJsonValue& v : records)
        m_records << v.toObject();
    endResetModel();
}

QJsonObject AppointmentsModel::record(int row) const
{
    // Out of range rows give an empty object, so the -1 of rowOfId can be passed in directly.
    return row >= 0 && row < m_records.size() ? m_records.at(row) : QJsonObject();
}

void AppointmentsModel::setRecord(int row, const QJsonObject& record)
{
    if (row < 0 || row >= m_records.size())
        return;
    m_records[row] = record;
    // No roles are named, which tells the view that all of them may have changed.
    Q_EMIT dataChanged(index(row), index(row));
}

int AppointmentsModel::rowOfId(const QString& id) const
{
    for (int i = 0; i < m_records.size(); ++i)
        if (apptText(m_records.at(i), "id") == id)
            return i;
    return -1;
}

// ---- delegate

QRect AppointmentsDelegate::cardRect(const QRect& item)
{
    // The gap between cards is part of the item, below the card, so the list itself needs no
    // spacing.
    return item.adjusted(0, 0, 0, -kApptGap);
}

// Used by both paint and the event filter, so the tap area is exactly the drawn square.
QRect AppointmentsDelegate::cancelRect(const QRect& item)
{
    const QRect card = cardRect(item);
    // QRect::right() is the last pixel inside, hence the + 1. For a card 328 wide at 0, right() is
    // 327 and the square starts at 327 - 14 - 32 + 1 = 282, leaving 14 pixels free after it.
    // Vertically (48 - 32) / 2 = 8 centres it on the tile.
    return QRect(card.right() - kApptCardPad - 32 + 1, card.top() + kApptCardPad + (kApptTile - 32) / 2, 32, 32);
}

QSize AppointmentsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppointmentRowView v = AppointmentRowView::of(index.data(AppointmentsModel::RecordRole).toJsonObject());
    // Only active rows get the extra 24 for the window line; this has to agree with the condition
    // around that line in paint.
    const int h = 2 * kApptCardPad + kApptTile + (v.active ? kApptLine : 0) + kApptGap;
    return QSize(option.rect.width(), h);
}

void AppointmentsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppointmentRowView v = AppointmentRowView::of(index.data(AppointmentsModel::RecordRole).toJsonObject());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 pixel outline on whole pixels and keeps it inside the card.
    const QRectF card = QRectF(cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->setBrush(AppColors::white(0.04));
    p->drawRoundedRect(card, 12, 12);

    const QRect tile(int(card.left()) + kApptCardPad, int(card.top()) + kApptCardPad, kApptTile, kApptTile);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    p->drawRoundedRect(tile, 12, 12);
    p->drawPixmap(tile.center() - QPoint(11, 11), IconsaxIcon::pixmap(QStringLiteral("calendar"), 22, AppColors::primary,
                                                                      p->device()->devicePixelRatioF()));

    // The row is laid out from the right: first the cancel control if offered, then the badge,
    // then the text in what is left. This variable is the edge the badge must end at.
    int right = int(card.right()) - kApptCardPad;
    if (v.cancelOffered) {
        const QRect c = cancelRect(option.rect);
        p->setBrush(v.canCancel ? AppColors::withOpacity(AppColors::error, 0.10) : AppColors::white(0.04));
        p->drawRoundedRect(c, 8, 8);
        if (v.canCancel)
            paintAppointmentGlyph(p, c.adjusted(9, 9, -9, -9), AppointmentGlyph::close, AppColors::error);
        else
            paintAppointmentGlyph(p, c.adjusted(9, 8, -9, -8), AppointmentGlyph::lock, AppColors::white(0.4));
        // Moves the badge 8 pixels clear of the control.
        right = c.left() - 8;
    }
    QFont badgeFont = AppTheme::font(11, 600);
    const QFontMetrics bfm(badgeFont);
    // The badge is as wide as its text plus 8 on each side, so a long status takes its width from
    // the title.
    const int bw = bfm.horizontalAdvance(v.badge) + 16;
    const QRect badge(right - bw, tile.center().y() - 11, bw, 22);
    p->setBrush(v.badgeKnown ? AppColors::withOpacity(v.badgeColour, 0.2) : AppColors::white(0.10));
    p->drawRoundedRect(badge, 8, 8);
    p->setFont(badgeFont);
    p->setPen(v.badgeColour);
    p->drawText(badge, Qt::AlignCenter, v.badge);

    const int textLeft = tile.right() + 13;
    // Held at 0 because a narrow row with a wide badge could otherwise give a negative width.
    const int textW = std::max(0, badge.left() - 8 - textLeft);
    QFont titleFont = AppTheme::font(14, 600);
    p->setFont(titleFont);
    p->setPen(AppColors::text);
    const QFontMetrics tfm(titleFont);
    // Without a trainer there are two text lines instead of three, so they start 6 lower to sit
    // near the middle of the tile.
    int y = tile.top() + (v.with.isEmpty() ? 6 : 0);
    p->drawText(QRect(textLeft, y, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, tfm.elidedText(v.title, Qt::ElideRight, textW));
    p->setFont(AppTheme::font(12, 400));
    p->setPen(AppColors::textSecondary);
    p->drawText(QRect(textLeft, y + 18, textW, 16), Qt::AlignLeft | Qt::AlignVCenter, v.when);
    if (!v.with.isEmpty()) {
        p->setPen(AppColors::textHint);
        p->drawText(QRect(textLeft, y + 34, textW, 16), Qt::AlignLeft | Qt::AlignVCenter, v.with);
    }
    if (v.active) {
        // The 60 equals the text column's offset, tile.right() + 13 = left + 47 + 13, so this line
        // starts under the title.
        const QRect line(tile.left() + 60, tile.bottom() + 9, int(card.right()) - kApptCardPad - tile.left() - 60, 18);
        const QColor ink = v.canCancel ? AppointmentsPalette::windowGreen : AppColors::textHint;
        paintAppointmentGlyph(p, QRect(line.left(), line.top() + 3, 12, 12),
                              v.canCancel ? AppointmentGlyph::clock : AppointmentGlyph::lock, ink);
        QFont f = AppTheme::font(12, 500);
        f.setItalic(!v.canCancel);
        p->setFont(f);
        p->setPen(ink);
        // Leaves room for the 12 pixel glyph and a gap of 6.
        p->drawText(line.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, v.windowLine);
    }
    p->restore();
}

// ---- content

AppointmentsContent::AppointmentsContent(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_model(new AppointmentsModel(this))
{
    setObjectName(QStringLiteral("appointmentsContent"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Appuntamenti"), this);
    title->setObjectName(QStringLiteral("appointmentsTitle"));
    title->setFont(AppTheme::font(18, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text.name()));
    head->addWidget(title, 1);
    auto* book = new QPushButton(QStringLiteral("+  Prenota"), this);
    book->setObjectName(QStringLiteral("appointmentsBook"));
    book->setCursor(Qt::PointingHandCursor);
    book->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 700;"
                                       " padding: 6px 8px; }")
                            .arg(AppColors::primary.name()));
    // The month view of the same appointments, until the settings page links it.
    auto* calendar = new QPushButton(QStringLiteral("Calendario"), this);
    calendar->setObjectName(QStringLiteral("appointmentsCalendar"));
    calendar->setCursor(Qt::PointingHandCursor);
    // Reuses the booking button's stylesheet and swaps its colour, which works only while that
    // sheet writes the primary colour with the same name() format.
    calendar->setStyleSheet(book->styleSheet().replace(AppColors::primary.name(), AppColors::textSecondary.name(QColor::HexArgb)));
    head->addWidget(calendar);
    head->addWidget(book);
    col->addLayout(head);
    connect(calendar, &QPushButton::clicked, this, &AppointmentsContent::calendarRequested);
    col->addSpacing(16);
    connect(book, &QPushButton::clicked, this, &AppointmentsContent::bookRequested);

    // The order of insertion is a contract with showRecords: 0 is the shimmer, 1 the empty block,
    // 2 the list. Page 0 stays visible until the first answer arrives.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new ScheduleShimmer(6, m_stack));
    m_empty = new ChatListEmptyState(QStringLiteral("calendar"), QStringLiteral("Nessun appuntamento"), m_stack);
    m_stack->addWidget(m_empty);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("appointmentsList"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new AppointmentsDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Mouse events of an item view go to its viewport, so a filter on the list itself would not
    // see the taps.
    m_list->viewport()->installEventFilter(this);
    m_stack->addWidget(m_list);
    col->addWidget(m_stack, 1);

    // The handler checks this pointer before touching a member, as the content may be gone when it
    // runs.
    QPointer<AppointmentsContent> self(this);
    ref.watch<QJsonArray>(appointmentsProvider, this, [self](const AsyncValue<QJsonArray>& v) {
        // Read once: later changes of the shared list do not redraw an open sheet.
        if (!self || !self->m_loading || (!v.hasValue() && !v.hasError()) || v.isRefreshing)
            return;
        // The first settled answer ends loading for good. An error counts as one too: the model
        // stays empty and the empty block is shown.
        self->m_loading = false;
        if (v.hasValue())
            self->m_model->setRecords(*v.value);
        self->showRecords();
    });
}

bool AppointmentsContent::eventFilter(QObject* watched, QEvent* event)
{
    // The event position, indexAt and visualRect all use viewport coordinates, so they can be
    // compared directly. The delegate painted with the same item rectangle.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        if (index.isValid() && AppointmentsDelegate::cancelRect(m_list->visualRect(index)).contains(pos) &&
            AppointmentRowView::of(m_model->record(index.row())).cancelOffered) {
            // The returned task is dropped on purpose of nobody waiting here: a QCoro task starts
            // at once and runs on without its handle.
            cancelRow(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppointmentsContent::showRecords()
{
    m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 2);
}

// Runs the whole cancellation for one row. Each co_await may return after the sheet has been
// closed and this widget destroyed, so self is tested before members are used again.
QCoro::Task<> AppointmentsContent::cancelRow(int row)
{
    const QJsonObject record = m_model->record(row);
    const AppointmentRowView view = AppointmentRowView::of(record);
    // Checked again here because the method is public and can be called without the event filter.
    // An invalid row gives an empty record, which has no id and stops here.
    if (!view.cancelOffered)
        co_return;
    QPointer<AppointmentsContent> self(this);
    if (!view.canCancel) {
        // The fallback sentence is used when the backend gave no reason or one that is not a
        // string.
        co_await showAppointmentBlockedDialog(this, record.value(QLatin1String("cancel_blocked_reason")).toString(
                                                        QStringLiteral("Questo appuntamento non può più essere annullato.")));
        co_return;
    }
    const bool yes = co_await showAppointmentCancelDialog(this, AppointmentCancelTexts::of(record));
    if (!self || !yes)
        co_return;
    // Taken while this is known to exist, so the code after the backend call can use the container
    // without the widget. The container itself has to outlive the call.
    ProviderContainer& ref = m_ref;
    // Looks the row up again by id, so the row number from before the dialog is not relied on. If
    // the id is gone, at is -1 and kept is empty.
    const int at = m_model->rowOfId(view.id);
    const QJsonObject kept = m_model->record(at);
    if (at >= 0) {
        // Shows the cancellation before the backend confirms it. The changed status makes the row
        // inactive, which also removes its cancel control, so a second tap cannot start another
        // request meanwhile.
        QJsonObject cancelled = kept;
        cancelled.insert(QStringLiteral("status"), QStringLiteral("canceled"));
        m_model->setRecord(at, cancelled);
    }
    const std::shared_ptr<ClientMessagingOps> ops = ref.read(clientMessagingOpsProvider);
    QString failure;
    bool ok = false;
    try {
        co_await ops->cancelAppointment(view.id);
        ok = true;
    } catch (...) {
        // The failure is kept as text and shown further down, once it is known that the widget
        // still exists.
        failure = userMessage(std::current_exception(), "[Appointments]");
    }
    // Done before the self test, so other users of these providers get fresh data even if the
    // sheet was closed during the call. The open list ignores the refresh, since m_loading is
    // already false.
    if (ok) {
        ref.invalidate(appointmentsProvider);
        ref.invalidate(clientDataProvider);
    }
    if (!self)
        co_return;
    if (ok) {
        showSnack(this, QStringLiteral("Appuntamento annullato"));
    } else if (at >= 0) {
        // Puts back the record saved before the change, which restores the badge, the window line
        // and the cancel control.
        m_model->setRecord(at, kept);
        showSnack(this, QStringLiteral("Errore: ") + failure, true);
    }
    // Sent after success and failure alike, but not when the dialog was declined or the row was
    // blocked.
    Q_EMIT cancelFinished();
}

QCoro::Task<> showAppointmentsSheet(QWidget* context, ProviderContainer& ref)
{
    if (!context)
        co_return;
    // The context may be destroyed while the sheet is open, so it is tracked and tested before the
    // next sheet opens.
    QPointer<QWidget> ctx(context);
    auto* frame = new DraggableSheetFrame(0.7, 0.4, 0.9);
    frame->setObjectName(QStringLiteral("appointmentsSheet"));
    // The client's own handle replaces the frame's.
    if (auto* stock = frame->grabZone()->findChild<SheetDragHandle*>())
        stock->hide();
    // Gives 16 above the handle; the 16 below it come from clientSheetHandle itself.
    frame->grabZone()->layout()->setContentsMargins(0, 16, 0, 0);
    frame->grabZone()->layout()->addWidget(clientSheetHandle(frame->grabZone()));
    auto* content = new AppointmentsContent(ref, frame);
    frame->body()->addWidget(content);
    // The flags are shared pointers so that the handlers and this coroutine see the same bool.
    // Both stay false when the sheet is dismissed without either button.
    const auto book = std::make_shared<bool>(false);
    const auto calendar = std::make_shared<bool>(false);
    QObject::connect(content, &AppointmentsContent::bookRequested, frame, [frame, book] {
        *book = true;
        if (AppSheet* sheet = AppSheet::of(frame))
            sheet->close();
    });
    QObject::connect(content, &AppointmentsContent::calendarRequested, frame, [frame, calendar] {
        *calendar = true;
        if (AppSheet* sheet = AppSheet::of(frame))
            sheet->close();
    });
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, frame, AppointmentsPalette::sheetBackground, options);
    // Reached only after the sheet has closed, so the next one does not stack on top of it. The
    // calendar is opened without waiting, while booking is awaited and keeps this task running
    // until it ends.
    if (*calendar && ctx)
        showCalendarSheet(ref);
    else if (*book && ctx)
        co_await showBookAppointmentSheet(ctx, ref);
}
