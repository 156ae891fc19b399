// The payments ledger. A payouts answer of 5,000 rows from the stand-in (loopback, in process)
// read, parsed, described and painted to the panel's first frame, against the same GET through
// the same ApiClient with its descriptions in a plain list view shown and painted the same
// way. And one receipt PDF built (a new process meets the first one cold), against a one-line
// PDF from the same writer in the same run. Growth: the first frame over 500 and 5,000 rows.
#include "bench_loop.h"
#include "bench_rows.h"

#include "core/net/api_client.h"
#include "core/theme/theme.h"
#include "features/payments/ledger/ledger_format.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "features/payments/ledger/receipt_pdf.h"
#include "support/test_app.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QStringListModel>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kLedgerBenchRows = 5000;

QJsonObject ledgerBenchPayouts(int count = kLedgerBenchRows)
{
    const char* sources[] = {"stripe", "cash", "pos", "bank", "card"};
    const char* fiscal[] = {"ok", "failed", "voided", "pending", "pending_local", nullptr};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject r{{"id", QStringLiteral("pay_%1").arg(i)},
                      {"amount", i % 17 == 0 ? -25.0 : 20.0 + (i % 90)},
                      {"source", sources[i % 5]},
                      {"status", i % 11 == 0 ? "pending" : "succeeded"},
                      {"description", QStringLiteral("Abbonamento mensile %1").arg(i)},
                      {"client_name", QStringLiteral("Cliente %1").arg(i)},
                      {"created_at", QStringLiteral("2026-03-%1T10:%2:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
                      {"local_payment_id", QStringLiteral("lp_%1").arg(i)},
                      {"receipt_url", QStringLiteral("https://pay.example.com/r/%1").arg(i)}};
        if (const char* f = fiscal[i % 6]) {
            r.insert("fiscal_status", f);
            r.insert("fiscal_receipt_number", QStringLiteral("0012-%1").arg(i, 4, 10, QLatin1Char('0')));
        }
        if (i % 17 == 0)
            r.insert("refund_of_payment_id", QStringLiteral("pay_%1").arg(i + 1));
        rows.append(r);
    }
    return QJsonObject{{"this_month_gym_revenue", 1234.5}, {"gym_revenue", 98765.0},
                       {"this_month_gym_revenue_stripe", 900}, {"this_month_gym_revenue_cash", 334.5},
                       {"transfers", rows}};
}

// The process's page faults so far (its threads' too): fresh memory the transfer touches.
double minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_minflt);
}

QByteArray ledgerReferencePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("Helvetica"), 10));
    p.drawText(QPointF(32, 48), QStringLiteral("RICEVUTA · EUR 55,00"));
    p.end();
    return bytes;
}

// The owner's ledger made in a shown window, its GET answered and parsed, the panel and its list
// painted: milliseconds to that frame, negative when it listed another number of rows.
double ledgerBenchFrame(testutil::TestApp& bench, int rows)
{
    QWidget window;
    window.resize(700, 700);
    window.show();
    QElapsedTimer t;
    t.start();
    LumoraDataSummary* ledger = LumoraDataSummary::owner(bench.container(), &window);
    ledger->resize(640, 600);
    ledger->show();
    QEventLoop loop;
    QObject::connect(ledger, &LumoraDataSummary::loadFinished, &loop, &QEventLoop::quit);
    if (ledger->isLoading())
        loop.exec();
    ledger->repaint();
    ledger->listView()->viewport()->repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const int listed = ledger->model()->rowCount();
    delete ledger;
    if (listed != rows) {
        std::fprintf(stderr, "the ledger listed %d rows of %d\n", listed, rows);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    // The ledger's first frame over 5,000 rows.
    QElapsedTimer t;
    testutil::TestApp bench;
    bench.storeSession("tok-o", testutil::TestApp::storedUser("o1", "laura", "tok-o", "owner"));
    const QJsonObject payouts = ledgerBenchPayouts();
    bench.backend().on("GET", "/api/owner/payouts", standin::Reply::json(payouts));
    QStringList names;
    for (const QJsonValue& v : payouts.value("transfers").toArray())
        names << v.toObject().value("description").toString();
    std::vector<double> frameMs, frameRef;
    for (int round = 0; round < 11; ++round) {
        frameMs.push_back(ledgerBenchFrame(bench, kLedgerBenchRows));
        if (frameMs.back() < 0)
            return 1;
        QApplication::processEvents();
        QWidget window;
        window.resize(700, 700);
        window.show();
        t.start();
        {
            const ApiResponse r = benchloop::run(bench.api()->get(QStringLiteral("/api/owner/payouts")));
            QStringList texts;
            for (const QJsonValue& v : r.data.toObject().value(QLatin1String("transfers")).toArray())
                texts << v.toObject().value(QLatin1String("description")).toString();
            QStringListModel model(texts);
            QListView view(&window);
            view.setUniformItemSizes(true);
            view.resize(640, 260);
            view.setModel(&model);
            view.show();
            view.repaint();
            view.viewport()->repaint();
            frameRef.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        QApplication::processEvents();
    }
    const double frame = benchrows::median(frameMs);
    benchrows::row("ledger first frame, 5,000 rows (median)", "< 80 ms",
                   benchrows::fmt("%.2f ms", frame),
                   benchrows::fmt("%.2fx same GET into a plain list view",
                                  frame / benchrows::median(frameRef)),
                   frame < 80.0);
    // Growth: the first frame over a tenth of the rows and over all of them, rounds alternating.
    {
        const QJsonObject fewer = ledgerBenchPayouts(kLedgerBenchRows / 10);
        std::vector<double> at[2], faults[2];
        for (int round = 0; round < 11; ++round) {
            for (int side = 0; side < 2; ++side) {
                const int k = (round + side) % 2;
                bench.backend().on("GET", "/api/owner/payouts", standin::Reply::json(k ? payouts : fewer));
                const double faultsBefore = minorFaults();
                at[k].push_back(ledgerBenchFrame(bench, k ? kLedgerBenchRows : kLedgerBenchRows / 10));
                faults[k].push_back(minorFaults() - faultsBefore);
                if (at[k].back() < 0)
                    return 1;
                QApplication::processEvents();
            }
        }
        benchrows::growth("Growth: ledger first frame", "500 -> 5,000 rows", benchrows::median(at[0]),
                          benchrows::median(at[1]), 2);
        // Fresh memory the 5,000-row answer's bytes land in is faulted in page by page.
        benchrows::info("  page faults, 5,000-row first frame (median of the growth rounds)",
                        benchrows::fmt("%.0f", benchrows::median(faults[1])) + " (500 rows: " +
                            benchrows::fmt("%.0f", benchrows::median(faults[0])) + ")",
                        "-");
    }
    // Then the receipt PDF: the first one of the process is the cold one a user meets, in a
    // process that has shown the ledger and its sheet (the theme's fonts resolved) by then.
    const QJsonObject row{{"id", "pay_1"}, {"amount", 50}, {"iva_rate_percent", 10}, {"description", "Mensile"},
                          {"client_name", "Giulia Rossi"}, {"created_at", "2026-03-05T10:00:00Z"},
                          {"receipt_code", "RS/2026 0001"}, {"source", "stripe"}, {"payment_method", "card"}};
    const QJsonObject pdfPayouts{{"prices_include_iva", false}, {"gym_name", "Palestra Demo"},
                                 {"issuer", QJsonObject{{"display_name", "Palestra Demo SSD"}, {"vat_number", "01234567890"},
                                                        {"address", "Via Roma 12, Milano"}}},
                                 {"tax_regime_meta", QJsonObject{{"regime", "ssd"}, {"disclosure", "Operazione esclusa da IVA."}}}};
    t.start();
    const QByteArray cold = buildReceiptPdf(ledger::receiptFigures(row, pdfPayouts));
    const double coldMs = double(t.nsecsElapsed()) / 1e6;
    t.start();
    ledgerReferencePdf();
    const double coldRef = double(t.nsecsElapsed()) / 1e6;
    std::vector<double> pdfMs, pdfRef;
    for (int round = 0; round < 21; ++round) {
        t.start();
        const QByteArray b = buildReceiptPdf(ledger::receiptFigures(row, pdfPayouts));
        pdfMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        const QByteArray r = ledgerReferencePdf();
        pdfRef.push_back(double(t.nsecsElapsed()) / 1e6);
        if (b.size() < 1000 || r.isEmpty())
            return 1;
    }
    if (!cold.startsWith("%PDF"))
        return 1;
    benchrows::row("receipt PDF, first of the process", "< 30 ms", benchrows::fmt("%.2f ms", coldMs),
                   benchrows::fmt("%.2fx one-line PDF, first", coldMs / coldRef), coldMs < 30.0);
    const double warm = benchrows::median(pdfMs);
    benchrows::row("receipt PDF (median of 21)", "< 30 ms", benchrows::fmt("%.2f ms", warm),
                   benchrows::fmt("%.2fx one-line PDF", warm / benchrows::median(pdfRef)),
                   warm < 30.0);

    return 0;
}
