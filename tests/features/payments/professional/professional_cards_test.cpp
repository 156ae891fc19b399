#include "features/payments/professional/professional_cards.h"

#include "core/config/app_settings.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/url_opener_provider.h"
#include "features/live/websocket_service.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kProStatusPath = QStringLiteral("/api/professional/stripe-connect/status");
const QString kProOnboardPath = QStringLiteral("/api/professional/stripe-connect/onboard");
const QString kProDashboardPath = QStringLiteral("/api/professional/stripe-connect/dashboard");
const QString kProFiscalPath = QStringLiteral("/api/professional/fiscal-config");

// A signed-in trainer in a 1280 x 800 window, links recorded, the poll on manual timers.
class ProfessionalCardsTest : public ::testing::Test {
protected:
    // Everything a widget may read goes in here, before the first one is built: the session, the
    // two provider overrides and the app host. An override made after a card exists could come too
    // late for it.
    ProfessionalCardsTest()
    {
        app.storeSession("tok-t", TestApp::storedUser("t1", "marco.trainer", "tok-t", "trainer"));
        opener = std::make_shared<RecordingUrlOpener>();
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<TimerSource>(professionalTimersProvider, timers);
        app.settings().prefs().setValue(QStringLiteral("web/app_host"), QStringLiteral("app.example.test"));
        backend().on("GET", "/api/professional/payouts", Reply::json(QJsonObject{{"transfers", QJsonArray()}}));
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Runs while the window, the container and the backend still exist, because members are
    // destroyed after this body. Sheets close first, then the widgets go, and the last event pass
    // handles what both left in the queue.
    ~ProfessionalCardsTest() override
    {
        for (AppSheet* s : overlay->sheets())
            s->close();
        // Null when the test opened no card, and deleting null does nothing.
        delete card.data();
        delete fiscal.data();
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    // The total since the test began, with no reset. A test that repeats a request has to compare
    // with an earlier count.
    int count(const char* method, const QString& path) { return int(backend().requestsTo(method, path).size()); }
    QString snack() const { return overlay->currentSnackText(); }
    // Searches the whole subtree by object name and gives null when nothing matches. Tests use
    // that null as proof that a button is not offered.
    template <typename T> T* child(QWidget* root, const char* name) { return root->findChild<T*>(QLatin1String(name)); }

    // The status reply is registered before the card is constructed, because opening the card is
    // what triggers the first read. Returns once that read has ended.
    ProfessionalStripeConnectCard* openCard(const QJsonObject& status)
    {
        backend().on("GET", kProStatusPath, Reply::json(status));
        card = new ProfessionalStripeConnectCard(c(), &window);
        card->setGeometry(0, 0, 640, 760);
        card->show();
        // The card was added to the window after the overlay host and is therefore stacked above
        // it. Raising the host puts sheets and snacks back on top.
        overlay->raise();
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. After a time-out the test goes on with a card that is still loading.
        EXPECT_TRUE(waitUntil([&] { return !card->isLoading(); }));
        return card;
    }
    ProfessionalFiscalSection* openFiscal(const QJsonObject& profile)
    {
        backend().on("GET", kProFiscalPath, Reply::json(profile));
        fiscal = new ProfessionalFiscalSection(c(), &window);
        fiscal->setGeometry(0, 0, 640, 700);
        fiscal->show();
        EXPECT_TRUE(waitUntil([&] { return !fiscal->isLoading(); }));
        return fiscal;
    }

    // Declared first and so destroyed last: the container outlives the window and the widgets that
    // hold a reference to it.
    TestApp app;
    std::shared_ptr<RecordingUrlOpener> opener;
    // Created by its initialiser, so it already exists when the constructor body hands it to the
    // override.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    OverlayHost* overlay = nullptr;
    // Guarded pointers turn null if the widget is deleted by someone else, which keeps the
    // destructor from deleting it twice.
    QPointer<ProfessionalStripeConnectCard> card;
    QPointer<ProfessionalFiscalSection> fiscal;
};

} // namespace

TEST_F(ProfessionalCardsTest, NotConnectedStartsTheSetupWithBothAddresses)
{
    openCard(QJsonObject{{"connected", false}});
    EXPECT_EQ(card->chipText(), QStringLiteral("Non configurato"));
    EXPECT_EQ(child<QLabel>(card, "stripeChip")->text(), QStringLiteral("Non configurato"));
    EXPECT_FALSE(card->isPolling());

    // The 300 ms delay holds the answer back, so the loading state can be seen right after the
    // click.
    backend().on("POST", kProOnboardPath,
                 Reply::json(QJsonObject{{"onboarding_url", "https://connect.example.test/setup/abc"}}).withDelay(300));
    QPushButton* configure = child<QPushButton>(card, "configurePayments");
    ASSERT_NE(configure, nullptr);
    configure->click();
    EXPECT_TRUE(card->isLoading());
    // The count alone would be met while the answer is still held back. The link is opened after
    // the answer, so the end of loading has to be awaited too.
    ASSERT_TRUE(waitUntil([&] { return count("POST", kProOnboardPath) == 1 && !card->isLoading(); }));
    const QJsonObject body = backend().requestsTo("POST", kProOnboardPath).first().json().toObject();
    EXPECT_EQ(body.value("return_url").toString(), QStringLiteral("https://app.example.test/?stripe_connect=success"));
    EXPECT_EQ(body.value("refresh_url").toString(), QStringLiteral("https://app.example.test/?stripe_connect=refresh"));
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first(), QUrl(QStringLiteral("https://connect.example.test/setup/abc")));
}

// Runs the answers through one card in turn. An answer without an address passes in silence, an
// address that is not https is refused with a snack, and a failed request shows its detail or,
// failing that, its raw body.
TEST_F(ProfessionalCardsTest, OnboardingAnswersOpenOnlyHttpsAndFailuresShowTheDetailForEightSeconds)
{
    openCard(QJsonObject{{"connected", false}});
    struct Case {
        const char* name;
        Reply reply;
        int opened;
        QString snack;
    };
    // The case without a snack has to stay first: later in the list, the snack of an earlier case
    // could still be showing when emptiness is checked.
    const QList<Case> cases{
        {"no address", Reply::json(QJsonObject{}), 0, QString()},
        {"plain http", Reply::json(QJsonObject{{"onboarding_url", "http://connect.example.test/x"}}), 0,
         UrlOpener::refusedText()},
        {"a program", Reply::json(QJsonObject{{"onboarding_url", "file:///usr/bin/xterm"}}), 0, UrlOpener::refusedText()},
        {"detail", Reply::json(QJsonObject{{"detail", "x"}}, 400), 0, QStringLiteral("Errore: x")},
        {"text body", Reply::jsonText("\"rotto\"", 500), 0, QStringLiteral("Errore: \"rotto\"")},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        opener->opened.clear();
        // Earlier cases have already posted, so this case is recognised by the count going up by
        // one.
        const int before = count("POST", kProOnboardPath);
        backend().on("POST", kProOnboardPath, cs.reply);
        fireAndForget(card->startOnboarding(), "[test]");
        ASSERT_TRUE(waitUntil([&] { return count("POST", kProOnboardPath) == before + 1 && !card->isLoading(); }));
        EXPECT_EQ(int(opener->opened.size()), cs.opened);
        if (cs.snack.isEmpty()) {
            EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
        } else {
            EXPECT_EQ(snack(), cs.snack);
        }
        // The duration is not waited out. A running timer below the overlay host with the interval
        // kErrorSnackMs is taken as the proof.
        if (QString(cs.name) == QLatin1String("detail")) {
            bool eightSeconds = false;
            for (QTimer* t : overlay->findChildren<QTimer*>())
                eightSeconds = eightSeconds || (t->isActive() && t->interval() == ProfessionalStripeConnectCard::kErrorSnackMs);
            EXPECT_TRUE(eightSeconds);
        }
    }
}

// An account that is connected but cannot receive payments yet keeps the card polling. The read
// that reports it ready stops the poll and brings in the ledger.
TEST_F(ProfessionalCardsTest, ConnectedButNotReadyPollsEveryFiveSecondsUntilReady)
{
    openCard(QJsonObject{{"connected", true}, {"can_receive_payments", false}});
    EXPECT_EQ(card->chipText(), QStringLiteral("In corso"));
    EXPECT_NE(child<QPushButton>(card, "completeSetup"), nullptr);
    EXPECT_TRUE(card->isPolling());
    EXPECT_EQ(card->ledger(), nullptr);
    EXPECT_EQ(count("GET", kProStatusPath), 1);

    // Checks the edge of the interval: after 4999 ms there is still one read, and the next
    // millisecond completes the 5000 and triggers the second.
    timers->advance(4999);
    EXPECT_EQ(count("GET", kProStatusPath), 1);
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return count("GET", kProStatusPath) == 2; }));

    // A business name of two spaces counts as no name, so the card shows the default brand text
    // and offers the edit button.
    backend().on("GET", kProStatusPath,
                 Reply::json(QJsonObject{{"connected", true}, {"can_receive_payments", true}, {"business_name", "  "}}));
    timers->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return card->canReceivePayments(); }));
    EXPECT_FALSE(card->isPolling());
    EXPECT_EQ(card->chipText(), QStringLiteral("Attivo"));
    ASSERT_NE(card->ledger(), nullptr);
    EXPECT_EQ(card->ledger()->mode(), LedgerMode::professional);
    EXPECT_EQ(child<QLabel>(card, "brandName")->text(), QStringLiteral("Corvanta (predefinito)"));
    EXPECT_NE(child<QPushButton>(card, "editBranding"), nullptr);
    // 20000 ms would be four more intervals of 5000. The event pass gives a stray request the
    // chance to leave before the count is compared.
    const int reads = count("GET", kProStatusPath);
    timers->advance(20000);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kProStatusPath), reads);
}

TEST_F(ProfessionalCardsTest, AResumeReadsTheStatusAgainAndANamedAccountHasNoEditLink)
{
    openCard(QJsonObject{{"connected", false}});
    // The new status is in place before the state changes, because the move to resumed is what
    // starts the read.
    backend().on("GET", kProStatusPath,
                 Reply::json(QJsonObject{{"connected", true}, {"can_receive_payments", true}, {"business_name", " Marco PT "}}));
    auto lifecycle = c().read(appLifecycleProvider);
    lifecycle->setState(AppLifecycle::State::paused);
    lifecycle->setState(AppLifecycle::State::resumed);
    ASSERT_TRUE(waitUntil([&] { return card->canReceivePayments(); }));
    // One read from opening the card and one from the resume. The pause adds none.
    EXPECT_EQ(count("GET", kProStatusPath), 2);
    // The surrounding spaces are cut, so " Marco PT " is kept and shown as "Marco PT". With a real
    // name the edit button is absent.
    EXPECT_EQ(card->businessName(), std::optional<QString>(QStringLiteral("Marco PT")));
    EXPECT_EQ(child<QLabel>(card, "brandName")->text(), QStringLiteral("Marco PT"));
    EXPECT_EQ(child<QPushButton>(card, "editBranding"), nullptr);
}

TEST_F(ProfessionalCardsTest, DashboardOpensOnlyHttps)
{
    openCard(QJsonObject{{"connected", true}, {"can_receive_payments", true}, {"business_name", "Marco"}});
    backend().on("GET", kProDashboardPath, Reply::json(QJsonObject{{"dashboard_url", "javascript:alert(1)"}}));
    child<QPushButton>(card, "dashboardPayments")->click();
    // Waiting for the snack matters: the request count goes up before the answer is handled, and
    // at that moment an empty list of links would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kProDashboardPath) == 1 && !snack().isEmpty(); }));
    EXPECT_TRUE(opener->opened.isEmpty());
    backend().on("GET", kProDashboardPath, Reply::json(QJsonObject{{"dashboard_url", "https://dash.example.test/d"}}));
    // The button is looked up again, so the test does not depend on the card keeping the same one
    // after a refusal. A refused address does not block the next attempt.
    child<QPushButton>(card, "dashboardPayments")->click();
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ(opener->opened.first().host(), QStringLiteral("dash.example.test"));
}

TEST_F(ProfessionalCardsTest, DisconnectAsksFirstAndIsDisabledWhileItRuns)
{
    openCard(QJsonObject{{"connected", true}, {"can_receive_payments", true}, {"business_name", "Marco"}});
    // Held back for 400 ms so that the disabled button can be observed while the request runs.
    backend().on("DELETE", "/api/professional/stripe-connect", Reply::json(QJsonObject{}).withDelay(400));
    child<QPushButton>(card, "disconnectLumora")->click();
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
    AppSheet* dialog = overlay->sheets().last();
    // The confirming button is found by its text among all buttons of the dialog.
    QPushButton* yes = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Disconnetti"))
            yes = b;
    ASSERT_NE(yes, nullptr);
    // Opening the dialog has sent nothing yet. The request has to wait for the confirmation.
    EXPECT_EQ(count("DELETE", "/api/professional/stripe-connect"), 0);
    // Swapped before the confirmation, so that a status read following the deletion finds the
    // account gone.
    backend().on("GET", kProStatusPath, Reply::json(QJsonObject{{"connected", false}}));
    yes->click();
    ASSERT_TRUE(waitUntil([&] { return card->isLoading(); }));
    QPushButton* link = child<QPushButton>(card, "disconnectLumora");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !card->isLoading() && !card->isConnected(); }));
    EXPECT_EQ(count("DELETE", "/api/professional/stripe-connect"), 1);
    EXPECT_EQ(snack(), QStringLiteral("Lumora disconnesso"));
    EXPECT_EQ(card->chipText(), QStringLiteral("Non configurato"));
}

TEST_F(ProfessionalCardsTest, NudgeShowsOnlyForASubmittedAccountWithoutBranding)
{
    struct Case {
        const char* name;
        Reply reply;
        bool visible;
    };
    // Flags count when they are real JSON booleans, so the text "true" hides the nudge. A missing
    // branding_complete is taken as incomplete and shows it, while a failure or a body that is not
    // an object hides it.
    const QList<Case> cases{
        {"incomplete branding", Reply::json(QJsonObject{{"connected", true}, {"details_submitted", true}}), true},
        {"branding complete",
         Reply::json(QJsonObject{{"connected", true}, {"details_submitted", true}, {"branding_complete", true}}), false},
        {"details not submitted", Reply::json(QJsonObject{{"connected", true}, {"details_submitted", false}}), false},
        {"flags as text", Reply::json(QJsonObject{{"connected", "true"}, {"details_submitted", true}}), false},
        {"not an object", Reply::json(QJsonArray{1}), false},
        {"failure", Reply::json(QJsonObject{{"detail", "no"}}, 500), false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        backend().on("GET", "/pro/status", cs.reply);
        // A new nudge for each case, because hasChecked stays true on one that has already read
        // its status.
        auto* nudge = new StripeBrandingNudge(c(), QStringLiteral("/pro/status"), QStringLiteral("/pro/dash"), &window);
        ASSERT_TRUE(waitUntil([&] { return nudge->hasChecked(); }));
        // Asks whether the nudge would show together with the window, which leaves out whether the
        // window itself is on screen.
        EXPECT_EQ(nudge->isVisibleTo(&window), cs.visible);
        delete nudge;
    }
    auto* pro = StripeBrandingNudge::professional(c(), &window);
    EXPECT_EQ(pro->statusPath(), kProStatusPath);
    EXPECT_EQ(pro->dashboardPath(), kProDashboardPath);
    delete pro;
}

TEST_F(ProfessionalCardsTest, NudgeButtonIsBusyWhileTheLinkIsReadAndOpensNothingForAnEmptyOne)
{
    backend().on("GET", "/pro/status", Reply::json(QJsonObject{{"connected", true}, {"details_submitted", true}}));
    // The 300 ms delay leaves time to check the busy state and to make the second call below.
    backend().on("GET", "/pro/dash", Reply::json(QJsonObject{{"dashboard_url", ""}}).withDelay(300));
    auto* nudge = new StripeBrandingNudge(c(), QStringLiteral("/pro/status"), QStringLiteral("/pro/dash"), &window);
    ASSERT_TRUE(waitUntil([&] { return nudge->hasChecked(); }));
    QPushButton* b = child<QPushButton>(nudge, "openStripeDashboard");
    b->click();
    EXPECT_TRUE(nudge->isBusy());
    EXPECT_FALSE(b->isEnabled());
    fireAndForget(nudge->openDashboard(), "[test]");   // ignored while busy
    ASSERT_TRUE(waitUntil([&] { return !nudge->isBusy(); }));
    // One request for a click and a direct call: the second attempt was dropped, not queued.
    EXPECT_EQ(count("GET", "/pro/dash"), 1);
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(b->isEnabled());
    delete nudge;
}

TEST_F(ProfessionalCardsTest, FiscalKeepsAStoredRegimeNotOfferedAndSendsItBackTrimmed)
{
    // Of the three entries two become choices: the one without a label shows its key, and the 7 is
    // skipped because it is no object.
    const QJsonArray regimes{QJsonObject{{"key", "forfettario"}, {"label", "Forfettario"}},
                             QJsonObject{{"key", "ordinario"}}, 7};
    // The stored regime is not among the offered ones, so the box has no selection and shows its
    // placeholder, yet the key is kept and goes back unchanged on saving. The profile leaves out
    // prices_include_iva, which switches it on, and the counter's year, which prints as a dash.
    openFiscal(QJsonObject{{"tax_regime", "minimi"}, {"available_regimes", regimes}, {"legal_business_name", "Marco"},
                           {"receipt_counter", 12}});
    QComboBox* box = fiscal->regimeBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("ordinario"));   // no label: the key
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Seleziona regime"));
    EXPECT_TRUE(fiscal->ivaSwitch()->isChecked());
    EXPECT_FALSE(fiscal->notice()->isVisibleTo(fiscal));
    EXPECT_TRUE(fiscal->counterLine()->isVisibleTo(fiscal));
    EXPECT_EQ(fiscal->counterLine()->text(), QStringLiteral("Ultima ricevuta emessa: N. 12/—"));

    fiscal->businessField()->setText("  Marco Rossi PT  ");
    fiscal->vatField()->setText(" 12345678901 ");
    fiscal->addressField()->setText("\tVia Roma 10 ");
    backend().on("PUT", kProFiscalPath, Reply::json(QJsonObject{}).withDelay(300));
    fiscal->saveButton()->click();
    EXPECT_FALSE(fiscal->saveButton()->isEnabled());
    EXPECT_EQ(fiscal->saveButton()->text(), QStringLiteral("Salvataggio..."));
    // Saving is complete when the profile has been read again: one GET from opening, a second
    // after the PUT.
    ASSERT_TRUE(waitUntil([&] { return count("PUT", kProFiscalPath) == 1 && count("GET", kProFiscalPath) == 2 && !fiscal->isLoading(); }));
    const QJsonObject sent = backend().requestsTo("PUT", kProFiscalPath).first().json().toObject();
    EXPECT_EQ(sent.value("tax_regime").toString(), QStringLiteral("minimi"));
    EXPECT_EQ(sent.value("legal_business_name").toString(), QStringLiteral("Marco Rossi PT"));
    EXPECT_EQ(sent.value("vat_number").toString(), QStringLiteral("12345678901"));
    EXPECT_EQ(sent.value("legal_address").toString(), QStringLiteral("Via Roma 10"));
    EXPECT_TRUE(sent.value("prices_include_iva").toBool());
    EXPECT_EQ(snack(), QStringLiteral("Anagrafica fiscale salvata"));
}

TEST_F(ProfessionalCardsTest, FiscalOrdinaryRegimeShowsTheNoticeAtOnce)
{
    const QJsonArray regimes{QJsonObject{{"key", "forfettario"}, {"label", "Forfettario"}},
                             QJsonObject{{"key", "ordinario"}, {"label", "Ordinario"}}};
    // The stored sdi_required shows the notice even though the regime is forfettario. A counter of
    // 0 hides the receipt line although a year is given.
    openFiscal(QJsonObject{{"tax_regime", "forfettario"}, {"available_regimes", regimes}, {"sdi_required", true},
                           {"prices_include_iva", false}, {"receipt_counter", 0}, {"receipt_counter_year", 2026}});
    EXPECT_EQ(fiscal->regimeBox()->currentIndex(), 0);
    EXPECT_TRUE(fiscal->notice()->isVisibleTo(fiscal));
    EXPECT_FALSE(fiscal->ivaSwitch()->isChecked());
    EXPECT_FALSE(fiscal->counterLine()->isVisibleTo(fiscal));
    // Stands for a choice by the user, since changing the index in code does not emit activated.
    // From here the notice follows the chosen key and no longer the stored flag.
    Q_EMIT fiscal->regimeBox()->activated(0);   // another regime hides it
    EXPECT_FALSE(fiscal->notice()->isVisibleTo(fiscal));
    // A real choice changes the index before activated is emitted, so the test keeps that order.
    fiscal->regimeBox()->setCurrentIndex(1);
    Q_EMIT fiscal->regimeBox()->activated(1);
    EXPECT_TRUE(fiscal->notice()->isVisibleTo(fiscal));
    EXPECT_EQ(fiscal->regimeKey(), std::optional<QString>(QStringLiteral("ordinario")));
}

TEST_F(ProfessionalCardsTest, FiscalLoadFailureShowsTheBodyAndRetries)
{
    // Set up by hand because openFiscal registers a successful profile. The save button stays
    // hidden after the failure, so an unread form cannot be sent.
    backend().on("GET", kProFiscalPath, Reply::jsonText("{\"detail\":\"giù\"}", 503));
    fiscal = new ProfessionalFiscalSection(c(), &window);
    fiscal->show();
    ASSERT_TRUE(waitUntil([&] { return !fiscal->isLoading(); }));
    ASSERT_TRUE(fiscal->loadError().has_value());
    EXPECT_TRUE(fiscal->loadError()->contains(QStringLiteral("giù")));
    EXPECT_FALSE(fiscal->saveButton()->isVisibleTo(fiscal));
    // Replaced before the click, because the retry reads the same address again.
    backend().on("GET", kProFiscalPath, Reply::json(QJsonObject{{"vat_number", "IT1"}}));
    fiscal->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !fiscal->isLoading() && !fiscal->loadError(); }));
    EXPECT_EQ(fiscal->vatField()->text(), QStringLiteral("IT1"));
    EXPECT_TRUE(fiscal->saveButton()->isVisibleTo(fiscal));
}
