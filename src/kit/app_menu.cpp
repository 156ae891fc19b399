/*
 * A styled QMenu that colours each entry by its state and picks its own position. Danger is stored
 * as a property on the action, and initStyleOption reads it back on painting. popupUnder and
 * popupAt both turn what opened the menu into a global rectangle and let placeUnder do the
 * arithmetic.
 */
#include "kit/app_menu.h"

#include "core/theme/theme.h"

#include <QAction>
#include <QCursor>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

const char* const kDangerProperty = "appMenuDanger";

} // namespace

AppMenu::AppMenu(QWidget* parent)
    : QMenu(parent)
{
    // No text colour here: each entry's comes from initStyleOption, so a danger one can differ.
    setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 10px;"
                       " padding: 4px; }"
                       " QMenu::item { padding: 8px 20px; border-radius: 6px; }"
                       " QMenu::item:selected { background: %3; }"
                       " QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
            .arg(AppColors::menuSurface.name(), AppColors::white(0.08).name(QColor::HexArgb),
                 AppColors::raised.name()));
}

void AppMenu::setDanger(QAction* action, bool danger)
{
    if (action)
        action->setProperty(kDangerProperty, danger);
}

bool AppMenu::isDanger(const QAction* action)
{
    return action && action->property(kDangerProperty).toBool();
}

void AppMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    QColor colour = isDanger(action) ? AppColors::error : AppColors::text;
    if (action && action->isCheckable() && action->isChecked())
        colour = AppColors::primary;
    // Tested last, so a disabled entry looks disabled even when it is checked or marked as danger.
    if (action && !action->isEnabled())
        colour = AppColors::textHint;
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
        option->palette.setColor(role, colour);
}

QPoint AppMenu::placeUnder(const QSize& menu, const QRect& anchor, const QRect& window)
{
    // Left edges aligned, unless the menu would pass the window's right edge: then the right
    // edges are.
    int x = anchor.left();
    // QRect::right() is the last pixel inside, hence the + 1. With a window spanning 0 to 799, a
    // menu 200 wide and an anchor at 700 that is 80 wide, 900 passes 800 and x becomes 780 - 200 =
    // 580.
    if (x + menu.width() > window.right() + 1)
        x = anchor.right() + 1 - menu.width();
    // For a menu wider than the window the inner max keeps the bounds in order, which std::clamp
    // requires, and the left edge wins.
    x = std::clamp(x, window.left(), std::max(window.left(), window.right() + 1 - menu.width()));
    int y = anchor.bottom() + 1;
    // Goes above only if the whole menu fits there; otherwise it stays below.
    if (y + menu.height() > window.bottom() + 1 && anchor.top() - menu.height() >= window.top())
        y = anchor.top() - menu.height();
    return {x, y};
}

void AppMenu::popupUnder(QWidget* anchor)
{
    if (!anchor) {
        popup(QCursor::pos());
        return;
    }
    // The size hint is read before the menu is shown, so the style sheet's padding has to be
    // applied first.
    ensurePolished();
    const QRect around(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QWidget* window = anchor->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    popup(placeUnder(sizeHint(), around, inside));
}

void AppMenu::popupAt(const QPoint& globalPos)
{
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window) {
        popup(globalPos);
        return;
    }
    ensurePolished();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    popup(placeUnder(sizeHint(), QRect(globalPos, QSize(1, 1)), inside));
}
