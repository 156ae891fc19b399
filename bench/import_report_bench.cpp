// The membership-card import report with 5,000 outcomes (promoted, created, skipped, failed):
// the dialog made from the report, shown at 520 x 560 and painted once. The reference, in the
// same run, rounds alternating: a plain QListView of the same size over a QStringListModel of
// the same names, shown and painted once.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "features/records/tesseramento_import_result_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QStringListModel>

#include <vector>

namespace {

// Also the length of the plain list, since every generated name goes into it whatever its outcome.
constexpr int kImportOutcomes = 5000;

// Appends to names without clearing it, so the caller passes an empty list.
QJsonObject importBenchReport(QStringList* names)
{
    QJsonArray updated;
    QJsonArray created;
    QJsonArray skipped;
    QJsonArray errors;
    const char* matches[] = {"fiscal_code", "email", "name_dob", "portale"};
    for (int i = 0; i < kImportOutcomes; ++i) {
        const QString name = QStringLiteral("Socio %1 Rossi").arg(i);
        *names << name;
        // The last digit of i picks the outcome: 0 to 4 updated, 5 to 7 created, 8 skipped, 9
        // failed, which makes 2,500, 1,500, 500 and 500 entries. For i = 42 the digit is 2, so an
        // updated entry with number CSEN-2025-00042, matched by matches[2], "name_dob".
        if (i % 10 < 5)
            updated.append(QJsonObject{{"member_name", name},
                                       {"tessera_number", QStringLiteral("CSEN-2025-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                       {"expiry_date", "2026-08-31"},
                                       {"match_by", matches[i % 4]}});
        else if (i % 10 < 8)
            created.append(QJsonObject{{"member_name", name},
                                       {"tessera_number", QStringLiteral("CSEN-2025-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                       {"match_by", matches[i % 4]}});
        else if (i % 10 < 9)
            skipped.append(QJsonObject{{"row", i + 2}, {"detail", name + QStringLiteral(": cliente non trovato nella palestra")}});
        else
            errors.append(QJsonObject{{"row", i + 2}, {"reason", name + QStringLiteral(": numero già assegnato")}});
    }
    // "updated" and "created" carry counts, with their entries under the "_clients" keys, while
    // "skipped" and "errors" hold the arrays themselves.
    return QJsonObject{{"total_rows", kImportOutcomes}, {"updated", updated.size()}, {"created", created.size()},
                       {"updated_clients", updated}, {"created_clients", created}, {"skipped", skipped},
                       {"errors", errors}};
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which loads the platform plugin as it is constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QStringList names;
    const QJsonObject report = importBenchReport(&names);

    std::vector<double> oursMs;
    std::vector<double> plainMs;
    for (int round = 0; round < 15; ++round) {
        // grab() renders the dialog at once, without waiting for the event loop, so the paint
        // falls inside the timing. The clock is read before the dialog goes out of scope, which
        // leaves its destruction out.
        const auto ours = [&] {
            QElapsedTimer t;
            t.start();
            TesseramentoImportResultDialog dialog(report);
            dialog.resize(520, 560);
            dialog.show();
            dialog.grab();
            oursMs.push_back(t.nsecsElapsed() / 1e6);
        };
        // The strings arrive after setModel(), so the view's handling of the model reset is timed
        // too.
        const auto plain = [&] {
            QElapsedTimer t;
            t.start();
            QListView view;
            QStringListModel model;
            view.setModel(&model);
            model.setStringList(names);
            view.resize(520, 560);
            view.show();
            view.grab();
            plainMs.push_back(t.nsecsElapsed() / 1e6);
        };
        // Swapping the order keeps either side from always running on what the other has just
        // warmed.
        if (round % 2) {
            ours();
            plain();
        } else {
            plain();
            ours();
        }
        // Events left over from both sides are handled here, outside either timer.
        QApplication::processEvents();
    }
    // The first round of each warms fonts and caches.
    oursMs.erase(oursMs.begin());
    // Fourteen samples of each side remain for the medians.
    plainMs.erase(plainMs.begin());
    const double a = benchrows::median(oursMs);
    const double b = benchrows::median(plainMs);
    const double ratio = a / b;
    benchrows::row("Import report, 5,000 outcomes, opened and painted", "< 2 x",
                   benchrows::fmt("%.1f ms", a) + " vs " + benchrows::fmt("%.1f ms", b), benchrows::fmt("%.2f x", ratio),
                   ratio < 2.0);
    // A missed goal shows only in the printed row; the exit code is 0 either way.
    return 0;
}
