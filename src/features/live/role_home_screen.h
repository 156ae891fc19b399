#pragma once

#include "kit/sidebar_shell.h"

#include <QWidget>

class ShellFloatingButton;
class ShellTopBar;
struct ShellTopBarLook;
class TabShell;

// Asks "Chiudi app?" over context; "Sì" asks the platform to close the application.
void askToCloseApp(QWidget* context, ProviderContainer& container);

// The frame the desk's, the owner's, the trainer's and the nutritionist's homes share: the
// sidebar beside the branch on screen (under the narrow layout's top bar where there is one),
// the branch switch, sign-out, the back rule and the entries of the sidebar's foot. A workspace
// hands it its look and its entries, one line each.
class RoleHomeScreen : public QWidget {
    Q_OBJECT
public:
    RoleHomeScreen(ProviderContainer& container, TabShell& shell, const QColor& page,
                   QWidget* parent);

    // The branch on screen goes back to its first page; another shows where it was left.
    virtual void goTo(int branch);
    // Off the first branch: the first at its first page; on it: "Chiudi app?".
    void handleBack();
    void signOut();
    bool isWide() const;

    SidebarShell* sidebar() const { return m_sidebar; }
    QList<SidebarItem*> sidebarItems() const;
    SidebarItem* messagesItem() const;
    SidebarItem* notificationsItem() const;
    SidebarItem* signOutItem() const;
    // The narrow layout's round buttons, where the workspace has them.
    ShellFloatingButton* floatingNotifications() const { return m_fabNotifications; }
    ShellFloatingButton* floatingMessages() const { return m_fabMessages; }

protected:
    // goTo, guarded: nothing once this home is gone.
    std::function<void(int branch)> goToCallback();
    // The foot's entries: the conversations and the notifications with their unread counts
    // (none without a counter), and sign-out.
    SidebarEntry messagesEntry(ShellIconPainter icon, const AsyncProvider<qint64>* unread,
                               const QString& objectName = {}) const;
    SidebarEntry notificationsEntry(ShellIconPainter icon, const AsyncProvider<qint64>* unread,
                                    const QString& objectName = {}) const;
    SidebarEntry signOutEntry(ShellIconPainter icon, const QColor& colour,
                              const QString& objectName = {});
    // The narrow layout's round buttons with the unread counts: notifications, then messages,
    // named prefix + "FloatingNotifications" and "FloatingMessages".
    void addFloatingButtons(const QString& prefix, const AsyncProvider<qint64>& notifications,
                            const AsyncProvider<qint64>& messages, const QColor& fill);
    // Shows the sidebar when wide, else the bottom bar and the round buttons (at the top
    // right); true when wide.
    bool showLayout(QWidget* bottomBar);
    // The narrow layout's top bar: the logo, then the notifications and the messages.
    ShellTopBar* makeTopBar(const ShellTopBarLook& look, const AsyncProvider<qint64>& notifications,
                            const AsyncProvider<qint64>& messages);
    // Makes the sidebar and lays the frame out: the sidebar, then topBar over the branch.
    void buildFrame(SidebarLook look, QList<SidebarEntry> entries, QWidget* topBar = nullptr);

    ProviderContainer& m_container;
    TabShell& m_shell;

private:
    SidebarShell* m_sidebar = nullptr;
    ShellFloatingButton* m_fabNotifications = nullptr;
    ShellFloatingButton* m_fabMessages = nullptr;
};
