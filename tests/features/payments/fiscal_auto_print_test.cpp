#include "features/payments/fiscal/fiscal_auto_print_service.h"
#include "features/payments/fiscal/fiscal_print_registry.h"
#include "features/payments/fiscal/fiscal_providers.h"

#include "core/platform/hosted_db.h"
#include "core/state/core_providers.h"
#include "support/fake_rt_printer.h"
#include "support/file_modes.h"
#include "support/standin_backend.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using fakert::FakeRtPrinter;
using fakert::PrinterReply;

namespace {

// The masked configuration can hold "***" in place of the printer's address, and the service has
// to treat that as no address.
QJsonObject autoPrintConfig(const QString& provider, const QString& ip, const QString& model)
{
    return QJsonObject{{"fiscal_provider", provider},
                       {"fiscal_provider_config_masked",
                        QJsonObject{{"printer_ip", ip}, {"printer_model", model}}}};
}

// A row in the state that asks for a print. The gym is a parameter so that a test can send a row
// of another one.
QJsonObject pendingRow(const QString& id, const QString& gym = "g1")
{
    return QJsonObject{{"id", id}, {"gym_id", gym}, {"fiscal_status", "pending_local"},
                       {"amount", 45}, {"payment_method", "card"}, {"description", "Mensile"}};
}

// The stand-in backend, the realtime endpoint, one simulated Custom printer and the service.
struct AutoPrintRig {
    // Members are destroyed in reverse order: the service goes first, while the registry, the
    // events its callback appends to, the printer and the app still exist.
    testutil::TestApp app;
    standin::StandinRealtime realtime;
    FakeRtPrinter printer;
    std::shared_ptr<FiscalPrintRegistry> registry;
    QList<FiscalAutoPrintEvent> events;
    std::unique_ptr<FiscalAutoPrintService> service;

    // With beforeOpen: the registry of the application's data folder, as the host opens it,
    // once beforeOpen has prepared that folder.
    explicit AutoPrintRig(QJsonObject config,
                          const std::function<void(const QString& dataDir)>& beforeOpen = {})
    {
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. A failure is recorded and the construction goes on.
        EXPECT_TRUE(realtime.start());
        EXPECT_TRUE(printer.listen());
        standin::initRealtime(app.container(), realtime);
        app.backend().on("GET", "/api/owner/fiscal-provider", standin::Reply::json(config));
        app.backend().on("POST", "/api/owner/payments/:id/fiscal-confirm",
                         standin::Reply::json(QJsonObject{{"status", "ok"}}));
        if (beforeOpen) {
            // The folder is prepared before forGym() opens the registry, so the registry meets
            // whatever files were left there.
            beforeOpen(app.container().read(appPathsProvider)->dataDir);
            registry = app.container().read(fiscalPrintRegistriesProvider)->forGym("g1");
        } else {
            // A known path under the test's own folder, which tests open again by hand to see what
            // was written.
            registry = std::make_shared<FiscalPrintRegistry>(app.dir() + "/fiscal", "g1");
        }
        RtDriverOptions driver;
        // The simulated printer listens on a port of its own, so the driver has to be told which
        // one.
        driver.port = printer.port();
        // The callback captures this, so the rig must stay where it is while the service lives.
        service = std::make_unique<FiscalAutoPrintService>(
            fiscalBackendOn(app.api()), [this](const FiscalAutoPrintEvent& e) { events.append(e); },
            FiscalAutoPrintService::Scope{app.container().read(hostedDbProvider), "g1", registry},
            driver);
    }

    // Counts the confirmations of payment p1 alone; those of other ids are not seen here.
    int confirms() { return int(app.backend().requestsTo("POST", "/api/owner/payments/p1/fiscal-confirm").size()); }
    bool joined() const { return !realtime.joinsOf("realtime:fiscal-auto-print").isEmpty(); }
};

} // namespace

TEST(FiscalAutoPrint, StaysDormantWithoutAUsablePrinter)
{
    // Three ways to have no usable printer: no provider, no model, and an address that is masked.
    for (const QJsonObject& config :
         {autoPrintConfig("none", "127.0.0.1", "custom_q3x"), autoPrintConfig("local_app", "127.0.0.1", ""),
          autoPrintConfig("local_app", "***", "custom_q3x")}) {
        AutoPrintRig rig(config);
        EXPECT_FALSE(testutil::run(rig.service->start()));
        EXPECT_FALSE(testutil::run(rig.service->start()));
        // The second start() finds the answer of the first and asks the backend nothing.
        EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/owner/fiscal-provider").size(), 1);
        rig.service->handlePaymentEvent(pendingRow("p1"));
        // The result is not checked: the wait only gives an unwanted print time to show up, and
        // the printer and the channel are looked at afterwards.
        testutil::waitUntil([&] { return !rig.events.isEmpty(); }, 300);
        EXPECT_TRUE(rig.printer.requests().isEmpty());
        EXPECT_FALSE(rig.joined());
    }
}

TEST(FiscalAutoPrint, PrintsAPendingRowOfTheGymOnceAndConfirmsIt)
{
    AutoPrintRig rig(autoPrintConfig("local_app", "127.0.0.1", "custom_q3x"));
    // The number puts the second argument first, each padded to four digits: (7, 3) is reported as
    // 0003-0007.
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(7, 3)));
    ASSERT_TRUE(testutil::run(rig.service->start()));
    // A change emitted before the channel is joined would reach nobody, so the join comes first.
    ASSERT_TRUE(testutil::waitUntil([&] { return rig.joined(); }));
    const QJsonArray bindings = rig.realtime.joinsOf("realtime:fiscal-auto-print")[0].postgresChanges;
    // Both subscriptions are narrowed to the gym by their filter. The service's own check of the
    // gym is tried next, with a row handed to it directly.
    ASSERT_EQ(bindings.size(), 2);
    for (const QJsonValue b : bindings) {
        EXPECT_EQ(b["table"].toString(), "payments");
        EXPECT_EQ(b["filter"].toString(), "gym_id=eq.g1");
    }
    // Another gym's row, a row not pending and one without id print nothing.
    rig.service->handlePaymentEvent(pendingRow("p9", "g2"));
    QJsonObject done = pendingRow("p8");
    done["fiscal_status"] = "printed";
    rig.service->handlePaymentEvent(done);
    rig.service->handlePaymentEvent(pendingRow(""));
    // The INSERT and an UPDATE of the same row while the first print runs: one print.
    ASSERT_GE(rig.realtime.emitChange("public", "payments", "INSERT", pendingRow("p1")), 1);
    rig.realtime.emitChange("public", "payments", "UPDATE", pendingRow("p1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return rig.events.size() == 1; }));
    ASSERT_TRUE(rig.events[0].success);
    EXPECT_EQ(rig.events[0].receiptNumber, "0003-0007");
    const auto confirms = rig.app.backend().requestsTo("POST", "/api/owner/payments/p1/fiscal-confirm");
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_EQ(confirms[0].json()["receipt_number"].toString(), "0003-0007");
    EXPECT_EQ(confirms[0].json()["raw_response"]["driver"].toString(), "custom_q3x");
    // Printed and confirmed: a later UPDATE still "pending_local" is ignored.
    rig.realtime.emitChange("public", "payments", "UPDATE", pendingRow("p1"));
    // A second event would end this wait early. Without one it runs out, and both counts must
    // still be one.
    testutil::waitUntil([&] { return rig.events.size() > 1; }, 300);
    EXPECT_EQ(rig.printer.requests().size(), 1);
    EXPECT_EQ(rig.events.size(), 1);
    testutil::run(rig.service->stop());
    EXPECT_TRUE(testutil::waitUntil([&] { return rig.realtime.leaves().contains("realtime:fiscal-auto-print"); }));
}

// The receipts' numbers are the owner's alone, as the rest of the data folder: the folder
// 0700 and its file 0600, also those an older build left readable by everyone.
TEST(FiscalAutoPrint, TheRegistryOfPrintedNumbersIsTheOwnersAlone)
{
    // The modes of new files pass through the process's umask, so it is held for this test;
    // otherwise the machine's setting could make them right by chance.
    testutil::ScopedUmask umask;
    for (const bool olderBuild : {false, true}) {
        SCOPED_TRACE(olderBuild ? "left readable" : "new");
        QString folder;
        QString file;
        // The lambda runs inside the rig's constructor and fills folder and file, which is why
        // both are declared before the rig.
        AutoPrintRig rig(autoPrintConfig("local_app", "127.0.0.1", "custom_q3x"),
                         [&](const QString& dataDir) {
                             folder = QDir(dataDir).filePath("fiscal");
                             file = QDir(folder).filePath("fiscal-prints-g1.json");
                             if (!olderBuild)
                                 return;
                             ASSERT_TRUE(QDir().mkpath(folder));
                             QFile old(file);
                             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                             old.write(R"({"confirmed":["p0"],"unconfirmed":{}})");
                             old.close();
                             // Set after writing, since the umask would otherwise decide the modes
                             // the registry finds.
                             ASSERT_TRUE(testutil::setFileMode(folder, 0755));
                             ASSERT_TRUE(testutil::setFileMode(file, 0644));
                         });
        // An ASSERT that fails in the lambda leaves only the lambda, and an empty folder here
        // would mean that it never ran.
        ASSERT_FALSE(folder.isEmpty());
        rig.printer.route("POST", "/api/v1/commands",
                          PrinterReply::text(200, fakert::customSuccess(7, 3)));
        ASSERT_TRUE(testutil::run(rig.service->start()));
        rig.service->handlePaymentEvent(pendingRow("p1"));
        ASSERT_TRUE(testutil::waitUntil([&] { return rig.events.size() == 1; }));
        ASSERT_TRUE(rig.events[0].success);
        EXPECT_EQ(testutil::fileMode(folder), QStringLiteral("0700"));
        EXPECT_EQ(testutil::fileMode(file), QStringLiteral("0600"));
        const FiscalPrintRegistry reread(folder, "g1");
        EXPECT_TRUE(reread.isConfirmed("p1"));
        // p0 is known only where the older file was left: tightening the modes and adding p1 must
        // keep its content.
        EXPECT_EQ(reread.isConfirmed("p0"), olderBuild);
    }
}

TEST(FiscalAutoPrint, AFailedPrintIsReportedAndPrintedOnTheNextChange)
{
    AutoPrintRig rig(autoPrintConfig("local_app", "127.0.0.1", "custom_q3x"));
    int calls = 0;
    // The first reply is a refusal with HTTP status 200: success is read from the body, not from
    // the status.
    rig.printer.route("POST", "/api/v1/commands", [&](const fakert::PrinterRequest&) {
        return ++calls == 1 ? PrinterReply::text(200, "{\"ok\":false}")
                            : PrinterReply::text(200, fakert::customSuccess(8, 3));
    });
    ASSERT_TRUE(testutil::run(rig.service->start()));
    rig.service->handlePaymentEvent(pendingRow("p1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return rig.events.size() == 1; }));
    EXPECT_FALSE(rig.events[0].success);
    EXPECT_EQ(rig.events[0].errorMessage, "Errore stampante Custom: sconosciuto");
    EXPECT_EQ(rig.confirms(), 0);
    // The failed attempt must have given up its hold on p1, or this second event would be ignored.
    rig.service->handlePaymentEvent(pendingRow("p1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return rig.events.size() == 2; }));
    EXPECT_TRUE(rig.events[1].success);
    EXPECT_EQ(rig.events[1].receiptNumber, "0003-0008");
    EXPECT_EQ(calls, 2);
}

TEST(FiscalAutoPrint, AnUnconfirmedNumberIsConfirmedAgainNeverPrintedAgain)
{
    AutoPrintRig rig(autoPrintConfig("local_app", "127.0.0.1", "custom_q3x"));
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(7, 3)));
    // A later on() for the same route replaces the earlier reply, here the rig's good one and
    // further down this failing one.
    rig.app.backend().on("POST", "/api/owner/payments/:id/fiscal-confirm",
                         standin::Reply::json(QJsonObject{{"detail", "down"}}, 500));
    ASSERT_TRUE(testutil::run(rig.service->start()));
    rig.service->handlePaymentEvent(pendingRow("p1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return rig.events.size() == 1; }));
    EXPECT_FALSE(rig.events[0].success);
    // The receipt is already on paper although the event is a failure, so the message carries its
    // number and names the action that finishes the job.
    EXPECT_TRUE(rig.events[0].errorMessage->startsWith("Scontrino stampato (N. 0003-0007) ma salvataggio nel sistema fallito: "))
        << rig.events[0].errorMessage->toStdString();
    EXPECT_TRUE(rig.events[0].errorMessage->endsWith(". Riprova \"Riconferma scontrino\"."));

    // The number survives on disk, for this gym.
    FiscalPrintRegistry reread(rig.app.dir() + "/fiscal", "g1");
    ASSERT_TRUE(reread.unconfirmed("p1").has_value());
    EXPECT_EQ(reread.unconfirmed("p1")->receiptNumber, "0003-0007");
    EXPECT_FALSE(FiscalPrintRegistry(rig.app.dir() + "/fiscal", "g2").unconfirmed("p1").has_value());

    rig.app.backend().on("POST", "/api/owner/payments/:id/fiscal-confirm",
                         standin::Reply::json(QJsonObject{{"status", "ok"}}));
    rig.service->handlePaymentEvent(pendingRow("p1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return rig.events.size() == 2; }));
    EXPECT_TRUE(rig.events[1].success);
    // With a number on record the second event only confirms: the printer has still seen one
    // request.
    EXPECT_EQ(rig.printer.requests().size(), 1);
    const auto confirms = rig.app.backend().requestsTo("POST", "/api/owner/payments/p1/fiscal-confirm");
    ASSERT_EQ(confirms.size(), 2);
    EXPECT_EQ(confirms[1].json()["receipt_number"].toString(), "0003-0007");
    // The time of issue is kept with the number, so the retry sends the first one again rather
    // than the time of the retry.
    EXPECT_EQ(confirms[1].json()["emitted_at"], confirms[0].json()["emitted_at"]);
    EXPECT_TRUE(FiscalPrintRegistry(rig.app.dir() + "/fiscal", "g1").isConfirmed("p1"));
}

TEST(FiscalAutoPrint, DelegatesAndAThrowingPrinter)
{
    // Built by hand instead of with the rig, because here the print delegate itself has to throw.
    testutil::TestApp app;
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(app.container(), realtime);
    auto registry = std::make_shared<FiscalPrintRegistry>(app.dir() + "/f", "g1");
    QList<FiscalAutoPrintEvent> events;
    auto service = FiscalAutoPrintService::withDelegates(
        []() -> QCoro::Task<QJsonObject> {
            co_return autoPrintConfig("local_app", "127.0.0.1", "epson_fp90");
        },
        [&](const FiscalAutoPrintEvent& e) { events.append(e); },
        [](QString, QJsonObject, QString, QString) -> QCoro::Task<LocalPrintResult> {
            throw std::invalid_argument("amount is not a number");
            // Not reached, but it makes the lambda a coroutine: the exception is then held in the
            // task and thrown where it is awaited. Without it the call itself would throw.
            co_return LocalPrintResult{};
        },
        FiscalAutoPrintService::Scope{app.container().read(hostedDbProvider), "g1", registry});
    ASSERT_TRUE(testutil::run(service->start()));
    service->handlePaymentEvent(pendingRow("p1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return events.size() == 1; }));
    EXPECT_FALSE(events[0].success);
    // The user reads Italian; the fault itself goes to the log.
    EXPECT_EQ(events[0].errorMessage, "Operazione non riuscita. Riprova.");
    // The in-flight mark has to go even when printing throws, or p1 would be held back from later
    // attempts.
    EXPECT_FALSE(registry->isInFlight("p1"));
}
