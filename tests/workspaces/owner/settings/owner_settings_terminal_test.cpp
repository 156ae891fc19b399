/*
 * Follows the card terminal's sheet from no payments account to a registered reader. The first
 * load takes everything from the settings bundle, while an action on the terminal is followed by
 * two separate reads, test mode and readers. The helpers therefore prepare the two sources apart,
 * and counting the reads tells whether an action reloaded. Replies are replaced between steps to
 * let the same route first fail and then succeed.
 */
#include "owner_settings_test_rig.h"

#include "workspaces/owner/settings/owner_settings_state.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>

using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// A connected account with the terminal's parts of the bundle.
void terminalBundle(SettingsRig& rig, const QJsonValue& hasLocation, const QJsonArray& readers, bool testMode)
{
    rig.bundle.insert("stripe", QJsonObject{{"account_id", "acct_1"}, {"charges_enabled", true}, {"details_submitted", true},
                                            {"business_name", "Palestra Uno"}});
    // An undefined value stands for a missing key, which the page treats differently from false:
    // missing goes on to look at the readers, false asks for a location.
    if (hasLocation.isUndefined())
        rig.bundle.remove("terminal_has_location");
    else
        rig.bundle.insert("terminal_has_location", hasLocation);
    rig.bundle.insert("terminal_readers", readers);
    rig.bundle.insert("terminal_test_mode", QJsonObject{{"is_test_mode", testMode}});
}

// The reload's two reads answer as the bundle says.
void terminalReads(SettingsRig& rig, const QJsonObject& readers, bool testMode)
{
    // This route names the flag "test_mode", whereas the bundle nests it as "is_test_mode"; the
    // two helpers must keep to their own names.
    rig.app.backend().on("GET", "/api/terminal/test-mode", Reply::json(QJsonObject{{"test_mode", testMode}}));
    // The whole object is passed in, so a test can also leave out "has_location".
    rig.app.backend().on("GET", "/api/terminal/readers", Reply::json(readers));
}

QString terminalBadge(SettingsRig& rig)
{
    // Without a badge the result is an empty string, so a comparison fails with a readable message
    // instead of a crash.
    auto* l = rig.inSheet<QLabel>("terminalStatusBadge");
    return l ? l->text() : QString();
}

} // namespace

TEST(OwnerSettingsTerminal, TheStatusFollowsTheLocationFlagAndTheFirstReader)
{
    struct Case {
        QJsonValue hasLocation;
        QJsonArray readers;
        QString status;
        QString badge;
    };
    // The order of the checks shows in these rows. With no key and no readers the status is
    // "no_reader"; with false it is "no_location" although a reader is there; and a reader without
    // any fields still counts as "registered".
    const QList<Case> cases = {
        {QJsonValue(QJsonValue::Undefined), QJsonArray{}, "no_reader", "Non Configurato"},
        {false, QJsonArray{QJsonObject{{"label", "Banco"}}}, "no_location", "Richiede Posizione"},
        {true, QJsonArray{QJsonObject{}}, "registered", "Online"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that no state or open sheet is carried over from the one
        // before.
        SettingsRig rig;
        terminalBundle(rig, c.hasLocation, c.readers, false);
        OwnerSettingsScreen* screen = rig.open();
        EXPECT_EQ(screen->state().terminalStatus, c.status);
        screen->openEntry("Terminale POS");
        EXPECT_EQ(terminalBadge(rig), c.badge);
        EXPECT_FALSE(rig.sheetLabels().contains("Sandbox"));
        EXPECT_TRUE(rig.sheetLabels().contains("Cassa fiscale (RT)"));
        // The reader object is empty, so both texts are defaults: "Lettore" for the missing label
        // and "Online" for the missing status.
        if (c.status == "registered") {
            EXPECT_TRUE(rig.sheetLabels().contains("Lettore"));
            EXPECT_TRUE(rig.sheetLabels().contains("Online"));
        }
    }
    // The plain demo bundle has no Stripe part, which has to be reported before any question of
    // location or reader.
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Terminale POS");
    EXPECT_EQ(terminalBadge(rig), "Richiede Pagamenti");
    EXPECT_TRUE(rig.sheetLabels().contains("Configura prima i pagamenti Stripe per abilitare il terminale POS."));
}

TEST(OwnerSettingsTerminal, TheTabsKeepTheCodeAndAFailedRegistrationReloadsAFailedLinkDoesNot)
{
    SettingsRig rig;
    terminalBundle(rig, true, QJsonArray{}, true);
    // Answers for the reload after the failed registration; they match the bundle, so the sheet
    // stays on the registration form.
    terminalReads(rig, QJsonObject{{"readers", QJsonArray{}}, {"has_location", true}}, true);
    rig.app.backend().on("POST", "/api/terminal/register-reader", Reply::json(QJsonObject{{"detail", "Codice scaduto"}}, 400));
    rig.app.backend().on("POST", "/api/terminal/import-reader", Reply::json(QJsonObject{{"detail", "Lettore sconosciuto"}}, 404));
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Terminale POS");
    EXPECT_TRUE(rig.sheetLabels().contains("Sandbox"));
    settingstest::typeInto(rig.inSheet<QLineEdit>("terminalPairingCode"), "blue-fox-red");
    rig.tapSheetButton("ID Esistente");
    // Changing tab replaces the fields, so the new one is awaited, and earlier field pointers must
    // not be kept.
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QLineEdit>("terminalReaderId") != nullptr; }));
    EXPECT_EQ(screen->paymentsFlags().readerRegistrationKind, "id");
    settingstest::typeInto(rig.inSheet<QLineEdit>("terminalReaderId"), "tmr_123");
    rig.tapSheetButton("Codice Lettore");
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QLineEdit>("terminalPairingCode") != nullptr; }));
    // The field was rebuilt on the way back, so its text must have been kept outside the widget.
    // "Reception" was not typed by the test: it is the default label.
    EXPECT_EQ(rig.inSheet<QLineEdit>("terminalPairingCode")->text(), "blue-fox-red");
    EXPECT_EQ(rig.inSheet<QLineEdit>("terminalReaderLabel")->text(), "Reception");

    rig.tapSheetButton("Registra Lettore");
    // The first load did not use this route, so one read means that the refused registration
    // triggered a reload.
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/terminal/readers") == 1; }));
    EXPECT_EQ(rig.lastBody("POST", "/api/terminal/register-reader"),
              (QJsonObject{{"registration_code", "blue-fox-red"}, {"label", "Reception"}}));
    EXPECT_EQ(rig.snack(), "Errore: Codice scaduto");
    EXPECT_EQ(rig.count("GET", "/api/terminal/test-mode"), 1);

    rig.tapSheetButton("ID Esistente");
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QLineEdit>("terminalReaderId") != nullptr; }));
    EXPECT_EQ(rig.inSheet<QLineEdit>("terminalReaderId")->text(), "tmr_123");
    rig.tapSheetButton("Collega Lettore Esistente");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Lettore sconosciuto"; }));
    EXPECT_EQ(rig.lastBody("POST", "/api/terminal/import-reader"), (QJsonObject{{"reader_id", "tmr_123"}}));
    // Gives a reload the chance to start before the count is compared; still 1 means that the
    // failed link caused none.
    QApplication::processEvents();
    EXPECT_EQ(rig.count("GET", "/api/terminal/readers"), 1);

    // The simulated reader (test mode only), then the reload shows it.
    rig.tapSheetButton("Codice Lettore");
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QLineEdit>("terminalPairingCode") != nullptr; }));
    rig.app.backend().on("POST", "/api/terminal/register-reader", Reply::json(QJsonObject{{"id", "tmr_sim"}}));
    // Leaves out "has_location", and the status must still become "registered" from the reader
    // alone.
    terminalReads(rig, QJsonObject{{"readers", QJsonArray{QJsonObject{{"label", "Simulato"}, {"status", "online"}}}}}, true);
    rig.tapSheetButton("Usa Lettore Simulato (Sandbox)");
    ASSERT_TRUE(waitUntil([&] { return screen->state().terminalStatus == "registered"; }));
    // Only the flag is sent, although "blue-fox-red" was typed into the form earlier.
    EXPECT_EQ(rig.lastBody("POST", "/api/terminal/register-reader"), (QJsonObject{{"simulated", true}}));
    EXPECT_EQ(terminalBadge(rig), "Online");
    EXPECT_EQ(screen->entry("Terminale POS")->subtitle(), "Simulato · Online");
}

TEST(OwnerSettingsTerminal, OneLocationAtATimeAndAFailedReloadKeepsWhatIsShown)
{
    SettingsRig rig;
    terminalBundle(rig, false, QJsonArray{}, true);
    // Held back until answerDelayedNow(), so that the test can try a second creation while the
    // first is under way.
    rig.app.backend().on("POST", "/api/terminal/create-location", Reply::json(QJsonObject{{"id", "tml_1"}}).withDelay(60000));
    // Both reads after the creation fail, which leaves the page with nothing but what it already
    // knew.
    rig.app.backend().on("GET", "/api/terminal/test-mode", Reply::json(QJsonObject{{"detail", "Stripe giù"}}, 502));
    rig.app.backend().on("GET", "/api/terminal/readers", Reply::json(QJsonObject{{"detail", "Stripe giù"}}, 502));
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Terminale POS");
    EXPECT_EQ(terminalBadge(rig), "Richiede Posizione");
    settingstest::typeInto(rig.inSheet<QLineEdit>("terminalAddress"), "Via Roma 1");
    settingstest::typeInto(rig.inSheet<QLineEdit>("terminalCity"), "Bologna");
    rig.tapSheetButton("Crea Posizione Terminale");
    ASSERT_TRUE(waitUntil([&] { return screen->paymentsFlags().creatingLocation; }));
    // tapSheetButton() only clicks, and here the button itself is needed to see whether it is
    // enabled.
    auto* button = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : screen->activeSheetScroll()->widget()->findChildren<QAbstractButton*>())
            if (b->text() == "Crea Posizione Terminale")
                return b;
        return nullptr;
    }();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/terminal/create-location") == 1; }));
    // Qt ignores click() on a disabled button, so the direct call that follows is what tests the
    // method's own guard against a second run.
    button->click();
    fireAndForget(screen->createTerminalLocation(), "[test]");
    // Fields left blank go out as empty strings, and the country is "IT" without having been
    // entered.
    EXPECT_EQ(rig.lastBody("POST", "/api/terminal/create-location"),
              (QJsonObject{{"address", QJsonObject{{"line1", "Via Roma 1"}, {"city", "Bologna"}, {"postal_code", ""},
                                                   {"country", "IT"}, {"state", ""}}}}));
    rig.app.backend().answerDelayedNow();
    // The creation itself succeeded, so the error comes from the reload; waiting for both
    // conditions makes sure that the reload has run.
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/terminal/test-mode") == 1 && rig.snack().startsWith("Errore: "); }));
    // A second location would have been sent before the reload that followed the first.
    EXPECT_EQ(rig.count("POST", "/api/terminal/create-location"), 1);
    // The new location is not assumed from the POST: without a successful read the status, the
    // test mode and the badge keep their earlier values.
    EXPECT_EQ(screen->state().terminalStatus, "no_location");
    EXPECT_TRUE(screen->state().terminalTestMode);
    EXPECT_EQ(terminalBadge(rig), "Richiede Posizione");
    EXPECT_TRUE(rig.sheetLabels().contains("Sandbox"));
    EXPECT_FALSE(screen->paymentsFlags().creatingLocation);
}
