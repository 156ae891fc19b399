#pragma once

#include "support/wait.h"

#include <QAbstractItemView>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <functional>

namespace testutil {

// What a step of a walk over a workspace's pages does on the page its path shows: the page's own
// controls, tapped as a user would; true once what they open is on screen.
using PageWalkAction = std::function<bool(QWidget& window)>;

struct PageWalkStep {
    QString path;          // the page gone to first; empty: the page (and what is open) stays
    PageWalkAction action; // nothing: the page as it shows
    QString what;          // the step in a failure's message and a picture's name
};

inline QWidget* shownNamed(QWidget& window, const QString& name)
{
    for (QWidget* w : window.findChildren<QWidget*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

inline bool waitShown(QWidget& window, const QString& name)
{
    return waitUntil([&] { return shownNamed(window, name) != nullptr; }, 10000);
}

// Taps row of the list named list (the list itself or the item view inside it), then waits for
// the widget named shows.
inline PageWalkStep tapRow(const char* list, int row, const char* shows, const char* what)
{
    const QString listName = QString::fromLatin1(list);
    const QString showsName = QString::fromLatin1(shows);
    return {{},
            [=](QWidget& window) {
                QAbstractItemView* view = nullptr;
                const bool listed = waitUntil(
                    [&] {
                        QWidget* w = shownNamed(window, listName);
                        view = qobject_cast<QAbstractItemView*>(w);
                        if (!view && w)
                            view = w->findChild<QAbstractItemView*>();
                        return view && view->model() && view->model()->rowCount() > row;
                    },
                    10000);
                if (!listed)
                    return false;
                const QRect r = view->visualRect(view->model()->index(row, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  QPoint(r.left() + 24, r.center().y()));
                return waitShown(window, showsName);
            },
            QString::fromLatin1(what)};
}

// Taps the widget named target, then waits for the widget named shows.
inline PageWalkStep tapWidget(const char* target, const char* shows, const char* what)
{
    const QString targetName = QString::fromLatin1(target);
    const QString showsName = QString::fromLatin1(shows);
    return {{},
            [=](QWidget& window) {
                if (!waitShown(window, targetName))
                    return false;
                QWidget* w = shownNamed(window, targetName);
                QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
                return waitShown(window, showsName);
            },
            QString::fromLatin1(what)};
}

// Chooses tab index of the tab bar named bar.
inline PageWalkStep chooseTab(const char* bar, int index, const char* what)
{
    const QString barName = QString::fromLatin1(bar);
    return {{},
            [=](QWidget& window) {
                if (!waitShown(window, barName))
                    return false;
                auto* tabs = qobject_cast<QTabBar*>(shownNamed(window, barName));
                if (!tabs || index >= tabs->count())
                    return false;
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
                return tabs->currentIndex() == index;
            },
            QString::fromLatin1(what)};
}

inline QList<PageWalkStep> pagesAt(std::initializer_list<const char*> paths)
{
    QList<PageWalkStep> out;
    for (const char* p : paths)
        out.append({QString::fromLatin1(p), {}, QString::fromLatin1(p)});
    return out;
}

} // namespace testutil
