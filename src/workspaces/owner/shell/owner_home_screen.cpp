#include "workspaces/owner/shell/owner_home_screen.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/state/swr.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/community_provider.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_popup.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/confirm_dialog.h"
#include "kit/layout_breakpoint.h"
#include "kit/shell_buttons.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/shell/owner_nav_items.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace {

// The floating bar's gap above the bottom edge.
constexpr int kOwnerBarMargin = 12;

QCoro::Task<qint64> ownerUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

SidebarLook ownerSidebarLook()
{
    return {.background = OwnerPalette::sidebar,
            .objectName = QStringLiteral("ownerSidebar"),
            .logo = appLogo(32, QStringLiteral("ownerShellLogo")),
            .role = {labels::role(QStringLiteral("owner")), AppColors::primary,
                     QStringLiteral("ownerRolePill")}};
}

ShellIconPainter ownerShellGlyph(const QString& glyph)
{
    return glyphPainter(paintOwnerShellIcon, glyph);
}

QString ownerDenialField(const QJsonObject& frame, const char* key)
{
    const QJsonValue v = frame.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return QString();
}

} // namespace

const AsyncProvider<qint64> ownerUnreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return ownerUnreadCount(c, QStringLiteral("unreadNotificationsProvider"), false);
    }};

const AsyncProvider<qint64> ownerUnreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return ownerUnreadCount(c, QStringLiteral("unreadMessagesProvider"), true);
    }};

const Provider<TimerSource> ownerShellTimersProvider{
    QStringLiteral("ownerShellTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

OwnerHomeScreen::OwnerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleHomeScreen(container, shell, OwnerPalette::page, parent)
    , m_timers(container.read(ownerShellTimersProvider))
{
    setObjectName(QStringLiteral("OwnerHomeScreen"));
    QList<SidebarEntry> entries;
    const QList<OwnerBranch>& branches = ownerBranches();
    for (int i = 0; i < branches.size(); ++i)
        entries << SidebarEntry{
            .label = branches[i].label, .icon = ownerShellGlyph(branches[i].glyph), .branch = i};
    entries << messagesEntry(ownerShellGlyph(QStringLiteral("send")), &ownerUnreadMessagesProvider)
            << notificationsEntry(ownerShellGlyph(QStringLiteral("notification")),
                                  &ownerUnreadNotificationsProvider)
            << signOutEntry(ownerShellGlyph(QStringLiteral("logout")), OwnerPalette::reject);
    buildFrame(ownerSidebarLook(), entries);
    addFloatingButtons(QStringLiteral("owner"), ownerUnreadNotificationsProvider,
                       ownerUnreadMessagesProvider, OwnerPalette::sidebar);

    QPointer<OwnerHomeScreen> self = this;
    // The live socket stays connected while the owner is signed in.
    container.read(websocketServiceProvider);
    container.listen(denialNotifier, this,
                     std::function<void(const std::optional<DeskFrameEvent>&)>(
                         [self](const std::optional<DeskFrameEvent>&) {
                             if (self)
                                 self->onDenialEvent();
                         }));
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { rebuildBottomNav(); });
    rebuildBottomNav();
}

OwnerHomeScreen::~OwnerHomeScreen() = default;

int OwnerHomeScreen::bottomCover() const
{
    return isWide() ? 0 : OwnerMobileBottomNav::kHeight + kOwnerBarMargin;
}

void installOwnerCommunityInset(ProviderContainer& container)
{
    CommunityBottomInset& inset = *container.read(communityBottomInsetProvider);
    inset = [other = inset](const QWidget* context) {
        for (const QWidget* w = context; w; w = w->parentWidget())
            if (const auto* home = qobject_cast<const OwnerHomeScreen*>(w))
                return home->bottomCover();
        return other ? other(context) : 0;
    };
}

void OwnerHomeScreen::goTo(int branch)
{
    const int current = m_shell.currentIndex();
    m_shell.popBranchToFirst(current);
    m_shell.goBranch(branch, branch == current);
}

QList<LivePopup*> OwnerHomeScreen::popups() const
{
    QList<LivePopup*> out;
    for (const auto& p : m_popups)
        if (p && p->isVisible())
            out << p.data();
    return out;
}

void OwnerHomeScreen::onDenialEvent()
{
    const std::optional<DeskFrameEvent> event = m_container.get(denialNotifier);
    if (!event || !isVisible())
        return;
    QString name = ownerDenialField(event->frame, "username");
    if (!event->frame.contains(QLatin1String("username")))
        name = QStringLiteral("Cliente");
    const QString reason = liveDenialReasonText(ownerDenialField(event->frame, "reason"));
    m_container.invalidate(ownerCrmBundleProvider);
    LivePopup* popup = LivePopup::openOver(this, LivePopup::Kind::denied, name, reason);
    if (!popup)
        return;
    m_popups.removeAll(nullptr);
    m_popups << popup;
    // Each pop-up closes itself once after its own six seconds; one closed by hand is gone.
    QPointer<LivePopup> guard(popup);
    m_closers.push_back(m_timers->singleShot(std::chrono::milliseconds(kDenialPopupMs), [guard] {
        if (guard)
            guard->dismiss();
    }));
}

void OwnerHomeScreen::rebuildBottomNav()
{
    // The bar's items carry their selection from construction: made again on a switch.
    delete m_bottomNav;
    m_bottomNav = new OwnerMobileBottomNav(m_shell.currentIndex(), goToCallback(), this);
    relayout();
}

void OwnerHomeScreen::relayout()
{
    if (showLayout(m_bottomNav))
        return;
    const int navH = OwnerMobileBottomNav::kHeight;
    m_bottomNav->setGeometry(14, height() - navH - kOwnerBarMargin, std::max(0, width() - 28),
                             navH);
    m_bottomNav->raise();
}

void OwnerHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

void OwnerHomeScreen::showEvent(QShowEvent*)
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    QPointer<OwnerHomeScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->prefetch();
    });
}

void OwnerHomeScreen::prefetch()
{
    // Started, not awaited: a failed read stays in its provider and the screens opening later
    // find the others warm.
    m_container.state(ownerDashboardBundleProvider);
    m_container.state(ownerCrmBundleProvider);
    m_container.state(ownerFacilitiesBundleProvider);
    m_container.state(ownerSettingsBundleProvider);
    m_container.state(pinnedShowcaseProvider(std::nullopt));
    m_prefetched = true;
}
