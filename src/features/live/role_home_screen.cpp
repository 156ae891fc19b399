/*
 * Builds and drives the frame around a role's tab shell: navigation, going back, sign-out and the
 * switch between wide and narrow layouts. A subclass composes its entries with the helpers here
 * and passes them to buildFrame, which must run before showLayout or any of the sidebar item
 * getters, because they use the sidebar it creates. Taps on a branch come back through
 * goToCallback to goTo and on to the shell. The sidebar's foot, the top bar and the round buttons
 * share the same actions and unread badges.
 */
#include "features/live/role_home_screen.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/confirm_dialog.h"
#include "kit/layout_breakpoint.h"
#include "kit/shell_buttons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

void askToCloseApp(QWidget* context, ProviderContainer& container)
{
    ConfirmRequest request;
    request.title = QStringLiteral("Chiudi app?");
    request.message = QStringLiteral("Vuoi uscire dall'app?");
    request.confirmText = QStringLiteral("Sì");
    request.cancelText = QStringLiteral("No");
    // Captured as a shared pointer, so the answer can still be carried out if the widget that
    // asked has gone. Answering no does nothing more.
    const std::shared_ptr<AppLifecycle> lifecycle = container.read(appLifecycleProvider);
    openConfirm(context, request, [lifecycle](bool yes) {
        if (yes)
            lifecycle->requestQuit();
    });
}

RoleHomeScreen::RoleHomeScreen(ProviderContainer& container, TabShell& shell, const QColor& page,
                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
{
    // A plain widget does not paint its palette's Window colour by itself; without this the page
    // colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, page);
    setPalette(pal);
}

void RoleHomeScreen::goTo(int branch)
{
    // The second argument is true only for the branch already on screen: on branch 2, goTo(2)
    // calls goBranch(2, true), while goTo(0) calls goBranch(0, false).
    m_shell.goBranch(branch, branch == m_shell.currentIndex());
}

std::function<void(int branch)> RoleHomeScreen::goToCallback()
{
    // goTo is virtual, so a subclass's override also governs taps that arrive through this
    // callback.
    QPointer<RoleHomeScreen> self = this;
    return [self](int branch) {
        if (self)
            self->goTo(branch);
    };
}

void RoleHomeScreen::handleBack()
{
    // From branch 3, a first back leads to branch 0 and a second one asks whether to close the
    // app.
    if (m_shell.currentIndex() != 0) {
        m_shell.goBranch(0, true);
        return;
    }
    askToCloseApp(this, m_container);
}

void RoleHomeScreen::signOut()
{
    fireAndForget(m_container.read(authProvider)->logout(), "[AUTH]");
}

bool RoleHomeScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

QList<SidebarItem*> RoleHomeScreen::sidebarItems() const
{
    return m_sidebar->branchItems();
}

SidebarItem* RoleHomeScreen::messagesItem() const
{
    // Items are found by their label, so this text has to stay equal to the one in messagesEntry.
    // The same holds for "Notifiche" and "Esci" with their own entries.
    return m_sidebar->item(QStringLiteral("Messaggi"));
}

SidebarItem* RoleHomeScreen::notificationsItem() const
{
    return m_sidebar->item(QStringLiteral("Notifiche"));
}

SidebarItem* RoleHomeScreen::signOutItem() const
{
    return m_sidebar->item(QStringLiteral("Esci"));
}

namespace {

// Common shape of the two entries with a counter. A null unread gives an empty badge source, so
// callers may leave the counter out.
SidebarEntry roleHomeFootEntry(const QString& label, ShellIconPainter icon,
                               std::function<void(QWidget*)> open,
                               const AsyncProvider<qint64>* unread, const QString& objectName)
{
    return {.label = label,
            .icon = std::move(icon),
            .action = std::move(open),
            .badge = unread ? countBadge(*unread) : ShellBadgeSource(),
            .atFoot = true,
            .objectName = objectName};
}

} // namespace

SidebarEntry RoleHomeScreen::messagesEntry(ShellIconPainter icon,
                                           const AsyncProvider<qint64>* unread,
                                           const QString& objectName) const
{
    return roleHomeFootEntry(QStringLiteral("Messaggi"), std::move(icon),
                             openConversationsAction(m_container), unread, objectName);
}

SidebarEntry RoleHomeScreen::notificationsEntry(ShellIconPainter icon,
                                                const AsyncProvider<qint64>* unread,
                                                const QString& objectName) const
{
    return roleHomeFootEntry(QStringLiteral("Notifiche"), std::move(icon),
                             openNotificationsAction(m_container), unread, objectName);
}

SidebarEntry RoleHomeScreen::signOutEntry(ShellIconPainter icon, const QColor& colour,
                                          const QString& objectName)
{
    // The action is kept by the sidebar entry, so it checks that this home still exists before
    // signing out.
    QPointer<RoleHomeScreen> self = this;
    return {.label = QStringLiteral("Esci"),
            .icon = std::move(icon),
            .action =
                [self](QWidget*) {
                    if (self)
                        self->signOut();
                },
            .colour = colour,
            .atFoot = true,
            .objectName = objectName};
}

// The buttons are children of this widget but belong to no layout; showLayout places them and
// switches their visibility. Called after buildFrame, they start out stacked above the sidebar and
// the content, as Qt puts newer siblings on top.
void RoleHomeScreen::addFloatingButtons(const QString& prefix,
                                        const AsyncProvider<qint64>& notifications,
                                        const AsyncProvider<qint64>& messages, const QColor& fill)
{
    const ShellButtonEntry bell{QStringLiteral("notification"),
                                prefix + QStringLiteral("FloatingNotifications"),
                                countBadge(notifications), openNotificationsAction(m_container)};
    const ShellButtonEntry send{QStringLiteral("send"), prefix + QStringLiteral("FloatingMessages"),
                                countBadge(messages), openConversationsAction(m_container)};
    m_fabNotifications = new ShellFloatingButton(m_container, bell, fill, this);
    m_fabMessages = new ShellFloatingButton(m_container, send, fill, this);
}

// Depends on the current width, so it has to run again when the window's size changes. It needs
// the sidebar from buildFrame, and bottomBar must not be null.
bool RoleHomeScreen::showLayout(QWidget* bottomBar)
{
    const bool wide = isWide();
    m_sidebar->setVisible(wide);
    bottomBar->setVisible(!wide);
    // Both round buttons are made together in addFloatingButtons, so testing one is enough for
    // workspaces that have none.
    if (!m_fabMessages)
        return wide;
    m_fabNotifications->setVisible(!wide);
    m_fabMessages->setVisible(!wide);
    // Positions are worked out only while the buttons show; going from wide to narrow places them
    // afresh for the new width.
    if (!wide)
        ShellFloatingButton::placeTopRight({m_fabMessages, m_fabNotifications}, width());
    return wide;
}

ShellTopBar* RoleHomeScreen::makeTopBar(const ShellTopBarLook& look,
                                        const AsyncProvider<qint64>& notifications,
                                        const AsyncProvider<qint64>& messages)
{
    // The bar is only created here. It gets its place on screen when the caller passes it to
    // buildFrame as topBar.
    return new ShellTopBar(m_container, look,
                           {{QStringLiteral("notification"), QStringLiteral("topBarNotifications"),
                             countBadge(notifications), openNotificationsAction(m_container)},
                            {QStringLiteral("send"), QStringLiteral("topBarMessages"),
                             countBadge(messages), openConversationsAction(m_container)}},
                           this);
}

// Meant to run once per home: a second call would make another sidebar, and Qt refuses a second
// layout on the same widget.
void RoleHomeScreen::buildFrame(SidebarLook look, QList<SidebarEntry> entries, QWidget* topBar)
{
    m_sidebar = new SidebarShell(m_container, m_shell, std::move(look), std::move(entries),
                                 goToCallback(), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (topBar)
        column->addWidget(topBar);
    // The stretch gives the branch all the height the top bar leaves. The one on the column below
    // does the same for width, and since a hidden sidebar takes no room in the row, the narrow
    // layout gets the full width.
    column->addWidget(m_shell.content(), 1);
    row->addLayout(column, 1);
}
