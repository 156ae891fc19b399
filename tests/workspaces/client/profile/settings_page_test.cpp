// The client's settings: which rows show for his data, leaving the gym, signing out, the
// biometric switch and where the rows lead.
#include "workspaces/client/profile/settings_page.h"

#include "core/net/storage_service.h"
#include "core/store/disk_caches.h"
#include "features/session/screens/biometric_prompt.h"
#include "support/window_shots.h"
#include "client_settings_fixture.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <gtest/gtest.h>

using clientsettingstest::ClientRig;
using clientsettingstest::clientData;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Covers both the first load and a later refresh that keeps the old value meanwhile. A failed read
// counts as settled too, which the case with status 500 relies on.
bool dataSettled(ClientRig& rig)
{
    const auto& v = rig.app.container().state(clientDataProvider)->value();
    return !v.isLoading() && !v.isRefreshing;
}

SettingsPage* openSettings(ClientRig& rig)
{
    auto* page = rig.show(new SettingsPage(rig.app.container()));
    EXPECT_TRUE(waitUntil([&] { return dataSettled(rig); }));
    // Lets events already queued by the data's arrival run, so that the rows are up to date before
    // a test looks at them.
    QCoreApplication::processEvents();
    return page;
}

// Checks the content's own name first, because findChild looks only at descendants. Null while no
// such sheet is open, so it can be polled with waitUntil.
QWidget* sheetNamed(ClientRig& rig, const char* name)
{
    for (AppSheet* s : rig.overlay->sheets())
        if (s->content()->objectName() == QLatin1String(name) || s->content()->findChild<QWidget*>(QLatin1String(name)))
            return s->content();
    return nullptr;
}

// Matches the whole text exactly and returns the first hit over all open sheets, or null. Wait for
// a button before clicking it, as the result is dereferenced directly.
QAbstractButton* sheetButton(ClientRig& rig, const QString& text)
{
    for (AppSheet* s : rig.overlay->sheets())
        for (QAbstractButton* b : s->findChildren<QAbstractButton*>())
            if (b->text() == text)
                return b;
    return nullptr;
}

// In the order the page shows them, since the test compares whole lists. The biometric row is left
// out because it is hidden unless a test provides a reader.
const QStringList kEveryClientRow{"Le Mie Iscrizioni", "Classifica", "I Miei Progressi", "Calendario",
                                  "Il Mio Trainer", "Certificato Medico", "Dati Corporei", "Preferenze Cibi",
                                  "Gestione Consensi", "Modifica Account", "Privacy", "Esci dalla palestra",
                                  "Invia feedback", "Disconnetti", "Elimina account"};

// Stands in for a device with a reader, which makes the biometric row appear.
struct Reader : BiometricService {
    bool canUseBiometrics() const override { return true; }
};

// Answers as told, recording the reasons.
struct ScriptedCheck : BiometricCheck {
    // Read when the check runs, so a test holding the same object can change it between two
    // clicks.
    bool answer = false;
    QStringList reasons;
    QCoro::Task<bool> authenticate(QString reason) override
    {
        reasons << reason;
        co_return answer;
    }
};

} // namespace

TEST(ClientSettingsPage, RowsFollowTheClientsData)
{
    struct Case {
        const char* name;
        QJsonObject data;
        int status;
        QStringList missing;
        bool planHeader;
    };
    // The trainer's row follows the client data alone: in "no trainer" the rig still answers with
    // an active subscription naming a trainer, yet the row must be missing. A failed read takes
    // away three rows and the plan's header, leaving 12 of the 15 rows, sign-out and account
    // deletion among them.
    const std::vector<Case> cases{
        {"gym and trainer", clientData(), 200, {}, true},
        {"no gym", clientData(false, true), 200, {"Esci dalla palestra"}, true},
        {"no trainer", clientData(true, false), 200, {"Il Mio Trainer"}, true},
        {"data failed", {}, 500, {"Le Mie Iscrizioni", "Il Mio Trainer", "Esci dalla palestra"}, false},
    };
    for (const Case& c : cases) {
        ClientRig rig(c.data, c.status);
        SettingsPage* page = openSettings(rig);
        // Removing from the full list keeps the order of the rest, so each case also checks that
        // the remaining rows don't move.
        QStringList expected = kEveryClientRow;
        for (const QString& m : c.missing)
            expected.removeAll(m);
        // No biometrics on the desktop: "Privacy" is followed directly by the next row.
        EXPECT_EQ(page->shownTitles(), expected) << c.name;
        EXPECT_EQ(page->shownSections().contains("IL MIO PIANO"), c.planHeader) << c.name;
        EXPECT_TRUE(page->biometricTile()->isHidden()) << c.name;
        if (c.missing.isEmpty()) {
            EXPECT_EQ(page->shownSections(),
                      (QStringList{"IL MIO PIANO", QString::fromUtf8("ATTIVITÀ"), "PERSONALE", "ACCOUNT"}));
            EXPECT_EQ(page->tile("Il Mio Trainer")->subtitleLabel()->text(), "Marco Bianchi");
            testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS", "settings_page.png");
            // The whole list, every row, for a look beyond the window's height.
            if (const QString dir = qEnvironmentVariable("CLIENT_SETTINGS_SHOTS"); !dir.isEmpty())
                page->findChild<QScrollArea*>()->widget()->grab().save(dir + "/settings_page_rows.png");
        }
    }
}

TEST(ClientSettingsPage, LeavingTheGymAsksThenReloadsOrTellsWhy)
{
    struct Case {
        const char* name;
        std::function<void(ClientRig&)> script;
        bool left;
        QString snack;
    };
    // The snack shows the server's detail when there is one: text as it is, an object as compact
    // JSON. Without any answer a fixed message is shown instead.
    const std::vector<Case> cases{
        {"map detail as text",
         [](ClientRig& r) {
             r.app.backend().on("POST", "/api/client/leave-gym",
                                Reply::json(QJsonObject{{"detail", QJsonObject{{"code", "active_plan"}}}}, 409));
         },
         false, QStringLiteral(R"({"code":"active_plan"})")},
        {"text detail",
         [](ClientRig& r) {
             r.app.backend().on("POST", "/api/client/leave-gym", Reply::json(QJsonObject{{"detail", "Non iscritto"}}, 400));
         },
         false, QStringLiteral("Non iscritto")},
        {"no connection", [](ClientRig& r) { r.app.backend().refuseConnections(); }, false,
         QStringLiteral("Impossibile uscire dalla palestra")},
        {"left",
         [](ClientRig& r) {
             r.app.backend().on("POST", "/api/client/leave-gym", Reply::json(QJsonObject{{"ok", true}}));
         },
         true, QStringLiteral("Sei uscito dalla palestra.")},
    };
    for (const Case& c : cases) {
        ClientRig rig;
        SettingsPage* page = openSettings(rig);
        // Counted once the page has settled, so that any later read comes from the attempt to
        // leave.
        const int reads = rig.count("GET", "/api/client/data");

        // "Annulla" sends nothing.
        page->tile("Esci dalla palestra")->click();
        ASSERT_TRUE(waitUntil([&] { return sheetButton(rig, "Esci"); })) << c.name;
        sheetButton(rig, "Annulla")->click();
        ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
        EXPECT_EQ(rig.count("POST", "/api/client/leave-gym"), 0) << c.name;

        // Without a gym in the next read the gym's row goes.
        rig.setData(clientData(false, true));
        // Scripted only now, after the page has loaded: refusing connections earlier would make
        // the first read fail and hide the gym's row.
        c.script(rig);
        bool ended = false;
        bool left = false;
        // Connected before the click so that the signal cannot be missed. It carries whether the
        // client really left.
        QObject::connect(page, &SettingsPage::leaveGymEnded, page, [&](bool l) { ended = true; left = l; });
        page->tile("Esci dalla palestra")->click();
        ASSERT_TRUE(waitUntil([&] { return sheetButton(rig, "Esci"); })) << c.name;
        sheetButton(rig, "Esci")->click();
        ASSERT_TRUE(waitUntil([&] { return ended; })) << c.name;
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(rig.snack(), c.snack) << c.name;
        // An upper bound, so that it also holds when connections are refused; a request sent twice
        // would still be caught.
        EXPECT_LE(rig.count("POST", "/api/client/leave-gym"), 1) << c.name;
        if (c.left) {
            // The row goes only when the reloaded data arrives, which may be after the signal,
            // hence another wait.
            ASSERT_TRUE(waitUntil([&] { return page->tile("Esci dalla palestra")->isHidden(); })) << c.name;
            EXPECT_GT(rig.count("GET", "/api/client/data"), reads);
        } else {
            EXPECT_FALSE(page->tile("Esci dalla palestra")->isHidden()) << c.name;
            // The backend already answers without a gym at this point, so a needless reload after
            // a failure would raise this count and could hide the row.
            EXPECT_EQ(rig.count("GET", "/api/client/data"), reads) << c.name;
        }
    }
}

TEST(ClientSettingsPage, RowsLeadWhereTheySayAndSignOutAsksNothing)
{
    ClientRig rig;
    SettingsPage* page = openSettings(rig);
    page->tile("Classifica")->click();
    page->tile("I Miei Progressi")->click();
    page->tile("Calendario")->click();
    page->tile("Modifica Account")->click();
    EXPECT_EQ(rig.pushed, (QStringList{"/leaderboard", "/progress", "/calendar", "/settings/account"}));

    page->tile("Invia feedback")->click();
    ASSERT_TRUE(waitUntil([&] { return sheetNamed(rig, "feedbackSheet"); }));
    // Closed and waited for, so that the next search sees only the sheet opened by the next click.
    rig.overlay->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    page->tile("Elimina account")->click();
    ASSERT_TRUE(waitUntil([&] { return sheetNamed(rig, "accountDeletionDialog"); }));
    // Opening the dialog must not delete anything by itself; the request may not be sent before
    // the client confirms.
    EXPECT_EQ(rig.count("DELETE", "/api/me"), 0);
    sheetButton(rig, "Annulla")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    // Forgets the earlier locations, so that what is found below comes from signing out.
    rig.pushed.clear();
    page->tile("Disconnetti")->click();
    // The state and the navigation are awaited one by one, so neither has to be complete at the
    // moment the other is.
    ASSERT_TRUE(waitUntil([&] { return !rig.signedIn(); }));
    ASSERT_TRUE(waitUntil([&] { return rig.pushed.contains("/login"); }));
    EXPECT_TRUE(rig.overlay->sheets().isEmpty()) << "no question before signing out";
}

TEST(ClientSettingsPage, TheBiometricSwitchAsksBeforeTurningOn)
{
    ClientRig rig;
    auto check = std::make_shared<ScriptedCheck>();
    // Both overrides are in place before the page is built, so the tile finds the reader and the
    // scripted check from the start.
    rig.app.container().overrideWith<BiometricService>(biometricServiceProvider, std::make_shared<Reader>());
    rig.app.container().overrideWith<BiometricCheck>(biometricCheckProvider, check);
    auto storage = rig.app.container().read(storageServiceProvider);
    // A known starting point: the first click below must be an attempt to turn the switch on.
    storage->setBiometricEnabled(false);
    SettingsPage* page = openSettings(rig);
    BiometricUnlockTile* tile = page->biometricTile();
    ASSERT_FALSE(tile->isHidden());
    // With a reader the row sits right after "Privacy", where the other tests expect the next row
    // to follow directly.
    EXPECT_EQ(page->shownTitles().indexOf("Sblocco biometrico"), page->shownTitles().indexOf("Privacy") + 1);

    // A failed check leaves it off and stores nothing.
    int ended = 0;
    // Counts finished toggles, so each click below waits for its own end (1, 2, then 3) before the
    // switch and the stored value are compared.
    QObject::connect(tile, &BiometricUnlockTile::toggleEnded, tile, [&] { ++ended; });
    tile->switchBox()->click();
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_FALSE(tile->switchBox()->isChecked());
    EXPECT_FALSE(storage->isBiometricEnabled());
    EXPECT_EQ(check->reasons, QStringList{"Conferma la tua identità per attivare lo sblocco biometrico"});

    // The same check now agrees, so this click must both leave the switch on and store the
    // setting.
    check->answer = true;
    tile->switchBox()->click();
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }));
    EXPECT_TRUE(tile->switchBox()->isChecked());
    EXPECT_TRUE(storage->isBiometricEnabled());

    // Off asks nothing.
    tile->switchBox()->click();
    ASSERT_TRUE(waitUntil([&] { return ended == 3; }));
    EXPECT_FALSE(tile->switchBox()->isChecked());
    EXPECT_FALSE(storage->isBiometricEnabled());
    // One reason from the failed attempt and one from the successful one; turning off added none.
    EXPECT_EQ(check->reasons.size(), 2);
}
