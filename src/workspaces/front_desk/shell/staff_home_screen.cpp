/*
 * Assembles the front desk's shell: the constructor turns the tab list into sidebar entries for
 * the base class's frame, then adds the floating buttons and the live alerts. After that, an index
 * change goes through rebuildBottomNav and a resize through resizeEvent, and both end in relayout,
 * which places the bottom bar. The two unread counters share one coroutine and differ only in
 * provider name and flag. Work that can wait is queued by the first show event and runs once.
 */
#include "workspaces/front_desk/shell/staff_home_screen.h"

#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/swr.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/community_provider.h"
#include "features/live/intent_sheets.h"
#include "features/live/role_home_screen.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/layout_breakpoint.h"
#include "kit/shell_buttons.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/staff_live_alerts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace {

// Both counters run through here; the flag picks the request. The name is taken by value because a
// coroutine can outlive the caller's temporaries, while the container is held by reference and has
// to outlive the task.
QCoro::Task<qint64> staffUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    // Set up before the first co_await, so it is in place even when the request below fails. The
    // name has to be the one the calling provider was declared with.
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

SidebarLook staffSidebarLook()
{
    return {.background = DeskColors::sidebar,
            .objectName = QStringLiteral("staffSidebar"),
            .logo = appLogo(32, QStringLiteral("staffShellLogo")),
            .role = {QStringLiteral("Staff"), AppColors::primary, QStringLiteral("staffRolePill")}};
}

} // namespace

const AsyncProvider<qint64> staffUnreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return staffUnreadCount(c, QStringLiteral("unreadNotificationsProvider"), false);
    }};

const AsyncProvider<qint64> staffUnreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return staffUnreadCount(c, QStringLiteral("unreadMessagesProvider"), true);
    }};

// The order matters at the end: buildFrame gets the complete entry list, and rebuildBottomNav
// comes last because it lays the shell out.
StaffHomeScreen::StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleHomeScreen(container, shell, DeskColors::deepField, parent)
{
    setObjectName(QStringLiteral("StaffHomeScreen"));
    QList<SidebarEntry> entries;
    const QList<StaffTab>& tabs = staffTabs();
    // The loop index becomes the branch, so the order of staffTabs() must match the order of the
    // shell's branches: the third tab opens branch 2.
    for (int i = 0; i < tabs.size(); ++i)
        entries << SidebarEntry{.label = tabs[i].label,
                                .icon = glyphPainter(paintDeskGlyph, tabs[i].glyph),
                                .branch = i};
    entries << messagesEntry(iconSetGlyph(QStringLiteral("send")), &staffUnreadMessagesProvider)
            << notificationsEntry(iconSetGlyph(QStringLiteral("notification")),
                                  &staffUnreadNotificationsProvider)
            << signOutEntry(glyphPainter(paintDeskGlyph, DeskGlyph::signOut), DeskColors::signOut);
    buildFrame(staffSidebarLook(), entries);

    addFloatingButtons(QStringLiteral("staff"), staffUnreadNotificationsProvider,
                       staffUnreadMessagesProvider, DeskColors::sidebar);
    m_alerts = new StaffLiveAlerts(container, this);
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { rebuildBottomNav(); });
    rebuildBottomNav();
}

StaffHomeScreen::~StaffHomeScreen() = default;

// Runs once from the constructor, when m_bottomNav is still null and the delete does nothing, and
// again for each index change. The new bar has no geometry of its own yet, hence the relayout at
// the end.
void StaffHomeScreen::rebuildBottomNav()
{
    // The bar's items carry their selection from construction: made again on a switch.
    delete m_bottomNav;
    m_bottomNav = new MobileBottomNav(m_shell.currentIndex(), goToCallback(), this);
    relayout();
}

// When showLayout returns true there is no bar to place, and the method stops there.
void StaffHomeScreen::relayout()
{
    if (showLayout(m_bottomNav))
        return;
    const QSize nav = m_bottomNav->sizeHint();
    // The bar is at least 64 high and floats 12 above the bottom edge. In a shell 800 high with a
    // size hint of 56, navH is 64 and the bar's top lands at 800 - 64 - 12 = 724.
    const int navH = std::max(nav.height(), 64);
    m_bottomNav->setGeometry(0, height() - navH - 12, width(), navH);
    m_bottomNav->raise();
}

void StaffHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

// A widget gets a show event each time it is shown again, so the flag limits the start-up work to
// the first one.
void StaffHomeScreen::showEvent(QShowEvent*)
{
    if (m_firstFrameDone)
        return;
    // Set before the timer is queued: a second show arriving before it fires then queues nothing
    // more.
    m_firstFrameDone = true;
    // After the first frame: the phone poll, and the showcase read warm for later.
    QPointer<StaffHomeScreen> self = this;
    // A zero delay runs the lambda once control is back in the event loop. startPollIfPhone judges
    // the window by its size at that moment, so it should not run while the shell is still being
    // built.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_alerts->startPollIfPhone();
        self->m_container.state(pinnedShowcaseProvider(std::nullopt));
    });
}
