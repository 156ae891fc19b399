#include "core/platform/realtime_client.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_page.h"
#include "core/state/url_opener_provider.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/crm/owner_crm_detail.h"
#include "workspaces/owner/crm/owner_crm_lists.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// The figures are picked for the assertions: the four stages add up to 10, 71.6 tests rounding,
// and "semester" is left out of the subscription counts. Among the rows, c2 has only a username,
// c4 has a phone and c5 an empty one. Only "new" has its clients pre-filled, so another stage has
// to be fetched.
QJsonObject crmScreenBundle(int newCount = 2)
{
    return QJsonObject{
        {"pipeline", QJsonObject{{"new", newCount}, {"active", 5}, {"at_risk", 2}, {"churning", 1}}},
        {"analytics", QJsonObject{{"engagement_rate", 71.6}}},
        {"at_risk", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Mario Rossi"}, {"pipeline_status", "at_risk"},
                                           {"days_inactive", 9}, {"trainer_name", "Marco"}},
                               QJsonObject{{"id", "c2"}, {"username", "giulia"}, {"pipeline_status", "at_risk"}}}},
        {"pipeline_clients", QJsonObject{{"new", QJsonArray{QJsonObject{{"id", "c9"}, {"name", "Nuovo Uno"},
                                                                         {"pipeline_status", "new"}}}}}},
        {"subscription_pipeline", QJsonObject{{"annual", 3}, {"expiring", 1}, {"expired", 2}}},
        {"subscription_attention",
         QJsonArray{QJsonObject{{"id", "c3"}, {"name", "Anna"}, {"bucket", "expiring"}, {"plan_name", "Mensile"},
                                {"days_remaining", 0}},
                    QJsonObject{{"id", "c4"}, {"name", "Bruno"}, {"bucket", "expired"}, {"phone", "+39333"},
                                {"plan_name", "Mensile"}, {"days_since_cancellation", 4}},
                    QJsonObject{{"id", "c5"}, {"name", "Carla"}, {"bucket", "expired"}, {"phone", ""}}}},
        {"subscription_buckets", QJsonObject{}}};
}

// Members are destroyed in reverse order, so the screen goes before the window that is its parent
// and before the container it was built on. The backend handler captures this, so the rig has to
// stay where it was constructed.
struct CrmRig {
    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    std::unique_ptr<OwnerCrmScreen> screen;
    // Starts at the real time and is shared with the timer source below and with clockProvider, so
    // timers and time comparisons in the screen agree after an advance.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    // Read again at each request, as are the status and delay below, so a test can change them
    // between two loads.
    QJsonObject bundle = crmScreenBundle();
    int bundleStatus = 200;
    int bundleDelayMs = 0;

    CrmRig()
    {
        QJsonObject u = testutil::TestApp::storedUser("O1", "laura", "tok-o", "owner");
        // Two gyms, so that a test can switch from gA to gB while the screen is open.
        u.insert("gyms", QJsonArray{QJsonObject{{"id", "gA"}, {"name", "A"}}, QJsonObject{{"id", "gB"}, {"name", "B"}}});
        // The session has to be stored before authProvider is first read below, because the
        // restore that the constructor waits for starts from it.
        app.storeSession("tok-o", u);
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/crm/bundle", [this](const RecordedRequest&) {
            // An error reply takes the same delay as a good one, so a slow failure can be staged
            // too.
            if (bundleStatus != 200)
                return Reply::json(QJsonObject{{"detail", "no"}}, bundleStatus).withDelay(bundleDelayMs);
            return Reply::json(bundle).withDelay(bundleDelayMs);
        });
        b.on("POST", "/api/owner/onboarding/crm-tour-complete", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which GoogleTest
        // does not allow in a constructor or in a function with a return value such as open().
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        app.container().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("gA")));
        // These overrides come before open() creates the screen, so it finds the manual timers,
        // clock and recording opener from its first read.
        app.container().overrideWith(ownerDashboardTimersProvider, timers);
        app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
        app.container().overrideWith(urlOpenerProvider, std::static_pointer_cast<UrlOpener>(opener));
        overlay = new OverlayHost(&window);
    }

    // Pass waitContent as false to look at the loading state; otherwise the call returns once the
    // content view is shown. The returned pointer is owned by the rig and dangles after
    // screen.reset().
    OwnerCrmScreen* open(QSize size = QSize(1280, 900), bool tour = false, bool waitContent = true)
    {
        screen = std::make_unique<OwnerCrmScreen>(app.container(), tour, &window);
        window.resize(size);
        screen->setGeometry(0, 0, size.width(), size.height());
        window.show();
        // The screen was added to the window after the overlay, and Qt stacks later siblings on
        // top, so without this sheets and snacks would lie under the screen.
        overlay->raise();
        if (waitContent) {
            EXPECT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
        }
        return screen.get();
    }
    // Counts requests received, whatever the answer was: a failed fetch followed by a retry gives
    // 2.
    int count(const char* method, const QString& path) { return int(app.backend().requestsTo(method, path).size()); }
    int bundleGets() { return count("GET", "/api/owner/crm/bundle"); }
};

// A failed ASSERT here leaves only this helper, not the test that called it, so the test goes on
// after a null widget.
void crmClick(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// Three loads in a row on one screen: a good bundle, one with a wrong type, and one with the keys
// missing. A wrong type counts as a failure and keeps the old figures, while a missing key counts
// as zero.
TEST(OwnerCrmScreen, TheBundleFillsThePipelineAndAWrongShapeKeepsThePreviousValues)
{
    CrmRig rig;
    // Long enough for the loading view and its "--%" placeholder to be checked before the reply
    // arrives.
    rig.bundleDelayMs = 300;
    OwnerCrmScreen* screen = rig.open(QSize(1280, 900), false, false);
    EXPECT_EQ(screen->shownView(), "loading");
    EXPECT_EQ(screen->engagementLabel()->text(), "--% coinv.");
    ASSERT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    // 71.6 is rounded to a whole number, hence 72 and not 71.
    EXPECT_EQ(screen->engagementLabel()->text(), "72% coinv.");
    EXPECT_EQ(screen->stageCard("active")->countText(), "5");
    // The sum of the stages: 2 new + 5 active + 2 at risk + 1 churning = 10.
    EXPECT_EQ(screen->ringChart()->centreText(), "10");
    EXPECT_EQ(screen->bucketChips()->chip("annual")->count(), 3);
    // The bundle has no "semester" count, and a bucket without one gets the grey badge.
    EXPECT_EQ(screen->bucketChips()->chip("semester")->badgeColour(), AppColors::grey500);

    // "pipeline" not a map: the load fails, the figures stay.
    rig.bundleDelayMs = 0;
    rig.bundle.insert("pipeline", QJsonArray{1});
    int seen = 0;
    // The content view is already up, so shownView() cannot tell when a reload has been handled;
    // the signal is counted instead.
    QObject::connect(screen, &OwnerCrmScreen::stateChanged, screen, [&seen] { ++seen; });
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));
    EXPECT_EQ(screen->stageCard("active")->countText(), "5");
    EXPECT_EQ(screen->engagementLabel()->text(), "72% coinv.");

    // No pipeline nor analytics: zeros and "0%".
    rig.bundle = QJsonObject{{"at_risk", QJsonArray{}}};
    // Back to zero, so that the next wait is met by this reload and not by the one before.
    seen = 0;
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));
    EXPECT_EQ(screen->engagementLabel()->text(), "0% coinv.");
    for (const char* k : {"new", "active", "at_risk", "churning"})
        EXPECT_EQ(screen->stageCard(k)->countText(), "0") << k;
    // With a total of 0 there is no share to work out, so the legend shows dashes instead of
    // percentages.
    EXPECT_EQ(screen->ringChart()->legendShares(), QStringList({"—", "—", "—", "—"}));
    // Nothing needing attention and nothing asked: the memberships tab has its chips alone.
    EXPECT_TRUE(screen->membershipsSection()->isHidden());
    EXPECT_FALSE(screen->clientsSection()->isHidden());
}

// A failed load still ends in the content view, which is why open() can wait as usual. The
// engagement label keeps "--%", unlike the "0%" of a bundle that arrived without analytics, so the
// owner can tell unknown from zero.
TEST(OwnerCrmScreen, AFailedFirstLoadShowsZerosAndTheDashes)
{
    CrmRig rig;
    rig.bundleStatus = 500;
    OwnerCrmScreen* screen = rig.open();
    EXPECT_EQ(screen->engagementLabel()->text(), "--% coinv.");
    EXPECT_EQ(screen->stageCard("new")->countText(), "0");
    EXPECT_EQ(screen->clientsSection()->emptyText(), "Nessun cliente a rischio! Ottima fidelizzazione.");
}

// The window is 3 s from the last reload. A change after it reloads at once; a change inside it
// sets one trailing reload for the moment the window ends. Bundle requests are the measure: 1
// after opening, then 2, 3 and 4.
TEST(OwnerCrmScreen, ChangesOnTheChannelReloadAtMostOncePerWindowWithOneTrailingReload)
{
    CrmRig rig;
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    // Has to come before open(), since the screen joins its channel once it is built.
    standin::initRealtime(rig.app.container(), realtime);
    OwnerCrmScreen* screen = rig.open();
    // A change sent before the join is complete would have no listener, so the test waits for the
    // joined state and not merely for a channel.
    ASSERT_TRUE(waitUntil([&] { return screen->live() && screen->live()->channel()
                                       && screen->live()->channel()->state() == RealtimeChannel::State::joined; }));
    EXPECT_EQ(screen->live()->channelName(), "owner-crm");
    ASSERT_EQ(rig.bundleGets(), 1);

    // The first change 4 s after the last reload: one now; the next, 1 s later, one trailing.
    rig.timers->advance(4000);
    // The result is the number of listeners reached, so 1 proves that the change was delivered and
    // that the wait below tests the screen's reaction.
    ASSERT_EQ(realtime.emitInsert("client_profile", QJsonObject{{"id", "n1"}}), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == 2; }));
    rig.timers->advance(1000);
    ASSERT_EQ(realtime.emitChange("public", "client_subscriptions", "UPDATE", QJsonObject{{"id", "s1"}}), 1);
    // The change arrives through the event loop. Time may move only once the trailing reload is
    // pending, or the delay would be worked out from a later moment than the test means.
    ASSERT_TRUE(waitUntil([&] { return screen->live()->hasTrailing(); }));
    rig.timers->advance(1900);
    // 1000 + 1900 = 2900 ms since the last reload, 100 ms short of the window, so still nothing
    // new.
    EXPECT_EQ(rig.bundleGets(), 2);
    rig.timers->advance(100); // 3 s after the reload
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == 3; }));

    // 2.9 s after that reload: it waits for 3 s.
    rig.timers->advance(2900);
    ASSERT_EQ(realtime.emitInsert("client_subscriptions", QJsonObject{{"id", "s2"}}), 1);
    ASSERT_TRUE(waitUntil([&] { return screen->live()->hasTrailing(); }));
    // 2.9 s is inside the window, so the change must wait for the remaining 0.1 s instead of
    // reloading at once.
    EXPECT_EQ(rig.bundleGets(), 3);
    rig.timers->advance(100);
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == 4; }));
    // A delete is not listened to.
    rig.timers->advance(5000);
    // 5 s have passed, so a change that was heard would reload at once; 0 listeners shows that the
    // subscription does not cover deletes.
    EXPECT_EQ(realtime.emitChange("public", "client_subscriptions", "DELETE", QJsonObject{{"id", "s3"}}), 0);

    // None after leaving.
    rig.screen.reset();
    ASSERT_TRUE(waitUntil([&] { return realtime.leaves().contains("realtime:owner-crm"); }));
    // Moves well past the window, so a reload that is missing now cannot be blamed on throttling,
    // and a timer left behind would have fired.
    rig.timers->advance(10000);
    realtime.emitInsert("client_profile", QJsonObject{{"id", "n2"}});
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.bundleGets(), 4);
}

TEST(OwnerCrmScreen, AnotherGymWhileOpenReloadsForcedWithItsHeader)
{
    CrmRig rig;
    OwnerCrmScreen* screen = rig.open();
    // Gives queued work a turn, so that a second load at start would already be counted in the
    // next line.
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.bundleGets(), 1);
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/owner/crm/bundle").last().header("X-Gym-Id"), "gA");
    EXPECT_EQ(screen->lastGymId().value_or(""), "gA");
    rig.app.container().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("gB")));
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == 2; }));
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/owner/crm/bundle").last().header("X-Gym-Id"), "gB");
}

// A stage's clients come from the bundle when it has them ("new") and from one request otherwise
// ("at_risk"). Chips and stage cards drive the same selection, and choosing the selected stage
// again clears it.
TEST(OwnerCrmScreen, StagesComeFromTheBundleOrOneFetchAndAFailureOffersARetry)
{
    CrmRig rig;
    // Captured by reference, so changing it later turns the failing endpoint into a working one
    // without registering it again.
    int status = 500;
    rig.app.backend().on("GET", "/api/owner/crm/pipeline-clients", [&status](const RecordedRequest& r) {
        if (status != 200)
            return Reply::json(QJsonObject{{"detail", "Servizio non disponibile"}}, status);
        // The requested status is echoed into the row, so the reply fits whichever stage was asked
        // for.
        return Reply::json(QJsonArray{QJsonObject{{"name", "Fetched"}, {"pipeline_status", r.queryItem("status")}}});
    });
    OwnerCrmScreen* screen = rig.open();
    // Pre-filled: no request.
    crmClick(screen->stageChips()->chip("new"));
    ASSERT_TRUE(waitUntil([&] { return screen->selectedStage() == QStringLiteral("new"); }));
    EXPECT_EQ(rig.count("GET", "/api/owner/crm/pipeline-clients"), 0);
    ASSERT_EQ(screen->clientsSection()->displayRows().size(), 1);
    // The at-risk banner belongs to the list without a selection, so choosing a stage hides it.
    EXPECT_FALSE(screen->clientsSection()->banner()->isVisible());

    // "A Rischio" on the memberships tab: the clients tab with it selected; a failed fetch.
    screen->selectTab("abbonamenti");
    // A stage card works from another tab too: it has to switch to the clients tab as well as
    // select, or the result would be out of sight.
    crmClick(screen->stageCard("at_risk"));
    EXPECT_EQ(screen->activeTab(), "clienti");
    EXPECT_EQ(screen->selectedStage().value_or(""), "at_risk");
    ASSERT_TRUE(waitUntil([&] { return screen->clientsSection()->shownState() == "error"; }));
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/owner/crm/pipeline-clients").last().queryItem("status"),
              "at_risk");
    EXPECT_TRUE(screen->clientsSection()->errorText().startsWith("Errore: "));
    // The loading flag must also fall after a failure, or the list would seem to be loading behind
    // the error.
    EXPECT_FALSE(screen->stageListLoading());
    // Riprova fetches again.
    status = 200;
    crmClick(screen->clientsSection()->retryButton());
    ASSERT_TRUE(waitUntil([&] { return screen->clientsSection()->shownState() == "rows"; }));
    // One failed request and one from the retry; nothing is fetched in between.
    EXPECT_EQ(rig.count("GET", "/api/owner/crm/pipeline-clients"), 2);
    EXPECT_EQ(screen->clientsSection()->displayRows().first().value("name").toString(), "Fetched");
    // Again: cleared, the tab stays.
    crmClick(screen->stageCard("at_risk"));
    EXPECT_FALSE(screen->selectedStage());
    EXPECT_EQ(screen->activeTab(), "clienti");
    EXPECT_EQ(screen->clientsSection()->banner()->subtitle(), "2 clienti a rischio richiedono attenzione.");
}

// Follows the memberships tab from its default list of three to the WhatsApp button, a fetched
// bucket, the search and the reset on leaving. The order matters, because the search needs the
// default list back after the bucket.
TEST(OwnerCrmScreen, BucketRowsAreTaggedAndTheMembershipListReadsItsRows)
{
    CrmRig rig;
    // The reply carries no bucket field, so the tag checked further down can come only from the
    // screen.
    rig.app.backend().on("GET", "/api/owner/crm/subscription-pipeline-clients", [](const RecordedRequest&) {
        return Reply::json(QJsonArray{QJsonObject{{"name", "Dora"}, {"plan_name", "Annuale"}, {"days_remaining", 1}}});
    });
    rig.app.backend().on("POST", "/api/owner/crm/whatsapp-link", [](const RecordedRequest& r) {
        // One number gets a web link and any other number a file URL, so a single endpoint serves
        // both the accepted and the refused case.
        const QString phone = r.json().toObject().value("phone").toString();
        return Reply::json(QJsonObject{{"whatsapp_link", phone == "+39333" ? "https://wa.me/39333?text=Ciao"
                                                                           : "file:///etc/passwd"}});
    });
    OwnerCrmScreen* screen = rig.open();
    screen->selectTab("abbonamenti");
    CrmListSection* list = screen->membershipsSection();
    ASSERT_EQ(list->displayRows().size(), 3);
    EXPECT_EQ(list->banner()->subtitle(), "3 abbonamenti in scadenza o scaduti richiedono attenzione.");
    CrmRowsView* view = list->view();
    // Row rectangles mean nothing until the view has been laid out, and the clicks below are aimed
    // with them.
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->rowRect(2).height() > 0; }));
    // Carla: expired without a phone, no button; Bruno: WhatsApp.
    EXPECT_FALSE(view->rowDelegate()->contactRect(view->rowRect(2), list->displayRows().at(2)));
    // Bruno is expired and has a phone, which gives his row a contact area.
    const std::optional<QRect> wa = view->rowDelegate()->contactRect(view->rowRect(1), list->displayRows().at(1));
    ASSERT_TRUE(wa);
    // The row delegate provides the button's area and there is no button widget to click, so the
    // mouse event goes to the viewport at the centre of that rectangle.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, wa->center());
    ASSERT_TRUE(waitUntil([&] { return rig.opener->opened.size() == 1; }));
    EXPECT_EQ(rig.opener->opened.first().toString(), "https://wa.me/39333?text=Ciao");
    EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/crm/whatsapp-link").last().json().toObject()
                  .value("message").toString(),
              "Ciao Bruno! Ci manchi in palestra. Torna a trovarci!");
    // A link the opener refuses: an error, nothing opened.
    fireAndForget(screen->openWhatsApp("+39999", "x"), "[test]");
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText().startsWith("Errore: "); }));
    // Still the one link from before: the refused one reached the snack and not the opener.
    EXPECT_EQ(rig.opener->opened.size(), 1);

    // A bucket fetched once, rows tagged.
    crmClick(screen->bucketChips()->chip("annual"));
    ASSERT_TRUE(waitUntil([&] { return list->shownState() == "rows"; }));
    EXPECT_EQ(list->displayRows().first().value("bucket").toString(), "annual");
    // With days_remaining at 1 the text takes the singular, "1 giorno rimasto".
    EXPECT_EQ(crmMembershipSecondLine(list->displayRows().first()), "Annuale · 1 giorno rimasto");
    EXPECT_FALSE(list->banner()->isVisible());
    // Search: trimmed, any case.
    crmClick(screen->bucketChips()->chip("annual"));
    list->searchField()->setText(" ANN ");
    // Trimmed and compared without case, " ANN " becomes "ann", which is found in Anna but not in
    // Bruno or Carla.
    ASSERT_EQ(list->displayRows().size(), 1);
    EXPECT_EQ(list->displayRows().first().value("name").toString(), "Anna");
    list->searchField()->setText("zzz");
    EXPECT_EQ(list->emptyText(), "Nessun risultato per \"zzz\"");
    // Leaving the tab and coming back: an empty query.
    screen->selectTab("clienti");
    screen->selectTab("abbonamenti");
    EXPECT_EQ(list->query(), "");
}

// The first block checks the sheet alone, without a rig, for the texts it derives from a client.
// The rest opens it from the list and follows its two buttons.
TEST(OwnerCrmScreen, TheDetailSheetReadsTheClientAndOpensChatOrDetails)
{
    {
        // The username wins over the name, and the initials are its first two letters in capitals.
        // Missing figures fall back to 0, "-" or a fixed text rather than leaving a gap.
        CrmClientDetailSheet sheet(QJsonObject{{"username", "giulia"}, {"name", "Giulia B"}, {"pipeline_status", "new"}});
        EXPECT_EQ(sheet.displayName(), "giulia");
        EXPECT_EQ(sheet.initials(), "GI");
        EXPECT_EQ(sheet.pillText(), "A Rischio · 0g inattivo");
        EXPECT_EQ(sheet.statValues(), QStringList({"0", "0", "-"}));
        ASSERT_EQ(sheet.infoRows().size(), 2);
        EXPECT_EQ(sheet.infoRows().at(0).second, "Nessun piano attivo");
        EXPECT_EQ(sheet.infoRows().at(1).second, "Mai");
        CrmClientDetailSheet churn(QJsonObject{{"name", "A"}, {"pipeline_status", "churning"}, {"days_inactive", 20},
                                               {"email", "a@x.it"}});
        EXPECT_EQ(churn.initials(), "A");
        EXPECT_EQ(churn.pillText(), "In Abbandono · 20g inattivo");
        // Three rows instead of two, since this client has an email.
        EXPECT_EQ(churn.infoRows().size(), 3);
    }
    CrmRig rig;
    // The first client has no id, for the button that must do nothing; the second has a numeric
    // id, which has to match the numeric other_user_id of the conversation.
    rig.bundle.insert("at_risk", QJsonArray{QJsonObject{{"username", "noid"}, {"pipeline_status", "at_risk"}},
                                            QJsonObject{{"id", 42}, {"name", "Mario"}}});
    int conversationsAsked = 0;
    rig.app.backend().on("GET", "/api/messages/conversations", [&conversationsAsked](const RecordedRequest&) {
        ++conversationsAsked;
        return Reply::json(QJsonArray{QJsonObject{{"id", "conv-7"}, {"other_user_id", 42}, {"other_user_name", "Mario"}}});
    });
    OwnerCrmScreen* screen = rig.open();
    CrmRowsView* view = screen->clientsSection()->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->rowRect(1).height() > 0; }));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    auto* sheet = qobject_cast<CrmClientDetailSheet*>(rig.overlay->sheets().last()->content());
    ASSERT_TRUE(sheet);
    // "Dettagli" without an id: nothing.
    sheet->detailsButton()->click();
    // Lets anything the click may have queued run, so that the unchanged sheet count means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.overlay->sheets().size(), 1);
    rig.overlay->sheets().last()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    // "Apri Chat": the existing conversation.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    sheet = qobject_cast<CrmClientDetailSheet*>(rig.overlay->sheets().last()->content());
    ASSERT_TRUE(sheet);
    sheet->chatButton()->click();
    ASSERT_TRUE(waitUntil([&] { return conversationsAsked == 1; }));
    // Searches the window each time it is called, so it never holds on to a page that has since
    // been deleted.
    const auto chatPage = [&rig] { return rig.window.findChild<ChatPage*>("chatPage"); };
    ASSERT_TRUE(waitUntil([&] { return chatPage() != nullptr; }));
    EXPECT_EQ(chatPage()->conversation()->conversationId(), "conv-7");
    EXPECT_TRUE(rig.overlay->sheets().isEmpty());
    // Has to go before the next case, or the wait there would find this old page at once.
    delete chatPage();

    // A client without one: a new conversation with an empty id.
    fireAndForget(screen->openChatWithClient(QJsonObject{{"id", "77"}, {"name", "Nuova"}}), "[test]");
    // 77 is not among the conversations, whose only other user is 42, so the page opens without a
    // conversation id but with the client's id and name.
    ASSERT_TRUE(waitUntil([&] { return chatPage() != nullptr; }));
    EXPECT_EQ(chatPage()->conversation()->conversationId(), "");
    EXPECT_EQ(chatPage()->conversation()->otherUserId(), "77");
    EXPECT_EQ(chatPage()->conversation()->otherName(), "Nuova");
}

// Walks the tour through steps 0 to 4 at a width of 800, where the front-desk buttons are hidden.
// A step without a visible target still shows its card, so the tour can be finished on a narrow
// window.
TEST(OwnerCrmScreen, NarrowHasNoFrontDeskActionsAndTheTourShowsTheCardAloneThere)
{
    CrmRig rig;
    // Keeps the placeholder up long enough for the spotlight to appear before the title row
    // exists.
    rig.bundleDelayMs = 400;
    OwnerCrmScreen* screen = rig.open(QSize(800, 1000), true, false);
    // Over the loading placeholder, before its target exists.
    ASSERT_TRUE(waitUntil([&] { return screen->spotlight() != nullptr; }));
    EXPECT_EQ(screen->shownView(), "loading");
    EXPECT_EQ(screen->spotlight()->titleText(), "Pipeline Clienti");
    EXPECT_FALSE(screen->spotlight()->step().target);
    ASSERT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    // The step that is already showing picks up its target once the content is built, without the
    // user moving on.
    ASSERT_TRUE(waitUntil([&] { return screen->spotlight()->step().target == screen->titleRow(); }));
    EXPECT_FALSE(screen->isWideLayout());
    EXPECT_FALSE(screen->registerButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->renewalsButton()->isVisibleTo(screen));
    screen->spotlight()->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->tourStep() == 1; }));
    EXPECT_EQ(screen->spotlight()->step().target, screen->stageBlock());
    // These two steps have neither a target nor a highlighted rectangle here, which leaves the
    // card alone.
    for (int step : {2, 3}) {
        screen->spotlight()->nextButton()->click();
        ASSERT_TRUE(waitUntil([&] { return screen->tourStep() == step; }));
        EXPECT_FALSE(screen->spotlight()->step().target) << step;
        EXPECT_FALSE(screen->spotlight()->mainRect()) << step;
    }
    screen->spotlight()->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->tourStep() == 4; }));
    EXPECT_EQ(screen->spotlight()->titleText(), "Tab CRM");
    screen->spotlight()->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->tourStep() == -1 && !screen->spotlight(); }));
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/onboarding/crm-tour-complete") == 1; }));
    // Finishing again must not report again: the count stays at 1 after the queued events have
    // run.
    screen->finishCrmTour();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/owner/onboarding/crm-tour-complete"), 1);
}

// The counterpart at 1280 wide: the same buttons are visible, and without the tour flag no
// spotlight appears even after the event loop has had a turn.
TEST(OwnerCrmScreen, WideShowsTheFrontDeskActionsAndNoTourWithoutTheFlag)
{
    CrmRig rig;
    OwnerCrmScreen* screen = rig.open(QSize(1280, 900));
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isWideLayout());
    EXPECT_TRUE(screen->registerButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->joinQrButton()->toolTip(), "QR Invito");
    EXPECT_EQ(screen->scanQrButton()->toolTip(), "Scan QR");
    EXPECT_EQ(screen->renewalsButton()->toolTip(), "Rinnovi da registrare");
    EXPECT_TRUE(screen->ringChart()->isVisibleTo(screen));
    EXPECT_FALSE(screen->spotlight());
    // The active tab does not react; the last two tabs have no chips.
    crmClick(screen->tabButton("clienti"));
    EXPECT_EQ(screen->activeTab(), "clienti");
    crmClick(screen->tabButton("certificati"));
    EXPECT_EQ(screen->activeTab(), "certificati");
    // The stage and bucket chips belong to the first two tabs, so both sets are hidden here.
    EXPECT_FALSE(screen->stageChips()->isVisibleTo(screen));
    EXPECT_FALSE(screen->bucketChips()->isVisibleTo(screen));
}
