#pragma once

#include <QWidget>

class ProviderContainer;
class QPushButton;

// Around every client route: in windows wider than 1024 the client's sidebar to the left of
// the page; narrower, the page alone.
class ClientDesktopShell : public QWidget {
    Q_OBJECT
public:
    ClientDesktopShell(ProviderContainer& container, QWidget* content, QWidget* parent = nullptr);

    static int tabIndexForRoute(const QString& path);
    QWidget* sidebar() const { return m_sidebar; }
    // The sidebar's choices.
    void chooseTab(int index);
    void onFab(const QString& actionKey);
    // The tab the sidebar lights.
    int currentTab() const { return m_current; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void markCurrent();

    ProviderContainer& m_container;
    QWidget* m_sidebar;
    QList<QPushButton*> m_tabs;
    int m_current = 0;
};
