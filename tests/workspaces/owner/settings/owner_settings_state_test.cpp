/*
 * Checks the settings code that needs no window: parseBundle() turns the backend's JSON into a
 * state, terminalLabel() turns that state into a subtitle, and KioskGuide builds the texts for
 * setting up a kiosk. parseBundle() takes the previous state as its second argument and returns an
 * optional, which is empty when the bundle is refused. The tests compare whole results, so a
 * change of wording or of the fallback order shows up here.
 */
#include "support/log_capture.h"
#include "workspaces/owner/settings/owner_settings_kiosk.h"
#include "workspaces/owner/settings/owner_settings_state.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using ownersettings::parseBundle;

TEST(OwnerSettingsState, StripeAndTerminalFollowTheBundle)
{
    // The readers differ in both name and status, so the expected "Banco · Online" proves that the
    // label is taken from the first one.
    const QJsonArray twoReaders{QJsonObject{{"label", "Banco"}, {"status", "online"}},
                                QJsonObject{{"label", "Sala"}, {"status", "offline"}}};
    struct Case {
        const char* name;
        QJsonObject bundle;
        const char* stripe;
        const char* terminal;
    } cases[] = {
        {"charges only, account id",
         {{"stripe", QJsonObject{{"charges_enabled", true}, {"account_id", "acct_1"}}}},
         "pending",
         "Nessun lettore"},
        {"both flags, no account id",
         {{"stripe", QJsonObject{{"charges_enabled", true}, {"details_submitted", true}}}},
         "connected",
         "Nessun lettore"},
        {"no location key, two readers",
         {{"stripe", QJsonObject{{"charges_enabled", true}, {"details_submitted", true}}},
          {"terminal_readers", twoReaders}},
         "connected",
         "Banco · Online"},
        {"location false",
         {{"stripe", QJsonObject{{"charges_enabled", true}, {"details_submitted", true}}},
          {"terminal_readers", twoReaders},
          {"terminal_has_location", false}},
         "connected",
         "Verifica in corso..."},
        {"no stripe", {}, "not_connected", "Connetti Stripe prima"},
    };
    // Charges enabled without submitted details gives "pending" even with an account id, while
    // both flags give "connected" without one. A missing location key lets the reader show, but an
    // explicit false wins over two readers.
    for (const Case& c : cases) {
        const std::optional<OwnerSettingsState> s = parseBundle(c.bundle, OwnerSettingsState());
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->stripeStatus, c.stripe) << c.name;
        EXPECT_EQ(ownersettings::terminalLabel(*s), c.terminal) << c.name;
    }
}

TEST(OwnerSettingsState, APartOfTheWrongShapeIsEmptiedAndLoggedAWrongScalarKeepsEverything)
{
    // Has to exist before the parse, or the message logged there would be missed.
    testutil::LogCapture log;
    const std::optional<OwnerSettingsState> s =
        parseBundle(QJsonObject{{"trainers", QJsonObject{{"t-1", "marco"}}}, {"settings", QJsonObject{{"gym_name", "X"}}}},
                    OwnerSettingsState());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->trainers.isEmpty());
    EXPECT_EQ(s->gymName, "X");
    EXPECT_TRUE(log.contains("[settings _loadAll] field \"trainers\" expected List, got Map: "));

    OwnerSettingsState before;
    before.gymName = "Vecchio";
    QString error;
    // "dieci" stands where a number is expected, so no state comes back at all, not even one with
    // the valid name "Nuovo". The caller can keep showing "Vecchio", and the error names the key
    // at fault.
    const std::optional<OwnerSettingsState> bad = parseBundle(
        QJsonObject{{"settings", QJsonObject{{"gym_name", "Nuovo"}, {"gate_duration", "dieci"}}}}, before, &error);
    EXPECT_FALSE(bad);
    EXPECT_TRUE(error.contains("gate_duration"));

    // A blank manual mode is the manual entry; any other mode is the provider's.
    EXPECT_EQ(parseBundle(QJsonObject{{"settings", QJsonObject{{"payment_mode", " MANUAL "}}}}, before)->paymentMode, "manual");
    EXPECT_EQ(parseBundle(QJsonObject{{"settings", QJsonObject{{"payment_mode", "mixed"}}}}, before)->paymentMode, "stripe");
}

TEST(OwnerSettingsKiosk, TheGuideHoldsNoPasswordNorBlindTrustAndRunsTheScriptFromAFile)
{
    const KioskGuide g{"kiosk-1", "dravino", "http://api.example.it/", "dk-9"};
    const QString install = g.installCommand();
    // The http address with a final slash comes out as https with a single slash before the path.
    // Because curl runs with -f, an HTTP error makes it fail, and && then keeps bash from
    // starting.
    EXPECT_EQ(install, "ssh -t dravino@kiosk-1.local \"curl -fsSL --proto =https -o corvanta-setup.sh "
                       "https://api.example.it/api/pi-setup/dk-9 && sudo bash corvanta-setup.sh\"");
    EXPECT_FALSE(install.contains("accept-new"));
    EXPECT_FALSE(install.contains("ssh-keygen -R"));
    EXPECT_FALSE(install.contains("| sudo bash"));
    EXPECT_FALSE(g.prerequisites().contains("dravino / dravino"));
    EXPECT_TRUE(g.fingerprintHint().contains("ssh-keygen -lf"));
    // The device key appears in the path of the install command only; the verify and test commands
    // work without it.
    EXPECT_FALSE(g.verifyCommand().contains("dk-9"));
    EXPECT_FALSE(g.testCommand().contains("dk-9"));
    EXPECT_EQ(g.testCommand(), "ssh dravino@kiosk-1.local \"curl -X POST http://127.0.0.1:5555/trigger\"");
    // Each problem is a pair: the second text is checked, the first names the entry if the check
    // fails.
    for (const auto& p : g.problems())
        EXPECT_FALSE(p.second.contains("| sudo bash")) << p.first.toStdString();
}
