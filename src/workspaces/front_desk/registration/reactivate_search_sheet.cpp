/*
 * Finds former members by text and reactivates the one chosen. Typing enters onSearchChanged,
 * which waits for a pause before search asks the service and fills FormerMemberModel, whose rows
 * FormerMemberDelegate paints. A click hands the row's record to reactivate, which asks for
 * confirmation, calls the service, closes the sheet and runs the caller's callback. m_sent numbers
 * the searches, so an answer counts only while its number is the latest. refresh derives the
 * visible page, the empty text and the ring from the current state and has to follow a change of
 * it.
 */
#include "workspaces/front_desk/registration/reactivate_search_sheet.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image_loader.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_live_alerts.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keeps the alpha by writing #AARRGGBB, so translucent fills stay translucent in style sheets.
QString reactivateCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

// ---- model

void FormerMemberModel::setRecords(const QJsonArray& records)
{
    beginResetModel();
    m_records.clear();
    // Entries that are not objects are left out, so there may be fewer rows than array entries.
    for (const QJsonValue& v : records)
        if (v.isObject())
            m_records << v.toObject();
    endResetModel();
    // Pictures are shown as they arrive.
    for (const QJsonObject& r : std::as_const(m_records)) {
        // m_pictures is not emptied by a reset, so a picture fetched for an earlier result shows
        // at once without another load.
        const QString url = deskFieldOr(r, QLatin1String("profile_picture"), QString());
        if (url.isEmpty() || m_pictures.contains(url))
            continue;
        QPointer<FormerMemberModel> self = this;
        // 88 is twice the side of the 44-unit avatar the delegate draws. The answer may arrive
        // after another reset, so the rows are found again by address, not by a remembered index,
        // and each row sharing the picture is repainted. A failed load leaves the initial letter
        // in place.
        ImageLoader::shared()->load(url, QSize(88, 88), this, [self, url](const ImageResult& result) {
            if (!self || !result.ok())
                return;
            self->m_pictures.insert(url, result.image);
            for (int i = 0; i < self->m_records.size(); ++i)
                if (deskFieldOr(self->m_records.at(i), QLatin1String("profile_picture"), QString()) == url)
                    Q_EMIT self->dataChanged(self->index(i), self->index(i));
        });
    }
}

QJsonObject FormerMemberModel::record(int row) const
{
    // A row out of range gives an empty record, which reactivate ignores because it finds no id in
    // it.
    return row >= 0 && row < m_records.size() ? m_records.at(row) : QJsonObject();
}

int FormerMemberModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: it has rows only under the invalid root index, as Qt's views expect of a
    // list model.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant FormerMemberModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const QJsonObject& r = m_records.at(index.row());
    switch (role) {
    case recordRole:
        return r;
    case Qt::DisplayRole:
    case usernameRole:
        return deskFieldOr(r, QLatin1String("username"), QString());
    case emailRole:
        return deskFieldOr(r, QLatin1String("email"), QString());
    case pictureRole:
        // Until the picture has loaded this carries no image, and the delegate draws the initial
        // letter instead.
        return m_pictures.value(deskFieldOr(r, QLatin1String("profile_picture"), QString()));
    default:
        return {};
    }
}

// ---- delegate

QSize FormerMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The gap belongs to the row's height; paint takes it off the bottom again, which leaves the
    // space between two boxes.
    return {option.rect.width(), kRowHeight + kRowGap};
}

void FormerMemberDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-unit inset puts the one-unit border on pixel centres, which keeps its straight
    // edges sharp at normal scale.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kRowGap);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->setBrush(AppColors::white(hover ? 0.06 : 0.03));
    p->drawRoundedRect(box, 12, 12);

    const QString username = index.data(FormerMemberModel::usernameRole).toString();
    const QString email = index.data(FormerMemberModel::emailRole).toString();
    const QImage picture = index.data(FormerMemberModel::pictureRole).value<QImage>();
    const QRectF avatar(box.left() + 12, box.center().y() - 22, 44, 44);
    QPainterPath circle;
    circle.addEllipse(avatar);
    if (!picture.isNull()) {
        // The inner save and restore confine the circular clip to the picture; without them the
        // chip and the texts would be clipped away.
        p->save();
        p->setClipPath(circle);
        p->drawImage(avatar, picture);
        p->restore();
    } else {
        p->fillPath(circle, AppColors::withOpacity(AppColors::primary, 0.2));
        p->setPen(AppColors::primary);
        p->setFont(AppTheme::font(16, 700));
        p->drawText(avatar, Qt::AlignCenter, deskAvatarInitial(username));
    }

    const QString chip = QStringLiteral("Riattiva");
    const QFont chipFont = AppTheme::font(12, 700);
    // The text is measured and given 10 units on each side, so a longer label widens the chip and
    // narrows the room for the name.
    const qreal chipW = QFontMetricsF(chipFont).horizontalAdvance(chip) + 20;
    const QRectF chipBox(box.right() - 12 - chipW, box.center().y() - 14, chipW, 28);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    p->drawRoundedRect(chipBox, 14, 14);
    p->setPen(AppColors::primary);
    p->setFont(chipFont);
    p->drawText(chipBox, Qt::AlignCenter, chip);

    const qreal textLeft = avatar.right() + 12;
    // The text gets what lies between avatar and chip. In a row 400 wide starting at 0 the box
    // ends at 399.5 and textLeft is 68.5; a chip 70 wide starts at 317.5, which leaves 317.5 - 10
    // - 68.5 = 239.
    const qreal textW = chipBox.left() - 10 - textLeft;
    const QFont nameFont = AppTheme::font(14, 700);
    p->setFont(nameFont);
    p->setPen(AppColors::text);
    // Without an email the name is centred over the full height of the box. With one it takes 22
    // units starting 12 below the top, and the email gets the next 20.
    const QRectF nameBox(textLeft, email.isEmpty() ? box.top() : box.top() + 12, textW, email.isEmpty() ? box.height() : 22);
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(username, Qt::ElideRight, int(textW)));
    if (!email.isEmpty()) {
        const QFont mailFont = AppTheme::font(12, 400);
        p->setFont(mailFont);
        p->setPen(AppColors::textSecondary);
        p->drawText(QRectF(textLeft, nameBox.bottom(), textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(mailFont).elidedText(email, Qt::ElideRight, int(textW)));
    }
    p->restore();
}

// ---- sheet

ReactivateSearchSheet::ReactivateSearchSheet(ProviderContainer& ref, std::function<void()> onReactivated,
                                             QWidget* parent)
    : DraggableSheetFrame(0.7, 0.4, 0.9, parent)
    , m_ref(ref)
    , m_onReactivated(std::move(onReactivated))
    , m_timers(ref.read(staffShellTimersProvider))
{
    setObjectName(QStringLiteral("reactivateSearchSheet"));
    QVBoxLayout* col = body();
    col->setContentsMargins(24, 8, 24, 24);
    col->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Cerca Ex-Membro"), this);
    title->setFont(AppTheme::font(20, 800));
    StyledText::setColour(title, AppColors::text);
    col->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Cerca per nome, email o telefono"), this);
    subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 13px;")
                                .arg(reactivateCss(AppColors::textSecondary)));
    col->addWidget(subtitle);
    col->addSpacing(8);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("reactivateSearch"));
    m_field->setPlaceholderText(QStringLiteral("Cerca..."));
    m_field->setClearButtonEnabled(false);
    m_field->setMinimumHeight(48);
    // Lens and ring are children lying over the field, so these margins, together with the
    // padding, keep the typed text clear of both.
    m_field->setTextMargins(30, 0, 34, 0);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 14px;"
                                          " font-size: 14px; padding: 0 8px; }")
                               .arg(reactivateCss(AppColors::white(0.06)), reactivateCss(AppColors::text)));
    auto* lens = new IconsaxIcon(QStringLiteral("lens"), 18, AppColors::textHint, m_field);
    // In a field 48 high, an icon of 18 is centred at (48 - 18) / 2 = 15.
    lens->move(14, 15);
    // Clicks on the lens pass through to the field, so they still place the cursor.
    lens->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring = new ProgressRing(18, 2, AppColors::primary, m_field);
    m_ring->setObjectName(QStringLiteral("reactivateRing"));
    m_ring->hide();
    connect(m_field, &QLineEdit::textChanged, this, &ReactivateSearchSheet::onSearchChanged);
    col->addWidget(m_field);
    col->addSpacing(8);

    m_body = new QStackedWidget(this);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("reactivateEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 13px;")
                               .arg(reactivateCss(AppColors::grey500)));
    m_body->addWidget(m_empty);
    m_model = new FormerMemberModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("reactivateResults"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is also given as the parent that
    // deletes it.
    m_list->setItemDelegate(new FormerMemberDelegate(m_list));
    // Valid because sizeHint gives the same height for all rows; the view can then skip measuring
    // them one by one.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // The whole row reacts, as the chip is only painted. The record goes into the coroutine by
    // value, so a later reset of the model does not change it there.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        fireAndForget(reactivate(m_model->record(index.row())), "[Reactivate]");
    });
    m_body->addWidget(m_list);
    col->addWidget(m_body, 1);
    refresh();
    QPointer<QLineEdit> field = m_field;
    // The zero timer waits for the event loop, so the focus is set after the constructor has
    // returned and open has handed the sheet over.
    QTimer::singleShot(0, m_field, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

ReactivateSearchSheet::~ReactivateSearchSheet() = default;

QCoro::Task<> ReactivateSearchSheet::open(QWidget* context, ProviderContainer& ref, std::function<void()> onReactivated)
{
    auto* sheet = new ReactivateSearchSheet(ref, std::move(onReactivated));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
}

QString ReactivateSearchSheet::emptyText() const
{
    // The limit of 2 matches the one in onSearchChanged; the two have to change together, or the
    // hint would contradict what is searched.
    return m_field->text().size() >= 2 ? QStringLiteral("Nessun ex-membro trovato")
                                       : QStringLiteral("Digita almeno 2 caratteri");
}

void ReactivateSearchSheet::refresh()
{
    m_empty->setText(emptyText());
    // The cast gives both branches one pointer type, which the conditional operator needs.
    m_body->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget*>(m_list) : m_empty);
    m_ring->setVisible(m_searching);
    // Placed anew on each refresh from the field's current size: in a field 300 by 48, a ring 18
    // high goes to 270, 15.
    m_ring->move(m_field->width() - 30, (m_field->height() - m_ring->height()) / 2);
}

void ReactivateSearchSheet::onSearchChanged(const QString& text)
{
    // A search still waiting for its pause is dropped on each change of the text, so quick typing
    // leads to one search for the last text.
    m_debounce.reset();
    if (text.size() >= 2) {
        QPointer<ReactivateSearchSheet> self = this;
        m_debounce = m_timers->singleShot(std::chrono::milliseconds(kDebounceMs), [self, text] {
            if (!self)
                return;
            self->m_debounce.reset();
            fireAndForget(self->search(text), "[Reactivate]");
        });
        refresh();
        return;
    }
    // Below two characters: nothing is sent, and answers still on their way are dropped.
    ++m_sent;
    // Cleared here because a dropped answer returns from search before it reaches the line that
    // stops the ring.
    m_searching = false;
    m_model->setRecords({});
    refresh();
}

QCoro::Task<> ReactivateSearchSheet::search(QString text)
{
    QPointer<ReactivateSearchSheet> self = this;
    const std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    // Taken before the wait, so a newer search or a text that became too short makes this number
    // outdated.
    const quint64 mine = ++m_sent;
    m_searching = true;
    refresh();
    QJsonArray found;
    bool ok = false;
    try {
        found = co_await service->searchFormerMembers(text);
        ok = true;
    } catch (...) {
        // A failed search is silent: the ring stops, the old results stay.
    }
    // An outdated answer leaves the ring alone too, since it now belongs to the newer search.
    if (!self || mine != m_sent)
        co_return;
    m_searching = false;
    // The number alone is not enough. With "ma" sent and "mar" just typed, no newer search has
    // started yet, so the "ma" answer still has the latest number; the text comparison keeps its
    // results out.
    if (ok && m_field->text() == text)
        m_model->setRecords(found);
    refresh();
}

QCoro::Task<> ReactivateSearchSheet::reactivate(QJsonObject record)
{
    const QString id = deskFieldOr(record, QLatin1String("id"), QString());
    // A record without an id cannot be sent, and a click while a reactivation is running is
    // ignored.
    if (id.isEmpty() || m_reactivating)
        co_return;
    QPointer<ReactivateSearchSheet> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Riattiva ") + deskFieldOr(record, QLatin1String("username"), QString()) + QStringLiteral("?");
    ask.message = QStringLiteral("L'account verrà riattivato con tutti i dati precedenti.");
    ask.confirmText = QStringLiteral("Riattiva");
    ask.cancelText = QStringLiteral("Annulla");
    const bool yes = co_await confirm(this, ask);
    // The sheet may have closed while the question was open, so it is tested along with the
    // answer.
    if (!self || !yes)
        co_return;
    const std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    m_reactivating = true;
    QJsonObject answer;
    std::exception_ptr error;
    try {
        answer = co_await service->reactivateMember(id);
    } catch (...) {
        // Kept instead of handled here, so that the sheet's existence is tested before an error is
        // shown on it.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Lowered before the error branch, so a failed attempt leaves the sheet open and ready for
    // another try.
    m_reactivating = false;
    if (error) {
        showDeskSnack(this, QStringLiteral("Errore: ") + deskErrorText(error), 4000);
        co_return;
    }
    showDeskSnack(this, deskField(answer, QLatin1String("message")).value_or(QStringLiteral("Membro riattivato")), 4000);
    // Copied to a local because closing the sheet may destroy this object and its member with it;
    // after the close only the copy is used.
    const std::function<void()> done = m_onReactivated;
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
    // Calling an empty std::function throws, so a sheet opened without a callback just closes.
    if (done)
        done();
}
