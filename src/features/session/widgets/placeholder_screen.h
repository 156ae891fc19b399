#pragma once

#include <QString>
#include <QWidget>

class ProviderContainer;
class TabShell;

// A page whose workspace is not built yet: its title and a short line saying so.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& screenName, const QString& title, QWidget* parent = nullptr);
    QString screenName() const { return objectName(); }
};

// A role's tab shell while its own is not built: a side column of its tabs (the current one
// marked), the tab's page, and the sign-out button.
class RoleTabShellScreen : public QWidget {
    Q_OBJECT
public:
    RoleTabShellScreen(const QString& screenName, ProviderContainer& container, TabShell& shell,
                       const QStringList& tabLabels, QWidget* parent = nullptr);

protected:
    void markCurrent(int index);

    TabShell& m_shell;
    QList<class QPushButton*> m_tabs;
};
