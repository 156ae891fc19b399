#include "features/payments/checkout/direct_hire_trainer_tile.h"
#include "features/payments/checkout/gym_subscription_sheet.h"
#include "features/payments/checkout/my_subscriptions_screen.h"
#include "features/payments/checkout/receipts_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "kit/app_overlay.h"
#include "support/recording_url_opener.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The g-7 ending of the gym paths has to match the gym id in msProfile, because the page takes the
// id from the profile.
const QString kMsTrainerPath = QStringLiteral("/api/client/trainer-subscriptions/active");
const QString kMsReceiptsPath = QStringLiteral("/api/client/receipts");
const QString kMsGymPath = QStringLiteral("/api/client/subscription/g-7");
const QString kMsPlansPath = QStringLiteral("/api/client/subscription-plans/g-7");
const QString kMsHistoryPath = QStringLiteral("/api/client/payment-history/g-7");

// With withGym false the gym key is left out altogether rather than set to null.
QJsonObject msProfile(bool withGym = true)
{
    QJsonObject data{{"name", "Giulia"}};
    if (withGym)
        data.insert("gym", QJsonObject{{"id", "g-7"}, {"name", "Corvanta Fit Milano"}});
    return data;
}

// Builds n receipts of 4900 cents whose created times are one second apart, starting at
// 1741132800, which is 5 March 2025 00:00 UTC. With n of 0 the array is empty.
QJsonArray msReceipts(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"created", 1741132800 + i}, {"amount_cents", 4900}, {"description", "Mensile"}});
    return out;
}

// A signed-in client at 1280 x 720 with the stand-in answering the membership calls; the clock
// stands on 1 March 2026.
class MembershipsTest : public ::testing::Test {
protected:
    // The null trainer and gym replies mean no subscription, so a test that says nothing else
    // starts from a client who has a gym but no membership. The provider overrides come before any
    // screen is built, so that no widget reads the real opener or clock.
    MembershipsTest()
    {
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        backend().on("GET", "/api/client/data", Reply::json(msProfile()));
        backend().on("GET", kMsTrainerPath, Reply::json(QJsonValue()));
        backend().on("GET", kMsReceiptsPath, Reply::json(QJsonArray{}));
        backend().on("GET", kMsGymPath, Reply::json(QJsonValue()));
        backend().on("GET", kMsPlansPath, Reply::json(QJsonArray{}));
        opener = std::make_shared<RecordingUrlOpener>();
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<Clock>(clockProvider, clock);
        window.resize(1280, 720);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // The destructor body runs before the members are destroyed, so sheets and widgets go away
    // while the container, window and opener still exist.
    ~MembershipsTest() override
    {
        for (AppSheet* s : overlay->sheets())
            s->close();
        // A QPointer is null if its widget was never made or is already gone, and deleting null
        // does nothing, so these four lines suit tests that used one widget or none.
        delete screen.data();
        delete sheet.data();
        delete receipts.data();
        delete tile.data();
        // Lets events queued by the closing and deleting run while the fixture's members are still
        // alive.
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    // Counts requests by concrete path, so a route registered with :id is counted under the real
    // id, as in trainer-subscriptions/ts-1.
    int count(const char* method, const QString& path) { return int(backend().requestsTo(method, path).size()); }
    MembershipsHost host() { return MembershipsHost{&clientDataProvider}; }

    MySubscriptionsScreen* openScreen()
    {
        screen = new MySubscriptionsScreen(c(), host(), &window);
        screen->setGeometry(window.rect());
        screen->show();
        // The screen is created after the overlay and so is stacked above it; without raising the
        // overlay, dialogs and snacks would sit behind the page.
        overlay->raise();
        return screen;
    }
    // Waits for the three independent loads of the page and returns false if they do not finish in
    // time. A flag only says the read is over; a test that needs a card may have to wait for that
    // card as well.
    bool allLoaded()
    {
        return waitUntil([&] { return screen->trainerLoaded() && screen->gymLoaded() && screen->receiptsLoaded(); });
    }
    // Opens the sheet without waiting for the call to finish, then finds it under the window. The
    // sheet must therefore exist as soon as showGymSubscriptionSheet hands back control. The
    // callback counts how often the sheet reports a change to its opener.
    GymSubscriptionSheet* openSheet()
    {
        fireAndForget(showGymSubscriptionSheet(&window, c(), "g-7", [this] { ++afterChanges; }), "[test]");
        sheet = window.findChild<GymSubscriptionSheet*>();
        return sheet;
    }
    // Finds a descendant by object name and type. A null root gives null, so a failed dialog
    // lookup can be passed straight in, and click then reports the null. Hidden widgets are found
    // too, so a non-null result proves existence and not visibility.
    template <typename T = QWidget> T* in(QWidget* root, const char* name)
    {
        return root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Every label's text under root (value rows by their plain text).
    QStringList texts(QWidget* root)
    {
        QStringList out;
        if (!root)
            return out;
        // isVisibleTo asks whether the label would show if root were shown, so the check does not
        // depend on root being on screen. A rich-text label would return markup from text(), which
        // is why its accessible name is used instead.
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root))
                out << (l->textFormat() == Qt::RichText ? l->accessibleName() : l->text());
        return out;
    }
    // Finds a value row by the start of its accessible name, for example "Prezzo" matches "Prezzo:
    // €79.01 / mese". The colon and space are part of the match, so a label that merely begins
    // with the same word is not taken. Returns null when there is no such row.
    QLabel* row(QWidget* root, const QString& label)
    {
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->accessibleName().startsWith(label + ": "))
                return l;
        return nullptr;
    }
    // Clicks w once it is what the window has under its centre (a dialog has moved in).
    void click(QWidget* w)
    {
        // A failed ASSERT leaves click but not the test that called it, so the checks after the
        // call still run.
        ASSERT_TRUE(w);
        const QPoint centre = w->rect().center();
        // childAt returns the deepest child at the point, so a label or icon inside the button
        // also counts as the button. If something else still covers the centre when time runs out,
        // the failure prints the object name.
        ASSERT_TRUE(waitUntil([&] {
            QWidget* under = window.childAt(w->mapTo(&window, centre));
            return under && (under == w || w->isAncestorOf(under));
        })) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, centre);
    }
    // Looks among the open sheets for one whose content has this object name and returns null if
    // there is none. It does not wait, so a dialog that follows a server reply has to be polled
    // for.
    AppSheet* dialog(const char* name)
    {
        for (AppSheet* s : overlay->sheets())
            if (s->content()->objectName() == QLatin1String(name))
                return s;
        return nullptr;
    }
    // A picture under /tmp for a person to look at, in the application's own style.
    void grab(QWidget* w, const QString& file)
    {
        // The style sheet stays on the widget after the picture is taken, and the event pass lets
        // the new style and layout settle before grabbing. The result of save is not checked, so a
        // picture that cannot be written does not fail a test.
        w->setStyleSheet(AppTheme::styleSheet());
        QCoreApplication::processEvents();
        w->grab().save(QStringLiteral("/tmp/") + file);
    }

    // Members are destroyed in reverse order, so app and its container outlive the window and
    // anything still parented to it.
    TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    std::shared_ptr<RecordingUrlOpener> opener;
    // This date decides what counts as expired: a period ending on 10 February 2026 is over, one
    // ending on 10 April 2026 is still running.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    QPointer<MySubscriptionsScreen> screen;
    QPointer<GymSubscriptionSheet> sheet;
    QPointer<ReceiptsScreen> receipts;
    QPointer<DirectHireTrainerTile> tile;
    int afterChanges = 0;
};

} // namespace

// ---- memberships page

TEST_F(MembershipsTest, ThePageShowsItsThreeSectionsWithLongDates)
{
    backend().on("GET", kMsGymPath, Reply::json(QJsonObject{{"id", "sub-1"}, {"status", "active"}}));
    // The period end is 23:30 at five hours behind UTC, which is already 6 March 04:30 in UTC. The
    // row must still say 5 March, so converting to UTC or to Italian time before taking the date
    // would break it.
    backend().on("GET", kMsTrainerPath,
                 Reply::json(QJsonObject{{"id", "ts-1"}, {"trainer_id", "t-9"}, {"trainer_username", "marco"},
                                         {"offering_title", "Coaching 1:1"}, {"price_at_purchase", 79.005},
                                         {"interval", "month"}, {"current_period_end", "2026-03-05T23:30:00-05:00"}}));
    backend().on("GET", kMsReceiptsPath, Reply::json(msReceipts(5)));
    openScreen();
    ASSERT_TRUE(allLoaded());
    // The gym card is waited for separately, because gymLoaded may turn true before the card is in
    // the widget tree.
    ASSERT_TRUE(waitUntil([&] { return in(screen, "gymCard") != nullptr; }));
    EXPECT_EQ(count("GET", kMsGymPath), 1);
    const QStringList shown = texts(screen);
    EXPECT_TRUE(shown.contains("PALESTRA")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("TRAINER PERSONALE"));
    EXPECT_TRUE(shown.contains("RICEVUTE"));
    EXPECT_TRUE(shown.contains("Corvanta Fit Milano"));
    EXPECT_TRUE(shown.contains("5 ricevute"));
    EXPECT_TRUE(shown.contains("@marco"));
    // As a double, 79.005 is stored slightly below its written value, so formatting the raw double
    // to two decimals would give 79.00. The expected 79.01 holds the page to rounding the price as
    // written.
    EXPECT_TRUE(shown.contains("Prezzo: €79.01 / mese"));
    // The date as written, not as the local day.
    EXPECT_TRUE(shown.contains("Prossimo rinnovo: 5 marzo 2026"));
    EXPECT_FALSE(in(screen, "subscriptionsEmpty"));
    auto* card = in<AccentCard>(screen, "trainerCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accent(), AppColors::primary);
    EXPECT_TRUE(in(screen, "trainerCancelButton"));
    grab(&window, "t39_memberships.png");

    // The target is built from trainer_id (t-9), not from the subscription id or the user name.
    click(in(screen, "openProfileButton"));
    EXPECT_EQ(c().read(appNavigatorProvider)->lastLocation(), "/user/t-9");
}

TEST_F(MembershipsTest, TheTrainerCardFollowsExpiryScheduleAndPriceRules)
{
    struct Case {
        const char* name;
        QJsonObject sub;
        QColor accent;
        QString dateRow;   // "" for none
        bool cancelButton;
        bool note;
        bool price;
    };
    const QJsonObject base{{"id", "ts-1"}, {"trainer_username", "marco"}, {"price_at_purchase", 49}};
    // Copies base and overwrites or adds the keys in extra, so a case can change a base value, as
    // the third one does by replacing the number 49 with the text "49".
    auto with = [&](QJsonObject extra) {
        QJsonObject o = base;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    // The first two cases differ only in the end date. 10 February lies before the clock's 1
    // March, so expiry wins over the scheduled state and gives the error colour; 10 April lies
    // after it and gives the warning colour. In the third the price is a string and not a number,
    // so no price row appears.
    const Case cases[] = {
        {"expired and scheduled", with({{"cancel_at_period_end", true}, {"current_period_end", "2026-02-10T00:00:00Z"}}),
         AppColors::error, "Scaduto il: 10 febbraio 2026", false, true, true},
        {"scheduled", with({{"cancel_at_period_end", true}, {"current_period_end", "2026-04-10T00:00:00Z"}}),
         AppColors::warning, "Accesso fino al: 10 aprile 2026", false, true, true},
        {"price as text, no date", with({{"price_at_purchase", "49"}}), AppColors::primary, "", true, false, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The reply is replaced before a new screen is opened, so each pass reads its own
        // subscription.
        backend().on("GET", kMsTrainerPath, Reply::json(tc.sub));
        openScreen();
        ASSERT_TRUE(allLoaded());
        auto* card = in<AccentCard>(screen, "trainerCard");
        ASSERT_TRUE(card);
        EXPECT_EQ(card->accent(), tc.accent);
        const QStringList shown = texts(card);
        // The three date labels exclude one another. For an empty dateRow startsWith is false for
        // each label, so the loop then demands that no date row exists.
        for (const char* label : {"Scaduto il", "Accesso fino al", "Prossimo rinnovo"}) {
            const bool expected = tc.dateRow.startsWith(QLatin1String(label));
            EXPECT_EQ(row(card, label) != nullptr, expected) << label;
        }
        if (!tc.dateRow.isEmpty()) {
            EXPECT_TRUE(shown.contains(tc.dateRow)) << shown.join('|').toStdString();
        }
        // The value colour is read from a property on the row's label, since the label holds rich
        // text and its own palette would not tell.
        if (tc.dateRow.startsWith("Scaduto")) {
            EXPECT_EQ(row(card, "Scaduto il")->property("valueColor").value<QColor>(), AppColors::error);
        }
        EXPECT_EQ(in(card, "trainerCancelButton") != nullptr, tc.cancelButton);
        EXPECT_EQ(shown.contains("Cancellazione già programmata."), tc.note);
        EXPECT_EQ(row(card, "Prezzo") != nullptr, tc.price);
        // Removes this pass's screen before the next openScreen overwrites the pointer; otherwise
        // old screens would pile up in the window.
        delete screen.data();
    }
}

TEST_F(MembershipsTest, AProfileArrivingAfterTheFirstReadStillLoadsTheGym)
{
    // The delay makes the trainer read finish before the profile arrives, which opens the gap in
    // which gymLoaded must still be false.
    backend().on("GET", "/api/client/data", Reply::json(msProfile()).withDelay(300));
    backend().on("GET", kMsGymPath, Reply::json(QJsonObject{{"id", "sub-1"}}));
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->trainerLoaded(); }));
    EXPECT_FALSE(screen->gymLoaded());
    ASSERT_TRUE(waitUntil([&] { return screen->gymLoaded(); }));
    // The gym id comes from the profile, so the read can start only once that has arrived, and it
    // must then happen once rather than once per rebuild.
    EXPECT_EQ(count("GET", kMsGymPath), 1);
    ASSERT_TRUE(waitUntil([&] { return in(screen, "gymCard") != nullptr; }));
    EXPECT_FALSE(in(screen, "subscriptionsEmpty"));
}

TEST_F(MembershipsTest, NoGymAndNoTrainerShowsTheEmptyStateBesideTheReceipts)
{
    backend().on("GET", "/api/client/data", Reply::json(msProfile(false)));
    backend().on("GET", kMsReceiptsPath, Reply::json(msReceipts(1)));
    openScreen();
    // Without a gym there is nothing to fetch, yet gymLoaded must still become true, or this wait
    // would run out.
    ASSERT_TRUE(allLoaded());
    ASSERT_TRUE(waitUntil([&] { return in(screen, "subscriptionsEmpty") != nullptr; }));
    EXPECT_EQ(count("GET", kMsGymPath), 0);
    EXPECT_TRUE(texts(screen).contains("Nessuna iscrizione attiva."));
    // One receipt takes the singular word; the page test with five expects "5 ricevute".
    EXPECT_TRUE(texts(screen).contains("1 ricevuta"));
    EXPECT_FALSE(in(screen, "gymCard"));
}

TEST_F(MembershipsTest, CancellingTheTrainerSubscriptionSendsOneRequestAndReloads)
{
    // The first read returns a running subscription and later reads a scheduled one, so the note
    // can appear only if the page really loads again after the cancellation.
    int trainerReads = 0;
    backend().on("GET", kMsTrainerPath, [&](const RecordedRequest&) {
        ++trainerReads;
        QJsonObject sub{{"id", "ts-1"}, {"trainer_username", "marco"}, {"current_period_end", "2026-03-05T00:00:00Z"}};
        if (trainerReads > 1)
            sub.insert("cancel_at_period_end", true);
        return Reply::json(sub);
    });
    backend().on("DELETE", "/api/client/trainer-subscriptions/:id", Reply::empty(204).withDelay(200));
    openScreen();
    ASSERT_TRUE(allLoaded());
    click(in(screen, "trainerCancelButton"));
    // The question is looked up without waiting, so it has to be open by the time the click
    // returns.
    AppSheet* ask = dialog("destructiveConfirmDialog");
    ASSERT_TRUE(ask);
    EXPECT_EQ(in<QLabel>(ask, "confirmMessage")->text(),
              "Manterrai accesso al piano fino al 5 marzo 2026. Dopo quella data l'iscrizione si chiuderà e "
              "non verrai più addebitato.");
    auto* confirmButton = in<QAbstractButton>(ask, "confirmButton");
    EXPECT_EQ(confirmButton->text(), "Conferma annullamento");
    // The card's button is off while the cancellation runs.
    EXPECT_FALSE(in<QAbstractButton>(screen, "trainerCancelButton")->isEnabled());
    click(confirmButton);
    ASSERT_TRUE(waitUntil([&] { return dialog("purchaseResultDialog") != nullptr; }));
    EXPECT_EQ(count("DELETE", "/api/client/trainer-subscriptions/ts-1"), 1);
    EXPECT_EQ(in<QLabel>(dialog("purchaseResultDialog")->content(), "resultMessage")->text(),
              "Avrai accesso al piano fino al 5 marzo 2026.");
    // The result dialog is still open here and its OK button is pressed afterwards, so the reload
    // must not wait for the user to dismiss it.
    ASSERT_TRUE(waitUntil([&] { return trainerReads == 2 && in(screen, "scheduledNote") != nullptr; }));
    click(in(dialog("purchaseResultDialog")->content(), "resultOkButton"));
    EXPECT_FALSE(in(screen, "trainerCancelButton"));
}

// ---- gym membership sheet

TEST_F(MembershipsTest, TheSheetShowsStatusDatesAndTheTrialOutsideTrialing)
{
    // The status is past_due, yet trial_end is set: the trial row depends on the date being
    // present and not on a trialing status.
    backend().on("GET", kMsGymPath,
                 Reply::json(QJsonObject{{"id", "sub-1"}, {"status", "past_due"},
                                         {"current_period_end", "2026-04-05T00:00:00Z"},
                                         {"trial_end", "2026-03-20T00:00:00Z"},
                                         {"plan", QJsonObject{{"name", "Open"}, {"price", 49.5}, {"billing_interval", "month"}}}}));
    openSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->areaState() == "body"; }));
    const QStringList shown = texts(sheet);
    EXPECT_TRUE(shown.contains("Stato: Pagamento in ritardo")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Prossimo rinnovo: 5 aprile 2026"));
    EXPECT_TRUE(shown.contains("Periodo di prova fino al: 20 marzo 2026"));
    EXPECT_TRUE(shown.contains("€49.50 / mese"));
    EXPECT_TRUE(in(sheet, "cancelMembershipButton"));
    // Plans are requested only when there is no membership to show.
    EXPECT_EQ(count("GET", kMsPlansPath), 0);
    grab(&window, "t39_membership_sheet.png");
}

TEST_F(MembershipsTest, WithoutAMembershipThePlansRenewOneAtATime)
{
    // The second plan has no id, so there is nothing to send in a renewal and its button must stay
    // disabled. The first has its own currency and shows as $30.00.
    backend().on("GET", kMsPlansPath,
                 Reply::json(QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Mensile"}, {"price", 30}, {"currency", "USD"}},
                                        QJsonObject{{"name", "Senza id"}, {"price", 10}}}));
    // The delay keeps the first renewal running long enough for the second call to meet it. The
    // reply has a session_id but no checkout_url, which leads to the error snack checked below.
    backend().on("POST", "/api/client/subscription/renew-via-stripe",
                 Reply::json(QJsonObject{{"session_id", "cs_1"}}).withDelay(200));
    openSheet();
    // The plan data and the cards drawn from it are waited for separately, as the cards may follow
    // the data.
    ASSERT_TRUE(waitUntil([&] { return sheet->areaState() == "empty" && sheet->plans().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return sheet->findChildren<AccentCard*>("planCard").size() == 2; }));
    EXPECT_TRUE(texts(sheet).contains("Nessun abbonamento attivo. Riprendi qui sotto:"));
    EXPECT_TRUE(texts(sheet).contains("$30.00"));
    QList<QAbstractButton*> buttons = sheet->findChildren<QAbstractButton*>("renewButton");
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled());

    click(buttons[0]);
    EXPECT_EQ(sheet->renewingPlan(), std::optional<QString>("p1"));
    // The buttons are looked up again instead of reusing the list above, which also holds if the
    // press rebuilt the cards.
    for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>("renewButton"))
        EXPECT_FALSE(b->isEnabled());
    fireAndForget(sheet->renew("p1"), "[test]"); // a second press is ignored
    // A renewal started while another runs is ignored, so the sheet has to be idle before the next
    // renew call below.
    ASSERT_TRUE(waitUntil([&] { return !sheet->renewingPlan(); }));
    EXPECT_EQ(count("POST", "/api/client/subscription/renew-via-stripe"), 1);
    // The body holds the plan id and nothing else; an extra key would make this comparison fail.
    EXPECT_EQ(backend().requestsTo("POST", "/api/client/subscription/renew-via-stripe").first().json(),
              QJsonValue(QJsonObject{{"plan_id", "p1"}}));
    EXPECT_EQ(overlay->currentSnackText(), "Errore: checkout_url missing");
    EXPECT_TRUE(opener->opened.isEmpty());
    grab(&window, "t39_membership_plans.png");

    // An http address never leaves the application.
    backend().on("POST", "/api/client/subscription/renew-via-stripe",
                 Reply::json(QJsonObject{{"checkout_url", "http://pay.example.com/x"}}));
    fireAndForget(sheet->renew("p1"), "[test]");
    // The text differs from the previous snack, so the wait cannot be satisfied by the message
    // left over from the earlier failure.
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == "Impossibile aprire il checkout"; }));
    EXPECT_TRUE(opener->opened.isEmpty());
    backend().on("POST", "/api/client/subscription/renew-via-stripe",
                 Reply::json(QJsonObject{{"checkout_url", "https://checkout.stripe.com/c/pay/cs_2"}}));
    fireAndForget(sheet->renew("p1"), "[test]");
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ(opener->opened.first().toString(), "https://checkout.stripe.com/c/pay/cs_2");
    // Here the error detail is an object, and the snack must show the message inside it. The
    // tile's failure test covers the form where detail is plain text.
    backend().on("POST", "/api/client/subscription/renew-via-stripe",
                 Reply::json(QJsonObject{{"detail", QJsonObject{{"message", "Piano sospeso"}}}}, 409));
    fireAndForget(sheet->renew("p1"), "[test]");
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == "Piano sospeso"; }));
}

TEST_F(MembershipsTest, ConfermaAnnullamentoSendsOneEndOfPeriodCancellation)
{
    int reads = 0;
    // From the second read on, the membership is scheduled to end, so the later checks on the
    // sheet need a real reload.
    backend().on("GET", kMsGymPath, [&](const RecordedRequest&) {
        ++reads;
        return Reply::json(QJsonObject{{"id", "sub-1"}, {"cancel_at_period_end", reads > 1},
                                       {"current_period_end", "2026-04-05T00:00:00Z"}});
    });
    backend().on("POST", "/api/client/cancel-subscription", Reply::json(QJsonObject{}).withDelay(200));
    openSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->areaState() == "body"; }));
    click(in(sheet, "cancelMembershipButton"));
    AppSheet* ask = dialog("destructiveConfirmDialog");
    ASSERT_TRUE(ask);
    EXPECT_EQ(in<QLabel>(ask, "confirmTitle")->text(), "Annulla abbonamento");
    auto* confirmButton = in<QAbstractButton>(ask, "confirmButton");
    click(confirmButton);
    // Calls the method directly, since the button itself may no longer take a click. The count of
    // one POST below shows that the call was dropped.
    fireAndForget(sheet->cancelMembership(), "[test]"); // a second tap while it runs
    ASSERT_TRUE(waitUntil([&] { return dialog("purchaseResultDialog") != nullptr; }));
    const auto posts = backend().requestsTo("POST", "/api/client/cancel-subscription");
    ASSERT_EQ(posts.size(), 1);
    // cancel_immediately must be false: the member keeps access until the period they paid for
    // ends.
    EXPECT_EQ(posts.first().json(), QJsonValue(QJsonObject{{"subscription_id", "sub-1"}, {"cancel_immediately", false}}));
    // The opener must already have been told of the change, once, by the time the result dialog is
    // up.
    EXPECT_EQ(afterChanges, 1);
    ASSERT_TRUE(waitUntil([&] { return reads == 2 && sheet->areaState() == "body" && in(sheet, "scheduledNote"); }));
    const QStringList shown = texts(sheet);
    // The reply has no status field, so this text comes from cancel_at_period_end alone.
    EXPECT_TRUE(shown.contains("Stato: Cancellazione programmata")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Accesso fino al: 5 aprile 2026"));
    EXPECT_EQ(row(sheet, "Accesso fino al")->property("valueColor").value<QColor>(), AppColors::warning);
    EXPECT_FALSE(in(sheet, "cancelMembershipButton"));
}

TEST_F(MembershipsTest, PaymentHistoryRowsShowCurrencyDateAndStatus)
{
    // The first row is 23:30 at three hours behind UTC, which is 6 March in UTC, but shows
    // 05/03/2026 as written. It has no currency and falls back to euro. The second has no paid_at
    // and uses created_at. The third has an amount given as text, shown as a dash, and an
    // unreadable date, shown unchanged. The fourth has no date and shows a dash.
    backend().on("GET", kMsHistoryPath,
                 Reply::json(QJsonArray{
                     QJsonObject{{"amount", 49}, {"paid_at", "2026-03-05T23:30:00-03:00"}, {"status", "paid"}},
                     QJsonObject{{"amount", 20.5}, {"currency", "chf"}, {"created_at", "2026-02-01T10:00:00Z"}, {"status", "pending"}},
                     QJsonObject{{"amount", "20"}, {"created_at", "ieri"}, {"status", "succeeded"}},
                     QJsonObject{{"amount", 10}}}));
    // The sheet starts loading when constructed and needs neither a parent nor to be shown. Being
    // a local, it is destroyed before the fixture and its container.
    PaymentHistorySheet history(c(), "g-7");
    history.resize(560, 500);
    ASSERT_TRUE(waitUntil([&] { return history.areaState() == "list"; }));
    PaymentHistoryModel* m = history.model();
    ASSERT_EQ(m->rowCount(), 4);
    auto at = [&](int r, int role) { return m->data(m->index(r, 0), role); };
    EXPECT_EQ(at(0, PaymentHistoryModel::amountRole).toString(), "€49.00");
    EXPECT_EQ(at(0, PaymentHistoryModel::dateRole).toString(), "05/03/2026");
    // A paid entry carries no status text, while a pending one is labelled "In attesa".
    EXPECT_TRUE(at(0, PaymentHistoryModel::statusRole).toString().isEmpty());
    EXPECT_EQ(at(1, PaymentHistoryModel::amountRole).toString(), "CHF 20.50");
    EXPECT_EQ(at(1, PaymentHistoryModel::statusRole).toString(), "In attesa");
    EXPECT_FALSE(at(1, PaymentHistoryModel::paidRole).toBool());
    EXPECT_EQ(at(2, PaymentHistoryModel::amountRole).toString(), "—");
    EXPECT_EQ(at(2, PaymentHistoryModel::dateRole).toString(), "ieri");
    EXPECT_EQ(at(3, PaymentHistoryModel::dateRole).toString(), "—");

    backend().on("GET", kMsHistoryPath, Reply::json(QJsonObject{{"detail", "x"}}, 500));
    // A second sheet is built because the first already has its list; the error state belongs to a
    // first load that fails.
    PaymentHistorySheet failing(c(), "g-7");
    ASSERT_TRUE(waitUntil([&] { return failing.areaState() == "error"; }));
    EXPECT_EQ(in<QLabel>(&failing, "historyMessage")->text(), "Errore nel caricamento.");
}

// ---- receipts

TEST_F(MembershipsTest, ReceiptRowsAndTheirTaps)
{
    // Receipt times are moments rather than written dates, so the day depends on the zone.
    // 1741132800 is midnight UTC on 5 March 2025 and 01:00 in Rome, so both give 5 March, but a
    // zone west of UTC would give the 4th.
    testutil::ScopedTimeZone zone("Europe/Rome");
    // The rows go from complete to partly unusable. 1999 cents becomes €19.99 and 500 with gbp
    // becomes GBP 5.00. The second row's created is text, so its date stays blank. The third has
    // fractions for both created and amount_cents, so date and amount are both left empty.
    backend().on("GET", kMsReceiptsPath,
                 Reply::json(QJsonArray{
                     QJsonObject{{"created", 1741132800}, {"amount_cents", 1999}, {"description", "Mensile"},
                                 {"receipt_url", "https://pay.stripe.com/receipts/r1"}, {"receipt_code", "RS-1"},
                                 {"is_ricevuta_sportiva", true}},
                     QJsonObject{{"created", "2025-03-05"}, {"amount_cents", 500}, {"currency", "gbp"},
                                 {"receipt_code", "RS-2"}},
                     QJsonObject{{"created", 1741132800.5}, {"amount_cents", 12.5},
                                 {"receipt_url", "http://pay.example.com/r3"}}}));
    receipts = new ReceiptsScreen(c(), &window);
    receipts->setGeometry(window.rect());
    receipts->show();
    overlay->raise();
    ASSERT_TRUE(waitUntil([&] { return receipts->areaState() == "list"; }));
    ReceiptsModel* m = receipts->model();
    auto at = [&](int r, int role) { return m->data(m->index(r, 0), role).toString(); };
    EXPECT_EQ(at(0, Qt::DisplayRole), "Mensile");
    EXPECT_EQ(at(0, ReceiptsModel::subtitleRole), "RS-1  ·  5 mar 2025");
    EXPECT_EQ(at(0, ReceiptsModel::amountRole), "€19.99");
    EXPECT_EQ(at(1, Qt::DisplayRole), "Pagamento");
    // The separator stays after the code even though no date follows it.
    EXPECT_EQ(at(1, ReceiptsModel::subtitleRole), "RS-2  ·  ");
    EXPECT_EQ(at(1, ReceiptsModel::amountRole), "GBP 5.00");
    EXPECT_EQ(at(2, ReceiptsModel::subtitleRole), "");
    EXPECT_EQ(at(2, ReceiptsModel::amountRole), "");
    grab(&window, "t39_receipts.png");

    QListView* list = receipts->listView();
    auto tap = [&](int r) {
        // The rectangle is computed at the moment of the tap, because the styling applied by grab
        // can change row heights. An empty one means the row is not laid out.
        const QRect rect = list->visualRect(m->index(r, 0));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    // This row is tapped first, while no address has been opened and no snack shown, so that both
    // emptiness checks mean something.
    tap(1); // no address: nothing happens
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(overlay->currentSnackText().isEmpty());
    tap(0);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first().toString(), "https://pay.stripe.com/receipts/r1");
    tap(2); // http: refused
    EXPECT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(overlay->currentSnackText(), "Impossibile aprire la ricevuta");
}

TEST_F(MembershipsTest, PullingTheEmptyReceiptsDownWithTheMouseLoadsAgain)
{
    receipts = new ReceiptsScreen(c(), &window);
    receipts->setGeometry(window.rect());
    receipts->show();
    ASSERT_TRUE(waitUntil([&] { return receipts->areaState() == "empty"; }));
    EXPECT_EQ(count("GET", kMsReceiptsPath), 1);
    // The new reply is in place before the pull, and its delay keeps the refresh running long
    // enough for isRefreshing to be seen.
    backend().on("GET", kMsReceiptsPath, Reply::json(msReceipts(2)).withDelay(150));
    QWidget* viewport = receipts->emptyArea()->viewport();
    // The drag starts at y 20 and ends at 20 plus the threshold plus 10, so it travels 10 pixels
    // more than is needed to trigger a refresh.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseMove(viewport, QPoint(200, 60));
    QTest::mouseMove(viewport, QPoint(200, 20 + ReceiptsScreen::kPullThreshold + 10));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 20 + ReceiptsScreen::kPullThreshold + 10));
    ASSERT_TRUE(waitUntil([&] { return receipts->isRefreshing(); }));
    EXPECT_EQ(receipts->areaState(), "empty"); // the list stays while it runs
    ASSERT_TRUE(waitUntil([&] { return receipts->areaState() == "list"; }));
    EXPECT_EQ(count("GET", kMsReceiptsPath), 2);

    // A failed refresh keeps what is shown.
    backend().on("GET", kMsReceiptsPath, Reply::json(QJsonObject{{"detail", "x"}}, 500));
    // The rows are now shown in the list view, so the second pull goes to its viewport instead of
    // the empty area's.
    QWidget* listPort = receipts->listView()->viewport();
    QTest::mousePress(listPort, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseMove(listPort, QPoint(200, 10 + ReceiptsScreen::kPullThreshold + 5));
    QTest::mouseRelease(listPort, Qt::LeftButton, {}, QPoint(200, 10 + ReceiptsScreen::kPullThreshold + 5));
    // Both conditions are needed: isRefreshing is also false before the refresh has begun, and the
    // count can reach 3 while the reply is still being handled.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kMsReceiptsPath) == 3 && !receipts->isRefreshing(); }));
    EXPECT_EQ(receipts->model()->rowCount(), 2);
}

// ---- trainer tile

TEST_F(MembershipsTest, TheTileCancelsOncePerTapAndFollowsTheProfile)
{
    int reads = 0;
    backend().on("GET", kMsTrainerPath, [&](const RecordedRequest&) {
        ++reads;
        QJsonObject sub{{"id", "ts-1"}, {"trainer_id", "t-9"}, {"trainer_username", "marco"}};
        if (reads > 1)
            sub.insert("cancel_at_period_end", true);
        return Reply::json(sub);
    });
    backend().on("DELETE", "/api/client/trainer-subscriptions/:id", Reply::empty(204).withDelay(200));
    // Loading the profile first means its arrival cannot pass for the profile change tested
    // further down.
    testutil::run(c().future(clientDataProvider)); // the profile is there before the tile
    tile = new DirectHireTrainerTile(c(), host(), &window);
    tile->setGeometry(20, 20, 480, 80);
    tile->show();
    ASSERT_TRUE(waitUntil([&] { return tile->isLoaded() && tile->card()->isVisible(); }));
    // Without an offering title the separator remains with nothing after it; the failure test
    // shows the full form, "@marco · Coaching".
    EXPECT_EQ(tile->subtitleLabel()->text(), "@marco · ");
    EXPECT_TRUE(tile->cancelButton()->isVisible());
    EXPECT_EQ(tile->cancelButton()->toolTip(), "Cancella");

    click(tile->cancelButton());
    AppSheet* ask = dialog("destructiveConfirmDialog");
    ASSERT_TRUE(ask);
    EXPECT_EQ(in<QLabel>(ask, "confirmTitle")->text(), "Cancella sottoscrizione");
    click(in(ask, "confirmButton"));
    EXPECT_FALSE(tile->cancelButton()->isEnabled());
    fireAndForget(tile->cancel(), "[test]"); // a second tap while it runs
    // The wait accepts two or more reads, so it does not fix how many reloads follow a
    // cancellation. The DELETE count below is exact.
    ASSERT_TRUE(waitUntil([&] { return reads >= 2 && tile->scheduledBadge()->isVisible(); }));
    EXPECT_EQ(count("DELETE", "/api/client/trainer-subscriptions/ts-1"), 1);
    EXPECT_FALSE(tile->cancelButton()->isVisible());

    // A new profile loads the subscription again.
    const int before = reads;
    // Invalidating the provider makes the profile load anew, and the tile must answer that by
    // reading its subscription again without being asked.
    c().invalidate(clientDataProvider);
    ASSERT_TRUE(waitUntil([&] { return reads > before; }));

    // No subscription: nothing is drawn and no space is taken.
    backend().on("GET", kMsTrainerPath, Reply::json(QJsonValue()));
    fireAndForget(tile->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !tile->subscription(); }));
    EXPECT_FALSE(tile->card()->isVisible());
    // A height hint of zero lets a layout close the gap where the tile would be; hiding the card
    // alone would not ensure that.
    EXPECT_EQ(tile->sizeHint().height(), 0);
}

TEST_F(MembershipsTest, AFailedTileCancellationShowsTheServersDetail)
{
    backend().on("GET", kMsTrainerPath,
                 Reply::json(QJsonObject{{"id", "ts-1"}, {"trainer_username", "marco"}, {"offering_title", "Coaching"}}));
    backend().on("DELETE", "/api/client/trainer-subscriptions/:id",
                 Reply::json(QJsonObject{{"detail", "Già cancellata"}}, 409));
    testutil::run(c().future(clientDataProvider));
    tile = new DirectHireTrainerTile(c(), host(), &window);
    tile->setGeometry(20, 20, 480, 80);
    tile->show();
    ASSERT_TRUE(waitUntil([&] { return tile->isLoaded() && tile->card()->isVisible(); }));
    EXPECT_EQ(tile->subtitleLabel()->text(), "@marco · Coaching");
    // Taken just before the press, so the check at the end can demand exactly one further read.
    const int reads = count("GET", kMsTrainerPath);
    click(tile->cancelButton());
    click(in(dialog("destructiveConfirmDialog"), "confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == "Già cancellata"; }));
    // A refused cancellation must also reload, since the server's state may differ from what is
    // shown, and must clear the cancelling flag so the tile can be used again.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kMsTrainerPath) == reads + 1 && !tile->isCancelling(); }));
}
