/*
 * Shows the gym's members to the desk staff in one of two layouts that share one row model: a
 * narrow page made on first need and kept, and a StaffDesktopMerged that lives only while the
 * layout is wide. Watches set up in the constructor bring members, check-ins, transfers and
 * invites to the narrow parts that exist, and the narrow page reads the current values itself once
 * it is built. Taps on a card pass through the list's event filter and MemberCardDelegate::hitAt
 * to the chat, the actions sheet or the profile. Approving a transfer or removing a member calls
 * the staff service and then invalidates providers, so the screen follows the new read instead of
 * editing its own rows.
 */
#include "workspaces/front_desk/members/staff_dashboard_screen.h"

#include "kit/styled_text.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/live/live_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/retry_state.h"
#include "kit/net_image_loader.h"
#include "kit/shimmer.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_glyphs.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/desk/join_qr.h"
#include "workspaces/front_desk/desk/member_rows.h"
#include "workspaces/front_desk/gym_invite_desk_sheets.h"
#include "workspaces/front_desk/members/staff_desktop_merged.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/staff_live_alerts.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Width of one icon's tap zone at the right of a card. hitAt and paint both count from it, so the
// drawn icons and their zones move together.
constexpr int kMembersIconBox = 34;

// The transfer card's two buttons: busy from a press until a failure.
class StaffTransferCard : public QFrame {
public:
    StaffTransferCard(ProviderContainer& ref, const QJsonObject& request, QWidget* parent)
        : QFrame(parent)
        , m_ref(ref)
        , m_id(deskFieldOr(request, QLatin1String("id"), QString()))
        , m_name(deskFieldOr(request, QLatin1String("client_name"), QStringLiteral("Cliente")))
    {
        setObjectName(QStringLiteral("staffTransferCard"));
        setStyleSheet(QStringLiteral("QFrame#staffTransferCard { background: %1; border: 1px solid %2;"
                                     " border-radius: 24px; }")
                          .arg(AppColors::withOpacity(AppColors::primary, 0.08).name(QColor::HexArgb),
                               AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb)));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(8);
        auto* title = new QLabel(QStringLiteral("⇄  Richiesta di trasferimento"), this);
        title->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::primary.name()));
        col->addWidget(title);
        auto* name = new QLabel(m_name, this);
        name->setFont(AppTheme::font(14, 700));
        col->addWidget(name);
        // The origin line is made only when the request has the field, so a missing gym leaves no
        // empty "Da: " row.
        if (const auto from = deskField(request, QLatin1String("from_gym"))) {
            auto* fromLabel = new QLabel(QStringLiteral("Da: ") + *from, this);
            fromLabel->setObjectName(QStringLiteral("staffTransferFrom"));
            fromLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppColors::white(0.55).name(QColor::HexArgb)));
            col->addWidget(fromLabel);
        }
        const QString note = deskFieldOr(request, QLatin1String("note"), QString());
        if (!note.isEmpty()) {
            auto* noteLabel = new QLabel(QStringLiteral("\"") + note + QStringLiteral("\""), this);
            noteLabel->setObjectName(QStringLiteral("staffTransferNote"));
            noteLabel->setWordWrap(true);
            noteLabel->setStyleSheet(QStringLiteral("font-style: italic; font-size: 11px; background: %1;"
                                                    " border-radius: 8px; padding: 6px;")
                                         .arg(AppColors::white(0.04).name(QColor::HexArgb)));
            col->addWidget(noteLabel);
        }
        auto* buttons = new QHBoxLayout;
        m_reject = new QPushButton(QStringLiteral("Rifiuta"), this);
        m_reject->setObjectName(QStringLiteral("staffTransferReject"));
        m_approve = new QPushButton(QStringLiteral("Approva"), this);
        m_approve->setObjectName(QStringLiteral("staffTransferApprove"));
        buttons->addWidget(m_reject, 1);
        buttons->addWidget(m_approve, 1);
        col->addLayout(buttons);
        connect(m_approve, &QPushButton::clicked, this, [this] { fireAndForget(run(true), "[Transfers]"); });
        connect(m_reject, &QPushButton::clicked, this, [this] { fireAndForget(run(false), "[Transfers]"); });
    }

private:
    // Runs one decision to its end. The new read can delete this card while the coroutine is still
    // under way, so after the wait the success path uses locals only, and the failure path touches
    // members only once self has been tested.
    QCoro::Task<> run(bool approve)
    {
        QPointer<StaffTransferCard> self(this);
        setBusy(true);
        // A local reference to the container, because reading m_ref after the wait would go
        // through a card that may be gone.
        ProviderContainer& ref = m_ref;
        const QString name = m_name;
        const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
        // Looked up before the wait, while the card is surely still in the widget tree. The
        // QPointer covers the host itself going away.
        QPointer<OverlayHost> host = OverlayHost::of(this);
        try {
            if (approve)
                co_await service->approveTransfer(m_id);
            else
                co_await service->rejectTransfer(m_id);
            // Busy stays set: the refetched list drops the card.
            ref.invalidate(staffPendingTransfersProvider);
            // An approval can change who belongs to the gym, so the member list is read again too.
            // A rejection leaves it alone.
            if (approve)
                ref.invalidate(staffMembersProvider);
            // The refetch may already have dropped the card; the message goes to the tab's host.
            if (host)
                    host->showSnack(approve ? QStringLiteral("Trasferimento di ") + name + QStringLiteral(" approvato")
                                            : QStringLiteral("Trasferimento rifiutato"),
                                    AppColors::primary, 4000);
        } catch (const std::exception&) {
            // With the card gone there are no buttons left to free, so the failure ends here.
            if (!self)
                co_return;
            // Only a failure frees the buttons, so that the same request can be tried again.
            setBusy(false);
            if (host)
                host->showSnack(approve ? QStringLiteral("Errore nell'approvazione")
                                        : QStringLiteral("Errore nel rifiuto"),
                                true, 4000);
        }
    }
    // Locks both buttons together, so that an approval and a rejection of the same card cannot run
    // side by side. Only the approve button changes its text, and leaving busy restores it.
    void setBusy(bool busy)
    {
        m_reject->setEnabled(!busy);
        m_approve->setEnabled(!busy);
        m_approve->setText(busy ? QStringLiteral("…") : QStringLiteral("Approva"));
    }

    ProviderContainer& m_ref;
    QString m_id;
    QString m_name;
    QPushButton* m_reject;
    QPushButton* m_approve;
};

QLineEdit* membersTabSearch(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("membersSearch"));
    field->setPlaceholderText(QStringLiteral("Cerca clienti..."));
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(44);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 14px;"
                                        " padding: 0 14px; color: %3; }")
                             .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                  AppColors::white(0.08).name(QColor::HexArgb), AppColors::text.name()));
    return field;
}

} // namespace

// ---- card delegate

MemberCardDelegate::Hit MemberCardDelegate::hitAt(int x, int width)
{
    // Mirrors the geometry in paint: 16 is the card's side margin and 4 the inset inside it. For a
    // width of 320, right is 300, so x from 266 to 299 means actions, 232 to 265 means chat, and
    // the rest, including the strip from 300 on, means card. Each zone includes its left edge and
    // excludes its right one, so the two never overlap.
    const int right = width - 16 - 4;
    if (x >= right - kMembersIconBox && x < right)
        return Hit::actions;
    if (x >= right - 2 * kMembersIconBox && x < right - kMembersIconBox)
        return Hit::chat;
    return Hit::card;
}

QSize MemberCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height is the same whatever the row holds, which setUniformItemSizes in makeNarrow
    // relies on. A height that varied by row would break the list's layout.
    return {320, kCardHeight + kCardGap};
}

void MemberCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Half the gap goes above the card and half below, so two neighbouring cards end up a full
    // kCardGap apart.
    const QRectF card = QRectF(option.rect).adjusted(16, kCardGap / 2.0, -16, -kCardGap / 2.0);
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->setBrush(AppColors::white(option.state & QStyle::State_MouseOver ? 0.06 : 0.035));
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp under
    // antialiasing.
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    const QString name = index.data(MemberRowModel::displayNameRole).toString();
    const QVariant photo = index.data(MemberRowModel::photoUrlRole);
    const QRectF avatar(card.left() + 12, card.center().y() - 18, 36, 36);
    QImage picture;
    // Without a photo the picture stays a null image and the avatar is painted from that and the
    // name. The size asked for is the avatar square's, 36 by 36.
    if (photo.isValid())
        picture = ImageLoader::shared()->cached(photo.toString(), QSize(36, 36));
    paintDeskAvatar(*p, avatar, name, picture);
    if (!photo.isValid()) {
        // No photo: the red dot on the corner, cut at the square's edges.
        p->save();
        // In a row starting at x 0 the avatar spans 28 to 64 and the dot 56 to 68, so the clip
        // keeps the dot's left 8 pixels. The inner save and restore limit the clip to the dot;
        // without them the name and icons would be clipped away too.
        p->setClipRect(avatar);
        const QRectF dot(avatar.right() - 10 + 2, avatar.top() - 2, 12, 12);
        p->setPen(QPen(DeskColors::popupCard, 2));
        p->setBrush(DeskColors::red);
        p->drawEllipse(dot);
        p->restore();
    }
    const qreal x = avatar.right() + 12;
    // Room left for the text between avatar and icons, with 8 pixels of air. For a row 320 wide
    // the card ends at 304 and x is 76, so the width is 300 - 68 - 76 - 8 = 148, and longer names
    // and emails are elided to that.
    const qreal textW = card.right() - 4 - 2 * kMembersIconBox - x - 8;
    QFont nameFont = AppTheme::font(14, 600);
    p->setFont(nameFont);
    p->setPen(AppColors::text);
    const QString email = index.data(MemberRowModel::emailRole).toString();
    // A name alone is centred, 10 pixels above and below the middle. With an email the pair is
    // centred instead: the name starts 19 above the middle and the email, 21 lower and 16 high,
    // ends 18 below it.
    const qreal nameTop = email.isEmpty() ? card.center().y() - 10 : card.center().y() - 19;
    p->drawText(QRectF(x, nameTop, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, int(textW)));
    if (!email.isEmpty()) {
        QFont emailFont = AppTheme::font(11, 400);
        p->setFont(emailFont);
        p->setPen(AppColors::white(0.55));
        p->drawText(QRectF(x, nameTop + 21, textW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(emailFont).elidedText(email, Qt::ElideRight, int(textW)));
    }
    const qreal right = card.right() - 4;
    // An 18-pixel icon with 8 pixels on either side fills the 34-pixel zone, so each icon sits in
    // the middle of its hitAt range. In a row 320 wide the dots take 274 to 292 and the chat glyph
    // 240 to 258.
    const QRectF more(right - kMembersIconBox + 8, card.center().y() - 9, 18, 18);
    const QRectF chat(right - 2 * kMembersIconBox + 8, card.center().y() - 9, 18, 18);
    paintDeskGlyph(*p, chat, DeskGlyph::feedback, AppColors::white(0.33));
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::white(0.33));
    // The dots sit 3, 9 and 15 pixels below the top of the 18-pixel square, evenly around its
    // middle.
    for (int i = 0; i < 3; ++i)
        p->drawEllipse(QPointF(more.center().x(), more.top() + 3 + i * 6), 1.6, 1.6);
    p->restore();
}

// ---- tab

StaffDashboardScreen::StaffDashboardScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_rows(new MemberRowModel(this))
    , m_filtered(new MemberFilterModel(this))
{
    setObjectName(QStringLiteral("StaffDashboardScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DeskColors::deepField);
    pal.setColor(QPalette::WindowText, AppColors::text);
    setPalette(pal);
    // m_rows holds the members and is also handed to the wide desk, while m_filtered serves the
    // narrow list. Search and chips on the narrow page therefore leave the shared rows untouched.
    m_filtered->setSourceModel(m_rows);
    m_actions = new DeskActions(ref, this);
    QPointer<StaffDashboardScreen> self = this;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A search or filter change that resets the model can empty or refill the list, so the page
    // shown is chosen again after each reset.
    connect(m_filtered, &QAbstractItemModel::modelReset, this, &StaffDashboardScreen::updateEmpty);

    // The watches are set up before either layout exists. Their callbacks must therefore cope with
    // missing widgets, which the show functions do by testing their pointers first.
    ref.watch(staffMembersProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (!self)
                      return;
                  // The rows are updated before the pull is ended, so the spinner does not go
                  // while the old list is still showing.
                  self->showMembers(v);
                  if (!v.isLoading() && !v.isRefreshing)
                      self->m_pullMembers = false;
                  self->endPull();
              }));
    ref.watch(staffCheckinsProvider, this,
              std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                  if (!self)
                      return;
                  // m_stats is null until makeNarrow has run, and makeNarrow then fetches the
                  // current check-ins itself.
                  if (self->m_stats)
                      self->m_stats->setCheckins(v);
                  if (!v.isLoading() && !v.isRefreshing)
                      self->m_pullCheckins = false;
                  self->endPull();
              }));
    ref.watch(staffPendingTransfersProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (self)
                      self->showTransfers(v);
              }));
    ref.watch(staffOutgoingInvitesProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (!self)
                      return;
                  self->showInvites(v);
              }));
    ref.listen(checkinNotifier, this,
               std::function<void(const std::optional<DeskFrameEvent>&)>([self](const std::optional<DeskFrameEvent>& e) {
                   // The notifier's value is optional, and an empty one means there is no check-in
                   // to announce.
                   if (!self || !e)
                       return;
                   const QString name = deskField(e->frame, QLatin1String("username")).value_or(QStringLiteral("Cliente"));
                   qDebug().noquote() << "[STAFF] Showing check-in for: " + name;
                   // Today's check-ins are read again by the shell's live alerts.
                   if (OverlayHost* host = OverlayHost::of(self))
                       host->showSnack(QStringLiteral("✅ Check-in: ") + name, DeskColors::checkIn, 4000);
               }));
    // Has the check-ins read again every ten seconds, in the narrow and the wide layout alike. The
    // member list is not part of this.
    m_refresh = ref.read(staffShellTimersProvider)->repeating(std::chrono::seconds(10), [self] {
        if (self)
            self->m_ref.invalidate(staffCheckinsProvider);
    });
}

StaffDashboardScreen::~StaffDashboardScreen() = default;

// Null while the layout is narrow. The desk is deleted when the layout leaves desktop width, so
// callers should ask again rather than keep the pointer.
StaffDesktopMerged* StaffDashboardScreen::desk() const
{
    return m_desk;
}

// False until the narrow page has been made. Later it tells which page the body is on, even while
// the wide layout hides it.
bool StaffDashboardScreen::showsEmpty() const
{
    return m_body && m_body->currentWidget() == m_empty;
}

// A pull waits for two reads and ends with the later one. If the members arrive first,
// m_pullCheckins is still set and the spinner stays; the check-ins' callback then clears it and
// ends the pull. Outside a pull isRefreshing is false, so the timed check-in reads pass through
// here without effect.
void StaffDashboardScreen::endPull()
{
    if (m_pull && m_pull->isRefreshing() && !m_pullMembers && !m_pullCheckins)
        m_pull->setRefreshing(false);
}

void StaffDashboardScreen::showInvites(const AsyncValue<QJsonArray>& invites)
{
    if (!m_invites)
        return;
    // An old value that comes together with an error counts as 0, so the label hides rather than
    // show a number that may be out of date.
    const qsizetype n = invites.hasValue() && !invites.hasError() ? invites.value->size() : 0;
    m_invites->setVisible(n > 0);
    m_invites->setText(QStringLiteral("◷  Inviti inviati: %1 in attesa  ›").arg(n));
}

// Builds the narrow page, fills it with what has been read so far and stays in charge of nothing
// afterwards; updates come through the show functions. updateLayout calls it once, guarded by
// m_narrow. showMembers takes a set m_narrow as proof that m_stats, m_error and m_body exist, so
// nothing in here may cause a call to it before these are made.
void StaffDashboardScreen::makeNarrow()
{
    QPointer<StaffDashboardScreen> self = this;
    ProviderContainer& ref = m_ref;
    m_narrow = new QWidget(this);
    // Above the desk, if the desk is there.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_narrow);
    auto* col = new QVBoxLayout(m_narrow);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* titleBar = new QWidget(m_narrow);
    titleBar->setFixedHeight(56);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(16, 0, 96, 0);
    auto* title = new QLabel(QStringLiteral("Utenti"), titleBar);
    title->setFont(AppTheme::font(24, 800));
    titleRow->addWidget(title);
    col->addWidget(titleBar);

    // Below the title, everything can be pulled down to read the members and check-ins again.
    m_pull = new PullRefreshArea(m_narrow);
    m_pull->setObjectName(QStringLiteral("membersPullRefresh"));
    m_pull->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_pull->viewport()->setAutoFillBackground(false);
    auto* pulled = new QWidget(m_pull);
    pulled->setAutoFillBackground(false);
    auto* pulledCol = new QVBoxLayout(pulled);
    pulledCol->setContentsMargins(0, 0, 0, 0);
    pulledCol->setSpacing(0);
    m_pull->setWidget(pulled);
    col->addWidget(m_pull, 1);
    auto* block = new QWidget(pulled);
    auto* b = new QVBoxLayout(block);
    b->setContentsMargins(16, 0, 16, 0);
    b->setSpacing(0);
    auto* actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(8);
    auto* registerButton = new QPushButton(QStringLiteral("Registra cliente"), block);
    registerButton->setObjectName(QStringLiteral("membersRegister"));
    registerButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                                 " border-radius: 10px; padding: 12px; font-weight: 700; }")
                                      .arg(AppColors::primary.name()));
    connect(registerButton, &QPushButton::clicked, this, [self] {
        if (self)
            fireAndForget(showClientRegistrationWizard(self, self->m_ref), "[STAFF]");
    });
    actionsRow->addWidget(registerButton, 1);
    actionsRow->addWidget(new QuickActionIcon(DeskGlyph::qrCode, QStringLiteral("QR Invito"), [self] {
        if (self)
            fireAndForget(showJoinQrCodeDialog(self, self->m_ref), "[STAFF]");
    }, block));
    actionsRow->addWidget(new QuickActionIcon(DeskGlyph::qrScanner, QStringLiteral("Scan QR"), [self] {
        if (self)
            showJoinQrScannerDialog(self, self->m_ref);
    }, block));
    b->addLayout(actionsRow);
    b->addSpacing(12);
    m_stats = new StatsStrip(block);
    b->addWidget(m_stats);
    b->addSpacing(12);
    m_transfers = new QWidget(block);
    m_transfers->setObjectName(QStringLiteral("staffPendingTransfers"));
    auto* transfers = new QVBoxLayout(m_transfers);
    transfers->setContentsMargins(0, 0, 0, 12);
    transfers->setSpacing(8);
    // Hidden until there is a request, so that the container's bottom margin takes no room while
    // it is empty.
    m_transfers->hide();
    b->addWidget(m_transfers);
    m_invites = new QLabel(block);
    m_invites->setObjectName(QStringLiteral("staffOutgoingInvites"));
    m_invites->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 8px 12px;"
                                            " margin-bottom: 12px;")
                                 .arg(DeskColors::pending.name(),
                                      AppColors::withOpacity(DeskColors::pending, 0.12).name(QColor::HexArgb)));
    m_invites->hide();
    openOutgoingInvitesOnTap(m_invites, ref);
    b->addWidget(m_invites);
    m_search = membersTabSearch(block);
    b->addWidget(m_search);
    b->addSpacing(10);
    // m_status and m_cert hold the choice. A tap changes its own field, then passes both to the
    // chips and to the filter model, so the highlighted chips and the listed rows agree. The
    // callbacks reach the chips through self->m_chips at tap time, because the member is not
    // assigned yet while the constructor runs.
    m_chips = new ClientsFilterChips(m_status, m_cert,
        [self](std::optional<QString> status) {
            if (!self)
                return;
            self->m_status = status;
            self->m_chips->setFilters(self->m_status, self->m_cert);
            self->m_filtered->setListFilters(self->m_status, self->m_cert);
        },
        [self](std::optional<QString> cert) {
            if (!self)
                return;
            self->m_cert = cert;
            self->m_chips->setFilters(self->m_status, self->m_cert);
            self->m_filtered->setListFilters(self->m_status, self->m_cert);
        },
        block);
    b->addWidget(m_chips);
    b->addSpacing(12);
    pulledCol->addWidget(block);

    m_body = new QStackedWidget(pulled);
    // The shimmer must stay the first page added, since showMembers selects it by index 0. The
    // other pages are selected by pointer and can stand in any order.
    m_body->addWidget(new ListShimmer(8, 44, m_body));
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("membersList"));
    m_list->setModel(m_filtered);
    m_list->setItemDelegate(new MemberCardDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Installed on the viewport because a scroll area's mouse events go there, not to the list
    // itself. eventFilter compares against the same object.
    m_list->viewport()->installEventFilter(this);
    m_body->addWidget(m_list);
    m_error = new RetryState(
        [self] {
            if (self)
                self->m_ref.refresh(staffMembersProvider);
        },
        AppColors::text, m_body);
    m_error->setObjectName(QStringLiteral("membersError"));
    m_body->addWidget(m_error);
    m_empty = new QWidget(m_body);
    auto* emptyCol = new QVBoxLayout(m_empty);
    emptyCol->addStretch(1);
    emptyCol->addWidget(new IconsaxIcon(QStringLiteral("contact"), 48, AppColors::white(0.2), m_empty), 0,
                        Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("Nessun cliente trovato"), m_empty);
    emptyText->setObjectName(QStringLiteral("membersEmpty"));
    StyledText::setTextColour(emptyText, AppColors::white(0.33));
    emptyCol->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyCol->addStretch(1);
    m_body->addWidget(m_empty);
    pulledCol->addWidget(m_body, 1);
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [this] {
        // Both flags are raised before the providers are touched. A watch callback running during
        // the calls below would otherwise clear a flag that is only set afterwards, and the pull
        // would wait for a read that has already ended.
        m_pullMembers = m_pullCheckins = true;
        m_ref.invalidate(staffMembersProvider);
        m_ref.invalidate(staffCheckinsProvider);
        m_ref.state(staffMembersProvider);
        m_ref.state(staffCheckinsProvider);
    });

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_filtered->setSearch(text); });
    // What the reads have given so far.
    m_stats->setCheckins(m_ref.state(staffCheckinsProvider)->value());
    // These direct calls are needed because results that came before the page existed were skipped
    // by the show functions, and the watches may have nothing new to report for some time.
    showMembers(m_ref.state(staffMembersProvider)->value());
    showTransfers(m_ref.state(staffPendingTransfersProvider)->value());
    showInvites(m_ref.state(staffOutgoingInvitesProvider)->value());
}

// Feeds the shared rows first, even with no narrow page, because the wide desk shows them as well.
// On the narrow page a value wins over an error: a failed new read that still carries the old
// members keeps the list, and the error page appears only when there is nothing to show.
void StaffDashboardScreen::showMembers(const AsyncValue<QJsonArray>& members)
{
    if (members.hasValue())
        m_rows->setMembers(*members.value);
    if (!m_narrow)
        return;
    m_stats->setMembers(members);
    // updateEmpty counts the filtered rows, so it has to come after setMembers above.
    if (members.hasValue()) {
        updateEmpty();
    } else if (members.hasError()) {
        m_error->setText(QStringLiteral("Errore: ") + kindMessage(members.exception, "[Staff]"));
        m_body->setCurrentWidget(m_error);
    } else {
        m_body->setCurrentIndex(0);
    }
}

// Chooses between the list and the empty page, and only once members have been read. Typing in the
// search during the first load or on the error page therefore leaves the shimmer or the error in
// place.
void StaffDashboardScreen::updateEmpty()
{
    if (!m_body)
        return;
    if (m_body->currentWidget() == m_error && !m_ref.state(staffMembersProvider)->value().hasValue())
        return;
    if (!m_ref.state(staffMembersProvider)->value().hasValue())
        return;
    // Counts the rows after search and chips. A gym with 40 members shows the empty page too when
    // the search matches none of them.
    m_body->setCurrentWidget(m_filtered->rowCount() == 0 ? m_empty : static_cast<QWidget*>(m_list));
}

// Rebuilds the cards from scratch on each new value instead of matching them to the old ones.
// Loading without a value, an error or an empty list leaves no cards and hides the section.
void StaffDashboardScreen::showTransfers(const AsyncValue<QJsonArray>& transfers)
{
    if (!m_transfers)
        return;
    QLayout* layout = m_transfers->layout();
    // takeAt hands the layout item over, so it is deleted here, while the card inside is a
    // separate object. The card goes through deleteLater because this can be set off by its own
    // run(), which must be able to return before the card is destroyed.
    while (QLayoutItem* it = layout->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    const bool any = transfers.hasValue() && !transfers.hasError() && !transfers.value->isEmpty();
    if (any)
        for (const QJsonValue& v : *transfers.value)
            layout->addWidget(new StaffTransferCard(m_ref, v.toObject(), m_transfers));
    m_transfers->setVisible(any);
}

// row counts in the filtered model, as the list shows it, so it must be looked up there and not in
// m_rows. A stale row or a member with no id at all ends the call quietly.
void StaffDashboardScreen::openChatWith(int row)
{
    const QModelIndex index = m_filtered->index(row, 0);
    if (!index.isValid())
        return;
    const QJsonObject m = index.data(MemberRowModel::memberRole).toJsonObject();
    const deskclients::MemberRecord r = deskclients::readMemberRecord(m);
    if (r.anyId().isEmpty())
        return;
    fireAndForget(m_actions->openChat(r.anyId(), r.displayName(), r.picture), "[STAFF]");
}

void StaffDashboardScreen::showMemberActions(int row)
{
    const QModelIndex index = m_filtered->index(row, 0);
    if (!index.isValid())
        return;
    // The member is copied out of the model, and the sheet's callback keeps that copy. A refresh
    // while the sheet is open can move or remove the row, which would make a kept index or row
    // number point at somebody else.
    const QJsonObject member = index.data(MemberRowModel::memberRole).toJsonObject();
    const deskclients::MemberRecord r = deskclients::readMemberRecord(member);
    const QString userId = r.anyId();
    if (userId.isEmpty())
        return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    // The first non-empty text wins: name, then username, then the general word. A record with
    // only the username "anna90" reads "Forza l'uscita di anna90".
    const QString name = !r.name.isEmpty() ? r.name : !r.username.isEmpty() ? r.username : QStringLiteral("cliente");
    // Made without a parent, and only after the early returns above, so none of them can leave it
    // behind. openSheet receives it below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("memberActionsSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 20, 16, 8);
    auto* entry = new QPushButton(QStringLiteral("Rimuovi dalla palestra"), content);
    entry->setObjectName(QStringLiteral("memberActionKick"));
    entry->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; text-align: left;"
                                        " background: transparent; border: none; padding: 8px; }")
                             .arg(DeskColors::red.name()));
    col->addWidget(entry);
    auto* sub = new QLabel(QStringLiteral("Forza l'uscita di ") + name
                               + QStringLiteral(" (debug). Non cancella l'abbonamento — fallo separatamente."),
                           content);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding-left: 8px;")
                           .arg(AppColors::white(0.33).name(QColor::HexArgb)));
    col->addWidget(sub);
    AppSheet* sheet = host->openSheet(content, DeskColors::sheet, SheetOptions{});
    QPointer<StaffDashboardScreen> self = this;
    QPointer<AppSheet> guard(sheet);
    // content is the context object, so the connection ends with the sheet's content. The sheet is
    // asked to close first and the confirmation opens after it. Both are reached through
    // QPointers, since either may have gone by the time of the tap.
    connect(entry, &QPushButton::clicked, content, [self, guard, member, userId] {
        if (guard)
            guard->close();
        if (self)
            self->confirmKick(member, userId);
    });
}

void StaffDashboardScreen::confirmKick(const QJsonObject& member, const QString& userId)
{
    const deskclients::MemberRecord r = deskclients::readMemberRecord(member);
    // Same order as in showMemberActions, but the last resort is "questo cliente", which fits the
    // question "Sei sicuro di voler rimuovere questo cliente dalla palestra?".
    const QString name = !r.name.isEmpty() ? r.name : !r.username.isEmpty() ? r.username : QStringLiteral("questo cliente");
    ConfirmRequest request;
    request.title = QStringLiteral("Rimuovi dalla palestra");
    request.message = QStringLiteral("Sei sicuro di voler rimuovere ") + name
                      + QStringLiteral(" dalla palestra? Trainer e nutrizionista associati verranno scollegati. "
                                       "L'abbonamento attivo, se esiste, NON viene annullato.");
    request.confirmText = QStringLiteral("Rimuovi");
    request.cancelText = QStringLiteral("Annulla");
    request.destructive = true;
    QPointer<StaffDashboardScreen> self = this;
    // The answer comes later, so the callback keeps copies of the id and name and tests self, in
    // case the screen was closed with the question still open.
    openConfirm(this, request, [self, userId, name](bool yes) {
        if (!yes || !self)
            return;
        // Takes its data as parameters and captures nothing. A coroutine copies its by-value
        // parameters into its frame, but captures stay in the lambda object, which is gone as soon
        // as this callback returns while the request is still waiting.
        auto kick = [](QPointer<StaffDashboardScreen> self, QString userId, QString name) -> QCoro::Task<> {
            // Taken while self is known to be set. After the wait the members can be invalidated
            // through ref even if the screen is gone; only the messages need self.
            ProviderContainer& ref = self->m_ref;
            const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
            try {
                co_await service->kickClientFromGym(userId);
                ref.invalidate(staffMembersProvider);
                if (self)
                    showDeskSnack(self, name + QStringLiteral(" rimosso dalla palestra"));
            } catch (const ApiError& e) {
                // ApiError is caught ahead of the general handler so that its own detail can be
                // shown. An empty detail, or another standard exception, gives the fixed sentence.
                if (self)
                    showDeskSnack(self, e.detail().isEmpty() ? QStringLiteral("Impossibile rimuovere il cliente")
                                                             : e.detail());
            } catch (const std::exception&) {
                if (self)
                    showDeskSnack(self, QStringLiteral("Impossibile rimuovere il cliente"));
            }
        };
        fireAndForget(kick(self, userId, name), "[STAFF]");
    });
}

bool StaffDashboardScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A drag down on the list while it is at its top pulls the page.
    if (!m_list)
        return QWidget::eventFilter(watched, event);
    // The mouse event is passed to the pull area in addition to its normal handling, so the list
    // still receives it. Once the list is scrolled away from the top, a drag is plain scrolling
    // and is not passed on.
    if (watched == m_list->viewport() && m_list->verticalScrollBar()->value() == 0 &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease))
        QCoreApplication::sendEvent(m_pull->viewport(), event);
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        if (e->button() == Qt::LeftButton && index.isValid()) {
            // hitAt expects x in the viewport's coordinates and the viewport's width, the same
            // span the rows are painted over. Height plays no part: indexAt has already settled
            // the row. In a viewport 320 wide, x 250 opens the chat, 280 the actions and 100 the
            // profile.
            switch (MemberCardDelegate::hitAt(pos.x(), m_list->viewport()->width())) {
            case MemberCardDelegate::Hit::chat:
                openChatWith(index.row());
                break;
            case MemberCardDelegate::Hit::actions:
                showMemberActions(index.row());
                break;
            case MemberCardDelegate::Hit::card: {
                // The profile needs the record's id field itself, while chat and actions accept
                // anyId(). A member without that field can thus still have a chat or an actions
                // sheet, though a tap on the card body does nothing.
                const QString id = deskclients::readMemberRecord(
                                       index.data(MemberRowModel::memberRole).toJsonObject()).id;
                if (!id.isEmpty())
                    fireAndForget(showStaffMemberProfileSheet(this, id, m_ref), "[STAFF]");
                break;
            }
            }
            // A left release on a row ends here and does not reach the list view. Releases
            // elsewhere or with another button go on to the default handling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StaffDashboardScreen::resizeEvent(QResizeEvent*)
{
    updateLayout();
}

// Brings the widgets in line with the current width and can be called again at will, since it acts
// only on a difference. The desk is made and destroyed as the width crosses the limit, whereas the
// narrow page is made once and then just shown or hidden.
void StaffDashboardScreen::updateLayout()
{
    const bool wide = layoutbreakpoint::isDesktop(this);
    if (wide && !m_desk) {
        // The desk gets the shared row model, so members that are already loaded are there at once
        // without a new read.
        m_desk = new StaffDesktopMerged(m_ref, m_rows, this);
        layout()->addWidget(m_desk);
        m_desk->show();
    } else if (!wide && m_desk) {
        // The desk's search texts and key go with it.
        m_desk->hide();
        // deleteLater acts only when control is back in the event loop, hence the hide before it,
        // or the desk would stay in view beside the narrow page. Setting the pointer to null
        // straight away lets desk() report the change and a later wide layout build a new one.
        m_desk->deleteLater();
        m_desk = nullptr;
    }
    // The narrow page is made the first time it shows: a page not yet in its window measures
    // itself narrow, so its show decides.
    if (!wide && !m_narrow && isVisible())
        makeNarrow();
    // The page is kept while the desk is showing, so its search text, chips and scroll position
    // are still there when the layout turns narrow again.
    if (m_narrow)
        m_narrow->setVisible(!wide);
}

void StaffDashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Needed besides resizeEvent: a resize before the first show finds the screen not yet visible
    // and skips makeNarrow. By the time of this event isVisible() is true, so the page gets made
    // even if no further resize follows.
    updateLayout();
}
