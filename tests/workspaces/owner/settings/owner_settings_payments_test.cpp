/*
 * Google Test cases that drive the owner's payment settings screen through a test rig and also
 * check the plain text helpers behind it. In the screen tests, `rig.bundle` holds the data a load
 * returns, and handlers registered on the rig's backend script the replies to later POST and
 * DELETE calls. Both must be set before the click or load that uses them. A test then clicks
 * widgets, waits with `waitUntil` for the state to settle, and compares the screen's state, the
 * recorded requests, the snack text and the opened links. Widgets are mostly looked up again by
 * object name after a change instead of being held.
 */
#include "owner_settings_test_rig.h"

#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "workspaces/owner/settings/owner_settings_payments.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// Overlays `settings` on the demo bundle key by key but replaces `stripe` whole. Passing only
// `accepts_pos_payment` leaves the other demo settings as they were, while a Stripe field left out
// of the argument is absent from the result.
QJsonObject paymentsBundle(const QJsonObject& stripe, const QJsonObject& settings = {})
{
    QJsonObject b = settingstest::settingsDemoBundle();
    QJsonObject s = b.value("settings").toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        s.insert(it.key(), it.value());
    // `value().toObject()` gave a copy, so the merged settings must be inserted back or the bundle
    // would keep the demo ones.
    b.insert("settings", s);
    b.insert("stripe", stripe);
    return b;
}

// A Stripe account that has finished its setup, for the tests that need the payment toggles, the
// ledger, the gear button or the disconnect button. An object holding only `account_id` gives the
// status "pending" instead.
const QJsonObject kConnected{{"account_id", "acct_1"}, {"charges_enabled", true}, {"details_submitted", true},
                             {"business_name", "Palestra Uno"}};

// Searches the topmost sheet only, so a widget of the same name in a sheet below is not found. It
// returns null both when no sheet is open and when the name is missing, which lets callers poll it
// inside `waitUntil`.
QWidget* paymentsLastSheet(SettingsRig& rig, const QString& name)
{
    // `last()` must not be called on an empty list, and polling can start before the sheet exists.
    if (rig.overlay->sheets().isEmpty())
        return nullptr;
    return rig.overlay->sheets().last()->findChild<QWidget*>(name);
}

// Reads the active sheet afresh on each call and gives an empty list when it has no scroll area.
// Tests call it again after each change, so they don't depend on option widgets surviving a
// rebuild.
QList<QWidget*> paymentModeOptions(SettingsRig& rig)
{
    QList<QWidget*> out;
    if (rig.screen->activeSheetScroll())
        for (QWidget* w : rig.screen->activeSheetScroll()->widget()->findChildren<QWidget*>("paymentModeOption"))
            out << w;
    return out;
}

// Matches on the `value` property, not on the visible label, and returns null when no option
// carries that value.
QWidget* paymentModeOption(SettingsRig& rig, const QString& value)
{
    for (QWidget* w : paymentModeOptions(rig))
        if (w->property("value").toString() == value)
            return w;
    return nullptr;
}

// Sends a real mouse click to the centre, since the options are handled as plain widgets without a
// `click()`. It returns void because `ASSERT_NE` needs that; a null widget fails the test but
// leaves only this helper, so the caller goes on.
void paymentsTap(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

TEST(OwnerSettingsPayments, RequirementLabelsAndSummaries)
{
    using namespace ownerpayments;
    // Day and month are separate keys that share one label; the pending requirements test relies
    // on this too.
    EXPECT_EQ(humanizeStripeRequirement("individual.dob.day"), "Data di nascita");
    EXPECT_EQ(humanizeStripeRequirement("individual.dob.month"), "Data di nascita");
    EXPECT_EQ(humanizeStripeRequirement("external_account"), "IBAN / conto bancario");
    // A key without a label of its own is made readable: dots become " › ", underscores become
    // spaces and the first letter is capitalised.
    EXPECT_EQ(humanizeStripeRequirement("person.verification.proof_of_liveness"), "Person › verification › proof of liveness");
    EXPECT_EQ(humanizeStripeRequirement(""), "");

    EXPECT_EQ(taxRateSummary(QJsonObject{{"updated", 5}, {"considered", 7}, {"skipped_already_tagged", 2}}).text,
              "Aggiornati 5 / 7 abbonamenti (2 già a posto)");
    // Errors are counted by the length of the array, so one entry gives "1 errori", added inside
    // the same parentheses as the skipped count.
    EXPECT_EQ(taxRateSummary(QJsonObject{{"updated", 5}, {"considered", 7}, {"skipped_already_tagged", 2},
                                         {"errors", QJsonArray{"sub_1"}}})
                  .text,
              "Aggiornati 5 / 7 abbonamenti (2 già a posto, 1 errori)");
    // A result without errors sets no background; the sheet test below shows the snack then keeps
    // the ordinary surface colour.
    EXPECT_FALSE(taxRateSummary({}).background);
    // Finding nothing to insert still counts as success, and the zeros are written out rather than
    // hidden.
    const RunSummary refunds = refundSummary(QJsonObject{{"inserted", 0}, {"refunds_seen", 0}});
    EXPECT_EQ(refunds.text, "0 storni inseriti su 0 rimborsi trovati");
    EXPECT_EQ(refunds.background, SettingsPalette::messageSuccess);
    // The fraction is cut off, not rounded: 4.9 refunds seen reads as 4. Two errors turn the
    // colour from success to warning even though three refunds were inserted.
    const RunSummary refundErrors = refundSummary(QJsonObject{{"inserted", 3}, {"refunds_seen", 4.9}, {"skipped_existing", 1},
                                                              {"errors", QJsonArray{"a", "b"}}});
    EXPECT_EQ(refundErrors.text, "3 storni inseriti su 4 rimborsi trovati · 1 già presenti · 2 errori");
    EXPECT_EQ(refundErrors.background, SettingsPalette::messageWarning);
    // A skipped count of zero drops its part of the text altogether.
    EXPECT_EQ(customerEmailSummary(QJsonObject{{"updated", 2}, {"considered", 3}, {"skipped_no_email", 0}}).text,
              "Aggiornati 2 / 3 clienti");
    EXPECT_EQ(brandingSummary(QJsonObject{{"status", "ok"}, {"message", "Fatto"}}).text, "Fatto");
    EXPECT_EQ(brandingSummary(QJsonObject{{"status", "ok"}}).background, SettingsPalette::messageSuccess);
    const RunSummary failed = brandingSummary(QJsonObject{{"status", "failed"}});
    EXPECT_EQ(failed.text, "Errore: Sincronizzazione fallita.");
    EXPECT_EQ(failed.background, SettingsPalette::messageFailure);
    // An empty reply has no status, and that is treated as a failure, not as success.
    EXPECT_EQ(brandingSummary({}).text, "Errore: Sincronizzazione fallita.");

    // Each entry breaks a different rule: empty, no dot after the @, no @ at all, two @ signs, and
    // a dot that stands only before the @.
    for (const char* bad : {"", "a@b", "ab.it", "a@b@c", "x.y@z"})
        EXPECT_FALSE(isValidStripeEmail(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(isValidStripeEmail("a@b.it"));
}

TEST(OwnerSettingsPayments, PaymentModeIgnoresTheSelectedOptionShowsManualAtOnceAndRollsBack)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Modalità Pagamento");
    ASSERT_EQ(paymentModeOptions(rig).size(), 2);
    EXPECT_TRUE(paymentModeOption(rig, "stripe")->property("selected").toBool());

    // The option already selected sends nothing.
    paymentsTap(paymentModeOption(rig, "stripe"));
    // Gives queued work two turns of the event loop, so that the zero count below would catch a
    // request sent slightly later than the tap.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/owner/gym-settings"), 0);

    // "manual": selected and the notice at once, while the request runs; taps ignored meanwhile.
    rig.app.backend().on("POST", "/api/owner/gym-settings", Reply::json(QJsonObject{}).withDelay(60000));
    paymentsTap(paymentModeOption(rig, "manual"));
    // The reply is held back by a 60 second delay, so the checks that follow see the screen while
    // the save is still running. `answerDelayedNow()` releases it later without the wait.
    ASSERT_TRUE(waitUntil([&] { return screen->paymentsFlags().savingPaymentMode; }));
    EXPECT_NE(rig.inSheet<QWidget>("manualModeNotice"), nullptr);
    EXPECT_TRUE(paymentModeOption(rig, "manual")->property("selected").toBool());
    // The first request must have reached the backend before the second tap; only then does a
    // final count of 1 show that this tap sent nothing.
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/gym-settings") == 1; }));
    paymentsTap(paymentModeOption(rig, "stripe"));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(screen->state().paymentMode, "manual");
    rig.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !screen->paymentsFlags().savingPaymentMode; }));
    // Counted after the save has ended, which also rules out that the ignored tap was stored and
    // sent afterwards.
    EXPECT_EQ(rig.count("POST", "/api/owner/gym-settings"), 1);
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"payment_mode", "manual"}}));

    // A refusal returns to the previous mode and says why.
    rig.app.backend().on("POST", "/api/owner/gym-settings",
                         Reply::json(QJsonObject{{"detail", "Modalità non disponibile"}}, 400));
    paymentsTap(paymentModeOption(rig, "stripe"));
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Modalità non disponibile"; }));
    // The rollback goes to "manual", the mode saved just before, and not to the "stripe" the
    // screen was opened with.
    EXPECT_EQ(screen->state().paymentMode, "manual");
    EXPECT_FALSE(screen->paymentsFlags().savingPaymentMode);
    EXPECT_TRUE(paymentModeOption(rig, "manual")->property("selected").toBool());
}

TEST(OwnerSettingsPayments, PendingRequirementsShowSixLabelsAndCountTheRest)
{
    const QStringList six{"individual.dob.day", "individual.dob.month", "external_account", "business_type",
                          "company.name", "person.verification.proof_of_liveness"};
    // 0 is the boundary where exactly six keys fit and no extra label may appear; 3 gives nine
    // keys, of which six are shown and three counted.
    for (int extra : {0, 3}) {
        SettingsRig rig;
        QStringList keys = six;
        // The added keys are identical on purpose of the count: three copies of `company.phone`
        // still make "altri 3", so repeats are not merged.
        for (int i = 0; i < extra; ++i)
            keys << QStringLiteral("company.phone");
        rig.bundle = paymentsBundle(QJsonObject{{"account_id", "acct_1"}, {"currently_due", QJsonArray::fromStringList(keys)},
                                                {"disabled_reason", "requirements.past_due"}});
        OwnerSettingsScreen* screen = rig.open();
        ASSERT_NE(screen->stripeCard(), nullptr);
        QStringList shown;
        for (QLabel* l : screen->stripeCard()->findChildren<QLabel*>("lumoraRequirement"))
            shown << l->text();
        // "Data di nascita" is expected twice, because the limit of six applies to keys and not to
        // distinct labels.
        EXPECT_EQ(shown, (QStringList{"• Data di nascita", "• Data di nascita", "• IBAN / conto bancario",
                                      "• Tipo di attività", "• Ragione sociale",
                                      "• Person › verification › proof of liveness"}))
            << extra;
        auto* more = screen->stripeCard()->findChild<QLabel*>("lumoraMoreRequirements");
        if (extra == 0)
            EXPECT_EQ(more, nullptr);
        else
            EXPECT_EQ(more ? more->text() : QString(), "… e altri 3");
        // The reason is shown as the raw code from the account data, without a translated label.
        EXPECT_TRUE(rig.listLabels().contains("Motivo: requirements.past_due"));
    }
}

TEST(OwnerSettingsPayments, ARestartAsksTheTypeThenTheEmailAndChecksIt)
{
    struct Case {
        // Passed to the rig's constructor; decides whether the owner's profile has an email
        // address.
        bool profileEmail;
        QString typed; // empty: "Usa la mia email"
        QJsonObject sent;
    };
    const QList<Case> cases = {
        {false, QString(), QJsonObject{{"business_type", "company"}}},
        // Keeping the profile's address sends none: the provider already has it.
        {true, QString(), QJsonObject{{"business_type", "company"}}},
        {true, QStringLiteral("  nuova@palestra.it "), QJsonObject{{"business_type", "company"}, {"stripe_email", "nuova@palestra.it"}}},
    };
    for (const Case& c : cases) {
        SettingsRig rig(c.profileEmail);
        // There is no `account_id`, so the status is "not_connected", but an earlier attempt is
        // recorded. This combination leads to the questions about type and email, unlike the
        // pending account in the next test.
        rig.bundle = paymentsBundle(QJsonObject{{"onboarding_attempts", 1}});
        rig.app.backend().on("POST", "/api/owner/stripe-connect/onboard",
                             Reply::json(QJsonObject{{"url", "https://connect.stripe.test/setup/1"}}));
        OwnerSettingsScreen* screen = rig.open();
        ASSERT_EQ(screen->state().stripeStatus, "not_connected");
        ASSERT_TRUE(rig.click("Configura Pagamenti"));
        ASSERT_TRUE(waitUntil([&] { return paymentsLastSheet(rig, "bizType_company") != nullptr; }));
        static_cast<QPushButton*>(paymentsLastSheet(rig, "bizType_company"))->click();
        ASSERT_TRUE(waitUntil([&] { return paymentsLastSheet(rig, "stripeEmailOther") != nullptr; }));
        if (!c.typed.isEmpty()) {
            static_cast<QPushButton*>(paymentsLastSheet(rig, "stripeEmailOther"))->click();
            // A static cast keeps a null pointer null, so the assertion below still catches a
            // missing field.
            auto* field = static_cast<QLineEdit*>(paymentsLastSheet(rig, "stripeEmailField"));
            ASSERT_NE(field, nullptr);
            // A refused address keeps the sheet open and sends nothing.
            field->setText("a@b");
            ASSERT_TRUE(rig.click("Continua"));
            EXPECT_EQ(rig.snack(), "Email non valida");
            QApplication::processEvents();
            EXPECT_NE(paymentsLastSheet(rig, "stripeEmailField"), nullptr);
            EXPECT_EQ(rig.count("POST", "/api/owner/stripe-connect/onboard"), 0);
            field->setText(c.typed);
        } else {
            const QStringList mine = [&] {
                QStringList out;
                for (QLabel* l : paymentsLastSheet(rig, "stripeEmailMine")->findChildren<QLabel*>())
                    out << l->text();
                return out;
            }();
            // Without a profile address the sheet shows a placeholder, yet "Continua" still works
            // and the body then holds only the business type.
            EXPECT_TRUE(mine.contains(c.profileEmail ? "laura@example.org" : "(nessuna email sul profilo)"));
        }
        ASSERT_TRUE(rig.click("Continua"));
        ASSERT_TRUE(waitUntil([&] { return rig.opener->opened.size() == 1; }));
        EXPECT_EQ(rig.lastBody("POST", "/api/owner/stripe-connect/onboard"), c.sent);
        EXPECT_EQ(rig.opener->opened.first(), QUrl("https://connect.stripe.test/setup/1"));
    }
}

TEST(OwnerSettingsPayments, ARefusedBrowserTriesTheSystemThenCopiesFirstAndFtpNeverOpens)
{
    SettingsRig rig;
    rig.bundle = paymentsBundle(QJsonObject{{"account_id", "acct_1"}});
    // Both ways of opening a link must fail for the clipboard fallback to be reached.
    rig.opener->launchSucceeds = false;
    rig.opener->systemLaunchSucceeds = false;
    // The handler below captures this object by reference, so assigning to it later changes the
    // next reply without registering a new handler.
    QJsonObject answer{{"onboarding_url", "https://connect.stripe.test/resume/7"}};
    rig.app.backend().on("POST", "/api/owner/stripe-connect/onboard",
                         [&answer](const settingstest::RecordedRequest&) { return Reply::json(answer); });
    OwnerSettingsScreen* screen = rig.open();
    ASSERT_EQ(screen->state().stripeStatus, "pending");
    QApplication::clipboard()->setText("prima");
    // Records which snack was showing at the moment the clipboard changed. If the message came
    // before the copy, this would hold the "URL copiato" text and the check further down would
    // fail.
    QString snackAtCopy = "none";
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &rig.window,
                     [&] { snackAtCopy = rig.snack(); });

    ASSERT_TRUE(rig.click("Continua dove avevi lasciato"));
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Impossibile aprire il browser. URL copiato."; }));
    // Resumed without questions nor body.
    EXPECT_TRUE(rig.app.backend().requestsTo("POST", "/api/owner/stripe-connect/onboard").last().body.isEmpty());
    EXPECT_EQ(rig.opener->opened, QList<QUrl>{QUrl("https://connect.stripe.test/resume/7")});
    EXPECT_EQ(rig.opener->openedBySystem, QList<QUrl>{QUrl("https://connect.stripe.test/resume/7")});
    EXPECT_EQ(QApplication::clipboard()->text(), "https://connect.stripe.test/resume/7");
    EXPECT_NE(snackAtCopy, "Impossibile aprire il browser. URL copiato.");
    auto* timer = rig.overlay->findChild<QTimer*>("snackTimer");
    // The snack has no running countdown, so the owner can still use its "Copia" button at
    // leisure.
    EXPECT_FALSE(timer->isActive());
    // Overwrites the first copy, so finding the link again proves that the button itself copies
    // it.
    QApplication::clipboard()->setText("altro");
    auto* copy = rig.overlay->currentSnack()->findChild<QPushButton*>("snackAction");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Copia");
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "https://connect.stripe.test/resume/7");
    EXPECT_EQ(rig.overlay->currentSnack(), nullptr);

    // A link that is not https with a host: refused, nothing opened, nothing copied.
    for (const char* link : {"ftp://files.test/onboard", "javascript:alert(1)", "https:///nohost"}) {
        answer = QJsonObject{{"onboarding_url", QString::fromLatin1(link)}};
        QApplication::clipboard()->setText("intatto");
        // The error text is the same for each link, so the snack alone could be left over from the
        // previous pass. The count taken here lets the wait below require a new request as well.
        const int posts = rig.count("POST", "/api/owner/stripe-connect/onboard");
        ASSERT_TRUE(rig.click("Continua dove avevi lasciato"));
        ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/stripe-connect/onboard") > posts
                                           && rig.snack().startsWith("Errore: "); }))
            << link;
        EXPECT_EQ(rig.snack(), "Errore: Impossibile aprire il link") << link;
        // The size stays at 1 from the valid link opened earlier, so a refused link reached
        // neither the browser nor the system.
        EXPECT_EQ(rig.opener->opened.size(), 1) << link;
        EXPECT_EQ(rig.opener->openedBySystem.size(), 1) << link;
        EXPECT_EQ(QApplication::clipboard()->text(), "intatto") << link;
    }
}

TEST(OwnerSettingsPayments, TheDeskToggleWaitsForAReaderAndAFailedToggleComesBack)
{
    SettingsRig rig;
    rig.bundle = paymentsBundle(kConnected, QJsonObject{{"accepts_pos_payment", false}});
    OwnerSettingsScreen* screen = rig.open();
    // Looks the switch up on each call, because a reload may replace it, and skips hidden ones of
    // the same name. `isVisibleTo(screen)` ignores whether the screen itself is shown.
    auto posSwitch = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : screen->findChildren<QAbstractButton*>("lumoraPosToggleSwitch"))
            if (b->isVisibleTo(screen))
                return b;
        return nullptr;
    };
    ASSERT_NE(posSwitch(), nullptr);
    EXPECT_EQ(screen->state().terminalStatus, "no_reader");
    // Without a reader the desk method can't be switched on, so the switch is disabled while the
    // setting is off. The next step shows that a setting already on stays switchable.
    EXPECT_FALSE(posSwitch()->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget*>("lumoraPosToggle")->property("dimmed").toBool());
    EXPECT_NE(screen->lumoraLedger(), nullptr);

    // On without a reader: it may be switched off.
    rig.bundle = paymentsBundle(kConnected, QJsonObject{{"accepts_pos_payment", true}});
    // The changed bundle has no effect until a load fetches it.
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return screen->state().acceptsPosPayment && posSwitch() && posSwitch()->isEnabled(); }));
    posSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/gym-settings") == 1; }));
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"accepts_pos_payment", false}}));
    ASSERT_TRUE(waitUntil([&] { return !screen->state().acceptsPosPayment; }));

    // A refused change of the online method returns and tells the error's text.
    rig.app.backend().on("POST", "/api/owner/gym-settings", Reply::json(QJsonObject{{"detail", "Non ora"}}, 409));
    auto onlineSwitch = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : screen->findChildren<QAbstractButton*>("lumoraOnlineToggleSwitch"))
            if (b->isVisibleTo(screen))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return onlineSwitch() != nullptr; }));
    // This pointer is used only up to the click; after the rollback the switch is looked up again,
    // as it may have been rebuilt.
    QAbstractButton* online = onlineSwitch();
    ASSERT_TRUE(online->isChecked());
    online->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));
    // Checks that some text follows the prefix, without fixing its wording.
    EXPECT_GT(rig.snack().size(), QStringLiteral("Errore: ").size());
    EXPECT_TRUE(screen->state().acceptsOnlinePayment);
    ASSERT_TRUE(waitUntil([&] { return onlineSwitch() && onlineSwitch()->isChecked(); }));
    // The refused request did carry `false`, so the checked switch above comes from a rollback and
    // not from a click that sent nothing.
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"accepts_online_payment", false}}));
}

TEST(OwnerSettingsPayments, TheSettingsSheetSummarisesItsRunsAndKeepsARunningOneAcrossReopening)
{
    SettingsRig rig;
    rig.bundle = paymentsBundle(kConnected);
    auto& b = rig.app.backend();
    b.on("POST", "/api/owner/backfill-stripe-tax-rates",
         Reply::json(QJsonObject{{"updated", 5}, {"considered", 7}, {"skipped_already_tagged", 2}}));
    b.on("POST", "/api/owner/sync-stripe-branding", Reply::json(QJsonObject{{"status", "failed"}}));
    b.on("POST", "/api/owner/backfill-stripe-refunds", Reply::json(QJsonObject{{"inserted", 1}}).withDelay(60000));
    OwnerSettingsScreen* screen = rig.open();
    auto* gear = screen->findChild<QPushButton*>("lumoraSettingsButton");
    ASSERT_NE(gear, nullptr);
    gear->click();
    ASSERT_EQ(screen->activeSheetTitle(), "Impostazioni Lumora");

    rig.tapSheetButton("Applica IVA agli abbonamenti attivi");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Aggiornati 5 / 7 abbonamenti (2 già a posto)"; }));
    EXPECT_EQ(rig.snackColour(), AppColors::surface);
    EXPECT_EQ(b.requestsTo("POST", "/api/owner/backfill-stripe-tax-rates").last().json().toObject(), QJsonObject{});
    b.on("POST", "/api/owner/backfill-stripe-tax-rates",
         Reply::json(QJsonObject{{"updated", 5}, {"considered", 7}, {"skipped_already_tagged", 2}, {"errors", QJsonArray{"x"}}}));
    // The snack may show before the run's flag is cleared, and a tap made while the flag is still
    // set could be lost.
    ASSERT_TRUE(waitUntil([&] { return !screen->paymentsFlags().backfillingTaxRates; }));
    rig.tapSheetButton("Applica IVA agli abbonamenti attivi");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Aggiornati 5 / 7 abbonamenti (2 già a posto, 1 errori)"; }));

    rig.tapSheetButton("Sincronizza ricevute Stripe");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Sincronizzazione fallita."; }));
    EXPECT_EQ(rig.snackColour(), SettingsPalette::messageFailure);

    // A run keeps going with the sheet closed; reopened, its button still shows it.
    rig.tapSheetButton("Recupera storni mancanti");
    ASSERT_TRUE(waitUntil([&] { return screen->paymentsFlags().backfillingRefunds; }));
    // Closing the sheet must not end the run: its progress is kept in the screen's
    // `paymentsFlags()`, from which a reopened sheet can show it.
    screen->activeSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return screen->activeSheet() == nullptr; }));
    screen->findChild<QPushButton*>("lumoraSettingsButton")->click();
    auto* running = rig.inSheet<QPushButton>("lumoraRun3");
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->text(), "Scansione in corso...");
    EXPECT_FALSE(running->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/backfill-stripe-refunds") == 1; }));
    // The period to scan travels in the query string, as 180 days, and not in the body.
    EXPECT_EQ(b.requestsTo("POST", "/api/owner/backfill-stripe-refunds").last().queryItem("days"), "180");
    b.answerDelayedNow();
    // The scripted reply holds only `inserted`, so the missing `refunds_seen` reads as 0.
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "1 storni inseriti su 0 rimborsi trovati"; }));
    EXPECT_EQ(rig.snackColour(), SettingsPalette::messageSuccess);
    // The sheet opened during the run is updated when the reply comes, without being reopened once
    // more.
    EXPECT_EQ(rig.inSheet<QPushButton>("lumoraRun3")->text(), "Recupera storni mancanti");
    EXPECT_TRUE(rig.inSheet<QPushButton>("lumoraRun3")->isEnabled());
}

TEST(OwnerSettingsPayments, DisconnectingAsksFirstAndReloads)
{
    SettingsRig rig;
    rig.bundle = paymentsBundle(kConnected);
    rig.app.backend().on("DELETE", "/api/owner/stripe-connect", Reply::json(QJsonObject{{"ok", true}}));
    OwnerSettingsScreen* screen = rig.open();
    ASSERT_TRUE(rig.click("Disconnetti Stripe"));
    ASSERT_TRUE(waitUntil([&] { return paymentsLastSheet(rig, "stripeDisconnectSheet") || rig.overlay->sheets().size() == 1; }));
    // Cancelling must send no DELETE; the same button is then pressed again to go through with it.
    ASSERT_TRUE(rig.click("Annulla"));
    QApplication::processEvents();
    EXPECT_EQ(rig.count("DELETE", "/api/owner/stripe-connect"), 0);
    ASSERT_TRUE(rig.click("Disconnetti Stripe"));
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().size() == 1; }));
    // Swapped before confirming, because the reload that follows the DELETE reads it. An empty
    // Stripe object stands for an account no longer linked.
    rig.bundle = paymentsBundle(QJsonObject{});
    // Taken before the click, so a higher number can only come from a load applied after this
    // point.
    const int loads = screen->loadsApplied();
    ASSERT_TRUE(rig.click("Disconnetti"));
    ASSERT_TRUE(waitUntil([&] { return screen->loadsApplied() > loads; }));
    EXPECT_EQ(rig.snack(), "Stripe disconnesso. Account ancora visibile nella tua Dashboard Stripe.");
    EXPECT_EQ(screen->state().stripeStatus, "not_connected");
    EXPECT_FALSE(screen->isLoading());
}
