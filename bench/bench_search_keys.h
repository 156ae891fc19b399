#pragma once

// A search field's keystrokes against a plain proxy refilter, key by key: each round types three
// letters and deletes them again; each key is timed on the reference (the proxy refiltered
// with the same text and a plain list over it repainted) and on the figure (the key sent to
// the page's field and its list repainted).
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

#include <cstdio>
#include <functional>
#include <vector>

namespace benchsearch {

// The reference's side: the same names in a case-insensitive proxy and a plain list over it,
// shown at the page list's size.
struct PlainSearch {
    QStringListModel source;
    QSortFilterProxyModel proxy;
    QListView plain;
    PlainSearch(const QStringList& names, const QSize& size)
        : source(names)
    {
        proxy.setSourceModel(&source);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        plain.setUniformItemSizes(true);
        plain.setModel(&proxy);
        plain.resize(size);
        plain.show();
    }
};

struct KeySamples {
    std::vector<double> figure;
    std::vector<double> reference;
};

// rowsShown gives the page's rows after a key; with all three letters typed both sides must
// show expectedRows, else it says so and gives false.
inline bool typeAndDelete(QLineEdit* edit, QAbstractItemView* view, QSortFilterProxyModel& proxy, QListView& plain,
                          const char (&keys)[3], int rounds, const std::function<int()>& rowsShown, int expectedRows,
                          KeySamples& out)
{
    static volatile unsigned sink = 0;
    for (int r = 0; r < rounds; ++r) {
        QString typed;
        for (int k = 0; k < 6; ++k) {
            if (k < 3)
                typed += QLatin1Char(keys[k]);
            else
                typed.chop(1);
            QElapsedTimer t;
            t.start();
            proxy.setFilterFixedString(typed);
            plain.viewport()->repaint();
            sink = sink + unsigned(proxy.rowCount());
            out.reference.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            if (k < 3)
                QTest::keyClick(edit, keys[k]);
            else
                QTest::keyClick(edit, Qt::Key_Backspace);
            view->viewport()->repaint();
            const int shown = rowsShown();
            sink = sink + unsigned(shown);
            out.figure.push_back(t.nsecsElapsed() / 1e6);
            if (k == 2 && (shown != expectedRows || proxy.rowCount() != expectedRows)) {
                std::fprintf(stderr, "search did not filter: %d rows, %d expected\n", shown, expectedRows);
                return false;
            }
        }
    }
    return true;
}

} // namespace benchsearch
