/*
 * Drives a trainer's plan cards and the purchase path through the profile screen, against a
 * backend whose answers the tests script. PlansRig puts the URL opener, the clock and the purchase
 * timers under the test's control before any screen exists. A purchase then runs as a confirmation
 * sheet, a checkout POST, an opened link and repeated reads of the active subscription, with each
 * pause released by advancing the manual timers. Results are read from the overlay's sheets, the
 * recorded requests and the snack text. The steps are asynchronous, so the tests wait for a
 * visible effect before going on.
 */
#include "features/profiles/trainer_plans.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/url_opener_provider.h"
#include "features/payments/checkout/purchase_flow.h"
#include "features/profiles/consent_dialog.h"
#include "features/profiles/user_profile_screen.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kPlansActive = QStringLiteral("/api/client/trainer-subscriptions/active");
const QString kPlansCheckout = QStringLiteral("/api/client/trainer-subscriptions/checkout");

// The first plan has no interval and its card is expected to read "/mese"; the second is yearly
// and reads "/anno". One price is fractional and one whole, so both must come out with two
// decimals: €49.50 and €99.00.
QJsonArray twoOfferings()
{
    return QJsonArray{QJsonObject{{"id", "o1"}, {"title", "Base"}, {"price", 49.5}},
                      QJsonObject{{"id", "o2"}, {"title", "Pro"}, {"price", 99}, {"interval", "yearly"},
                                  {"description", "Tutto incluso"}}};
}

// A trainer's profile whose plans the viewer buys, with the purchase's time in the test's hands.
struct PlansRig {
    // Members are destroyed in reverse order, so the window and the screens parented to it go
    // first, while the container they were built with still exists.
    TestApp app;
    QWidget window;
    OverlayHost* overlay;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Built from the clock above, so it has to stay declared after it.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QJsonValue active = QJsonValue::Null;

    PlansRig()
    {
        // The overrides come before any screen is built, so a purchase started later finds the
        // test's opener, clock and timers.
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(purchaseTimersProvider, timers);
        b().on("GET", "/api/users/t1/profile",
               Reply::json(QJsonObject{{"username", "marco"}, {"role", "trainer"}, {"follower_count", 3}}));
        b().on("GET", "/api/trainers/t1/offerings", Reply::json(twoOfferings()));
        // The handler runs at each request and answers with what the active field holds at that
        // moment, so a test may change the field between reads. A Null value is sent as the
        // literal body null, meaning no subscription.
        b().on("GET", kPlansActive, [this](const RecordedRequest&) {
            return active.isNull() ? Reply::jsonText("null") : Reply::json(active);
        });
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Each round closes the open sheets and then runs the event loop, so a sheet that appears
    // because another closed is caught in the next round. The limit of four keeps teardown from
    // looping forever if sheets keep coming.
    ~PlansRig()
    {
        for (int i = 0; i < 4 && !overlay->sheets().isEmpty(); ++i) {
            for (AppSheet* s : overlay->sheets())
                s->close();
            QCoreApplication::processEvents();
        }
    }
    standin::StandInBackend& b() { return app.backend(); }
    int count(const QString& method, const QString& path) { return int(b().requestsTo(method, path).size()); }
    // Waits for both offerings and for the first read of the active subscription to be requested.
    // The result of the wait is dropped, so after a timeout the caller still gets the screen and
    // must assert what it relies on.
    UserProfileScreen* open()
    {
        auto* s = new UserProfileScreen(app.container(), QStringLiteral("t1"), {}, &window);
        s->setGeometry(window.rect());
        s->show();
        waitUntil([&] { return s->plans()->offerings().size() == 2 && count("GET", kPlansActive) == 1; });
        return s;
    }
    // Matches the name of the sheet's content, not of the sheet itself. Null means that no such
    // sheet is open, which the tests use as a wait condition and as an expectation.
    AppSheet* sheetNamed(const char* name)
    {
        for (AppSheet* s : overlay->sheets())
            if (s->content()->objectName() == QLatin1String(name))
                return s;
        return nullptr;
    }
    // Turns each card into one line, the price followed by what the card offers. An enabled button
    // gives "€49.50/mese Iscriviti" and a disabled one gets " (off)" at the end. A card without a
    // button must hold the scheduled notice, because its text is read instead.
    QStringList cardActions(QWidget* root)
    {
        QStringList out;
        for (QWidget* card : root->findChildren<QWidget*>("offeringCard")) {
            auto* action = card->findChild<QPushButton*>("offeringAction");
            auto* notice = card->findChild<QLabel*>("offeringScheduledNotice");
            const QString price = card->findChild<QLabel*>("offeringPrice")->text();
            out << price + " " + (action ? action->text() + (action->isEnabled() ? "" : " (off)") : notice->text());
        }
        return out;
    }
};

} // namespace

TEST(TrainerPlansTest, CardsFollowTheActiveSubscription)
{
    struct Case {
        const char* name;
        QJsonValue active;
        QStringList actions;
    };
    // Offering x9 is neither o1 nor o2, so both cards are blocked by a plan held elsewhere. A
    // scheduled cancellation replaces the button with a notice. The last end date, 23:30 UTC on 5
    // March, is already 6 March in Italian local time, yet the text must keep the 5th. That case
    // also carries no status and still counts as a subscription.
    const Case cases[] = {
        {"none", QJsonValue::Null, {"€49.50/mese Iscriviti", "€99.00/anno Iscriviti"}},
        {"this trainer's first plan", QJsonObject{{"id", "s1"}, {"offering_id", "o1"}, {"status", "active"}},
         {"€49.50/mese Annulla iscrizione", "€99.00/anno Hai già un trainer attivo (off)"}},
        {"another trainer's plan", QJsonObject{{"id", "s1"}, {"offering_id", "x9"}, {"status", "active"}},
         {"€49.50/mese Hai già un trainer attivo (off)", "€99.00/anno Hai già un trainer attivo (off)"}},
        {"scheduled without end",
         QJsonObject{{"id", "s1"}, {"offering_id", "o2"}, {"status", "active"}, {"cancel_at_period_end", true}},
         {"€49.50/mese Hai già un trainer attivo (off)", "€99.00/anno Cancellazione programmata"}},
        {"scheduled with end",
         QJsonObject{{"id", "s1"}, {"offering_id", "o2"}, {"cancel_at_period_end", true},
                     {"current_period_end", "2025-03-05T23:30:00Z"}},
         {"€49.50/mese Hai già un trainer attivo (off)",
          "€99.00/anno Cancellazione programmata — accesso fino al 5 marzo 2025"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlansRig rig;
        // Set before open(), because the screen reads the subscription while it loads.
        rig.active = c.active;
        UserProfileScreen* s = rig.open();
        ASSERT_EQ(s->plans()->offerings().size(), 2);
        // open() only sees that the request was made; the answer may be applied later. The Null
        // case expects no value at all.
        ASSERT_TRUE(waitUntil([&] { return s->plans()->activeSubscription().has_value() == c.active.isObject(); }));
        fireAndForget(s->plans()->showSheet(), "[test]");
        ASSERT_TRUE(waitUntil([&] { return rig.sheetNamed("offeringsSheet") != nullptr; }));
        AppSheet* sheet = rig.sheetNamed("offeringsSheet");
        EXPECT_EQ(rig.cardActions(sheet), c.actions);
        EXPECT_EQ(sheet->findChild<QLabel*>("offeringsCount")->text(), QStringLiteral("2 piani"));
        EXPECT_TRUE(sheet->findChild<QLabel*>("offeringsHint"));
    }
}

TEST(TrainerPlansTest, PurchaseIsConfirmedOnlyByThePlanBoughtAndADismissedConsentSendsNothing)
{
    PlansRig rig;
    UserProfileScreen* s = rig.open();
    int polls = 0;
    rig.b().on("POST", kPlansCheckout, Reply::json(QJsonObject{{"checkout_url", "https://checkout.stripe.com/c/pay/1"}}));
    // Registered after open(), so it takes over from the rig's handler. Reads made before the
    // checkout POST find no subscription and are not counted as polls.
    rig.b().on("GET", kPlansActive, [&](const RecordedRequest&) {
        if (rig.count("POST", kPlansCheckout) == 0)
            return Reply::jsonText("null");
        // Counted before the reply is built, so the fourth read is the first to name o1. The
        // status comes in capitals and must still confirm the purchase.
        ++polls;
        // Another plan shows active for three checks (a stale read), then the one bought.
        return Reply::json(QJsonObject{{"id", "s1"}, {"offering_id", polls < 4 ? "o2" : "o1"}, {"status", "ACTIVE"}});
    });
    QSignalSpy consent(s->plans(), &TrainerPlans::consentStepFinished);
    fireAndForget(s->plans()->subscribe(twoOfferings().first().toObject()), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    QWidget* ask = rig.overlay->sheets().first();
    EXPECT_TRUE(testutil::visibleLabels(ask).contains(QStringLiteral("Vuoi iscriverti al piano \"Base\" per €49.50?")));
    testutil::visibleButton(ask, "Conferma")->click();
    // Wait for the pause to be armed as well as for the link to open; advancing the time earlier
    // would find no timer to fire.
    ASSERT_TRUE(waitUntil([&] { return rig.opener->opened.size() == 1 && rig.timers->armedCount() == 1; }));
    const auto posted = rig.b().requestsTo("POST", kPlansCheckout);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().json().toObject().value("offering_id").toString(), QStringLiteral("o1"));
    // Each advance releases one read. A timer armed again afterwards shows that the flow turned
    // down o2 and went back to waiting, so the missing success dialog is a real result and not
    // just a late one.
    for (int i = 1; i <= 3; ++i) {
        rig.timers->advance(purchaseflow::kPollIntervalMs);
        ASSERT_TRUE(waitUntil([&] { return polls == i && rig.timers->armedCount() == 1; })) << i;
        EXPECT_FALSE(rig.sheetNamed("purchaseSuccessDialog"));
    }
    rig.timers->advance(purchaseflow::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return rig.sheetNamed("purchaseSuccessDialog") != nullptr; }));
    ConsentSheet* sheet = nullptr;
    // Nothing is clicked on the success dialog: the consent sheet is expected to follow without
    // it.
    ASSERT_TRUE(waitUntil([&] { return (sheet = rig.window.findChild<ConsentSheet*>()) != nullptr; }));
    EXPECT_TRUE(sheet->headerLine().startsWith(QStringLiteral("marco (Trainer)")));
    // The reloads after the purchase.
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/trainers/t1/offerings") == 2; }));
    sheet->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return consent.size() == 1; }));
    // Checked only after the consent step has ended, since a zero count taken earlier would prove
    // nothing.
    EXPECT_EQ(rig.count("POST", "/api/client/consent"), 0);
    ASSERT_TRUE(waitUntil([&] { return s->plans()->activeSubscription() &&
                                       s->plans()->activeSubscription()->value("offering_id") == "o1"; }));
}

// Pauses that end a millisecond early, as coarse system timers may.
class EarlyPlanTimers : public TimerSource {
public:
    explicit EarlyPlanTimers(std::shared_ptr<testutil::ManualTimerSource> inner)
        : m_inner(std::move(inner))
    {
    }
    // Forwards to the wrapped source, so advance() and armedCount() on the rig's timers still
    // govern these shorter pauses.
    std::unique_ptr<ArmedTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return m_inner->singleShot(delay - std::chrono::milliseconds(1), std::move(fire));
    }

private:
    std::shared_ptr<testutil::ManualTimerSource> m_inner;
};

// Every pause is one millisecond short, so after twenty of them the manual time is 20 ms behind
// twenty full intervals. A limit judged by elapsed time alone would then let one more read
// through; the expected count allows none.
TEST(TrainerPlansTest, APlanNeverPaidIsCheckedTwentyTimesAtMostThenToldNotConfirmed)
{
    PlansRig rig;
    // Replaces the rig's plain timers before the screen is opened, while wrapping the same manual
    // source.
    rig.app.container().overrideWith<TimerSource>(purchaseTimersProvider,
                                                  std::make_shared<EarlyPlanTimers>(rig.timers));
    UserProfileScreen* s = rig.open();
    int polls = 0;
    rig.b().on("POST", kPlansCheckout, Reply::json(QJsonObject{{"checkout_url", "https://checkout.stripe.com/c/pay/3"}}));
    rig.b().on("GET", kPlansActive, [&](const RecordedRequest&) {
        if (rig.count("POST", kPlansCheckout) > 0)
            ++polls;
        return Reply::jsonText("null");
    });
    fireAndForget(s->plans()->subscribe(twoOfferings().first().toObject()), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    testutil::visibleButton(rig.overlay->sheets().first(), "Conferma")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.opener->opened.size() == 1 && rig.timers->armedCount() == 1; }));
    // The bound of 25 lies above the expected number of polls, so a flow that reads too often
    // fails on the count below instead of being cut off at the right number.
    for (int i = 1; i <= 25 && !rig.sheetNamed("purchaseResultDialog"); ++i) {
        // Exactly the length of a shortened pause, so each step fires one timer.
        rig.timers->advance(purchaseflow::kPollIntervalMs - 1);
        ASSERT_TRUE(waitUntil([&] {
            return rig.sheetNamed("purchaseResultDialog") || (polls == i && rig.timers->armedCount() == 1);
        })) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return rig.sheetNamed("purchaseResultDialog") != nullptr; }));
    // Thirty seconds divided by the interval; an interval of 1500 ms, for example, gives 30000 /
    // 1500 = 20.
    EXPECT_EQ(polls, 30000 / purchaseflow::kPollIntervalMs);
    EXPECT_TRUE(testutil::visibleLabels(rig.sheetNamed("purchaseResultDialog"))
                    .contains(QStringLiteral("Pagamento non confermato")));
}

// The consent POST is answered with a 500, so this covers the request that is sent and the message
// shown when saving fails after a successful purchase.
TEST(TrainerPlansTest, ConsentChosenAfterThePurchaseIsRecordedForTheTrainer)
{
    PlansRig rig;
    UserProfileScreen* s = rig.open();
    rig.b().on("POST", kPlansCheckout, Reply::json(QJsonObject{{"checkout_url", "https://checkout.stripe.com/c/pay/2"}}));
    // Changed only after open() has seen the first read requested, so the purchase starts from a
    // screen without a plan. The first poll already finds o2, and "trialing" must confirm it just
    // as "active" does, so one advance is enough.
    rig.active = QJsonObject{{"id", "s1"}, {"offering_id", "o2"}, {"status", "trialing"}};
    rig.b().on("POST", "/api/client/consent", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    QSignalSpy consent(s->plans(), &TrainerPlans::consentStepFinished);
    fireAndForget(s->plans()->subscribe(twoOfferings().at(1).toObject()), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    testutil::visibleButton(rig.overlay->sheets().first(), "Conferma")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.opener->opened.size() == 1 && rig.timers->armedCount() == 1; }));
    rig.timers->advance(purchaseflow::kPollIntervalMs);
    ConsentSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = rig.window.findChild<ConsentSheet*>()) != nullptr; }));
    sheet->toggle("weight");
    sheet->confirmButton()->click();
    // The signal is expected after a failed POST too, so it marks the end of the step and not its
    // success.
    ASSERT_TRUE(waitUntil([&] { return consent.size() == 1; }));
    const auto sent = rig.b().requestsTo("POST", "/api/client/consent");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    EXPECT_EQ(body.value("professional_id").toString(), QStringLiteral("t1"));
    // Only "weight" was toggled, and comparing the whole array also rules out scopes the user did
    // not choose.
    EXPECT_EQ(body.value("scopes").toArray(), QJsonArray{"weight"});
    EXPECT_TRUE(rig.overlay->currentSnackText().startsWith(QStringLiteral("Iscrizione attiva, ma non sono riuscito")));
}
