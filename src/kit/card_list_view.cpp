/*
 * Compares the old and new widths on every resize and schedules a delayed relayout only when they
 * differ.
 */
#include "kit/card_list_view.h"

#include <QResizeEvent>

CardListView::CardListView(QWidget* parent)
    : QListView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CardListView::resizeEvent(QResizeEvent* e)
{
    QListView::resizeEvent(e);
    if (e->size().width() != e->oldSize().width())
        scheduleDelayedItemsLayout();
}
