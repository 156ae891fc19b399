#include "workspaces/client/gym_invite_picker.h"
#include "workspaces/client/gym_invite_sheet.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "features/payments/checkout/purchase_flow.h"
#include "core/state/url_opener_provider.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "features/gym_invites/gym_invite_widgets.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kInvitePath = QStringLiteral("/api/client/gym-invite/inv-1");
const QString kAcceptPath = QStringLiteral("/api/client/gym-invite/inv-1/accept");
const QString kOptionsPath = QStringLiteral("/api/client/gym-invite/inv-1/payment-options");
const QString kCheckoutPath = QStringLiteral("/api/client/gym-invite/inv-1/start-online-checkout");

QJsonObject inviteAt(const QString& stage, const QString& status = QStringLiteral("pending"))
{
    return QJsonObject{{"status", status},
                       {"stage", stage},
                       {"message", "Ti aspettiamo!"},
                       {"gym", QJsonObject{{"name", "Palestra Aurora"}, {"city", "Bologna"}}},
                       {"plan", QJsonObject{{"name", "Mensile"}, {"price", 39.9}, {"billing_interval", "mese"}}}};
}

// A signed-in client with an open socket, a window with an overlay, the poll on a manual clock.
class GymInviteSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        const QString token = QStringLiteral("tok-invite");
        app.storeSession(token, testutil::TestApp::storedUser("u-1", "giulia", token));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        app.container().overrideWith<TimerSource>(gymInviteTimersProvider, timers);
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        window.resize(1280, 800);
        host = new OverlayHost(&window);
        window.show();
    }
    void TearDown() override
    {
        for (AppSheet* sheet : host->sheets())
            sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int count(const char* method, const QString& path) { return int(app.backend().requestsTo(method, path).size()); }
    QString snack() { return host->currentSnackText(); }

    GymInviteSheet* openSheet()
    {
        fireAndForget(showGymInviteSheet(&window, app.container(), QStringLiteral("inv-1")), "[Test]");
        GymInviteSheet* sheet = window.findChild<GymInviteSheet*>();
        EXPECT_TRUE(sheet);
        if (sheet) {
            EXPECT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
        }
        return sheet;
    }
    GymInvitePaymentPicker* openPicker()
    {
        fireAndForget(showPaymentMethodPickerSheet(&window, app.container(), QStringLiteral("inv-1")), "[Test]");
        auto* picker = window.findChild<GymInvitePaymentPicker*>();
        EXPECT_TRUE(picker);
        if (picker) {
            EXPECT_TRUE(waitUntil([&] { return !picker->isLoading(); }));
        }
        return picker;
    }
    bool socketOpen()
    {
        auto socket = app.container().read(websocketServiceProvider);
        return waitUntil([&] { return socket->isOpen(); });
    }
    void pushStatus(const QString& id, const QString& status)
    {
        const QJsonObject frame{{"type", "gym_invite.status_changed"}, {"invite_id", id}, {"status", status}};
        EXPECT_EQ(app.backend().sendWebSocketFrame(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact))),
                  1);
    }
    static QString text(QWidget* root, const char* name)
    {
        auto* l = root ? root->findChild<QLabel*>(QLatin1String(name)) : nullptr;
        return l ? l->text() : QStringLiteral("<none>");
    }

    testutil::TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    QWidget window;
    OverlayHost* host = nullptr;
};

} // namespace

TEST_F(GymInviteSheetTest, AnAcceptanceAnsweredAwaitingPaymentShowsTheWaysToPayAndTheFirstPollStopsPolling)
{
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("pending")));
    app.backend().on("POST", kAcceptPath, Reply::json(QJsonObject{{"stage", "awaiting_payment"}}));
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(text(sheet, "gymInviteGymName"), QStringLiteral("Palestra Aurora"));
    EXPECT_EQ(text(sheet, "gymInvitePlanPrice"), QStringLiteral("€39.90 / mese"));
    EXPECT_EQ(text(sheet, "gymInviteMessageFrom"), QStringLiteral("Messaggio"));
    EXPECT_FALSE(sheet->isPolling());
    ASSERT_TRUE(sheet->acceptButton());
    sheet->acceptButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->payTiles().size() == 3; }));
    EXPECT_EQ(sheet->status(), QStringLiteral("accepted"));
    EXPECT_TRUE(sheet->isPolling());
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_payment", "accepted")));
    timers->advance(GymInviteSheet::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return count("GET", kInvitePath) == 2 && !sheet->isPolling(); }));
    EXPECT_EQ(timers->armedCount(true), 0);
    EXPECT_EQ(sheet->payTiles().size(), 3);
}

TEST_F(GymInviteSheetTest, AFailedAcceptanceShowsTheDetailOrTheFallbackAndKeepsTheButtons)
{
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("pending")));
    struct Case {
        Reply reply;
        QString shown;
    };
    const QList<Case> cases = {
        {Reply::json(QJsonObject{}, 400), QStringLiteral("Impossibile accettare l'invito")},
        {Reply::json(QJsonObject{{"detail", QJsonValue::Null}}, 400), QStringLiteral("Impossibile accettare l'invito")},
        {Reply::json(QJsonObject{{"detail", "Invito scaduto"}}, 409), QStringLiteral("Invito scaduto")},
    };
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    for (const Case& c : cases) {
        app.backend().on("POST", kAcceptPath, c.reply);
        const int before = count("POST", kAcceptPath);
        sheet->acceptButton()->click();
        ASSERT_TRUE(waitUntil([&] { return count("POST", kAcceptPath) == before + 1 && !sheet->isBusy(); }));
        EXPECT_EQ(snack(), c.shown);
        ASSERT_TRUE(sheet->acceptButton());
        EXPECT_TRUE(sheet->acceptButton()->isEnabled());
        EXPECT_TRUE(sheet->rejectButton()->isEnabled());
        EXPECT_FALSE(sheet->isPolling());
    }
}

TEST_F(GymInviteSheetTest, FramesForAnotherInvitationChangeNothingAndCancelledClosesThePaymentStep)
{
    ASSERT_TRUE(socketOpen());
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_payment", "accepted")));
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QPointer<GymInviteSheet> guard = sheet;
    EXPECT_EQ(sheet->payTiles().size(), 3);
    pushStatus(QStringLiteral("inv-2"), QStringLiteral("cancelled"));
    pushStatus(QStringLiteral("inv-1"), QStringLiteral("accepted"));
    // The second frame's read arrives: the first one was there before it, and did nothing.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kInvitePath) == 2; }));
    ASSERT_TRUE(guard);
    EXPECT_EQ(sheet->payTiles().size(), 3);
    pushStatus(QStringLiteral("inv-1"), QStringLiteral("cancelled"));
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
}

TEST_F(GymInviteSheetTest, APollAnswered410WithoutABodyClosesTheSheetAndSaysSo)
{
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_paperwork", "accepted")));
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isPolling()); // a first read awaiting the papers polls
    app.backend().on("GET", kInvitePath, Reply::empty(410));
    timers->advance(GymInviteSheet::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Invito non più disponibile"));
    EXPECT_EQ(timers->armedCount(true), 0);
}

TEST_F(GymInviteSheetTest, NoTimerOrSubscriptionOutlivesTheSheet)
{
    ASSERT_TRUE(socketOpen());
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_paperwork", "accepted")));
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QPointer<GymInviteSheet> guard = sheet;
    ASSERT_EQ(timers->armedCount(true), 1);
    AppSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !guard;
    }));
    EXPECT_EQ(timers->armedCount(true), 0);
    const int reads = count("GET", kInvitePath);
    // A frame the sheet would have followed: it reaches the socket's listeners, not the sheet.
    int frames = 0;
    auto socket = app.container().read(websocketServiceProvider);
    QObject probe;
    QObject::connect(socket.get(), &WebSocketService::gymInviteStatusChanged, &probe,
                     [&](const GymInviteStatusEvent&) { ++frames; });
    pushStatus(QStringLiteral("inv-1"), QStringLiteral("accepted"));
    ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
    timers->advance(GymInviteSheet::kPollInterval.count() * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kInvitePath), reads);
}

TEST_F(GymInviteSheetTest, CashTwiceClosesOnceAndTellsWhereToPay)
{
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_payment", "accepted")));
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->payAtCounter(true);
    sheet->payAtCounter(true);
    ASSERT_TRUE(waitUntil([&] {
        return snack() == QStringLiteral("Vai in palestra con il contante — lo staff registrerà il pagamento.");
    }));
    EXPECT_TRUE(host->sheets().isEmpty());
    EXPECT_EQ(count("POST", kCheckoutPath), 0);
}

TEST_F(GymInviteSheetTest, TheRefusalSendsTheTrimmedReasonOrAnEmptyObject)
{
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("pending")));
    app.backend().on("POST", "/api/client/gym-invite/inv-1/reject", Reply::json(QJsonObject{}));
    for (const QString& typed : {QStringLiteral("  troppo lontana  "), QStringLiteral("   ")}) {
        GymInviteSheet* sheet = openSheet();
        ASSERT_TRUE(sheet);
        sheet->rejectButton()->click();
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<QWidget*>("gymInviteReasonDialog")) != nullptr; }));
        dialog->findChild<QPlainTextEdit*>("gymInviteReason")->setPlainText(typed);
        dialog->findChild<QPushButton*>("gymInviteReasonConfirm")->click();
        ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Invito rifiutato") && host->sheets().isEmpty(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto sent = app.backend().requestsTo("POST", "/api/client/gym-invite/inv-1/reject");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).json().toObject(), (QJsonObject{{"reason", "troppo lontana"}}));
    EXPECT_EQ(sent.at(1).json().toObject(), QJsonObject{});
}

TEST(GymInvitePickerSummary, ReadsTheGymThePlanAndThePeriod)
{
    struct Case {
        QJsonObject options;
        QString summary;
    };
    const QList<Case> cases = {
        {QJsonObject{{"plan", QJsonObject{{"name", "Mensile"}, {"price", 39.9}, {"billing_type", "monthly"}}}},
         QStringLiteral("la palestra — Mensile · €39,90/mese")},
        {QJsonObject{{"gym", QJsonObject{{"name", "Aurora"}}},
                     {"plan", QJsonObject{{"name", "Trimestre"}, {"price", 120}, {"duration_months", 3}}}},
         QStringLiteral("Aurora — Trimestre · €120,00 / 3 mesi")},
        {QJsonObject{{"gym", QJsonObject{{"name", "Aurora"}}},
                     {"plan", QJsonObject{{"name", "Anno"}, {"price", 300}, {"billing_type", "yearly"}}}},
         QStringLiteral("Aurora — Anno · €300,00")},
        {QJsonObject{{"gym", QJsonObject{{"name", "Aurora"}}}, {"plan", QJsonObject{{"name", "Prova"}}}},
         QStringLiteral("Aurora — Prova")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GymInvitePaymentPicker::summaryText(c.options), c.summary);
}

TEST_F(GymInviteSheetTest, ThePickerIgnoresAnUnknownMethodAndOpensOnlyAWebCheckout)
{
    app.backend().on("GET", kOptionsPath,
                     Reply::json(QJsonObject{
                         {"plan", QJsonObject{{"name", "Mensile"}, {"price", 39.9}, {"billing_type", "monthly"}}},
                         {"methods", QJsonArray{QJsonObject{{"method", "online_card"}, {"available", true}},
                                                QJsonObject{{"method", "bonifico"}, {"available", true}},
                                                QJsonObject{{"method", "pos"}}}}}));
    app.backend().on("POST", kCheckoutPath, Reply::json(QJsonObject{{"checkout_url", "javascript:alert(1)"}}));
    GymInvitePaymentPicker* picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->summary(), QStringLiteral("la palestra — Mensile · €39,90/mese"));
    QList<QWidget*> tiles = picker->methodTiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_TRUE(tiles.at(1)->isEnabled());
    EXPECT_EQ(tiles.at(1)->property("title").toString(), QStringLiteral("Paga al banco (POS)"));
    EXPECT_FALSE(tiles.at(2)->isEnabled()); // "available" missing
    EXPECT_EQ(tiles.at(2)->findChild<QLabel*>("gymInvitePayTileSubtitle")->text(),
              QStringLiteral("Non disponibile per questa palestra"));
    static_cast<gyminvite::InviteBox*>(tiles.at(1))->tap();
    static_cast<gyminvite::InviteBox*>(tiles.at(2))->tap();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->sheets().size(), 1);
    EXPECT_TRUE(snack().isEmpty());

    static_cast<gyminvite::InviteBox*>(picker->methodTiles().at(0))->tap();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCheckoutPath) == 1 && !picker->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Impossibile aprire il browser"));
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_EQ(host->sheets().size(), 1);

    app.backend().on("POST", kCheckoutPath, Reply::json(QJsonObject{}));
    static_cast<gyminvite::InviteBox*>(picker->methodTiles().at(0))->tap();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCheckoutPath) == 2 && !picker->isBusy(); }));
    EXPECT_EQ(snack(), QStringLiteral("URL di checkout mancante"));

    app.backend().on("POST", kCheckoutPath, Reply::json(QJsonObject{{"checkout_url", "https://checkout.stripe.com/c/1"}}));
    QPointer<GymInvitePaymentPicker> guard = picker;
    static_cast<gyminvite::InviteBox*>(picker->methodTiles().at(0))->tap();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first().toString(), QStringLiteral("https://checkout.stripe.com/c/1"));
}

TEST_F(GymInviteSheetTest, AnOnlinePaymentIsConfirmedOnlyByTheInvitationReadingCompleted)
{
    auto clock = std::make_shared<ManualClock>();
    auto purchaseTimers = std::make_shared<testutil::ManualTimerSource>(clock);
    app.container().overrideWith<Clock>(clockProvider, clock);
    app.container().overrideWith<TimerSource>(purchaseTimersProvider, purchaseTimers);
    // The client's data already names a gym (another one's member): that is no confirmation.
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"gym_id", "g-other"}, {"username", "giulia"}}));
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_payment", "accepted")));
    app.backend().on("POST", kCheckoutPath, Reply::json(QJsonObject{{"checkout_url", "https://checkout.stripe.com/c/inv"}}));
    GymInviteSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->payOnline();
    sheet->payOnline(); // once only
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ(count("POST", kCheckoutPath), 1);
    const int reads = count("GET", kInvitePath);
    purchaseTimers->advance(1500);
    ASSERT_TRUE(waitUntil([&] { return count("GET", kInvitePath) == reads + 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("purchaseSuccessDialog")));
    app.backend().on("GET", kInvitePath, Reply::json(inviteAt("awaiting_payment", "completed")));
    QWidget* success = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        purchaseTimers->advance(1500);
        return (success = window.findChild<QWidget*>(QStringLiteral("purchaseSuccessDialog"))) != nullptr;
    }));
    QStringList texts;
    for (QLabel* l : success->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Sei iscritto!"))) << texts.join('|').toStdString();
}
