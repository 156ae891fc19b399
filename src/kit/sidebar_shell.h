#pragma once

#include "core/platform/provider_decl.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;
class TabShell;

// Draws an entry's icon in box in a colour.
using ShellIconPainter = std::function<void(QPainter&, const QRectF& box, const QColor&)>;
// The glyph of the app's icon set named name.
ShellIconPainter iconSetGlyph(const QString& name);
// A workspace's own glyph painter, paint(painter, box, glyph, colour), for one glyph.
template <typename Paint, typename Glyph> ShellIconPainter glyphPainter(Paint paint, Glyph glyph)
{
    return [paint, glyph](QPainter& p, const QRectF& box, const QColor& c) {
        paint(p, box, glyph, c);
    };
}

// Watches a count for a badge: set is called with every new count while context lives.
using ShellBadgeSource =
    std::function<void(ProviderContainer&, QObject* context, std::function<void(qint64)> set)>;
// An unread counter's value; loading or failed counts as 0.
ShellBadgeSource countBadge(const AsyncProvider<qint64>& counter);

// A badge's text: none for 0 or less; capped, "99" from 100 on.
std::optional<QString> shellBadgeText(qint64 count, bool capped = true);

// One entry of the sidebar: a branch of the tab shell, or an action (branch -1).
struct SidebarEntry {
    QString label;
    ShellIconPainter icon;
    int branch = -1;
    std::function<void(QWidget* shell)> action;
    ShellBadgeSource badge;
    std::optional<QColor> colour; // the text and icon colour; white when none
    bool atFoot = false;          // below the flexible gap
    QString objectName;
};

// The role's pill under the logo: text in its colour on the colour at fillAlpha, radius 6.
struct SidebarRolePill {
    QString text;
    QColor colour;
    QString objectName;
    int fontPx = 10;
    int weight = 600;
    qreal fillAlpha = 0.12;
};
// The larger pill (11 px, bold, on 15 %).
SidebarRolePill boldRolePill(const QString& text, const QColor& colour, const QString& objectName);

// The brand block (logo over the role pill): its margins, the gap between the two, the gap
// under it.
struct SidebarBrandLook {
    QMargins margins{16, 24, 16, 8};
    int spacing = 6;
    int gapAfter = 16;
};

// An entry: its height, icon and label, the selected look, the badge: over the icon's corner
// (9 pt, at least 16) or after the label (10 pt, at least 18).
struct SidebarItemLook {
    int height = 40;
    qreal iconSize = 18;
    qreal textX = 42;
    int fontPx = 14;
    int selectedWeight = 500;
    qreal selectedFill = 0.06;
    qreal selectedRim = 0.06;
    qreal plainColouredAlpha = 0.60;
    bool badgeAfterLabel = false;
    bool badgeCapped = true;
};

// How a workspace's sidebar is drawn; the defaults are the common look.
struct SidebarLook {
    QColor background;
    QString objectName;
    std::function<QWidget*(QWidget* parent)> logo;
    SidebarRolePill role;
    SidebarBrandLook brand;
    // The entries' column.
    int itemSide = 12;
    int itemSpacing = 4;
    int bottomMargin = 24;
    SidebarItemLook item;
};

// The app's logo at side, drawn from its SVG.
std::function<QWidget*(QWidget* parent)> appLogo(int side, const QString& objectName);

// A sidebar entry: icon, label and badge; plain, hovered and selected looks, changing over
// 200 ms. A button, so the keyboard and accessibility reach it.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(const SidebarEntry& entry, const SidebarItemLook& look, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    int branch() const { return m_branch; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // 0 plain, 0.5 hovered, 1 selected.
    qreal level() const { return m_level; }
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    std::optional<QString> badge() const;
    // The text and icon colour drawn now.
    QColor itemColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void animateLevel();
    void paintBadge(QPainter& p, const QFont& labelFont) const;

    QString m_label;
    int m_branch;
    ShellIconPainter m_icon;
    std::optional<QColor> m_colour;
    SidebarItemLook m_look;
    bool m_selected = false;
    bool m_hovered = false;
    qreal m_level = 0.0;
    qint64 m_count = 0;
    QVariantAnimation* m_anim;
};

// The 200-wide sidebar of a staff-side workspace: brand and role pill, the entries (the
// branches, then the actions at the foot), the entry of the branch on screen selected (pages
// pushed on it keep it so) and the badges kept current.
class SidebarShell : public QWidget {
    Q_OBJECT
public:
    SidebarShell(ProviderContainer& container, TabShell& tabs, SidebarLook look,
                 QList<SidebarEntry> entries, std::function<void(int branch)> goTo,
                 QWidget* parent = nullptr);

    QList<SidebarItem*> items() const { return m_items; }
    // The branch entries, in order.
    QList<SidebarItem*> branchItems() const;
    SidebarItem* item(const QString& label) const;

private:
    void select(int branch);

    SidebarLook m_look;
    QList<SidebarItem*> m_items;
};
