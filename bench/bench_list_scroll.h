#pragma once

// A list view shown and scrolled to its end, and two such runs taken in alternating rounds.
#include "bench_rows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <functional>
#include <utility>
#include <vector>

namespace benchlist {

// Shows and paints the view, then brings every step-th row to the top and paints (each step a
// full box); returns the milliseconds it took.
inline double showAndScroll(QAbstractItemView* view, int step)
{
    QElapsedTimer t;
    t.start();
    view->show();
    view->viewport()->grab();
    const QAbstractItemModel* model = view->model();
    for (int row = step; row < model->rowCount(); row += step) {
        view->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtTop);
        view->viewport()->grab();
    }
    return t.nsecsElapsed() / 1e6;
}

// The reference: a plain QListView of that size over a QStringListModel of the texts, made,
// shown and scrolled the same way.
inline double plainListMs(const QStringList& texts, const QSize& size, int step)
{
    QElapsedTimer t;
    t.start();
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.setFixedSize(size);
    model.setStringList(texts);
    const double built = t.nsecsElapsed() / 1e6;
    return built + showAndScroll(&view, step);
}

// Runs both for `rounds` rounds, the order alternating; the first of each (fonts and caches
// warming) is dropped. The medians of ours and of the reference, in milliseconds.
inline std::pair<double, double> alternate(int rounds, const std::function<double()>& ours,
                                           const std::function<double()>& reference)
{
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            oursMs.push_back(ours());
            referenceMs.push_back(reference());
        } else {
            referenceMs.push_back(reference());
            oursMs.push_back(ours());
        }
        QApplication::processEvents();
    }
    oursMs.erase(oursMs.begin());
    referenceMs.erase(referenceMs.begin());
    return {benchrows::median(oursMs), benchrows::median(referenceMs)};
}

} // namespace benchlist
