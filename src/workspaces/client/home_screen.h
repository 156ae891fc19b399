#pragma once

#include "workspaces/client/app_bottom_nav.h"

#include <QWidget>

class ProviderContainer;
class TabShell;

// The client's home shell: the page of the current tab, and in windows up to 1024 wide the
// floating bottom bar with the four tabs and the quick actions over it.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesktopWidth = 1024; // wider: the desktop shell's sidebar instead
    HomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);

    AppBottomNav* bottomNav() const { return m_bottomNav; }
    // What a quick action (or the community tab's button) asks for.
    void onFabAction(const QString& actionKey);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitToWindow();

    ProviderContainer& m_container;
    TabShell& m_shell;
    AppBottomNav* m_bottomNav;
};
