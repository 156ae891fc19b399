#pragma once

#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>

class QStyleOptionMenuItem;

// The application's pop-up menu: its own surface, the entries that destroy or report drawn in
// the error colour, and shown where it stays inside the window of what opened it.
class AppMenu : public QMenu {
    Q_OBJECT
public:
    explicit AppMenu(QWidget* parent = nullptr);

    // An entry that blocks, reports or deletes: drawn in the error colour.
    static void setDanger(QAction* action, bool danger = true);
    static bool isDanger(const QAction* action);

    // Shows the menu under anchor, above it when the window has no room below, moved sideways
    // so that it ends inside anchor's window.
    void popupUnder(QWidget* anchor);
    // Shows the menu at globalPos (a click's point), moved so that it ends inside the window of
    // the menu's parent.
    void popupAt(const QPoint& globalPos);
    // Where a menu of that size goes for an anchor, both in global coordinates.
    static QPoint placeUnder(const QSize& menu, const QRect& anchor, const QRect& window);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};
