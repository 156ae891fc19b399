/*
 * Tests the payments ledger from its pure rules up to the panel on screen. The first part checks
 * formatting, row rules and receipt figures with tables; the second compares PayoutsAnswer, which
 * can keep the rows as bytes, with a whole JSON parse of the same body; the rest drives the
 * LumoraDataSummary panel, its sheets and its dialogs. Panel tests use LedgerTest, which replaces
 * the link opener, the timers and the file layer before a panel is made. Its open() sets the
 * answer, makes the panel and waits for the first load, so the first reload of a test is load
 * number two. Timers move only when a test advances them.
 */
#include "features/payments/ledger/lumora_data_summary.h"

#include "core/net/api_client.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "features/payments/fiscal/fiscal_print_registry.h"
#include "features/payments/fiscal/fiscal_providers.h"
#include "features/payments/ledger/ledger_answer.h"
#include "features/payments/ledger/ledger_format.h"
#include "features/payments/ledger/receipt_pdf.h"
#include "features/payments/ledger/receipt_widgets.h"
#include "features/payments/ledger/refund_dialog.h"
#include "features/session/providers/gym_provider.h"
#include "kit/app_overlay.h"
#include "support/entrances.h"
#include "support/fake_rt_printer.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoroSignal>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QGraphicsEffect>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Each mode of the panel reads its own path, so counting requests per path shows which one was
// asked.
const QString kLedgerOwnerPath = QStringLiteral("/api/owner/payouts");
const QString kLedgerProPath = QStringLiteral("/api/professional/payouts");

// Saves under a folder of the test; share() waits for the gate when one is set, then says
// there is no sharing.
class LedgerTestFiles : public ReceiptFileLayer {
public:
    // Read through folder() at each use, so a test can point it elsewhere while the panel is open.
    QString dir;
    // Not owned: a test that sets it must keep the object alive until share() has gone on, and
    // clear the pointer before the object dies.
    QObject* gate = nullptr;
    QString folder() const override { return dir; }
    QCoro::Task<> share(QByteArray, QString) override
    {
        // The name change serves as a ready-made signal: calling setObjectName() with a new name
        // on the gate lets the waiting share() continue.
        if (gate)
            co_await qCoro(gate, &QObject::objectNameChanged);
        // This exception is what sends a download on to saving a file under folder().
        throw DocumentSharingUnavailable();
    }
};

QJsonObject ledgerPayouts(QJsonArray rows, QJsonObject extra = {})
{
    // The month's parts add up to its total: 200 by Stripe and 120.5 in cash make 320.5.
    QJsonObject p{{"this_month_gym_revenue", 320.5}, {"gym_revenue", 1500},
                  {"this_month_gym_revenue_stripe", 200}, {"this_month_gym_revenue_cash", 120.5},
                  {"gym_revenue_stripe", 1500}, {"gym_revenue_cash", 0},
                  {"this_month_earned", 80}, {"total_earned", 400}, {"transfers", rows}};
    // insert() replaces a member that is already there, so extra can override any default,
    // "transfers" included. One test uses that to put an object where the list belongs.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

QJsonArray ledgerRows(int n)
{
    QJsonArray rows;
    // The index can be read off a row: row i has id p followed by i and the amount 10 + i, so
    // p3999 carries 4009. As completed cash rows without a fiscal status they offer no action.
    for (int i = 0; i < n; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"amount", 10 + i}, {"source", "cash"},
                                {"created_at", "2026-03-05T10:00:00Z"}});
    return rows;
}

// A compact body of n rows with one row's text replaced (a fault put in by hand).
QByteArray ledgerBodyWith(int n, const QByteArray& from, const QByteArray& to)
{
    // QJsonObject writes its keys in sorted order, so a row begins with its amount and ends with
    // its source, and the replaced pieces count on that. Only the first match is changed, so the
    // text has to belong to one row: "amount":3997 is found in row p3987 alone.
    QByteArray body = QJsonDocument(ledgerPayouts(ledgerRows(n))).toJson(QJsonDocument::Compact);
    const qsizetype at = body.indexOf(from);
    EXPECT_GE(at, 0) << from.constData();
    return body.replace(at, from.size(), to);
}

// A pool of one thread that a test can hold: while held, what is queued on it waits.
class LedgerHeldPool {
public:
    // With a single thread, one task that blocks holds back everything queued behind it.
    LedgerHeldPool() { pool->setMaxThreadCount(1); }
    ~LedgerHeldPool()
    {
        // Must come before waitForDone(), which would otherwise wait for a task that is itself
        // waiting for this release. Once the pool is done, nothing uses the semaphores any more.
        release();
        pool->waitForDone();
    }
    void hold()
    {
        // Calls must alternate with release(): a second hold() would queue its task behind the
        // blocked one and wait for it without end.
        pool->start([this] {
            m_holding.release();
            m_release.acquire();
        });
        // Returns only when the task is running, so the caller knows that the thread is taken.
        m_holding.acquire();
        m_held = true;
    }
    void release()
    {
        // The exchange makes a repeated release(), such as the destructor's after a test's own, do
        // nothing. A spare permit would let the next hold() end at once.
        if (std::exchange(m_held, false))
            m_release.release();
    }
    // Shared, because the container keeps the pool as well once a test has put it behind the
    // provider.
    const std::shared_ptr<QThreadPool> pool = std::make_shared<QThreadPool>();

private:
    bool m_held = false;
    QSemaphore m_holding;
    QSemaphore m_release;
};

QStringList ledgerLabelTexts(QWidget* root)
{
    QStringList out;
    // isHidden() asks about the label itself, so a label inside a parent that is not yet shown
    // still counts, unlike with isVisible().
    for (QLabel* l : root->findChildren<QLabel*>())
        if (!l->isHidden() && !l->text().isEmpty())
            out.append(l->text());
    return out;
}

// A signed-in owner of gym g1 at 1280 x 800, links recorded, timers manual, files in a
// folder of the test.
class LedgerTest : public ::testing::Test {
protected:
    // The timeouts are a parameter for the derived fixture further down, which needs a request to
    // time out within the test.
    explicit LedgerTest(ApiTimeouts timeouts = TestApp::steadyTimeouts())
        : app(timeouts)
    {
        // Session, gym and overrides are in place before any panel exists, so a panel finds them
        // when it reads its providers.
        app.storeSession("tok-o", TestApp::storedUser("o1", "laura", "tok-o", "owner"));
        c().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("g1")));
        opener = std::make_shared<RecordingUrlOpener>();
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<TimerSource>(ledgerTimersProvider, timers);
        files->dir = downloads.path();
        // The container holds the same object as the fixture, so a later change of its folder or
        // gate reaches a panel that is already open.
        c().overrideWith<ReceiptFileLayer>(receiptFileLayerProvider, files);
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~LedgerTest() override
    {
        // Sheets and panel are taken down while the window and the container still exist, and the
        // round of events lets queued work run before they go. A test that made no panel leaves
        // the pointer null, which delete accepts.
        for (AppSheet* s : overlay->sheets())
            s->close();
        delete ledger.data();
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int count(const char* method, const QString& path) { return int(backend().requestsTo(method, path).size()); }

    LumoraDataSummary* open(const QJsonObject& payouts, LedgerMode mode = LedgerMode::owner)
    {
        // The answer has to be set first, because making the panel starts the first load.
        backend().on("GET", mode == LedgerMode::owner ? kLedgerOwnerPath : kLedgerProPath, Reply::json(payouts));
        ledger = mode == LedgerMode::owner ? LumoraDataSummary::owner(c(), &window)
                                           : LumoraDataSummary::professional(c(), &window);
        ledger->setGeometry(0, 0, 640, 700);
        ledger->show();
        // The panel was put into the window after the overlay and would lie above it; raising the
        // overlay keeps sheets and messages on top.
        overlay->raise();
        EXPECT_TRUE(waitUntil([&] { return !ledger->isLoading(); }));
        return ledger;
    }
    QString snack() const { return overlay->currentSnackText(); }
    // A dialog grows in from nothing: clicks land where its buttons are once it has.
    static AppSheet* settled(AppSheet* sheet)
    {
        EXPECT_TRUE(sheet);
        // A null sheet is recorded as a failure and handed back as it is, so the caller can still
        // stop on it.
        if (sheet) {
            testutil::finishEntrances(sheet->content()->parentWidget());
            // The graphics effect belongs to the entrance, so its removal tells that the sheet has
            // fully come in.
            EXPECT_TRUE(waitUntil([&] { return sheet->content()->parentWidget()->graphicsEffect() == nullptr; }));
        }
        return sheet;
    }
    bool reloadsTo(int n, LedgerMode mode = LedgerMode::owner)
    {
        const QString path = mode == LedgerMode::owner ? kLedgerOwnerPath : kLedgerProPath;
        // n counts all loads since the test began, the first included. Both conditions are needed:
        // the backend counts a request when it arrives, which is before the panel has shown the
        // answer.
        return waitUntil([&] { return count("GET", path) >= n && !ledger->isLoading(); });
    }
    int rowOf(const QString& id) const
    {
        for (int i = 0; i < ledger->model()->rowCount(); ++i)
            if (ledger->model()->rowAt(i).id == id)
                return i;
        return -1;
    }

    // Declared first and so destroyed last: the window and the widgets in it go before the
    // container they were built on.
    TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    std::shared_ptr<RecordingUrlOpener> opener;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    QTemporaryDir downloads;
    std::shared_ptr<LedgerTestFiles> files = std::make_shared<LedgerTestFiles>();
    // A QPointer turns null by itself when the panel is deleted, which one test does halfway
    // before making a new one.
    QPointer<LumoraDataSummary> ledger;
};

} // namespace

// ---- pure rules

TEST(LedgerFormat, FiscalDatesPillsAndRegimes)
{
    // Tokyo is nine hours ahead of UTC, so a conversion to local time would show: 23:30 UTC on 31
    // December would become 1 January.
    testutil::ScopedTimeZone zone("Asia/Tokyo");
    // A time with an offset is brought to UTC: 00:30 at +02:00 is 22:30 of the day before. A time
    // without an offset stays as it is, and a text that is not in ISO form is given back
    // unchanged.
    const struct { const char* in; const char* out; } dates[] = {
        {"2025-03-07T09:05:00", "7 mar 2025 alle 09:05"},
        {"2025-12-31T23:30:00Z", "31 dic 2025 alle 23:30"},
        {"2025-03-07T00:30:00+02:00", "6 mar 2025 alle 22:30"},
        {"2025-03-07T09:05:00.123456+00:00", "7 mar 2025 alle 09:05"},
        {"07/03/2025", "07/03/2025"},
    };
    for (const auto& d : dates)
        EXPECT_EQ(ledger::formatFiscalDate(d.in), QString::fromUtf8(d.out)) << d.in;

    // The status is matched with its exact case. "Submitted" is therefore unknown like "rejected",
    // and both get the grey pill with the status in capitals.
    const struct { const char* status; const char* text; QColor color; } pills[] = {
        {"submitted", "AdE OK", QColor(0x22, 0xC5, 0x5E)}, {"queued", "AdE IN CODA", QColor(0xB4, 0x53, 0x09)},
        {"failed", "AdE ERRORE", QColor(0xDC, 0x26, 0x26)}, {"rejected", "REJECTED", QColor(0x9E, 0x9E, 0x9E)},
        {"Submitted", "SUBMITTED", QColor(0x9E, 0x9E, 0x9E)},
    };
    for (const auto& p : pills) {
        AdeStatusPill pill(p.status);
        EXPECT_EQ(pill.text(), p.text);
        EXPECT_EQ(pill.color(), p.color) << p.status;
    }

    // Case does not matter for the regime but blanks do: "ssd" counts, "asd " with a trailing
    // blank does not.
    EXPECT_TRUE(ledger::isRicevutaSportivaRegime(QStringLiteral("ASD")));
    EXPECT_TRUE(ledger::isRicevutaSportivaRegime(QStringLiteral("ssd")));
    EXPECT_FALSE(ledger::isRicevutaSportivaRegime(QStringLiteral("asd ")));
    EXPECT_FALSE(ledger::isRicevutaSportivaRegime(QStringLiteral("ordinario")));
    EXPECT_FALSE(ledger::isRicevutaSportivaRegime(std::nullopt));

    // Ledger dates are UTC days whatever the PC's zone.
    EXPECT_EQ(ledger::formatDate("2026-03-05T23:30:00Z"), "5 mar");
    // 00:30 at +02:00 is 22:30 UTC on the 4th, hence the earlier day.
    EXPECT_EQ(ledger::formatDate("2026-03-05T00:30:00+02:00"), "4 mar");
    EXPECT_EQ(ledger::formatFullDate("2024-03-05T10:00:00"), "5 mar 2024");
    // An unreadable date gives an empty text here, while formatFiscalDate() above gives the input
    // back.
    EXPECT_EQ(ledger::formatDate("ieri"), "");
}

TEST(LedgerFormat, FiscalBlockShowsNumberDateAndVoidedOnlyWhenExact)
{
    // A number made of blanks counts as none, and without a number the whole block stays empty
    // although date and statuses are given.
    FiscalReceiptBlock blank("   ", QStringLiteral("2025-03-07T09:05:00"), QStringLiteral("ok"), QStringLiteral("submitted"));
    EXPECT_TRUE(blank.isEmptyBox());
    EXPECT_TRUE(blank.texts().isEmpty());
    // Either way of taking no room is accepted: no preferred width, or a maximum size of zero.
    EXPECT_EQ(blank.sizeHint().width() <= 0 || blank.maximumSize() == QSize(0, 0), true);

    // The number is trimmed, and an empty AdE status gives no pill at all rather than a grey one.
    FiscalReceiptBlock voided(" 0003-0007 ", QStringLiteral("07/03/2025"), QStringLiteral("voided"), QStringLiteral(""));
    EXPECT_EQ(voided.texts(), (QStringList{"SCONTRINO FISCALE", "N. 0003-0007", "Emesso il 07/03/2025", "ANNULLATO"}));
    EXPECT_EQ(voided.pill(), nullptr);

    // "VOIDED" in capitals is not the status that marks a receipt as annulled, and without a date
    // the line with the date is left out.
    FiscalReceiptBlock capitals("12", std::nullopt, QStringLiteral("VOIDED"), QStringLiteral("queued"));
    EXPECT_EQ(capitals.texts(), (QStringList{"SCONTRINO FISCALE", "N. 12"}));
    ASSERT_NE(capitals.pill(), nullptr);
    EXPECT_EQ(capitals.pill()->text(), "AdE IN CODA");
}

TEST(LedgerFormat, RowRulesTable)
{
    // After the row and the owner flag come the expected answers. The cases together pin that a
    // refund needs an owner, a completed positive card or Stripe payment with a local payment id,
    // and no earlier refund; a row without a source counts as Stripe. A new fiscal receipt needs a
    // failed status and an id, which may be a number.
    const struct {
        const char* name;
        QJsonObject row;
        bool owner;
        bool refund, refiscal, print, storno, completed;
    } cases[] = {
        {"cash completed", {{"id", "a"}, {"amount", 20}, {"source", "cash"}, {"local_payment_id", "L1"}}, true,
         false, false, false, false, true},
        {"card with local id", {{"id", "b"}, {"amount", 20}, {"source", "card"}, {"local_payment_id", "L2"}}, true,
         true, false, false, false, true},
        {"stripe default source", {{"id", "c"}, {"amount", 20}, {"local_payment_id", "L3"}}, true, true, false, false,
         false, true},
        {"card without local id", {{"id", "d"}, {"amount", 20}, {"source", "card"}}, true, false, false, false, false, true},
        {"pending card", {{"id", "e"}, {"amount", 20}, {"source", "card"}, {"local_payment_id", "L4"}, {"status", "pending"}},
         true, false, false, false, false, false},
        {"fiscal failed without id", {{"amount", 20}, {"source", "cash"}, {"fiscal_status", "failed"}}, true, false, false,
         false, false, true},
        {"fiscal failed with id", {{"id", 7}, {"amount", 20}, {"source", "cash"}, {"fiscal_status", "failed"}}, true, false,
         true, false, false, true},
        {"pending local", {{"id", "f"}, {"amount", 20}, {"source", "pos"}, {"fiscal_status", "pending_local"}}, true, false,
         false, true, false, true},
        {"storno negative", {{"id", "g"}, {"amount", -20}, {"source", "card"}, {"local_payment_id", "L5"}}, true, false,
         false, false, true, true},
        {"refunded status", {{"id", "h"}, {"amount", 20}, {"status", "refunded"}, {"local_payment_id", "L6"}}, true, false,
         false, false, true, false},
        {"refunded by a storno", {{"id", "r1"}, {"amount", 20}, {"source", "card"}, {"local_payment_id", "L7"}}, true,
         false, false, false, false, true},
        {"professional", {{"id", "i"}, {"amount", 20}, {"source", "card"}, {"local_payment_id", "L8"}, {"fiscal_status", "failed"}},
         false, false, false, false, false, true},
    };
    // A row cannot tell by itself that another one refunded it, so the ids are gathered from the
    // whole list and passed in.
    const QSet<QString> refunded{QStringLiteral("r1")};
    for (const auto& t : cases) {
        const ledger::LedgerRow r = ledger::describeRow(t.row, refunded, t.owner);
        EXPECT_EQ(r.canRefund, t.refund) << t.name;
        EXPECT_EQ(r.canRefiscalize, t.refiscal) << t.name;
        EXPECT_EQ(r.canPrintLocal, t.print) << t.name;
        EXPECT_EQ(r.storno, t.storno) << t.name;
        EXPECT_EQ(r.completed, t.completed) << t.name;
    }
    // The minus goes before the currency sign, and a negative amount alone is enough for the
    // STORNO label, whatever the source.
    const ledger::LedgerRow storno = ledger::describeRow({{"amount", -50}, {"source", "card"}}, {}, true);
    EXPECT_EQ(storno.amountText(), "-€50.00");
    EXPECT_EQ(ledger::sourceChipInfo(storno.source, storno.storno).label, "STORNO");
    // The refunded payment keeps its positive amount and is only drawn in grey.
    const ledger::LedgerRow greyed = ledger::describeRow({{"id", "r1"}, {"amount", 20}}, refunded, true);
    EXPECT_TRUE(greyed.refunded);
    EXPECT_EQ(greyed.amountColor(), QColor(0x9E, 0x9E, 0x9E));
    const ledger::LedgerRow pending =
        ledger::describeRow({{"amount", 12.5}, {"status", "processing"}, {"created_at", "2026-03-05T00:30:00+02:00"}}, {}, true);
    // A status that is not completed is added to the date, and the day is the UTC one: 00:30 at
    // +02:00 on the 5th falls on the 4th.
    EXPECT_EQ(pending.dateText, "4 mar · in elaborazione");
    EXPECT_EQ(pending.amountText(), "+€12.50");
}

TEST(LedgerFormat, ReceiptFiguresAddUpAndNameTheFile)
{
    // All results are in cents. Prices include VAT unless the payouts say otherwise, the row's
    // rate goes before the regime's default, and a fraction of the rate is cut: 22.9 counts as 22,
    // so 122 splits into 100 and 22. A rate of 0 is a rate and keeps the default out; with no rate
    // at all the whole amount is taxable, sign included.
    const struct {
        const char* name;
        QJsonObject row;
        QJsonObject payouts;
        std::optional<int> rate;
        qint64 taxable, vat, total;
    } cases[] = {
        {"50 at 10 excluded", {{"amount", 50}, {"iva_rate_percent", 10}}, {{"prices_include_iva", false}}, 10, 5000, 500, 5500},
        {"122 at 22 included", {{"amount", 122}, {"iva_rate_percent", 22.9}}, {}, 22, 10000, 2200, 12200},
        {"100 at 22 excluded", {{"amount", 100}}, {{"prices_include_iva", false}, {"tax_regime_meta", QJsonObject{{"default_iva_rate", 22}}}},
         22, 10000, 2200, 12200},
        {"rate 0 over a default", {{"amount", 40}, {"iva_rate_percent", 0}}, {{"tax_regime_meta", QJsonObject{{"default_iva_rate", 22}}}},
         0, 4000, 0, 4000},
        {"no rate", {{"amount", -50}}, {}, std::nullopt, -5000, 0, -5000},
        // 10 / 1.22 = 8.1967: taxable 8.20 and VAT 1.80, never 8.20 + 1.80 != 10.00.
        {"rounding", {{"amount", 10}, {"iva_rate_percent", 22}}, {}, 22, 820, 180, 1000},
    };
    for (const auto& t : cases) {
        const ledger::ReceiptFigures f = ledger::receiptFigures(t.row, t.payouts);
        EXPECT_EQ(f.rate, t.rate) << t.name;
        EXPECT_EQ(f.taxableCents, t.taxable) << t.name;
        EXPECT_EQ(f.vatCents, t.vat) << t.name;
        EXPECT_EQ(f.totalCents, t.total) << t.name;
        // Checked apart from the single figures, because rounding taxable and VAT each by itself
        // could miss the total by a cent.
        EXPECT_EQ(f.taxableCents + f.vatCents, f.totalCents) << t.name;
    }
    // Characters such as the slash and the blank become underscores, and the day follows without
    // dashes. A code with nothing usable left falls back to "receipt", and without a date that
    // part is dropped.
    EXPECT_EQ(ledger::receiptFileName({{"receipt_code", "RC/2024 001"}, {"created_at", "2024-03-05T10:00:00Z"}}),
              "ricevuta_RC_2024_001_20240305.pdf");
    EXPECT_EQ(ledger::receiptFileName({{"receipt_code", "--"}}), "ricevuta_receipt.pdf");
    EXPECT_EQ(ledger::receiptFileName({}), "ricevuta_receipt.pdf");

    // The method is a card in both rows and only the source differs. A card row names it once,
    // while a row without a source counts as Stripe and adds the method in brackets.
    const ledger::ReceiptFigures card = ledger::receiptFigures({{"source", "card"}, {"payment_method", "Card"}}, {});
    EXPECT_EQ(card.sheetMethodSuffix(), "");
    EXPECT_EQ(card.pdfMethod(), "CARD");
    const ledger::ReceiptFigures stripe = ledger::receiptFigures({{"payment_method", "card"}}, {});
    EXPECT_EQ(stripe.sheetMethodSuffix(), "(card)");
    EXPECT_EQ(stripe.pdfMethod(), "Stripe (card)");
}

// ---- the answer kept as bytes

namespace {
// The answer as the whole parse reads it: members but "transfers", the rows, the refunded ids.
void expectLedgerAnswerAsParsed(const QByteArray& body, const char* name, bool keptAsBytes)
{
    const std::optional<ledger::PayoutsAnswer> answer = ledger::PayoutsAnswer::read(body);
    // The reference: whatever PayoutsAnswer gives must equal what the whole parse reads from the
    // same bytes.
    const std::optional<QJsonValue> parsed = decodeJsonBody(body);
    ASSERT_TRUE(parsed) << name;
    ASSERT_TRUE(answer) << name;
    // Valid JSON that is not an object is no failure to read: the answer exists, without summary
    // and without rows.
    if (!parsed->isObject()) {
        EXPECT_FALSE(answer->summary()) << name;
        EXPECT_EQ(answer->rowCount(), 0) << name;
        return;
    }
    QJsonObject summary = parsed->toObject();
    // take() also removes the rows from the summary, as the answer keeps the two apart.
    const QJsonValue transfers = summary.take(QStringLiteral("transfers"));
    EXPECT_EQ(answer->summary(), std::optional<QJsonObject>(summary)) << name;
    // toArray() gives an empty list for anything that is not a list, so such a body is expected to
    // have no rows.
    const QJsonArray rows = transfers.toArray();
    ASSERT_EQ(answer->rowCount(), rows.size()) << name;
    // Tells which of its two ways the answer took, so a body meant for the scan cannot pass
    // unnoticed through the parser.
    EXPECT_EQ(answer->keptAsBytes(), keptAsBytes) << name;
    QList<QJsonObject> maps;
    for (int i = 0; i < rows.size(); ++i) {
        // An element that is not a map becomes an empty object instead of being skipped, which
        // keeps the row numbers the same on both sides.
        maps.append(rows.at(i).toObject());
        EXPECT_EQ(answer->row(i), maps.last()) << name << " row " << i;
    }
    // The ids come from the answer on one side and from the parsed maps on the other, so escapes
    // and repeated keys must be treated alike.
    EXPECT_EQ(answer->refundedIds(), ledger::refundedIds(maps)) << name;
}
} // namespace

TEST(LedgerAnswer, RowsReadLaterAreTheParsersOwn)
{
    // Most bodies would mislead a scan that only looked for brackets and quotes: the id in the
    // first reads a"]} once decoded, and none of these characters may end the text or the row.
    // Keeping the bytes is the default here, so only the bodies that go to the parser say false,
    // an empty list among them.
    const struct {
        const char* name;
        QByteArray body;
        bool keptAsBytes = true;
    } cases[] = {
        {"quotes, brackets and braces inside texts",
         R"({"gym_revenue": 10, "transfers": [{"id": "a\"]}", "description": "\"[{,}]\\", "refund_of_payment_id": "x\"],{"},
             {"id": "b", "description": "] , [ { } \\\""}, {"id": "x\"],{", "amount": 5}], "gym_name": "Palestra \"Le [Terme]\""})"},
        {"escaped keys and ids",
         R"({"transfers": [{"refund\u005fof_payment_id": "p\u00e8"}, {"id": "p\u00e8"}, {"refund_of_payment_id": 42}, {"id": 42}],
             "tr\u0061nsfers_not": 1})"},
        {"texts in other scripts", "{\"transfers\": [{\"description\": \"Caff\xc3\xa8 \xe2\x82\xac \xf0\x9f\x98\x80\", \"id\": \"\xe6\x97\xa5\"}]}"},
        {"elements that are not maps, nested values", R"({"transfers": [3, "x", null, [1, {"a": "]"}], {"meta": {"list": [{"refund_of_payment_id": "deep"}]}}, {}], "issuer": {"display_name": "A"}})"},
        {"the last of a repeated key counts", R"({"transfers": [{"id": "old"}], "gym_revenue": 1, "transfers": [{"id": "new", "refund_of_payment_id": "a", "refund_of_payment_id": ""}], "gym_revenue": 2})"},
        {"no rows", R"({"transfers": []})", false},
        {"rows that are not a list", R"({"transfers": {"id": "a"}, "gym_revenue": 3})", false},
        {"a body that is a list", R"([{"id": "a"}])", false},
        {"a body that is a text", R"("transfers")", false},
        {"what the scan leaves to the parser: exponents", R"({"transfers": [{"id": "a", "amount": 1.5e2}], "gym_revenue": 2E1})", false},
        {"what the scan leaves to the parser: a control character", "{\"transfers\": [{\"id\": \"a\tb\", \"refund_of_payment_id\": \"c\"}]}", false},
        {"what the scan leaves to the parser: a byte order mark", "\xef\xbb\xbf{\"transfers\": [{\"id\": \"a\"}]}", false},
    };
    for (const auto& t : cases)
        expectLedgerAnswerAsParsed(t.body, t.name, t.keptAsBytes);
    // The indented form puts line breaks and blanks between the tokens, which the compact bodies
    // built elsewhere do not have.
    const QByteArray long4000 = QJsonDocument(ledgerPayouts(ledgerRows(4000))).toJson(QJsonDocument::Indented);
    expectLedgerAnswerAsParsed(long4000, "4,000 rows, indented", true);
}

// The scan skips plain bytes many at a time: whatever ends a run (a quote, an escape, a
// multi-byte letter, a control or an invalid byte) is found at every offset of a text, across
// the blocks it reads, and at the body's very end.
TEST(LedgerAnswer, WhatEndsARunOfPlainBytesIsFoundAtEveryOffset)
{
    // parses tells whether both readers accept the body, keptAsBytes which way it was read. The
    // raw tab is the special one: the body is accepted, but only through the parser.
    const struct {
        const char* name;
        QByteArray bytes;
        bool parses;
        bool keptAsBytes;
    } kinds[] = {
        {"an escaped quote", R"(\")", true, true},
        {"an escaped backslash", R"(\\)", true, true},
        {"a unicode escape", R"(\u00e8)", true, true},
        {"a two-byte letter", "\xc3\xa8", true, true},
        {"a four-byte letter", "\xf0\x9f\x98\x80", true, true},
        {"a DEL byte", "\x7f", true, true},
        {"a raw tab", "\t", true, false},
        {"an invalid byte", "\xff", false, false},
        {"a lone continuation byte", "\x80", false, false},
    };
    for (const auto& kind : kinds) {
        // Lengths up to 40 with the special bytes at each place cross the border of any block of
        // up to 32 bytes.
        for (int length = 0; length <= 40; ++length) {
            for (int at = 0; at <= length; ++at) {
                QByteArray text = QByteArray(length, 'a');
                // The letters change with the position, so a text taken from a wrong offset
                // differs. A row of equal letters would hide that.
                for (int i = 0; i < length; ++i)
                    text[i] = char('a' + i % 26);
                text.insert(at, kind.bytes);
                // The same text stands twice: in a row, as the id that has to be found there, and
                // as the last member just before the closing brace.
                const QByteArray body = R"({"transfers":[{"id":"x","refund_of_payment_id":")" + text + R"("}],"gym_name":")" + text + R"("})";
                const std::string name = std::string(kind.name) + " at " + std::to_string(at) + " of " + std::to_string(length);
                if (kind.parses) {
                    expectLedgerAnswerAsParsed(body, name.c_str(), kind.keptAsBytes);
                } else {
                    EXPECT_FALSE(ledger::PayoutsAnswer::read(body)) << name;
                    EXPECT_FALSE(decodeJsonBody(body)) << name;
                }
                // A failed ASSERT leaves only the helper, so the loops look for failures
                // themselves and stop at the first. There are 7749 combinations that could
                // otherwise repeat it.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST(LedgerAnswer, ABodyThatDoesNotParseIsRefusedWhereverItsFaultIs)
{
    // The faults sit late on purpose. Rows are read on demand, so read() has to check the whole
    // body before it accepts it; otherwise a fault would come up only when its row is shown.
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"a bad value in the last row", ledgerBodyWith(4000, R"("id":"p3999")", R"("id":p3999")")},
        {"a bad value in a late row", ledgerBodyWith(4000, R"("amount":3997)", R"("amount":tru)")},
        {"a missing colon in a late row", ledgerBodyWith(4000, R"("id":"p3990")", R"("id""p3990")")},
        {"a late row cut short", ledgerBodyWith(4000, R"("source":"cash"},{"amount":3999)", R"("source":"cash",{"amount":3999)")},
        {"the last text not closed", ledgerBodyWith(3, R"("source":"cash"}]})", R"("source":"cash}]})")},
        {"an invalid byte in a late text", ledgerBodyWith(4000, R"("p3998")", "\"p\xff" "3998\"")},
        {"a trailing comma", R"({"transfers": [{"id": "a"},]})"},
        {"the list not closed", R"({"transfers": [{"id": "a"})"},
        {"something after the body", R"({"transfers": []} x)"},
        {"a bad escape in a key", R"({"transfers": [{"id\u00": "a"}]})"},
        {"empty", ""},
    };
    for (const auto& t : cases) {
        EXPECT_FALSE(ledger::PayoutsAnswer::read(t.body)) << t.name;
        // The whole parse agrees.
        EXPECT_FALSE(decodeJsonBody(t.body)) << t.name;
    }
}

// ---- the panel

TEST_F(LedgerTest, OwnerTilesSplitAndListHeights)
{
    open(ledgerPayouts(ledgerRows(6)));
    EXPECT_EQ(count("GET", kLedgerOwnerPath), 1);
    EXPECT_EQ(ledger->areaState(), "content");
    EXPECT_EQ(ledger->monthTileTexts(), (QStringList{"Questo mese", "€320.50", "Stripe €200.00 · Cassa €120.50"}));
    EXPECT_EQ(ledger->totalTileTexts(), (QStringList{"Totale ricavi", "€1500.00"}));
    // With six rows the list has stopped growing at its maximum height, so the scroll bar stays in
    // view to show that there is more.
    EXPECT_EQ(ledger->listView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(ledger->listView()->height(), LumoraDataSummary::kListMaxHeight);
    // Cash rows offer nothing: no menu.
    EXPECT_EQ(ledger->openActionsMenu(0), nullptr);
}

TEST_F(LedgerTest, ClicksOpenTheMenuOnItsButtonAndTheSheetElsewhere)
{
    // The first row earns all three actions: a link to open, a refund as a card payment with a
    // local id, and a new receipt because the fiscal one failed. The second row has only a link.
    open(ledgerPayouts({QJsonObject{{"id", "a"}, {"amount", 30}, {"source", "card"}, {"local_payment_id", "L"},
                                    {"receipt_url", "https://pay.example.com/a"}, {"fiscal_status", "failed"}},
                        QJsonObject{{"id", "b"}, {"amount", 20}, {"receipt_url", "https://pay.example.com/b"}}}));
    QListView* list = ledger->listView();
    // menuButtonRect() works on the row less 4 pixels at each side, so the same inset is needed
    // here to hit the button.
    const QRect first = list->visualRect(ledger->model()->index(0, 0)).adjusted(4, 0, -4, 0);
    // visualRect() is in the coordinates of the viewport, so the clicks go to the viewport and not
    // to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LedgerRowDelegate::menuButtonRect(first).center());
    auto* menu = ledger->findChild<QMenu*>("ledgerActions");
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts.append(a->text());
    EXPECT_EQ(texts, (QStringList{"Apri ricevuta", "Rimborsa", "Riemetti scontrino"}));
    // The click on the button must not also count as a click on the row, which would open the
    // sheet.
    EXPECT_TRUE(overlay->sheets().isEmpty());
    menu->actions().first()->trigger();
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0].toString(), "https://pay.example.com/a");
    menu->close();

    // Only a receipt link: the marker, no menu; the button's place opens the sheet.
    EXPECT_TRUE(ledger->menuItems(1).isEmpty());
    const QRect second = list->visualRect(ledger->model()->index(1, 0)).adjusted(4, 0, -4, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LedgerRowDelegate::menuButtonRect(second).center());
    ASSERT_EQ(overlay->sheets().size(), 1);
    // QTest hands the click straight to the viewport, so it arrives although the first sheet lies
    // above the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(overlay->sheets().size(), 2);
}

TEST_F(LedgerTest, ProfessionalModeReadsItsPathAndNeverOffersTheMenu)
{
    QJsonArray rows = ledgerRows(5);
    // An owner would be offered a refund and a new receipt on this row. Dropping the first row
    // afterwards keeps the list at five.
    rows.append(QJsonObject{{"id", "x"}, {"amount", 30}, {"source", "card"}, {"local_payment_id", "L"},
                            {"fiscal_status", "failed"}});
    rows.removeFirst();
    open(ledgerPayouts(rows), LedgerMode::professional);
    EXPECT_EQ(count("GET", kLedgerProPath), 1);
    EXPECT_EQ(count("GET", kLedgerOwnerPath), 0);
    // The figures come from the earned amounts instead of the gym's revenue, and the line with the
    // Stripe and cash split is absent.
    EXPECT_EQ(ledger->monthTileTexts(), (QStringList{"Questo mese", "€80.00"}));
    EXPECT_EQ(ledger->totalTileTexts(), (QStringList{"Totale", "€400.00"}));
    EXPECT_NE(ledger->listView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (int i = 0; i < ledger->model()->rowCount(); ++i)
        EXPECT_TRUE(ledger->menuItems(i).isEmpty());
}

TEST_F(LedgerTest, ErrorsShowTheBoxAndAFailedReloadKeepsTheRows)
{
    backend().on("GET", kLedgerOwnerPath, Reply::json(QJsonObject{{"detail", "Account non collegato"}}, 500));
    // Made by hand, since open() would put a good answer in place of the failure.
    ledger = LumoraDataSummary::owner(c(), &window);
    ASSERT_TRUE(waitUntil([&] { return !ledger->isLoading(); }));
    EXPECT_EQ(ledger->areaState(), "error");
    EXPECT_EQ(ledger->errorLabel()->text(), "Impossibile caricare le transazioni: Account non collegato");

    // A list where an object is expected: the request succeeded, so there is no detail or status
    // to add and the sentence stands alone.
    backend().on("GET", kLedgerOwnerPath, Reply::json(QJsonArray{}));
    QTest::mouseClick(ledger->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(reloadsTo(2));
    EXPECT_EQ(ledger->errorLabel()->text(), "Impossibile caricare le transazioni.");

    // Without a detail in the body, the status takes its place in the message.
    backend().on("GET", kLedgerOwnerPath, Reply::json(QJsonObject{}, 502));
    QTest::mouseClick(ledger->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(reloadsTo(3));
    EXPECT_EQ(ledger->errorLabel()->text(), "Impossibile caricare le transazioni: HTTP 502");

    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts(ledgerRows(2))));
    QTest::mouseClick(ledger->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(reloadsTo(4));
    EXPECT_EQ(ledger->model()->rowCount(), 2);
    backend().on("GET", kLedgerOwnerPath, Reply::json(QJsonObject{{"detail", "giù"}}, 500));
    fireAndForget(ledger->load(), "[test]");
    // Read right after the call, before any event has run. When the load fails, the state returns
    // to content because there are rows to go back to.
    EXPECT_EQ(ledger->areaState(), "loading");
    ASSERT_TRUE(reloadsTo(5));
    EXPECT_EQ(ledger->areaState(), "content");
    EXPECT_EQ(ledger->model()->rowCount(), 2);
}

TEST_F(LedgerTest, AnOlderAnswerArrivingLateNeverReplacesTheNewerOne)
{
    open(ledgerPayouts(ledgerRows(1)));
    // A long ledger held back, then a reload answered at once.
    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts(ledgerRows(4000))).withDelay(60000));
    // The task is kept and not awaited yet; the delay of 60000 is only there to hold the answer
    // until the test lets it go.
    QCoro::Task<> late = ledger->load();
    // The first request must have arrived and taken the delayed reply before the next line sets
    // another; otherwise it could get the short answer.
    ASSERT_TRUE(backend().waitForRequests(2));
    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts(ledgerRows(5))));
    testutil::run(ledger->load());
    EXPECT_EQ(ledger->areaState(), "content");
    EXPECT_EQ(ledger->model()->rowCount(), 5);
    // The old answer of 4000 rows comes in only now, with the newer one already shown, and must be
    // dropped.
    backend().answerDelayedNow();
    testutil::run(std::move(late));
    EXPECT_FALSE(ledger->isLoading());
    ASSERT_EQ(ledger->model()->rowCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ledger->model()->rowAt(i).id, QStringLiteral("p%1").arg(i));
    // A long answer that does not parse is an error like a short one.
    backend().on("GET", kLedgerOwnerPath, Reply::jsonText(QJsonDocument(ledgerPayouts(ledgerRows(4000))).toJson().chopped(2)));
    // A new panel is needed because the old one would fall back on its five rows instead of
    // showing the error.
    delete ledger.data();
    ledger = LumoraDataSummary::owner(c(), &window);
    ASSERT_TRUE(waitUntil([&] { return !ledger->isLoading(); }));
    EXPECT_EQ(ledger->areaState(), "error");
    // The status was a good one and only the body was broken, so the message ends in HTTP 200.
    EXPECT_EQ(ledger->errorLabel()->text(), "Impossibile caricare le transazioni: HTTP 200");
}

TEST_F(LedgerTest, ALongAnswerWithALateFaultIsAnErrorAndRowsThatAreNotAListAreNone)
{
    backend().on("GET", kLedgerOwnerPath, Reply::jsonText(ledgerBodyWith(4000, R"("amount":3997)", R"("amount":tru)")));
    // This is the first load of the panel, so there are no rows to fall back on and the fault has
    // to show as an error.
    ledger = LumoraDataSummary::owner(c(), &window);
    ASSERT_TRUE(waitUntil([&] { return !ledger->isLoading(); }));
    EXPECT_EQ(ledger->areaState(), "error");
    EXPECT_EQ(ledger->errorLabel()->text(), "Impossibile caricare le transazioni: HTTP 200");

    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts(ledgerRows(4000))));
    QTest::mouseClick(ledger->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(reloadsTo(2));
    ASSERT_EQ(ledger->model()->rowCount(), 4000);
    // The last row is checked because a long answer is read row by row: its id and amount show
    // that the far end is found correctly.
    EXPECT_EQ(ledger->model()->rowAt(3999).id, "p3999");
    EXPECT_EQ(ledger->model()->rowAt(3999).amountText(), "+€4009.00");
    // A reload whose answer breaks late leaves the rows shown.
    backend().on("GET", kLedgerOwnerPath, Reply::jsonText(ledgerBodyWith(4000, R"("id":"p3999")", R"("id":p3999")")));
    fireAndForget(ledger->load(), "[test]");
    ASSERT_TRUE(reloadsTo(3));
    EXPECT_EQ(ledger->areaState(), "content");
    EXPECT_EQ(ledger->model()->rowCount(), 4000);

    // Rows that are not a list are no rows; the tiles still show.
    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts({}, {{"transfers", QJsonObject{{"id", "a"}}}})));
    fireAndForget(ledger->load(), "[test]");
    ASSERT_TRUE(reloadsTo(4));
    EXPECT_EQ(ledger->areaState(), "content");
    EXPECT_EQ(ledger->model()->rowCount(), 0);
    // The object in place of the list must not turn up as a single row either.
    EXPECT_TRUE(ledger->transfers().isEmpty());
    EXPECT_FALSE(ledger->emptyLabel()->isHidden());
    EXPECT_EQ(ledger->totalTileTexts(), (QStringList{"Totale ricavi", "€1500.00"}));
}

TEST_F(LedgerTest, AStornoAtTheEndOfALongAnswerMarksTheFirstRowRefunded)
{
    QJsonArray rows = ledgerRows(3000);
    // The id holds a quote and a bracket, so it is escaped in the bytes. It matches the reference
    // in the storno only when both are decoded alike.
    rows.replace(0, QJsonObject{{"id", "p\"0]"}, {"amount", 40}, {"source", "card"}, {"local_payment_id", "L0"}});
    // The storno is row 3001 and points back at row 1, so the first row cannot be judged before
    // the whole answer has been searched for refunds.
    rows.append(QJsonObject{{"id", "s1"}, {"amount", -40}, {"source", "card"}, {"refund_of_payment_id", "p\"0]"}});
    open(ledgerPayouts(rows));
    ASSERT_EQ(ledger->model()->rowCount(), 3001);
    const ledger::LedgerRow& first = ledger->model()->rowAt(0);
    EXPECT_TRUE(first.refunded);
    EXPECT_FALSE(first.canRefund);
    EXPECT_EQ(ledger->transfers().size(), 3001);
    EXPECT_EQ(ledger->transfers().last().value("refund_of_payment_id").toString(), "p\"0]");
}

TEST_F(LedgerTest, AnAnswerStillBeingReadWhenANewerLoadEndsIsDropped)
{
    LedgerHeldPool readers;
    // Put in place before open(), so that the panel does its reading on the pool the test can
    // hold.
    c().overrideWith<QThreadPool>(ledgerReadersProvider, readers.pool);
    open(ledgerPayouts(ledgerRows(2)));
    ASSERT_EQ(ledger->model()->rowCount(), 2);
    // The long answer cannot be read while the pool is held: it waits there (or is still on
    // its way) while a newer load ends, failing, and keeps the rows shown.
    readers.hold();
    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts(ledgerRows(3000))));
    QCoro::Task<> older = ledger->load();
    ASSERT_TRUE(backend().waitForRequests(2));
    // The second request has already taken the long answer, so this failure is for the third one.
    backend().on("GET", kLedgerOwnerPath, Reply::json(QJsonObject{{"detail", "giù"}}, 500));
    testutil::run(ledger->load());
    // The older load has not ended, yet the panel is no longer loading: the newest load alone
    // decides the state.
    EXPECT_FALSE(ledger->isLoading());
    EXPECT_EQ(ledger->areaState(), "content");
    EXPECT_EQ(ledger->model()->rowCount(), 2);
    // From here the long answer can be read to its end. It belongs to an older load, so the two
    // rows must stay and not become 3000.
    readers.release();
    testutil::run(std::move(older));
    EXPECT_FALSE(ledger->isLoading());
    EXPECT_EQ(ledger->areaState(), "content");
    ASSERT_EQ(ledger->model()->rowCount(), 2);
    EXPECT_EQ(ledger->model()->rowAt(1).id, "p1");
    // The next load shows its long answer.
    backend().on("GET", kLedgerOwnerPath, Reply::json(ledgerPayouts(ledgerRows(3000))));
    testutil::run(ledger->load());
    EXPECT_EQ(ledger->model()->rowCount(), 3000);
}

TEST_F(LedgerTest, ReceiptSheetShowsTheFiguresAndLinksOpenOnlyOverHttps)
{
    // One row that fills the whole sheet. With prices that exclude VAT, 50 at 10 per cent gives 5
    // of VAT and a total of 55. Its two links differ in the scheme: the Stripe one is plain http,
    // the PDF one https.
    const QJsonObject row{{"id", "p9"}, {"amount", 50}, {"iva_rate_percent", 10}, {"description", "Mensile"},
                          {"client_name", "Giulia Rossi"}, {"created_at", "2026-03-05T10:00:00Z"},
                          {"fiscal_receipt_number", "0003-0007"}, {"fiscal_status", "ok"}, {"ade_status", "submitted"},
                          {"receipt_url", "http://pay.example.com/r/1"}, {"ricevuta_pdf_url", "https://docs.example.com/r/1.pdf"}};
    open(ledgerPayouts({row}, {{"prices_include_iva", false}, {"gym_name", "Palestra Demo"},
                               {"tax_regime_meta", QJsonObject{{"regime", "ssd"}, {"disclosure", "Operazione fuori campo"}}}}));
    AppSheet* sheet = settled(ledger->openReceiptSheet(0));
    ASSERT_NE(sheet, nullptr);
    const QStringList texts = ledgerLabelTexts(sheet);
    // The sheet writes amounts with a decimal comma, while the tiles and rows of the panel use a
    // point.
    for (const char* want : {"Ricevuta sportiva", "Palestra Demo", "5 mar 2026", "Giulia Rossi", "Imponibile", "€50,00",
                             "IVA 10%", "€5,00", "Totale", "€55,00", "N. 0003-0007", "Operazione fuori campo"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want << texts.join('|').toStdString();

    auto* stripe = sheet->findChild<QPushButton*>("receiptStripe");
    ASSERT_NE(stripe, nullptr);
    // The http link reaches no opener: the click ends in a message to the user.
    QTest::mouseClick(stripe, Qt::LeftButton);
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_EQ(snack(), "Impossibile aprire la ricevuta");

    sheet = settled(ledger->openReceiptSheet(0));
    QTest::mouseClick(sheet->findChild<QPushButton*>("receiptOriginal"), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0].toString(), "https://docs.example.com/r/1.pdf");

    // Rate 0 on the row over a default of 22.
    backend().on("GET", kLedgerOwnerPath,
                 Reply::json(ledgerPayouts({QJsonObject{{"amount", 40}, {"iva_rate_percent", 0}}},
                                           {{"tax_regime_meta", QJsonObject{{"default_iva_rate", 22}}}})));
    fireAndForget(ledger->load(), "[test]");
    ASSERT_TRUE(reloadsTo(2));
    // Not passed through settled(), since the labels are only read and nothing is clicked.
    const QStringList exempt = ledgerLabelTexts(ledger->openReceiptSheet(0));
    // The row's rate of 0 holds against the default of 22: the sheet says exempt, shows a dash and
    // has no taxable line. Without a regime the title is the plain one.
    EXPECT_TRUE(exempt.contains("Esente IVA"));
    EXPECT_TRUE(exempt.contains("—"));
    EXPECT_FALSE(exempt.contains("Imponibile"));
    EXPECT_TRUE(exempt.contains("Ricevuta"));
}

TEST_F(LedgerTest, PdfReadsBackAndSavedFilesNeverOverwrite)
{
    // Letter pairs the family would otherwise join into glyphs without a character.
    const QJsonObject row{{"id", "p1"}, {"amount", 50}, {"iva_rate_percent", 10},
                          {"description", "Affitto sala attrezzi"}};
    const QJsonObject payouts = ledgerPayouts({row, row}, {{"prices_include_iva", false},
                                                          {"tax_regime_meta", QJsonObject{{"regime", "ASD"}}}});
    const QByteArray bytes = buildReceiptPdf(ledger::receiptFigures(row, payouts));
    QBuffer buffer;
    // The document reads from the buffer while it is in use, so the buffer is declared first and
    // destroyed after it.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    // Loading from a device may finish after load() has returned, so the pages are asked for only
    // once the status is Ready.
    ASSERT_TRUE(waitUntil([&] { return doc.status() == QPdfDocument::Status::Ready; }));
    ASSERT_EQ(doc.pageCount(), 1);
    // 419.53 by 595.28 points is an upright A5 page: 148 and 210 mm divided by 25.4 and multiplied
    // by 72.
    const QSizeF page = doc.pagePointSize(0);
    EXPECT_NEAR(page.width(), 419.53, 1.0);
    EXPECT_NEAR(page.height(), 595.28, 1.0);
    const QString text = doc.getAllText(0).text();
    EXPECT_TRUE(text.contains("RICEVUTA SPORTIVA")) << text.toStdString();
    EXPECT_TRUE(text.contains("EUR 55,00")) << text.toStdString();
    EXPECT_TRUE(text.contains("EUR 5,00")) << text.toStdString();
    EXPECT_TRUE(text.contains("Generato da Corvanta")) << text.toStdString();
    EXPECT_TRUE(text.contains("Affitto sala attrezzi")) << text.toStdString();

    open(payouts);
    AppSheet* sheet = settled(ledger->openReceiptSheet(0));
    auto* actions = sheet->findChild<ReceiptActions*>();
    ASSERT_NE(actions, nullptr);
    // Two presses while the first download runs: one file.
    QObject gate;
    // Holds the first download inside share(), so the busy state lasts as long as the checks need
    // it.
    files->gate = &gate;
    QTest::mouseClick(actions->downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(actions->isBusy());
    EXPECT_EQ(actions->downloadButton()->text(), "Generazione...");
    EXPECT_FALSE(actions->downloadButton()->isEnabled());
    // Called directly, past the disabled button: handleDownload() has to refuse a second run by
    // itself.
    fireAndForget(actions->handleDownload(), "[test]");
    // Any new name will do. The change resumes share(), which then reports that there is no
    // sharing, and the file is saved instead.
    gate.setObjectName("open");
    ASSERT_TRUE(waitUntil([&] { return !actions->isBusy(); }));
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), QStringList{"ricevuta_receipt.pdf"});
    const QString first = QDir(downloads.path()).filePath("ricevuta_receipt.pdf");
    EXPECT_EQ(snack(), "PDF salvato: " + QDir::toNativeSeparators(first));
    EXPECT_EQ(actions->downloadButton()->text(), "Scarica PDF");

    // A second row of the same day: a second file beside the first, which stays as it was.
    const qint64 firstSize = QFileInfo(first).size();
    // Without a gate share() does not wait, and the pointer must not outlast the local object it
    // points at.
    files->gate = nullptr;
    testutil::run(ledger->downloadReceiptPdf(row));
    // The row has neither a code nor a date, so both downloads want ricevuta_receipt.pdf and the
    // second gets the number 2 added.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files),
              (QStringList{"ricevuta_receipt (2).pdf", "ricevuta_receipt.pdf"}));
    EXPECT_EQ(QFileInfo(first).size(), firstSize);

    // A folder that cannot be written: the red message, no file claimed.
    files->dir = downloads.path() + "/missing/deeper";
    testutil::run(ledger->downloadReceiptPdf(row));
    EXPECT_TRUE(snack().startsWith("Errore PDF: ")) << snack().toStdString();
}

TEST(LedgerFiles, DownloadsElseDocuments)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // The layer is the real one here, so HOME is pointed at an empty folder to keep the user's own
    // folders out of the test.
    qputenv("HOME", home.path().toUtf8());
    ReceiptFileLayer layer;
    // No Downloads folder: Documents is made and used.
    const QString docPath = layer.save("x", "a.pdf");
    EXPECT_TRUE(docPath.contains("Documents")) << docPath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(docPath));
    // Made between the two saves, with the same layer object: the folder is looked up at each save
    // and not remembered from the first.
    QDir(home.path()).mkpath("Downloads");
    const QString dlPath = layer.save("y", "a.pdf");
    EXPECT_EQ(QFileInfo(dlPath).absolutePath(), QDir(home.path()).filePath("Downloads"));
    // The environment is shared by the whole process, so later tests need the old value back.
    qputenv("HOME", savedHome);
}

// ---- refunds

TEST_F(LedgerTest, RefundDialogValidatesSendsAndReloadsTwoSecondsLater)
{
    const QJsonObject row{{"id", "p1"}, {"amount", 25}, {"source", "card"}, {"local_payment_id", "lp-1"},
                          {"description", "Mensile"}, {"client_name", "Giulia"}};
    open(ledgerPayouts({row}));
    QList<QJsonObject> bodies;
    // The handler reads it at each call, so one handler can fail first and succeed once the test
    // changes the value.
    int refundStatus = 500;
    // The path carries the local payment id, lp-1, and not the row's own id, p1.
    backend().on("POST", "/api/owner/payments/lp-1/refund", [&](const standin::RecordedRequest& r) {
        bodies.append(r.json().toObject());
        return refundStatus == 200 ? Reply::json(QJsonObject{{"status", "ok"}})
                                   : Reply::json(QJsonObject{{"detail", "Stripe non raggiungibile"}}, refundStatus);
    });
    AppSheet* sheet = settled(ledger->showRefundDialog(0));
    auto* dialog = sheet->findChild<RefundDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The field starts with the full amount of the payment, written with a decimal point.
    EXPECT_EQ(dialog->amountField()->text(), "25.00");

    // Partial amounts refused before any request.
    ASSERT_TRUE(waitUntil([&] { return dialog->partialChip()->isVisible(); }));
    QTest::mouseClick(dialog->partialChip(), Qt::LeftButton);
    ASSERT_TRUE(dialog->isPartial());
    for (const char* bad : {"", "0", "-3", "dieci"}) {
        dialog->amountField()->setText(bad);
        testutil::run(dialog->submit());
        EXPECT_EQ(dialog->error(), QStringLiteral("Importo non valido")) << bad;
    }
    // A single cent above the payment is already refused; the limit itself is 25.00.
    dialog->amountField()->setText("25.01");
    testutil::run(dialog->submit());
    EXPECT_EQ(dialog->error(), QStringLiteral("L'importo supera il pagamento originale (€25.00)"));
    EXPECT_TRUE(bodies.isEmpty());

    // A backend failure stays in the dialog, buttons enabled again.
    dialog->amountField()->setText("12,5");
    dialog->reasonBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Both conditions are awaited, since the buttons checked below are free again only after the
    // submission has ended.
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->isSubmitting(); }));
    EXPECT_EQ(dialog->error(), QStringLiteral("Stripe non raggiungibile"));
    EXPECT_EQ(dialog->errorLabel()->text(), "Stripe non raggiungibile");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    ASSERT_EQ(bodies.size(), 1);
    // The comma is taken as a decimal mark, so "12,5" is sent as 1250 cents. Index 1 of the
    // reasons is sent as "duplicate".
    EXPECT_EQ(bodies[0], (QJsonObject{{"amount_cents", 1250}, {"reason", "duplicate"}}));

    // The typed amount survives a switch to "Totale" but is not sent with it.
    QTest::mouseClick(dialog->totalChip(), Qt::LeftButton);
    QTest::mouseClick(dialog->partialChip(), Qt::LeftButton);
    EXPECT_EQ(dialog->amountField()->text(), "12,5");
    QTest::mouseClick(dialog->totalChip(), Qt::LeftButton);
    refundStatus = 200;
    QList<QVariant> results;
    // finished carries the dialog's answer, and true stands for a refund that was sent.
    QObject::connect(sheet, &AppSheet::finished, [&](const QVariant& v) { results.append(v); });
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    EXPECT_EQ(results[0], QVariant(true));
    ASSERT_EQ(bodies.size(), 2);
    // A total refund sends no amount at all, while the reason chosen for the failed attempt is
    // still there.
    EXPECT_EQ(bodies[1], (QJsonObject{{"reason", "duplicate"}}));
    EXPECT_EQ(snack(), "Rimborso inviato. La riga di storno apparirà tra pochi secondi.");

    // The reload waits for 2 s on the ledger's timers.
    timers->advance(1999);
    // Gives a reload that came too early its chance to run before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kLedgerOwnerPath), 1);
    // The timer falls due at exactly 2000 ms: 1999 were not enough, one more is.
    timers->advance(1);
    ASSERT_TRUE(reloadsTo(2));

    // "Annulla": no request, no reload.
    AppSheet* again = settled(ledger->showRefundDialog(0));
    QTest::mouseClick(again->findChild<RefundDialog*>()->cancelButton(), Qt::LeftButton);
    // Well beyond the 2 s, so a reload planned by a cancelled dialog would have come due.
    timers->advance(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(bodies.size(), 2);
    EXPECT_EQ(count("GET", kLedgerOwnerPath), 2);
}

// The same fixture with short timeouts, so that a held-back reply makes the request fail while the
// test waits.
class LedgerRefundTimeoutTest : public LedgerTest {
protected:
    LedgerRefundTimeoutTest()
        : LedgerTest(TestApp::fastTimeouts())
    {
    }
    // Runs before the base destructor, so a reply still held back is let go while the backend
    // exists.
    ~LedgerRefundTimeoutTest() override { backend().answerDelayedNow(); }
};

TEST_F(LedgerRefundTimeoutTest, AnUnansweredRefundSaysSoAndAnyRetryOfItSendsTheSameKey)
{
    const QJsonObject row{{"id", "p1"}, {"amount", 25}, {"source", "card"}, {"local_payment_id", "lp-1"}};
    open(ledgerPayouts({row}));
    // Shared with the handler, which stays in the backend after the locals of this test are gone.
    auto calls = std::make_shared<int>(0);
    backend().on("POST", "/api/owner/payments/lp-1/refund", [calls](const standin::RecordedRequest&) {
        // Only the first call is held back, longer than the client waits; the retry is answered at
        // once.
        return Reply::json(QJsonObject{{"status", "ok"}}).withDelay((*calls)++ == 0 ? 4000 : 0);
    });
    AppSheet* sheet = settled(ledger->showRefundDialog(0));
    auto* dialog = sheet->findChild<RefundDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->isSubmitting(); }));
    // The server may have carried the refund out although no reply came, so the dialog speaks of a
    // reply that did not arrive and not of a refund that failed.
    EXPECT_TRUE(dialog->error()->startsWith(QStringLiteral("Nessuna risposta dal server")));
    // Another amount is still the same refund of this payment: its key goes again.
    QTest::mouseClick(dialog->partialChip(), Qt::LeftButton);
    dialog->amountField()->setText("10");
    QList<QVariant> results;
    QObject::connect(sheet, &AppSheet::finished, [&](const QVariant& v) { results.append(v); });
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }));
    const auto posts = backend().requestsTo("POST", "/api/owner/payments/lp-1/refund");
    ASSERT_EQ(posts.size(), 2);
    // Checked first, because two absent headers would also be equal in the next line.
    EXPECT_FALSE(posts[0].header("Idempotency-Key").isEmpty());
    // The key lets the server recognise the retry as the same refund. With a new key, a first
    // request that did get through could be followed by a second refund.
    EXPECT_EQ(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
}

// ---- re-fiscalisation

TEST_F(LedgerTest, RefiscalisationReportsEachAnswerAndReloads)
{
    open(ledgerPayouts({QJsonObject{{"id", "p5"}, {"amount", 30}, {"source", "cash"}, {"fiscal_status", "failed"}}}));
    const QColor green(0x38, 0x8E, 0x3C), orange(0xF5, 0x7C, 0x00), red(0xD3, 0x2F, 0x2F);
    // Green needs the status "ok" in the body, any other answer with HTTP 200 here is orange, and
    // an error status is red. The text is the number or the message the answer carries, and a
    // fixed sentence when it has neither.
    const struct { QJsonObject answer; int status; const char* text; QColor colour; } cases[] = {
        {{{"status", "ok"}, {"fiscal_receipt_number", "0004-0012"}}, 200, "Scontrino emesso: N. 0004-0012", green},
        {{{"status", "ok"}, {"message", "Già emesso"}}, 200, "Già emesso", green},
        {{{"message", "Provider in manutenzione"}}, 200, "Provider in manutenzione", orange},
        {{}, 200, "Riemissione completata", orange},
        {{{"detail", "Provider KO"}}, 502, "Errore riemissione: Provider KO", red},
    };
    // Starts at one for the load that open() has already done.
    int loads = 1;
    for (const auto& t : cases) {
        backend().on("POST", "/api/owner/payments/p5/refiscalize", Reply::json(t.answer, t.status));
        const QList<LumoraDataSummary::MenuItem> items = ledger->menuItems(0);
        // A cash row whose fiscal receipt failed offers this one action and no refund.
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].text, "Riemetti scontrino");
        QMenu* menu = ledger->openActionsMenu(0, QPoint(10, 10));
        ASSERT_NE(menu, nullptr);
        menu->actions().first()->trigger();
        // While it runs the row's action is disabled.
        EXPECT_TRUE(ledger->isRowBusy("p5"));
        EXPECT_FALSE(ledger->menuItems(0)[0].enabled);
        // A second start of the same action while the row is busy must send nothing; the five
        // requests counted at the end for five answers show that.
        ledger->runMenuAction(0, "retry_fiscal");
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return !ledger->isRowBusy("p5"); }));
        EXPECT_EQ(snack(), QString::fromUtf8(t.text));
        QWidget* bar = overlay->currentSnack();
        ASSERT_NE(bar, nullptr);
        const QImage shot = bar->grab().toImage();
        // The colour is taken from the drawn bar at a point near its left edge, halfway down, so
        // what counts is what the user sees.
        EXPECT_EQ(shot.pixelColor(6, shot.height() / 2).rgb(), t.colour.rgb()) << t.text;
        if (t.status == 200) {
            ASSERT_TRUE(reloadsTo(++loads));
        }
    }
    // One first load and a reload after each of the four answers with status 200; the 502 brings
    // none.
    EXPECT_EQ(count("GET", kLedgerOwnerPath), 5);
    const QList<standin::RecordedRequest> posts = backend().requestsTo("POST", "/api/owner/payments/p5/refiscalize");
    ASSERT_EQ(posts.size(), 5);
    // The request sends an empty object, not an empty body.
    EXPECT_EQ(posts[0].json(), QJsonValue(QJsonObject{}));
}

// ---- local print

TEST_F(LedgerTest, LocalPrintOnTheSimulatorConfirmsAndReloads)
{
    fakert::FakeRtPrinter printer;
    ASSERT_TRUE(printer.listen());
    printer.route("POST", "/api/v1/commands", fakert::PrinterReply::text(200, fakert::customSuccess(7, 3)));
    RtDriverOptions driver;
    driver.port = printer.port();
    // The panel gets its driver options from this provider, so the port of the simulated printer
    // reaches it without touching the panel.
    c().overrideWith<RtDriverOptions>(rtDriverOptionsProvider, std::make_shared<RtDriverOptions>(driver));
    backend().on("POST", "/api/owner/payments/:id/fiscal-confirm", Reply::json(QJsonObject{{"status", "ok"}}));
    auto config = [](const char* ip, const char* model) {
        return QJsonObject{{"fiscal_provider", "local_app"},
                           {"fiscal_provider_config_masked", QJsonObject{{"printer_ip", ip}, {"printer_model", model}}}};
    };
    // One row for each part of the test: p1 is printed, p2 is only confirmed again and p3 is held
    // by someone else.
    open(ledgerPayouts({QJsonObject{{"id", "p1"}, {"amount", 45}, {"source", "pos"}, {"payment_method", "card"},
                                    {"description", "Mensile"}, {"fiscal_status", "pending_local"}},
                        QJsonObject{{"id", "p2"}, {"amount", 20}, {"source", "cash"}, {"fiscal_status", "pending_local"}},
                        QJsonObject{{"id", "p3"}, {"amount", 15}, {"source", "cash"}, {"fiscal_status", "pending_local"}}}));

    // No model, or a withheld address: the configuration message and no print.
    for (const QJsonObject& bad : {config("127.0.0.1", ""), config("***", "custom_q3x")}) {
        // The printer's configuration is read at each print, so a new answer of the backend is
        // enough and the panel stays open.
        backend().on("GET", "/api/owner/fiscal-provider", Reply::json(bad));
        testutil::run(ledger->printLocalReceipt("p1", ledger->model()->rowAt(0).map));
        EXPECT_EQ(snack(), "Configura modello + IP della stampante in Impostazioni → POS prima di stampare.");
    }
    EXPECT_TRUE(printer.requests().isEmpty());
    EXPECT_EQ(count("POST", "/api/owner/payments/p1/fiscal-confirm"), 0);

    backend().on("GET", "/api/owner/fiscal-provider", Reply::json(config("127.0.0.1", "custom_q3x")));
    EXPECT_EQ(ledger->menuItems(0)[0].text, "Stampa scontrino");
    // This time through the menu's action, which starts the work and returns; the busy mark of the
    // row tells when it has ended.
    ledger->runMenuAction(0, "print_local");
    ASSERT_TRUE(waitUntil([&] { return !ledger->isRowBusy("p1"); }));
    EXPECT_EQ(snack(), "Scontrino stampato: N. 0003-0007");
    EXPECT_EQ(printer.requests().size(), 1);
    const QList<standin::RecordedRequest> confirms = backend().requestsTo("POST", "/api/owner/payments/p1/fiscal-confirm");
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_EQ(confirms[0].json()["receipt_number"].toString(), "0003-0007");
    ASSERT_TRUE(reloadsTo(2));

    // Printed but not confirmed: "Riconferma scontrino" sends the stored number and prints nothing.
    auto registry = c().read(fiscalPrintRegistriesProvider)->forGym("g1");
    // Puts the registry into the state left by a print whose confirmation failed. The panel looks
    // into the same registry, so the menu text changes without a reload.
    registry->recordPrinted("p2", {"0003-0005", "2026-03-05T10:00:00Z", std::nullopt});
    const int p2 = rowOf("p2");
    ASSERT_GE(p2, 0);
    EXPECT_EQ(ledger->menuItems(p2)[0].text, "Riconferma scontrino");
    ledger->runMenuAction(p2, "print_local");
    ASSERT_TRUE(waitUntil([&] { return !ledger->isRowBusy("p2"); }));
    // Still the one request made for p1: confirming again must not reach the printer.
    EXPECT_EQ(printer.requests().size(), 1);
    const QList<standin::RecordedRequest> reconfirm = backend().requestsTo("POST", "/api/owner/payments/p2/fiscal-confirm");
    ASSERT_EQ(reconfirm.size(), 1);
    EXPECT_EQ(reconfirm[0].json()["receipt_number"].toString(), "0003-0005");
    EXPECT_EQ(snack(), "Scontrino stampato: N. 0003-0005");

    // A row the automatic printing holds in flight cannot be printed from the menu.
    ASSERT_TRUE(registry->tryBegin("p3"));
    // The mark is held per payment: p3 is blocked while p2 stays available.
    EXPECT_TRUE(ledger->menuItems(rowOf("p2"))[0].enabled);
    EXPECT_FALSE(ledger->menuItems(rowOf("p3"))[0].enabled);
    // Called past the disabled menu entry, so the method itself has to respect the mark and do
    // nothing.
    testutil::run(ledger->printLocalReceipt("p3", ledger->model()->rowAt(rowOf("p3")).map));
    EXPECT_EQ(printer.requests().size(), 1);
    EXPECT_EQ(count("POST", "/api/owner/payments/p3/fiscal-confirm"), 0);
    // A tryBegin() that succeeded needs its end(), or the payment stays barred from printing.
    registry->end("p3");
}

TEST_F(LedgerTest, LocalPrintFailureShowsTheDriversMessage)
{
    fakert::FakeRtPrinter printer;
    ASSERT_TRUE(printer.listen());
    printer.route("POST", "/api/v1/commands", fakert::PrinterReply::text(500, "guasto"));
    RtDriverOptions driver;
    driver.port = printer.port();
    c().overrideWith<RtDriverOptions>(rtDriverOptionsProvider, std::make_shared<RtDriverOptions>(driver));
    // The answer names no provider at all: for a print from the panel, the address and the model
    // are enough.
    backend().on("GET", "/api/owner/fiscal-provider",
                 Reply::json(QJsonObject{{"fiscal_provider_config_masked",
                                          QJsonObject{{"printer_ip", "127.0.0.1"}, {"printer_model", "custom_q3x"}}}}));
    open(ledgerPayouts({QJsonObject{{"id", "p1"}, {"amount", 45}, {"fiscal_status", "pending_local"}}}));
    testutil::run(ledger->printLocalReceipt("p1", ledger->model()->rowAt(0).map));
    EXPECT_TRUE(snack().startsWith("Errore stampa: ")) << snack().toStdString();
    // The printer is asked once: a failed print is reported and not tried again by itself.
    EXPECT_EQ(printer.requests().size(), 1);
    EXPECT_EQ(count("POST", "/api/owner/payments/p1/fiscal-confirm"), 0);
    // Nothing has changed on the server, so the failure brings no reload either.
    EXPECT_EQ(count("GET", kLedgerOwnerPath), 1);
}
