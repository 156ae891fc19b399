// The CRM's certificates tab over 2,000 members: a chip tap (a filter on, then off) and a
// keystroke in its search field, each until the tab has filtered its rows and handed them to its
// list, against a QSortFilterProxyModel refilter over the same 2,000 members (by a class role for
// the chips, case-insensitive names for the keys) with a QListView on it, step by step in the
// same run. Goal: under 1.5 x. Medians of wall time.
#include "bench_rows.h"

#include "features/records/member_documents_provider.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/crm/owner_crm_documents_view.h"
#include "workspaces/owner/crm/owner_crm_lists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <vector>

namespace {

// Loads generated members into a real certificates section through a test backend, and puts the
// same members in a plain model behind a sort-filter proxy. Once the section shows all its rows,
// each round types a series of texts and then taps each chip on and off, doing every step first on
// the proxy and then on the section. Row counts are compared after each step, and a mismatch ends
// the run with exit code 1. Both sides must return to no filter between the two series, since the
// proxy has one filter that serves names and classes in turn.
constexpr int kCertBenchMembers = 2000;
constexpr int kCertBenchRounds = 15;
constexpr int kCertClassRole = Qt::UserRole + 1;

// Fills both sides in one loop, so the JSON members and the reference rows describe the same
// people in the same order. The class written to the reference is the answer expected from the
// section's chips, so the three arrays must stay aligned by index. With i % 7 over 2,000 members,
// "valid" gets 285 + 285 = 570 rows, "missing" 286 + 286 = 572, and the other three 286 each.
QJsonArray certBenchMembers(QStandardItemModel* reference)
{
    const char* first[] = {"Marco", "Giulia", "Luca", "Anna", "Paolo", "Sara", "Matteo", "Chiara"};
    const char* last[] = {"Rossi", "Bianchi", "Verdi", "Neri", "Russo", "Ferrari", "Esposito", "Romano", "Ricci"};
    // pending, rejected, expired, expiring, missing, valid, and valid with an unknown status.
    const char* approvals[] = {"pending", "rejected", "approved", "approved", nullptr, "approved", "approved"};
    const char* statuses[] = {"valid", "valid", "expired", "expiring", nullptr, "valid", "other"};
    const char* classes[] = {"pending", "missing", "expired", "expiring", "missing", "valid", "valid"};
    QJsonArray out;
    for (int i = 0; i < kCertBenchMembers; ++i) {
        const QString name = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[i % 8]), QLatin1String(last[(i / 8) % 9])).arg(i);
        QJsonObject m{{"id", QString::number(i)},
                      {"name", name},
                      {"username", name.toLower().replace(QLatin1Char(' '), QLatin1Char('.'))},
                      {"email", QStringLiteral("socio%1@example.org").arg(i)},
                      {"trainer_name", QLatin1String(first[(i / 3) % 8])},
                      {"plan_name", i % 3 ? QStringLiteral("Mensile Open") : QStringLiteral("Annuale")}};
        const int k = i % 7;
        // At k = 4 both texts are null and the member gets no certificate object at all, which
        // counts as "missing". A rejected certificate (k = 1) is also expected under "missing",
        // even though its status says "valid".
        if (statuses[k]) {
            m.insert("medical_certificate", QJsonObject{{"id", i},
                                                        {"approval_status", approvals[k]},
                                                        {"status", statuses[k]},
                                                        {"expiration_date", "2027-01-31"},
                                                        {"filename", QStringLiteral("cert_%1.pdf").arg(i)}});
        }
        out.append(m);
        auto* item = new QStandardItem(name);
        item->setData(QString::fromLatin1(classes[k]), kCertClassRole);
        reference->appendRow(item);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardItemModel source;
    const QJsonArray members = certBenchMembers(&source);
    testutil::TestApp bench;
    bench.storeSession("tok-o", testutil::TestApp::storedUser("o1", "laura", "tok-o", "owner"));
    // The session and the canned answer are in place before the section is built, so they are
    // there when it loads.
    bench.backend().on("GET", "/api/staff/members/documents", standin::Reply::json(members));
    QWidget window;
    window.resize(1280, 900);
    // The window owns the section. It is declared after bench, so it goes first and the section
    // never outlives the container it was given.
    auto* section = new CrmDocsSection(bench.container(), crmdocs::Tab::certificates, &window);
    section->setGeometry(0, 0, 1240, 860);
    window.show();
    // Timing starts only with all 2,000 rows present; otherwise the section would be filtering
    // fewer members than the reference.
    if (!testutil::waitUntil([&] { return section->shownState() == "content"; }, 20000) ||
        section->displayRows().size() != kCertBenchMembers) {
        std::fprintf(stderr, "the tab did not load its members\n");
        return 1;
    }
    QApplication::processEvents();

    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView refView(&window);
    refView.setModel(&proxy);
    refView.setGeometry(0, 0, 1240, 440);
    // A child added to a window that is already visible stays hidden until shown, and the view has
    // to be visible to do its share of the work on each refilter.
    refView.show();
    QApplication::processEvents();

    // A keystroke's texts: growing then shrinking, as the owner types a name.
    QStringList keys;
    for (const QString& w : {QStringLiteral("marco ro"), QStringLiteral("giulia 12")}) {
        for (int i = 1; i <= w.size(); ++i)
            keys << w.left(i);
        for (int i = w.size() - 1; i >= 0; --i)
            keys << w.left(i);
    }
    const QStringList chips{"valid", "expiring", "expired", "missing"};
    std::vector<double> keyMs, keyRef, chipMs, chipRef, chipOnMs, chipOnRef;
    QElapsedTimer t;
    for (int r = 0; r < kCertBenchRounds; ++r) {
        for (const QString& k : keys) {
            // The chip series of the previous round leaves the class role set, so it is put back
            // here. It happens before the clock starts because changing the role can itself
            // refilter.
            proxy.setFilterRole(Qt::DisplayRole);
            t.start();
            // Spaces at the ends are cut for the reference only: at "marco " the proxy looks for
            // "marco", while the section receives the text as typed.
            proxy.setFilterFixedString(k.trimmed());
            const int refRows = proxy.rowCount();
            keyRef.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            section->searchField()->setText(k);
            const qsizetype shown = section->view()->rowsModel()->rowCount();
            keyMs.push_back(t.nsecsElapsed() / 1e6);
            // Only too few rows is an error. The reference looks at names alone, while members
            // also carry a username, e-mail, trainer and plan: "Giulia Rossi 1" has the trainer
            // Marco, so a wider search for "marco" may rightly show her.
            if (shown < refRows) {
                std::fprintf(stderr, "the tab lost rows for \"%s\"\n", qPrintable(k));
                return 1;
            }
        }
        section->searchField()->clear();
        // The last text typed was empty, so the role changes while the proxy lets all rows
        // through, and outside the timed spans.
        proxy.setFilterRole(kCertClassRole);
        for (const QString& c : chips) {
            for (const QString& key : {c, QString()}) { // on, then off
                t.start();
                // A fixed string matches anywhere in the class, which is exact enough here because
                // no class word contains another. The empty key lifts the filter.
                proxy.setFilterFixedString(key);
                const int refRows = proxy.rowCount();
                chipRef.push_back(t.nsecsElapsed() / 1e6);
                t.restart();
                // The same call serves both passes: the first tap sets the chip, the second
                // releases it. For "valid" the counts should be 570 and then 2,000. No event loop
                // turn comes before the count is read, so the rows must be up to date when
                // tapChip() returns.
                section->tapChip(c);
                const int shown = section->view()->rowsModel()->rowCount();
                chipMs.push_back(t.nsecsElapsed() / 1e6);
                if (!key.isEmpty()) {
                    // The on taps are also kept apart, because the combined median mixes them with
                    // an equal number of off taps, which bring all rows back.
                    chipOnMs.push_back(chipMs.back());
                    chipOnRef.push_back(chipRef.back());
                }
                if (shown != refRows) {
                    std::fprintf(stderr, "chip %s: %d rows, the reference %d\n", qPrintable(c), shown, refRows);
                    return 1;
                }
            }
        }
    }
    // Medians cover 34 texts x 15 rounds = 510 keystrokes, and 4 chips x 2 taps x 15 rounds = 120
    // taps.
    const double key = benchrows::median(keyMs), keyR = benchrows::median(keyRef);
    const double chip = benchrows::median(chipMs), chipR = benchrows::median(chipRef);
    benchrows::row("CRM certificates keystroke, 2,000 members", "< 1.5x proxy refilter",
                   benchrows::fmt("%.3f ms", key) + " vs " + benchrows::fmt("%.3f ms", keyR),
                   benchrows::fmt("%.2fx", key / keyR), key < 1.5 * keyR);
    benchrows::row("CRM certificates chip tap, 2,000 members", "< 1.5x proxy refilter",
                   benchrows::fmt("%.3f ms", chip) + " vs " + benchrows::fmt("%.3f ms", chipR),
                   benchrows::fmt("%.2fx", chip / chipR), chip < 1.5 * chipR);
    const double on = benchrows::median(chipOnMs), onR = benchrows::median(chipOnRef);
    benchrows::info("CRM certificates chip tap, filter on only", benchrows::fmt("%.3f ms", on) + " vs " +
                    benchrows::fmt("%.3f ms", onR), benchrows::fmt("%.2fx", on / onR));
    return 0;
}
