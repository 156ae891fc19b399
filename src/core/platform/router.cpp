/*
 * Resolves a location against the route table into a chain of steps, outermost first, then makes
 * nested stacked widgets show that chain. Resolving follows redirects before any widget is
 * touched; realizing keeps entries that already show the same node and location and drops the
 * rest. A plain shell holds its child pages in a nested navigator, while a tab branch holds them
 * in the TabShell. A branch's widget stack, location list and node list run in parallel and have
 * to change together. Navigation that changes pages ends in publish(), which signals when the
 * shown location differs from the last one.
 */
#include "core/platform/router.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

std::optional<QString> RouteState::queryValue(const QString& key) const
{
    // A key present without a value gives an empty string, so "?q=" can be told from a query that
    // has no q.
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

RouteNode RouteNode::pageRoute(QString pattern, PageFactory factory, QList<RouteNode> children)
{
    // Fields of the other kinds stay empty: matching and realizing choose by kind, so a page
    // node's redirect or shell function must not be called.
    RouteNode n;
    n.kind = Kind::page;
    n.pattern = std::move(pattern);
    n.page = std::move(factory);
    n.children = std::move(children);
    return n;
}

RouteNode RouteNode::redirectRoute(QString pattern, Redirect to)
{
    RouteNode n;
    n.kind = Kind::redirect;
    n.pattern = std::move(pattern);
    n.redirect = std::move(to);
    return n;
}

RouteNode RouteNode::shellRoute(ShellFactory factory, QList<RouteNode> children)
{
    RouteNode n;
    n.kind = Kind::shell;
    n.shell = std::move(factory);
    n.children = std::move(children);
    return n;
}

RouteNode RouteNode::tabShellRoute(TabShellFactory factory, QList<QList<RouteNode>> branches)
{
    RouteNode n;
    n.kind = Kind::tabShell;
    n.tabShell = std::move(factory);
    n.branches = std::move(branches);
    return n;
}

namespace {

// A leading slash makes a pattern absolute and drops the prefix: "edit" under "/user/:id" gives
// "/user/:id/edit", while "/login" stays "/login".
QString joinPattern(const QString& prefix, const QString& pattern)
{
    if (pattern.startsWith(QLatin1Char('/')) || prefix.isEmpty())
        return pattern;
    return prefix.endsWith(QLatin1Char('/')) ? prefix + pattern : prefix + QLatin1Char('/') + pattern;
}

// Skipping empty parts makes "/a//b/" equal to "/a/b", and turns "/" into an empty list.
QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// One step of a matched route: a page, a shell, or a tab shell with the tab.
struct Step {
    // Points into Impl::routes. Entries are later compared by this address, so the table must stay
    // unchanged once the router is built.
    const RouteNode* node = nullptr;
    int branch = -1;
    QString location;   // pages: the location this page shows
    RouteState state;
};

struct Matched {
    std::vector<Step> steps;
    std::optional<QString> redirectTo;
};

// Matches path against nodes; pages match their own path exactly or a child's.
bool matchNodes(const QList<RouteNode>& nodes, const QString& prefix, const QString& path,
                Matched& out);

// Writes to out only when it returns true, so a failed branch of the table leaves no steps behind.
bool matchNode(const RouteNode& node, const QString& prefix, const QString& path, Matched& out)
{
    switch (node.kind) {
    case RouteNode::Kind::redirect: {
        QHash<QString, QString> params;
        if (!Router::matchPattern(joinPattern(prefix, node.pattern), path, &params))
            return false;
        RouteState state;
        state.path = path;
        state.params = params;
        // A redirect to the path itself leaves it to the routes after it.
        const QString to = node.redirect(state);
        if (to == path)
            return false;
        out.redirectTo = to;
        return true;
    }
    case RouteNode::Kind::page: {
        const QString full = joinPattern(prefix, node.pattern);
        const QStringList own = segments(full);
        const QStringList asked = segments(path);
        if (asked.size() < own.size())
            return false;
        QHash<QString, QString> params;
        // Tries the leading segments only: for "/user/:id" and the path "/user/7/edit", head is
        // "/user/7" and "edit" is left to the children. The pattern "/" has no segments, so it
        // fits the head of every path.
        const QString head = QLatin1Char('/') + asked.mid(0, own.size()).join(QLatin1Char('/'));
        if (!Router::matchPattern(full, head, &params))
            return false;
        Step step;
        step.node = &node;
        step.state.path = head;
        step.state.params = params;
        step.location = head;
        if (asked.size() == own.size()) {
            out.steps.push_back(step);
            return true;
        }
        Matched inner;
        // Children get the whole path with the joined pattern as prefix, not the remainder. If
        // none fits, this page fails too, and the routes after it get their turn.
        if (!matchNodes(node.children, full, path, inner))
            return false;
        // A redirect below discards this page's step, since resolve() starts again from the new
        // location.
        if (inner.redirectTo) {
            out.redirectTo = inner.redirectTo;
            return true;
        }
        out.steps.push_back(step);
        // A relative child's full pattern already holds the parent's placeholders, so this adds
        // values for children with an absolute pattern. A name the child bound itself keeps its
        // value.
        for (Step& s : inner.steps) {
            // A child page also knows its parent's parameters.
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                if (!s.state.params.contains(it.key()))
                    s.state.params.insert(it.key(), it.value());
            out.steps.push_back(std::move(s));
        }
        return true;
    }
    case RouteNode::Kind::shell: {
        Matched inner;
        // A shell adds nothing to the path: its children match with the prefix it was given.
        if (!matchNodes(node.children, prefix, path, inner))
            return false;
        out.redirectTo = inner.redirectTo;
        Step step;
        step.node = &node;
        out.steps.push_back(step);
        for (Step& s : inner.steps)
            out.steps.push_back(std::move(s));
        return true;
    }
    case RouteNode::Kind::tabShell:
        // Branches are tried in order, so a path that fits two tabs belongs to the one with the
        // lower index.
        for (int b = 0; b < node.branches.size(); ++b) {
            Matched inner;
            if (!matchNodes(node.branches.at(b), prefix, path, inner))
                continue;
            out.redirectTo = inner.redirectTo;
            Step step;
            step.node = &node;
            step.branch = b;
            out.steps.push_back(step);
            for (Step& s : inner.steps)
                out.steps.push_back(std::move(s));
            return true;
        }
        return false;
    }
    return false;
}

bool matchNodes(const QList<RouteNode>& nodes, const QString& prefix, const QString& path,
                Matched& out)
{
    // The first match wins, so order in the table matters: with "/user/:id" ahead of "/user/new",
    // the path "/user/new" binds id to "new".
    for (const RouteNode& node : nodes) {
        Matched attempt;
        if (matchNode(node, prefix, path, attempt)) {
            out = std::move(attempt);
            return true;
        }
    }
    return false;
}

// The home of a branch: its first page route's full pattern.
QString branchHome(const QList<RouteNode>& branch)
{
    // Redirects and shells in the branch are passed over. The pattern comes back as written, with
    // no prefix joined and no placeholder filled, and goBranch() uses it as a location.
    for (const RouteNode& node : branch)
        if (node.kind == RouteNode::Kind::page)
            return node.pattern;
    return QStringLiteral("/");
}

QWidget* notFoundPage(const QString& location)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("routeNotFound"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Pagina non trovata: ") + location, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

void dropWidget(QStackedWidget* stack, QWidget* w)
{
    if (!w)
        return;
    // removeWidget() only takes the widget out of the layout; the stack remains its parent, so
    // hiding and deleting it are separate steps.
    stack->removeWidget(w);
    w->hide();
    // Later: the page may be the one whose handler asked for this navigation.
    w->deleteLater();
}

} // namespace

// ---- navigators

struct Navigator;

// One widget on a navigator's stack. A shell entry has an empty location; the not-found entry has
// a location but a null node, so it equals no step and the next navigation replaces it.
struct Entry {
    const RouteNode* node = nullptr;
    QString location;                   // pages
    QWidget* widget = nullptr;
    // Destroying this frees only the bookkeeping: the inner stack is a widget that the shell's
    // factory received to place in its view.
    std::unique_ptr<Navigator> inner;   // shells
    TabShell* tabs = nullptr;           // tab shells
};

// Entry i describes the widget at index i of stack, bottom first. Tab branches get a Navigator
// only for the length of realizeBranch().
struct Navigator {
    QStackedWidget* stack = nullptr;
    std::vector<Entry> entries;

    void truncate(size_t n)
    {
        while (entries.size() > n) {
            Entry& e = entries.back();
            // The TabShell is a child of the router, not of the shell's widget, so it needs its
            // own deletion. Its destroyed signal then clears its row in m_branchNodes.
            if (e.tabs)
                e.tabs->deleteLater();
            dropWidget(stack, e.widget);
            entries.pop_back();
        }
    }
    void showTop()
    {
        if (!entries.empty())
            stack->setCurrentWidget(entries.back().widget);
    }
};

struct Router::Impl {
    Router* q = nullptr;
    QList<RouteNode> routes;
    Router::Redirect redirect;
    QStackedWidget* view = nullptr;
    Navigator root;
    bool navigating = false;

    // Where the navigation ends after every redirect; nothing for an endless loop.
    std::optional<std::pair<QString, Matched>> resolve(QString location)
    {
        // Redirects from the global function and from the table share these 16 hops. Each target
        // is put to the global redirect again, so one that sends "/home" to "/login" must let
        // "/login" through.
        for (int hop = 0; hop < 16; ++hop) {
            const QUrl url(location);
            QString path = url.path();
            if (path.isEmpty())
                path = QStringLiteral("/");
            if (redirect) {
                const std::optional<QString> to = redirect(path);
                if (to && *to != path) {
                    location = *to;
                    continue;
                }
            }
            Matched m;
            // No route fits: empty steps tell go() to show the not-found page and push() to hand
            // over to go().
            if (!matchNodes(routes, QString(), path, m))
                return std::make_pair(location, Matched{});
            if (m.redirectTo && *m.redirectTo != path) {
                location = *m.redirectTo;
                continue;
            }
            // Kept encoded so that "%26" inside a value is not taken for a separator; queryValue()
            // decodes later.
            const QUrlQuery query(url.query(QUrl::FullyEncoded));
            for (Step& s : m.steps) {
                s.state.query = query;
                s.state.location = s.location;
            }
            // The last page shows the full location, query included.
            for (auto it = m.steps.rbegin(); it != m.steps.rend(); ++it)
                if (it->node->kind == RouteNode::Kind::page) {
                    // For "/user/7/edit?x=1" a parent page keeps "/user/7" and the last page gets
                    // the full string. A changed query therefore rebuilds the last page and leaves
                    // its parents alone.
                    it->location = location;
                    it->state.location = location;
                    break;
                }
            return std::make_pair(location, std::move(m));
        }
        qDebug() << "[Router] redirect loop at" << location;
        return std::nullopt;
    }

    QWidget* makePage(const Step& s, const QVariant& extra, QWidget* view)
    {
        RouteState state = s.state;
        state.extra = extra;
        state.view = view;
        return s.node->page(state);
    }

    // Pages from steps[i..] on nav, keeping the pages that already show the same location.
    void realizePages(Navigator& nav, const std::vector<Step>& steps, size_t i, const QVariant& extra)
    {
        // Here level indexes nav.entries while k indexes steps. With /a, /a/b, /a/b/c shown and
        // /a, /a/x asked for, level 0 is kept, level 1 drops two pages and builds one.
        size_t level = 0;
        for (size_t k = i; k < steps.size(); ++k, ++level) {
            const Step& s = steps[k];
            // Both must match: "/user/7" and "/user/8" share a node but need separate pages. A
            // kept page is not rebuilt, so it does not receive a new extra.
            if (level < nav.entries.size() && nav.entries[level].node == s.node &&
                nav.entries[level].location == s.location)
                continue;
            nav.truncate(level);
            Entry e;
            e.node = s.node;
            e.location = s.location;
            // Only the last page gets extra; parents built on the way get an empty QVariant.
            e.widget = makePage(s, k + 1 == steps.size() ? extra : QVariant(), nav.stack);
            nav.stack->addWidget(e.widget);
            nav.entries.push_back(std::move(e));
        }
        // Closes what lies above the target, such as /a/b when going to /a, and pages pushed there
        // earlier.
        nav.truncate(level);
        nav.showTop();
    }

    void realize(Navigator& nav, const std::vector<Step>& steps, size_t i, const QVariant& extra)
    {
        if (i >= steps.size()) {
            nav.truncate(0);
            return;
        }
        const Step& s = steps[i];
        if (s.node->kind == RouteNode::Kind::page) {
            realizePages(nav, steps, i, extra);
            return;
        }
        // A shell sits at the bottom of its navigator, so comparing the front entry tells whether
        // it can stay.
        const bool same = nav.entries.size() >= 1 && nav.entries.front().node == s.node;
        if (!same) {
            nav.truncate(0);
            Entry e;
            e.node = s.node;
            if (s.node->kind == RouteNode::Kind::shell) {
                e.inner = std::make_unique<Navigator>();
                e.inner->stack = new QStackedWidget;
                e.widget = s.node->shell(e.inner->stack, nav.stack);
            } else {
                e.tabs = new TabShell(q, s.node, q);
                // Set before the factory runs, because the factory may ask the shell for view().
                e.tabs->m_view = nav.stack;
                e.widget = s.node->tabShell(*e.tabs);
            }
            nav.stack->addWidget(e.widget);
            nav.entries.push_back(std::move(e));
        } else {
            // The shell stays with its state; pages pushed over it are closed.
            nav.truncate(1);
        }
        Entry& entry = nav.entries.front();
        if (entry.inner)
            realize(*entry.inner, steps, i + 1, extra);
        else
            realizeBranch(*entry.tabs, s.branch, steps, i + 1, extra);
        nav.showTop();
    }

    void realizeBranch(TabShell& tabs, int b, const std::vector<Step>& steps, size_t i,
                       const QVariant& extra)
    {
        TabShell::Branch& branch = tabs.m_branches[b];
        // A temporary Navigator lets realizePages() serve branches too. It does not own the
        // widgets, so it can be dropped once its entries are copied back below.
        Navigator nav;
        nav.stack = branch.stack;
        // The branch keeps its own pages; rebuild the navigator view of them.
        for (int k = 0; k < branch.locations.size(); ++k) {
            Entry e;
            e.node = branchNodes(tabs, b, k);
            e.location = branch.locations.at(k);
            e.widget = branch.stack->widget(k);
            nav.entries.push_back(std::move(e));
        }
        realizePages(nav, steps, i, extra);
        branch.locations.clear();
        m_branchNodes[&tabs][b].clear();
        for (const Entry& e : nav.entries) {
            branch.locations << e.location;
            m_branchNodes[&tabs][b].push_back(e.node);
        }
        // m_current starts at -1, so even a first visit to tab 0 signals. The branch's lists are
        // up to date by now, but Router::location() still gives the old value until publish()
        // runs.
        if (tabs.m_current != b) {
            tabs.m_current = b;
            tabs.m_content->setCurrentIndex(b);
            Q_EMIT tabs.currentIndexChanged(b);
        }
    }

    const RouteNode* branchNodes(TabShell& tabs, int b, int k)
    {
        const auto& nodes = m_branchNodes[&tabs][b];
        // A null node never equals a step's node, so realizePages() rebuilds a page whose node is
        // not recorded.
        return k < int(nodes.size()) ? nodes[size_t(k)] : nullptr;
    }

    // The innermost navigator that shows now, and its tab shell branch when it is one.
    Navigator* innermost(TabShell** tabsOut, int* branchOut)
    {
        // The out parameters are written only when a tab shell is reached, so callers must preset
        // them to null and -1.
        Navigator* nav = &root;
        while (!nav->entries.empty()) {
            Entry& top = nav->entries.back();
            // A size of 1 means nothing covers the shell. With a page pushed over it, this outer
            // navigator is the innermost one showing.
            if (top.inner && !top.inner->entries.empty() && nav->entries.size() == 1) {
                nav = top.inner.get();
                continue;
            }
            if (top.tabs && nav->entries.size() == 1) {
                *tabsOut = top.tabs;
                *branchOut = top.tabs->m_current;
                return nav;
            }
            break;
        }
        return nav;
    }

    QString currentLocation()
    {
        TabShell* tabs = nullptr;
        int b = -1;
        Navigator* nav = innermost(&tabs, &b);
        if (tabs && b >= 0 && !tabs->m_branches[b].locations.isEmpty())
            return tabs->m_branches[b].locations.last();
        if (!nav->entries.empty())
            return nav->entries.back().location;
        return QString();
    }

    void publish()
    {
        const QString now = currentLocation();
        if (now == location)
            return;
        // Stored before the signal, so slots that read location() or navigate again see the new
        // value.
        location = now;
        Q_EMIT q->locationChanged(location);
    }

    void forgetTabs(TabShell* tabs) { m_branchNodes.remove(tabs); }

    QString location;
    // The route node of each branch page, at the same index as in Branch::locations.
    QHash<TabShell*, QHash<int, std::vector<const RouteNode*>>> m_branchNodes;
};

// ---- tab shell

TabShell::TabShell(Router* router, const RouteNode* node, QObject* parent)
    : QObject(parent)
    , m_router(router)
    , m_node(node)
    , m_content(new QStackedWidget)
{
    // One stack per route branch in the same order, so Step::branch indexes m_branches and
    // m_content directly.
    for (const QList<RouteNode>& b : node->branches) {
        Branch branch;
        branch.stack = new QStackedWidget;
        branch.home = branchHome(b);
        m_content->addWidget(branch.stack);
        m_branches.push_back(branch);
    }
    // The TabShell part is already gone when destroyed fires, so self serves only as a hash key.
    // With router as context, the connection ends when the router does.
    connect(this, &QObject::destroyed, router, [router, self = this] {
        router->d->forgetTabs(self);
    });
}

QWidget* TabShell::content() const
{
    return m_content;
}

QString TabShell::branchLocation(int index) const
{
    if (index < 0 || index >= m_branches.size() || m_branches.at(index).locations.isEmpty())
        return QString();
    return m_branches.at(index).locations.last();
}

void TabShell::goBranch(int index, bool initialLocation)
{
    if (!m_router || index < 0 || index >= m_branches.size())
        return;
    const Branch& b = m_branches.at(index);
    // The last location is resolved afresh, so a branch showing /list with a sibling route /item/3
    // pushed over it comes back as /item/3 alone.
    const QString target = initialLocation || b.locations.isEmpty() ? b.home : b.locations.last();
    m_router->go(target);
}

void TabShell::popBranchToFirst(int index)
{
    if (!m_router || index < 0 || index >= m_branches.size())
        return;
    Branch& b = m_branches[index];
    if (b.locations.size() <= 1)
        return;
    auto& nodes = m_router->d->m_branchNodes[this][index];
    while (b.locations.size() > 1) {
        // The widget leaves the stack at once though it is deleted later, so count() shrinks on
        // every round.
        dropWidget(b.stack, b.stack->widget(b.stack->count() - 1));
        b.locations.removeLast();
        if (!nodes.empty())
            nodes.pop_back();
    }
    b.stack->setCurrentIndex(0);
    // For a branch that is not showing, the current location is unchanged and nothing is
    // signalled.
    m_router->d->publish();
}

// ---- router

bool Router::matchPattern(const QString& pattern, const QString& path, QHash<QString, QString>* params)
{
    const QStringList want = segments(pattern);
    const QStringList got = segments(path);
    if (want.size() != got.size())
        return false;
    QHash<QString, QString> found;
    for (int i = 0; i < want.size(); ++i) {
        const QString& w = want.at(i);
        if (w.startsWith(QLatin1Char(':'))) {
            // Binds one decoded segment under the name without its colon: "/user/:id" against
            // "/user/a%20b" gives id = "a b".
            found.insert(w.mid(1), QUrl::fromPercentEncoding(got.at(i).toUtf8()));
        } else if (w != got.at(i)) {
            return false;
        }
    }
    // Replaces the caller's hash instead of merging, and leaves it untouched when the match fails.
    if (params)
        *params = found;
    return true;
}

Router::Router(QList<RouteNode> routes, Redirect redirect, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->q = this;
    d->routes = std::move(routes);
    d->redirect = std::move(redirect);
    d->view = new QStackedWidget;
    d->view->setObjectName(QStringLiteral("routerView"));
    d->root.stack = d->view;
}

Router::~Router()
{
    // The view belongs to whoever placed it; without a parent it goes with the router.
    if (d->view && !d->view->parent())
        delete d->view;
}

QWidget* Router::view() const
{
    return d->view;
}

QString Router::location() const
{
    return d->location;
}

QString Router::path() const
{
    return QUrl(d->location).path();
}

void Router::go(const QString& location, const QVariant& extra)
{
    auto resolved = d->resolve(location);
    // A redirect loop leaves the current pages as they are.
    if (!resolved)
        return;
    const auto& [target, matched] = *resolved;
    if (matched.steps.empty()) {
        d->root.truncate(0);
        Entry e;
        // The target after redirects, so location() reports the address that was not found.
        e.location = target;
        e.widget = notFoundPage(target);
        d->view->addWidget(e.widget);
        d->root.entries.push_back(std::move(e));
        d->root.showTop();
    } else {
        d->realize(d->root, matched.steps, 0, extra);
    }
    d->publish();
}

void Router::push(const QString& location, const QVariant& extra, PageTransition transition)
{
    auto resolved = d->resolve(location);
    if (!resolved || resolved->second.steps.empty()) {
        // go() resolves the location again, so the redirect runs a second time here.
        go(location, extra);
        return;
    }
    const std::vector<Step>& steps = resolved->second.steps;
    // Only this page is pushed; parent pages in the steps are not built. Pushing "/user/7/edit"
    // adds one page, not two.
    const Step& last = steps.back();
    if (last.node->kind != RouteNode::Kind::page) {
        go(location, extra);
        return;
    }
    // Follow the shells that show now down to the navigator that holds the page; a page of
    // another shell or another tab replaces what shows instead.
    Navigator* nav = &d->root;
    TabShell* tabs = nullptr;
    int branch = -1;
    for (const Step& s : steps) {
        // A route outside every shell stops at the root at once, and its page covers the whole
        // shell.
        if (s.node->kind == RouteNode::Kind::page)
            break;
        if (nav->entries.size() != 1 || nav->entries.front().node != s.node) {
            go(location, extra);
            return;
        }
        Entry& e = nav->entries.front();
        if (e.inner) {
            nav = e.inner.get();
            continue;
        }
        if (e.tabs->m_current != s.branch) {
            go(location, extra);
            return;
        }
        tabs = e.tabs;
        branch = s.branch;
        break;
    }
    QWidget* page = d->makePage(last, extra, tabs ? tabs->m_branches[branch].stack : nav->stack);
    if (tabs) {
        // Branch pages have no lasting Navigator, so stack, locations and nodes are extended by
        // hand, in step.
        TabShell::Branch& b = tabs->m_branches[branch];
        b.stack->addWidget(page);
        b.stack->setCurrentWidget(page);
        b.locations << last.location;
        d->m_branchNodes[tabs][branch].push_back(last.node);
    } else {
        Entry e;
        e.node = last.node;
        e.location = last.location;
        e.widget = page;
        nav->stack->addWidget(page);
        nav->entries.push_back(std::move(e));
        nav->showTop();
    }
    transitions::animateIn(page, transition);
    d->publish();
}

// Makes the same tests as pop(), so true means pop() will close a page; change the two together.
bool Router::canPop() const
{
    TabShell* tabs = nullptr;
    int branch = -1;
    Navigator* nav = d->innermost(&tabs, &branch);
    if (tabs && branch >= 0 && tabs->m_branches[branch].locations.size() > 1)
        return true;
    return nav->entries.size() > 1 || d->root.entries.size() > 1;
}

void Router::pop()
{
    TabShell* tabs = nullptr;
    int branch = -1;
    Navigator* nav = d->innermost(&tabs, &branch);
    // A branch's bottom page is not popped, since the tab would be left empty.
    if (tabs && branch >= 0 && tabs->m_branches[branch].locations.size() > 1) {
        TabShell::Branch& b = tabs->m_branches[branch];
        QWidget* top = b.stack->widget(b.stack->count() - 1);
        b.locations.removeLast();
        d->m_branchNodes[tabs][branch].pop_back();
        dropWidget(b.stack, top);
        b.stack->setCurrentIndex(b.stack->count() - 1);
    } else if (nav->entries.size() > 1) {
        nav->truncate(nav->entries.size() - 1);
        nav->showTop();
    } else if (d->root.entries.size() > 1) {
        d->root.truncate(d->root.entries.size() - 1);
        d->root.showTop();
    } else {
        Q_EMIT backAtRoot();
        return;
    }
    d->publish();
}

void Router::refresh()
{
    // Before the first navigation there is nothing to check.
    if (d->location.isEmpty() || !d->redirect)
        return;
    const QString current = path();
    const std::optional<QString> to = d->redirect(current);
    // When the redirect lets the path stay, the page and its query are left alone.
    if (to && *to != current)
        go(*to);
}

QWidget* Router::currentPage() const
{
    TabShell* tabs = nullptr;
    int branch = -1;
    Navigator* nav = d->innermost(&tabs, &branch);
    if (tabs && branch >= 0) {
        QStackedWidget* s = tabs->m_branches[branch].stack;
        return s->count() ? s->widget(s->count() - 1) : nullptr;
    }
    return nav->entries.empty() ? nullptr : nav->entries.back().widget;
}

QStringList Router::stack() const
{
    TabShell* tabs = nullptr;
    int branch = -1;
    Navigator* nav = d->innermost(&tabs, &branch);
    if (tabs && branch >= 0)
        return tabs->m_branches[branch].locations;
    QStringList out;
    // A shell under a pushed page contributes an empty string, so the list keeps one item per
    // entry.
    for (const Entry& e : nav->entries)
        out << e.location;
    return out;
}
