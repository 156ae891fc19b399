#include "workspaces/client/coop_invite_modal.h"

#include "core/net/user_error_text.h"
#include "core/state/core_providers.h"
#include "core/theme/social_palette.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/live/live_providers.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/styled_text.h"
#include "workspaces/client/member_profile_sheet.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QWidget* coopAvatar(const QJsonObject& f, qreal radius, bool large, QWidget* parent)
{
    NetAvatarParams params;
    params.url = memberPictureUrl(f.value(QLatin1String("profile_picture")));
    params.radius = radius;
    params.size = large ? NetImageSize::avatarMd : NetImageSize::avatarSm;
    params.backgroundColor = AppColors::withOpacity(SocialPalette::violet, 0.2);
    params.fallback = new IconsaxIcon(QStringLiteral("profile"), radius, SocialPalette::violet);
    return new NetAvatar(params, parent);
}

QString coopName(const QJsonObject& f, const QString& fallback)
{
    const QString name = social::text(f, "name");
    if (!name.isEmpty())
        return name;
    const QString user = social::text(f, "username");
    return user.isEmpty() ? fallback : user;
}

} // namespace

CoopModalContent::CoopModalContent(ProviderContainer& ref, QWidget* caller, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_caller(caller)
{
    setObjectName(QStringLiteral("coopModal"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    auto* handle = new SheetDragHandle(this);
    handle->setColor(AppColors::textHint);
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = new QHBoxLayout;
    title->addWidget(new IconsaxIcon(QStringLiteral("contact"), 22, SocialPalette::violet, this));
    title->addWidget(
        StyledText::label(QStringLiteral("CO-OP Workout"), 18, 800, AppColors::text, this), 1);
    col->addLayout(title);
    col->addWidget(StyledText::label(QStringLiteral("Scegli un amico con cui allenarti"), 13, 400,
                                     AppColors::textSecondary, this));
    QLabel* pill =
        StyledText::label(QStringLiteral("Vi allenate in 2, segna 1 e viene salvato per entrambi!"),
                          12, 600, SocialPalette::violet, this);
    pill->setWordWrap(true);
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 8px 12px;")
                            .arg(SocialPalette::violet.name(),
                                 AppColors::withOpacity(SocialPalette::violet, 0.15).name(QColor::HexArgb)));
    col->addWidget(pill);
    m_view = new QWidget(this);
    m_viewLayout = new QVBoxLayout(m_view);
    m_viewLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_view, 1);
    rebuild();

    const std::shared_ptr<WebSocketService> socket = ref.read(websocketServiceProvider);
    connect(socket.get(), &WebSocketService::coopAccepted, this, &CoopModalContent::onAccepted);
    connect(socket.get(), &WebSocketService::coopDeclined, this, &CoopModalContent::onDeclined);
    connect(socket.get(), &WebSocketService::coopInviteFailed, this, &CoopModalContent::onFailed);
    fireAndForget(loadFriends(), "[Coop]");
}

QCoro::Task<> CoopModalContent::loadFriends()
{
    QPointer<CoopModalContent> self(this);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    std::optional<QJsonArray> friends;
    try {
        friends = co_await ops->getFriends();
    } catch (...) {
        userMessage(std::current_exception(), "[Coop]");
    }
    if (!self)
        co_return;
    if (friends)
        m_friends = *friends;
    m_loading = false;
    rebuild();
}

void CoopModalContent::rebuild()
{
    social::clearLayout(m_viewLayout);
    if (m_loading) {
        QLabel* wait = StyledText::label(QStringLiteral("Caricamento…"), 13, 500,
                                         AppColors::textSecondary, m_view);
        wait->setObjectName(QStringLiteral("coopLoading"));
        m_viewLayout->addWidget(wait, 0, Qt::AlignHCenter);
        return;
    }
    if (m_waiting) {
        QJsonObject invited;
        for (const QJsonValue& v : m_friends)
            if (social::text(v.toObject(), "id") == m_invitedId.value_or(QString())) {
                invited = v.toObject();
                break;
            }
        auto* box = new QWidget(m_view);
        box->setObjectName(QStringLiteral("coopWaiting"));
        auto* col = new QVBoxLayout(box);
        col->setSpacing(10);
        col->addWidget(coopAvatar(invited, 36, true, box), 0, Qt::AlignHCenter);
        QLabel* sent = StyledText::label(QStringLiteral("Invito inviato a ") +
                                             coopName(invited, QStringLiteral("Amico")),
                                         15, 700, AppColors::text, box);
        sent->setObjectName(QStringLiteral("coopWaitingText"));
        col->addWidget(sent, 0, Qt::AlignHCenter);
        col->addWidget(StyledText::label(QStringLiteral("In attesa di risposta..."), 13, 500,
                                         SocialPalette::violet, box),
                       0, Qt::AlignHCenter);
        auto* cancel = social::button(QStringLiteral("Annulla"), SocialPalette::red, Qt::transparent, Qt::transparent, box);
        cancel->setObjectName(QStringLiteral("coopCancel"));
        connect(cancel, &QPushButton::clicked, this, &CoopModalContent::cancelInvite);
        col->addWidget(cancel, 0, Qt::AlignHCenter);
        m_viewLayout->addWidget(box);
        return;
    }
    if (m_friends.isEmpty()) {
        auto* box = new QWidget(m_view);
        box->setObjectName(QStringLiteral("coopNoFriends"));
        auto* col = new QVBoxLayout(box);
        col->addWidget(new IconsaxIcon(QStringLiteral("profile"), 40, AppColors::textHint, box), 0, Qt::AlignHCenter);
        col->addWidget(StyledText::label(QStringLiteral("Nessun amico trovato"), 15, 700,
                                         AppColors::text, box),
                       0, Qt::AlignHCenter);
        col->addWidget(StyledText::label(QStringLiteral("Aggiungi amici dalla classifica!"), 13,
                                         400, AppColors::textSecondary, box),
                       0, Qt::AlignHCenter);
        m_viewLayout->addWidget(box);
        return;
    }
    auto* scroll = new QScrollArea(m_view);
    scroll->setObjectName(QStringLiteral("coopFriends"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    if (QWidget* win = window())
        scroll->setMaximumHeight(std::max(120, int(win->height() * 0.4)));
    scroll->setMinimumHeight(std::min(int(m_friends.size()) * 64, 240));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("coopFriendList"));
    list->setStyleSheet(QStringLiteral("QWidget#coopFriendList { background: transparent; }"));
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_friends.size(); ++i) {
        const QJsonObject f = m_friends.at(i).toObject();
        auto* card = new QWidget(list);
        card->setObjectName(QStringLiteral("coopFriend%1").arg(i));
        auto* row = new QHBoxLayout(card);
        row->addWidget(coopAvatar(f, 20, false, card));
        auto* mid = new QVBoxLayout;
        mid->addWidget(StyledText::label(coopName(f, QString()), 14, 600, AppColors::text, card));
        mid->addWidget(
            StyledText::label(QStringLiteral("◆ ") + QString::number(social::integer(f, "gems")),
                              12, 600, SocialPalette::gemYellow, card));
        row->addLayout(mid, 1);
        auto* invite = social::button(QStringLiteral("Invita"), Qt::white, SocialPalette::violet, SocialPalette::violet, card);
        invite->setObjectName(QStringLiteral("coopInvite%1").arg(i));
        connect(invite, &QPushButton::clicked, this, [this, i] { inviteFriend(i); });
        row->addWidget(invite);
        col->addWidget(card);
    }
    col->addStretch(1);
    scroll->setWidget(list);
    m_viewLayout->addWidget(scroll);
}

void CoopModalContent::inviteFriend(int index)
{
    if (m_waiting || index < 0 || index >= m_friends.size())
        return;
    const QString partnerId = social::text(m_friends.at(index).toObject(), "id");
    const std::shared_ptr<WebSocketService> socket = m_ref.read(websocketServiceProvider);
    // A closed socket drops the frame: the friend would never hear of it.
    if (!socket->isOpen()) {
        showSnack(this, QStringLiteral("Connessione non disponibile: invito non inviato. Riprova tra poco."), true);
        return;
    }
    socket->sendCoopInvite(partnerId);
    m_ref.notifier(coopProvider)->setInviting(partnerId);
    m_waiting = true;
    *m_pending = true;
    m_invitedId = partnerId;
    rebuild();
}

void CoopModalContent::backToList()
{
    m_waiting = false;
    *m_pending = false;
    m_invitedId.reset();
    m_ref.notifier(coopProvider)->reset();
    rebuild();
}

void CoopModalContent::cancelInvite()
{
    if (m_waiting)
        backToList();
}

void CoopModalContent::onAccepted(const CoopAcceptedEvent& event)
{
    // Only the answer of the friend invited now.
    if (!m_waiting || !m_invitedId || event.partnerId != *m_invitedId)
        return;
    const QString id = event.partnerId;
    const QString name = event.frame.value(QLatin1String("partner_name")).isString() ? event.partnerName : QString();
    const std::optional<QString> picture = event.frame.value(QLatin1String("partner_picture")).isString()
                                               ? std::optional<QString>(event.partnerPicture)
                                               : std::nullopt;
    *m_pending = false;
    m_ref.notifier(coopProvider)->setActive(id, name, picture.value_or(QString()));
    const std::shared_ptr<AppNavigator> nav = m_ref.read(appNavigatorProvider);
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
    nav->go(coopWorkoutLocation(id, name, picture));
}

void CoopModalContent::onDeclined(const CoopDeclinedEvent& event)
{
    const bool wasWaiting = m_waiting;
    if (wasWaiting)
        backToList();
    const QString name = event.frame.value(QLatin1String("partner_name")).isString() && !event.partnerName.isEmpty()
                             ? event.partnerName
                             : QStringLiteral("Amico");
    showSnack(this, name + QStringLiteral(" ha rifiutato l'invito"));
}

void CoopModalContent::onFailed(const CoopInviteFailedEvent& event)
{
    if (m_waiting)
        backToList();
    const QString reason = event.frame.value(QLatin1String("reason")).isString() && !event.reason.isEmpty()
                               ? event.reason
                               : QStringLiteral("Amico non disponibile");
    showSnack(this, reason);
}

QCoro::Task<> showCoopModal(QWidget* context, ProviderContainer& ref)
{
    if (!context)
        co_return;
    auto* content = new CoopModalContent(ref, context);
    const int windowHeight = context->window() ? context->window()->height() : 800;
    content->setMinimumHeight(std::clamp(int(windowHeight * 0.6), 360, 640));
    const std::shared_ptr<bool> pending = content->pendingInvite();
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, content, SocialPalette::sheet, options);
    if (*pending)
        ref.notifier(coopProvider)->reset();
}
