#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include "core/platform/page_transitions.h"

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QWidget;
class Router;

// What a page is built from: its location, the values of its path parameters, its query and
// the object passed with the navigation.
struct RouteState {
    QString location;   // path and query as navigated to
    QString path;       // without the query
    QHash<QString, QString> params;
    QUrlQuery query;
    QVariant extra;
    // The stack the page is placed in (while a page is made): a page made under it is not
    // moved there afterwards, which under the application's style sheet styles it again.
    QWidget* view = nullptr;

    QString param(const QString& name) const { return params.value(name); }
    std::optional<QString> queryValue(const QString& key) const;
};

class TabShell;

// One entry of the route table.
struct RouteNode {
    enum class Kind { page, redirect, shell, tabShell };
    using PageFactory = std::function<QWidget*(const RouteState&)>;
    using Redirect = std::function<QString(const RouteState&)>;
    // A shell's view gets the widget its routed child shows in and places it in its layout, and
    // the stack it is placed in: made under it, the shell is not moved there afterwards (which
    // under the application's style sheet styles its whole tree again).
    using ShellFactory = std::function<QWidget*(QWidget* content, QWidget* view)>;
    using TabShellFactory = std::function<QWidget*(TabShell& shell)>;

    Kind kind = Kind::page;
    QString pattern;   // "/user/:id"; a child's pattern is relative ("user/:id")
    PageFactory page;
    Redirect redirect;
    ShellFactory shell;
    TabShellFactory tabShell;
    QList<RouteNode> children;            // pages over a page, or the routes inside a shell
    QList<QList<RouteNode>> branches;     // a tab shell's tabs; each tab's first route is its home

    static RouteNode pageRoute(QString pattern, PageFactory factory, QList<RouteNode> children = {});
    static RouteNode redirectRoute(QString pattern, Redirect to);
    static RouteNode shellRoute(ShellFactory factory, QList<RouteNode> children);
    static RouteNode tabShellRoute(TabShellFactory factory, QList<QList<RouteNode>> branches);
};

// The object a tab shell's view receives: which tab shows, and a way to switch.
class TabShell : public QObject {
    Q_OBJECT
public:
    int currentIndex() const { return m_current; }
    int branchCount() const { return int(m_branches.size()); }
    // Shows tab index with the page it showed last (its home on a first visit, or when
    // initialLocation is set).
    void goBranch(int index, bool initialLocation = false);
    // Closes the pages pushed on branch index, down to its first one.
    void popBranchToFirst(int index);
    // Where the branch shows now ("" before its first visit).
    QString branchLocation(int index) const;
    QWidget* content() const;
    // The stack the shell's view is placed in (while it is made): see RouteNode::ShellFactory.
    QWidget* view() const { return m_view; }

Q_SIGNALS:
    void currentIndexChanged(int index);

private:
    friend class Router;
    struct Branch {
        QStackedWidget* stack = nullptr;
        QStringList locations;   // one per page of the stack
        QString home;
    };
    TabShell(Router* router, const RouteNode* node, QObject* parent);

    QPointer<Router> m_router;
    const RouteNode* m_node;
    QStackedWidget* m_content = nullptr;
    QWidget* m_view = nullptr;
    QList<Branch> m_branches;
    int m_current = -1;
};

// The declarative router: a route table, a redirect run before every navigation and on
// refresh(), shells whose tabs keep their pages alive, and go / push / pop.
class Router : public QObject {
    Q_OBJECT
public:
    // The redirect gets the path being shown (no query) and answers where to go instead, or
    // nothing to stay.
    using Redirect = std::function<std::optional<QString>(const QString& path)>;

    Router(QList<RouteNode> routes, Redirect redirect, QObject* parent = nullptr);
    ~Router() override;

    // The widget that shows the routed pages.
    QWidget* view() const;

    void go(const QString& location, const QVariant& extra = {});
    // Pushes the page of location over the current one in the navigator that holds it.
    void push(const QString& location, const QVariant& extra = {},
              PageTransition transition = PageTransition::none);
    bool canPop() const;
    // Pops the innermost page; at the root, emits backAtRoot instead.
    void pop();
    // Runs the redirect again for what is shown (the session changed).
    void refresh();

    QString location() const;
    QString path() const;
    // The page shown now (the top of the innermost navigator).
    QWidget* currentPage() const;
    // The location of every page of the innermost navigator, bottom first.
    QStringList stack() const;

    static bool matchPattern(const QString& pattern, const QString& path,
                             QHash<QString, QString>* params);

Q_SIGNALS:
    void locationChanged(const QString& location);
    void backAtRoot();

private:
    friend class TabShell;
    struct Impl;
    std::unique_ptr<Impl> d;
};
