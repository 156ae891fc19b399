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

QCoro::Task<qint64> staffUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

ShellIconPainter staffShellGlyph(DeskGlyph glyph)
{
    return [glyph](QPainter& p, const QRectF& box, const QColor& c) {
        paintDeskGlyph(p, box, glyph, c);
    };
}

SidebarLook staffSidebarLook()
{
    SidebarLook look;
    look.objectName = QStringLiteral("staffSidebar");
    look.background = DeskColors::sidebar;
    look.logo = appLogo(32, QStringLiteral("staffShellLogo"));
    look.role = QStringLiteral("Staff");
    look.roleColour = AppColors::primary;
    look.roleObjectName = QStringLiteral("staffRolePill");
    return look;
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

StaffHomeScreen::StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("StaffHomeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DeskColors::deepField);
    setPalette(pal);

    QPointer<StaffHomeScreen> self = this;
    const auto signOut = [self](QWidget*) {
        if (self)
            self->signOut();
    };
    QList<SidebarEntry> entries;
    const QList<StaffTab>& tabs = staffTabs();
    for (int i = 0; i < tabs.size(); ++i)
        entries << SidebarEntry{
            .label = tabs[i].label, .icon = staffShellGlyph(tabs[i].glyph), .branch = i};
    entries << SidebarEntry{.label = QStringLiteral("Messaggi"),
                            .icon = iconSetGlyph(QStringLiteral("send")),
                            .action = openConversationsAction(container),
                            .badge = countBadge(staffUnreadMessagesProvider),
                            .atFoot = true}
            << SidebarEntry{.label = QStringLiteral("Notifiche"),
                            .icon = iconSetGlyph(QStringLiteral("notification")),
                            .action = openNotificationsAction(container),
                            .badge = countBadge(staffUnreadNotificationsProvider),
                            .atFoot = true}
            << SidebarEntry{.label = QStringLiteral("Esci"),
                            .icon = staffShellGlyph(DeskGlyph::signOut),
                            .action = signOut,
                            .colour = DeskColors::signOut,
                            .atFoot = true};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarShell(
        container, shell, staffSidebarLook(), entries,
        [self](int i) {
            if (self)
                self->goTo(i);
        },
        this);
    row->addWidget(m_sidebar);
    row->addWidget(shell.content(), 1);

    m_fabNotifications = new ShellFloatingButton(
        container,
        {QStringLiteral("notification"), QStringLiteral("staffFloatingNotifications"),
         countBadge(staffUnreadNotificationsProvider), openNotificationsAction(container)},
        DeskColors::sidebar, this);
    m_fabMessages = new ShellFloatingButton(
        container,
        {QStringLiteral("send"), QStringLiteral("staffFloatingMessages"),
         countBadge(staffUnreadMessagesProvider), openConversationsAction(container)},
        DeskColors::sidebar, this);
    m_alerts = new StaffLiveAlerts(container, this);
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { rebuildBottomNav(); });
    rebuildBottomNav();
}

StaffHomeScreen::~StaffHomeScreen() = default;

QList<SidebarItem*> StaffHomeScreen::sidebarItems() const
{
    return m_sidebar->branchItems();
}

SidebarItem* StaffHomeScreen::messagesItem() const
{
    return m_sidebar->item(QStringLiteral("Messaggi"));
}

SidebarItem* StaffHomeScreen::notificationsItem() const
{
    return m_sidebar->item(QStringLiteral("Notifiche"));
}

SidebarItem* StaffHomeScreen::signOutItem() const
{
    return m_sidebar->item(QStringLiteral("Esci"));
}

bool StaffHomeScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

void StaffHomeScreen::goTo(int branch)
{
    m_shell.goBranch(branch, branch == m_shell.currentIndex());
}

void StaffHomeScreen::signOut()
{
    fireAndForget(m_container.read(authProvider)->logout(), "[AUTH]");
}

void StaffHomeScreen::rebuildBottomNav()
{
    // The bar's items carry their selection from construction: made again on a switch.
    QPointer<StaffHomeScreen> self = this;
    delete m_bottomNav;
    m_bottomNav = new MobileBottomNav(
        m_shell.currentIndex(),
        [self](int i) {
            if (self)
                self->goTo(i);
        },
        this);
    relayout();
}

void StaffHomeScreen::relayout()
{
    const bool wide = isWide();
    m_sidebar->setVisible(wide);
    for (QWidget* w : {static_cast<QWidget*>(m_bottomNav), static_cast<QWidget*>(m_fabNotifications),
                       static_cast<QWidget*>(m_fabMessages)})
        w->setVisible(!wide);
    if (wide)
        return;
    const QSize nav = m_bottomNav->sizeHint();
    const int navH = std::max(nav.height(), 64);
    m_bottomNav->setGeometry(0, height() - navH - 12, width(), navH);
    ShellFloatingButton::placeTopRight({m_fabMessages, m_fabNotifications}, width());
    m_bottomNav->raise();
}

void StaffHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

void StaffHomeScreen::showEvent(QShowEvent*)
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    // After the first frame: the phone poll, and the showcase read warm for later.
    QPointer<StaffHomeScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_alerts->startPollIfPhone();
        self->m_container.state(pinnedShowcaseProvider(std::nullopt));
    });
}
