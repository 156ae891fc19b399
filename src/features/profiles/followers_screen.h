#pragma once

#include "features/profiles/follow_list.h"

#include <QWidget>

class ProviderContainer;
class QTabBar;
class QStackedWidget;

// "@username" over two tabs, "Follower" and "Seguiti", each a follow list kept alive while the
// other shows (built when its tab is first shown). A tapped person closes the page and opens
// his profile by route.
class FollowersScreen : public QWidget {
    Q_OBJECT
public:
    FollowersScreen(ProviderContainer& ref, QString userId, QString username, int firstTab,
                    QWidget* parent = nullptr);

    QTabBar* tabs() const { return m_tabs; }
    // The list of a tab, nullptr while that tab was never shown.
    FollowList* list(int tab) const { return m_lists[tab]; }
    void showTab(int tab);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ProviderContainer& m_ref;
    QString m_userId;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    FollowList* m_lists[2] = {nullptr, nullptr};
};

// Opens the followers page over the window of context; it deletes itself when closed.
FollowersScreen* openFollowersScreen(QWidget* context, ProviderContainer& ref, const QString& userId,
                                     const QString& username, int firstTab);
