// The list frame over 20 000 rows, filtered on every keystroke as a user types and erases a
// name: each keystroke's time runs from the key press into the filter box until the view has
// painted the new rows. The reference, in the same run over the same rows, is a plain
// QSortFilterProxyModel refiltered with the same text (no view). Also: the process's resident
// memory before and after scrolling through every row (rows are painted, not made).
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "kit/list_frame.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTest>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// Shared by the name list's reserve and its fill loop, so the two stay in step.
constexpr int kRows = 20000;

// A flat, read-only model whose names are all built in the constructor. Nothing changes
// afterwards, so it has no change signals to send, and the frame's proxy and the plain one can
// both sit on it.
class Members : public QAbstractListModel {
public:
    Members()
    {
        const char* first[] = {"Marco", "Giulia", "Luca", "Anna", "Paolo", "Sara", "Matteo",
                               "Chiara", "Davide", "Elena", "Mario", "Marta", "Giorgio",
                               "Francesca", "Andrea", "Silvia"};
        const char* last[] = {"Rossi", "Bianchi", "Verdi", "Neri", "Russo", "Ferrari",
                              "Esposito", "Romano", "Colombo", "Ricci", "Marino", "Greco",
                              "Bruno", "Gallo", "Conti", "De Luca", "Mancini"};
        m_names.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // The last name moves on once every 16 rows, so the pairs repeat after 16 x 17 = 272
            // rows and the trailing index keeps each name distinct. Row 17 is "Giulia Bianchi 17".
            m_names.append(QStringLiteral("%1 %2 %3")
                               .arg(QString::fromLatin1(first[i % 16]))
                               .arg(QString::fromLatin1(last[(i / 16) % 17]))
                               .arg(i));
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a row, and rows of a flat list have no children.
        return parent.isValid() ? 0 : int(m_names.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row is used unchecked, so the index must be a valid one of this model.
        if (role == Qt::DisplayRole)
            return m_names.at(index.row());
        if (role == ListRoles::subtitle)
            return QStringLiteral("Abbonamento annuale");
        if (role == ListRoles::trailing)
            return QStringLiteral("€ 49,00");
        return {};
    }

private:
    QStringList m_names;
};

// Takes its own copy to sort, leaving the caller's samples in order. v must not be empty, as
// size() - 1 would wrap around. With the 144 samples of this run and p = 0.95 the index is 136,
// which leaves seven slower samples above it; the min() keeps p = 1 inside the vector.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm counts resident pages, so 25,600 pages of 4,096 bytes give 100 MB.
    return parts.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What a user types and erases: one keystroke each.
QStringList keystrokes()
{
    QStringList texts;
    const QString words[] = {QStringLiteral("mario ro"), QStringLiteral("chiara 12"),
                             QStringLiteral("de luca")};
    for (const QString& w : words) {
        for (int i = 1; i <= w.size(); ++i)
            texts << w.left(i);
        // Erasing runs down to the empty text, so the next word, and the next round, starts from
        // an empty box. Neighbouring texts differ by exactly one character at the end, which is
        // what lets main() replay each with a single key. The three words give 16 + 18 + 14 = 48
        // steps.
        for (int i = w.size() - 1; i >= 0; --i)
            texts << w.left(i);
    }
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    // Declared before the frame and the plain proxy, so it outlives both.
    Members model;
    const QStringList texts = keystrokes();

    ListFrame frame;
    frame.resize(800, 900);
    frame.setModel(&model);
    frame.show();
    // Handles the first show's pending events now, so they don't land in the first keystroke's
    // time.
    QApplication::processEvents();

    std::vector<double> frameMs;
    std::vector<double> refMs;
    QSortFilterProxyModel plain;
    // The typed words are lower case and the names capitalised, so a case-sensitive proxy would
    // not match "mario" to "Mario".
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    plain.setSourceModel(&model);
    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        for (const QString& text : texts) {
            // The frame: the key into the box, the refilter, the view's layout and its paint.
            QLineEdit* box = frame.filterBox();
            // The old length tells typing from erasing: a longer text means its last character is
            // typed, otherwise one Backspace is sent.
            const QString before = box->text();
            t.start();
            if (text.size() > before.size())
                QTest::keyClick(box, text.back().toLatin1());
            else
                QTest::keyClick(box, Qt::Key_Backspace);
            // repaint() paints immediately, where update() would only queue the paint and leave it
            // out of the time.
            frame.view()->viewport()->repaint();
            frameMs.push_back(double(t.nsecsElapsed()) / 1e6);
            // A lost key would make this and the following samples measure another filter, so the
            // run stops with exit code 1.
            if (box->text() != text) {
                std::fprintf(stderr, "box holds \"%s\", expected \"%s\"\n",
                             qPrintable(box->text()), qPrintable(text));
                return 1;
            }
            // The reference: the same refilter on a bare proxy.
            t.start();
            // The bare proxy refilters within this call, so no events need handling before the
            // clock is read.
            plain.setFilterFixedString(text);
            refMs.push_back(double(t.nsecsElapsed()) / 1e6);
            // The two times compare only if both filtered to the same number of rows. This also
            // shows that the frame's own refilter had finished by now.
            if (plain.rowCount() != frame.proxy()->rowCount()) {
                std::fprintf(stderr, "row counts differ for \"%s\"\n", qPrintable(text));
                return 1;
            }
        }
    }
    const double frameMedian = benchrows::median(frameMs);
    const double refMedian = benchrows::median(refMs);
    const double frameP95 = percentile(frameMs, 0.95);
    const double worst = *std::max_element(frameMs.begin(), frameMs.end());
    benchrows::row("list filter per keystroke, 20k rows (median)", "< 16 ms",
                   benchrows::fmt("%.2f ms", frameMedian),
                   benchrows::fmt("%.2fx plain proxy", frameMedian / refMedian),
                   frameMedian < 16.0);
    benchrows::row("list filter per keystroke, 20k rows (p95)", "< 16 ms",
                   benchrows::fmt("%.2f ms", frameP95),
                   benchrows::fmt("%.2fx plain proxy", frameP95 / percentile(refMs, 0.95)),
                   frameP95 < 16.0);
    benchrows::info("list filter per keystroke, worst", benchrows::fmt("%.2f ms", worst),
                    benchrows::fmt("plain proxy median %.2f ms", refMedian));

    // Memory while every row scrolls past.
    frame.filterBox()->clear();
    // With the filter empty all 20,000 rows are back; pending events are handled before the first
    // memory reading, so they don't count as growth.
    QApplication::processEvents();
    QScrollBar* bar = frame.view()->verticalScrollBar();
    const double before = residentMb();
    // The second pass paints rows already shown once, so memory kept per paint, and not just per
    // row, would add to the growth.
    for (int pass = 0; pass < 2; ++pass) {
        for (int v = bar->minimum(); v <= bar->maximum(); v += frame.view()->height()) {
            bar->setValue(v);
            frame.view()->viewport()->repaint();
        }
        // Both passes start from the top, and the last reading is taken with the list back there.
        bar->setValue(bar->minimum());
    }
    const double after = residentMb();
    benchrows::row("list scroll through 20k rows, resident growth", "< 8 MB",
                   benchrows::fmt("%.1f MB", after - before),
                   benchrows::fmt("of %.0f MB", after), after - before < 8.0);
    return 0;
}
