// The client record. A full-details answer of 200 subscriptions, 500 appointments and 300 notes
// from the stand-in (loopback, in process) read, parsed, built into the record's sections and
// painted to its first frame, against the same GET through the same ApiClient with the same
// texts in a plain list view shown and painted the same way, rounds alternating.
#include "bench_loop.h"
#include "bench_rows.h"

#include "core/net/api_client.h"
#include "core/theme/theme.h"
#include "features/records/client_full_details_sheet.h"
#include "support/test_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QListView>
#include <QStringListModel>

#include <vector>

namespace {

// Builds the same answer on each call, from the loop index alone. The summary counts at the end
// are written in as constants, not counted from the arrays, so a change to a loop bound has to be
// carried over to them, to the row check in main and to the printed titles.
QJsonObject recordBenchAnswer()
{
    QJsonArray subscriptions, upcoming, recent, notes;
    for (int i = 0; i < 200; ++i)
        subscriptions.append(QJsonObject{{"id", QStringLiteral("sub_%1").arg(i)},
                                         {"plan_name_snapshot", QStringLiteral("Mensile Open %1").arg(i)},
                                         {"plan_price_snapshot", 49.9 + i % 7},
                                         {"status", i % 9 == 0 ? "canceled" : "active"},
                                         {"start_date", "2025-01-01"},
                                         {"current_period_start", "2026-03-01T00:00:00Z"},
                                         {"current_period_end", "2026-04-01T00:00:00Z"},
                                         {"stripe_subscription_id", QStringLiteral("sub_1Q%1").arg(i)}});
    // The first 250 appointments go to upcoming and the other 250 to recent. Keeping the day
    // within 1..28 makes every date exist in its month: i = 13 gives 2026-02-14. Even indexes
    // carry an empty trainer note.
    for (int i = 0; i < 500; ++i) {
        QJsonObject a{{"date", QStringLiteral("2026-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                      {"start_time", "18:30"},
                      {"trainer_name", QStringLiteral("Trainer %1").arg(i % 5)},
                      {"session_type", "Personal training"},
                      {"price", 40 + i % 10 + 0.5},
                      {"payment_status", i % 3 ? "pagato" : "da pagare"},
                      {"status", i % 4 ? "completed" : "NO_SHOW"},
                      {"trainer_notes", i % 2 ? QStringLiteral("Nota %1").arg(i) : QString()}};
        (i < 250 ? upcoming : recent).append(a);
    }
    for (int i = 0; i < 300; ++i)
        notes.append(QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                 {"title", QStringLiteral("Telefonata %1").arg(i)},
                                 {"content", QStringLiteral("Richiesta di cambio orario numero %1").arg(i)},
                                 {"author_name", "Marco Bianchi"},
                                 {"updated_at", "2026-03-05T10:00:00Z"}});
    return QJsonObject{
        {"identity", QJsonObject{{"display_name", "Giulia Rossi"}, {"username", "giulia"}, {"email", "g@example.org"}}},
        {"churn", QJsonObject{{"status", "active"}, {"days_inactive", 2}}},
        {"payments", QJsonObject{{"lifetime_revenue", 9876.5}, {"succeeded_count", 200}}},
        {"appointments", QJsonObject{{"upcoming_count", 250}, {"completed_count", 200}, {"no_show_count", 50},
                                     {"upcoming", upcoming}, {"recent", recent}}},
        {"subscriptions", subscriptions},
        {"anagrafica", QJsonObject{{"date_of_birth", "1992-01-01"}, {"city", "Milano"}}},
        {"crm_meta", QJsonObject{{"status", "attivo"}, {"external_id", "EXT-1"}}},
        {"notes", notes}};
}

// The texts the record shows of each item, for the reference list.
QStringList recordBenchTexts(const QJsonObject& d)
{
    // One text per item gives 200 + 500 + 300 = 1000 rows, the number main checks. A missing key
    // reads as an empty array, so an incomplete answer shows up as too few rows instead of an
    // error here.
    QStringList texts;
    for (const QJsonValue& v : d.value(QLatin1String("subscriptions")).toArray())
        texts << v.toObject().value(QLatin1String("plan_name_snapshot")).toString();
    const QJsonObject appts = d.value(QLatin1String("appointments")).toObject();
    for (const char* key : {"upcoming", "recent"})
        for (const QJsonValue& v : appts.value(QLatin1String(key)).toArray())
            texts << v.toObject().value(QLatin1String("trainer_name")).toString();
    for (const QJsonValue& v : d.value(QLatin1String("notes")).toArray())
        texts << v.toObject().value(QLatin1String("content")).toString();
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; otherwise the run needs no display. This has to
    // come before QApplication, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    testutil::TestApp bench;
    bench.storeSession("tok-t", testutil::TestApp::storedUser("t1", "marco", "tok-t", "trainer"));
    const QJsonObject answer = recordBenchAnswer();
    // Both sides request this path, so they receive the same bytes.
    bench.backend().on("GET", "/api/clients/c-1/full-details", standin::Reply::json(answer));
    QElapsedTimer t;
    std::vector<double> sheetMs, refMs;
    for (int round = 0; round < 11; ++round) {
        // Each round gets a new window, built and shown before the timer starts, so its cost falls
        // on neither side.
        QWidget window;
        window.resize(700, 900);
        window.show();
        t.start();
        {
            auto* sheet = new ClientFullDetailsSheet(bench.container(), QStringLiteral("c-1"), &window);
            sheet->resize(640, 860);
            sheet->show();
            QEventLoop loop;
            // Connected before the loading check. If the load has already ended by then, its
            // signal is past and exec() would wait for it in vain, hence the loop runs only while
            // the sheet is still loading.
            QObject::connect(sheet, &ClientFullDetailsSheet::loadFinished, &loop, &QEventLoop::quit);
            if (sheet->isLoading())
                loop.exec();
            // repaint() paints at once instead of queueing a paint event, so the time read on the
            // next line includes the first frame.
            sheet->repaint();
            sheetMs.push_back(double(t.nsecsElapsed()) / 1e6);
            // Checked after the time is taken, so the check costs nothing in the sample. A sheet
            // showing anything but the record ends the run with 1, as its time would describe
            // another screen.
            if (sheet->bodyState() != QLatin1String("record")) {
                std::fprintf(stderr, "the record did not load: %s\n", qPrintable(sheet->errorText().value_or(QString())));
                return 1;
            }
            // The sheet goes before the reference half, so the list view is not shown in a window
            // that still holds it.
            delete sheet;
        }
        // Handles events left over from the sheet before the timer starts again, so they are not
        // charged to the list view.
        QApplication::processEvents();
        t.start();
        {
            const ApiResponse r = benchloop::run(bench.api()->get(QStringLiteral("/api/clients/c-1/full-details")));
            QStringListModel model(recordBenchTexts(r.data.toObject()));
            // Declared after the model, so it is destroyed first and never points to a model that
            // is gone. Being on the stack, it also leaves the window's children before the window
            // itself is destroyed.
            QListView view(&window);
            view.resize(640, 860);
            view.setModel(&model);
            view.show();
            view.repaint();
            refMs.push_back(double(t.nsecsElapsed()) / 1e6);
            // Guards the reference: a short or failed answer would make the list look cheap and
            // spoil the ratio.
            if (model.rowCount() != 1000)
                return 1;
        }
        QApplication::processEvents();
    }
    const double sheet = benchrows::median(sheetMs);
    const double ratio = sheet / benchrows::median(refMs);
    benchrows::row("client record first frame, 200 subscriptions, 500 appointments, 300 notes (median)", "< 3x",
                   benchrows::fmt("%.2f ms", sheet), benchrows::fmt("%.2fx same GET into a plain list view", ratio),
                   ratio < 3.0);
    return 0;
}
