#pragma once

#include <QWidget>

class ProviderContainer;
class TabShell;
class QPushButton;

// The client's home shell: the page of the current tab, and in windows up to 1024 wide the
// bottom bar with the four tabs.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesktopWidth = 1024;   // wider: the desktop shell's sidebar instead
    HomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);

    QWidget* bottomNav() const { return m_bottomNav; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void markCurrent(int index);
    void fitToWindow();

    ProviderContainer& m_container;
    TabShell& m_shell;
    QWidget* m_bottomNav;
    QList<QPushButton*> m_tabs;
};
