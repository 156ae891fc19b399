/*
 * One private pass, place, works out both the height for a width and the real geometry, so the
 * height heightForWidth reports is the one setGeometry fills. The items belong to the layout from
 * addItem until takeAt hands them back, and hidden widgets take up no room.
 */
#include "features/community/banners/banner_flow_layout.h"

#include <QWidget>

#include <algorithm>

BannerFlowLayout::BannerFlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_h(hSpacing)
    , m_v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass, so whatever was not taken out is deleted here.
BannerFlowLayout::~BannerFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void BannerFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* BannerFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* BannerFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int BannerFlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize BannerFlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void BannerFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int BannerFlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        // right() is x + width - 1, hence the + 1. With a width of 100, spacing 8 and items 40
        // wide, the third would start at 96 and end at 136, so it wraps. The first test keeps an
        // item as wide as the area from wrapping on an empty line.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_v;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_h;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}
