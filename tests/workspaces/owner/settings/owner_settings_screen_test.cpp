/*
 * Checks the owner settings screen from the outside: its rows, the sheets they open, the dialogs
 * on top and the requests that result. A SettingsRig supplies the window, the overlay, the fake
 * backend, the file picker and the timers, and tests change its bundle or answers before the step
 * that reads them. Most steps end in an asynchronous request, so a test waits for a snack, a
 * request count or loadsApplied() before it looks at state. Counters are read before the action
 * when the test must tell a new load from an earlier one.
 */
#include "owner_settings_test_rig.h"

#include "core/platform/app_navigator.h"
#include "kit/pull_refresh_area.h"
#include "workspaces/owner/profile/owner_profile_screen.h"
#include "support/wait.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// Sends a real press and release to the middle of the widget, so it also works on rows that are
// not buttons. The ASSERT leaves only this helper: on null the failure is recorded and the calling
// test goes on.
void settingsClick(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Taps a button of the last sheet of the overlay (a confirm dialog).
bool settingsAnswer(OverlayHost* overlay, const QString& text)
{
    // The first sheet is the section that asks, so the question exists only once there are two,
    // and the last in the list is the one on top. A question asked with no section open needs
    // another way, as in the account test.
    if (!waitUntil([&] { return overlay->sheets().size() >= 2; }))
        return false;
    for (QAbstractButton* b : overlay->sheets().last()->findChildren<QAbstractButton*>())
        if (b->text() == text) {
            // Returns straight after the click, so the buttons are not walked any further once the
            // answer takes effect.
            b->click();
            return true;
        }
    // No button has that text; the caller asserts on the result.
    return false;
}

} // namespace

TEST(OwnerSettingsScreen, SectionsOpenTheirSheetOnceAndStripeScrollsToThePaymentsCard)
{
    // Each section gets a rig of its own, so sheets and load counts start from nothing.
    for (const char* section : {"anagrafica-fiscale", "payment-mode"}) {
        SettingsRig rig;
        OwnerSettingsScreen* screen = rig.open(QString::fromLatin1(section));
        ASSERT_TRUE(waitUntil([&] { return screen->activeSheet() != nullptr; })) << section;
        EXPECT_EQ(screen->activeSheetTitle(), QString::fromLatin1(section) == "payment-mode" ? "Modalità Pagamento"
                                                                                             : "Anagrafica Fiscale");
        EXPECT_EQ(rig.overlay->sheets().size(), 1);
        screen->activeSheet()->close();
        ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
        // A reload takes the bundle again and opens nothing.
        const int loads = screen->loadsApplied();
        screen->loadAll(true);
        ASSERT_TRUE(waitUntil([&] { return screen->loadsApplied() > loads; }));
        // Gives a sheet that was wrongly queued the chance to appear before the list is checked.
        QApplication::processEvents();
        EXPECT_TRUE(rig.overlay->sheets().isEmpty()) << section;
        EXPECT_EQ(screen->activeSheet(), nullptr);
    }
    {
        SettingsRig rig;
        // The window is kept low so that the content is taller than the view. In a tall one the
        // scroll bar could stay at 0 even with a correct jump to the card.
        OwnerSettingsScreen* screen = rig.open(QStringLiteral("stripe"), QSize(700, 420));
        ASSERT_NE(screen->stripeCard(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->pullArea()->verticalScrollBar()->value() > 0; }));
        EXPECT_TRUE(rig.overlay->sheets().isEmpty());
    }
}

TEST(OwnerSettingsScreen, AWrongScalarLeavesEveryFieldAndTheListAsTheyWere)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    EXPECT_EQ(screen->headerName()->text(), "Palestra Uno");
    EXPECT_EQ(screen->entry("Commissioni")->subtitle(), "Predefinita 10% · 3 trainer");
    // toObject() returns a copy, so the changed settings have to be inserted back into the bundle.
    QJsonObject settings = rig.bundle.value("settings").toObject();
    settings.insert("gym_name", "Nome Nuovo");
    // A word where a number belongs. The new name and the emptied trainer list are valid by
    // themselves, so they show whether a bundle is applied in part: it must be taken whole or not
    // at all.
    settings.insert("gate_duration", "dieci");
    rig.bundle.insert("settings", settings);
    rig.bundle.insert("trainers", QJsonArray{});
    const int gets = rig.count("GET", "/api/owner/settings-bundle");
    screen->loadAll(true);
    // The load is refused and loadsApplied() does not move, so the wait is on the request count
    // and on isLoading() instead.
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/owner/settings-bundle") > gets && !screen->isLoading(); }));
    QApplication::processEvents();
    // Only the load made by open() counts.
    EXPECT_EQ(screen->loadsApplied(), 1);
    EXPECT_EQ(screen->state().gymName, "Palestra Uno");
    EXPECT_EQ(screen->state().trainers.size(), 3);
    EXPECT_EQ(screen->headerName()->text(), "Palestra Uno");
    EXPECT_EQ(screen->entry("Tornello")->subtitle(), "Apertura cancello 5 s");
}

TEST(OwnerSettingsScreen, TheTourSpotlightFindsTheWelcomeBlockOnTheFakeClockAndLeavesWithTheSheet)
{
    SettingsRig rig;
    OnboardingTourController* tour = OnboardingTourController::of(rig.app.container());
    ASSERT_NE(tour, nullptr);
    // Runs hydration to its end before the steps are set and the tour starts.
    testutil::run(tour->hydration());
    // Of the two steps the first is passed as already done, so the tour starts at "welcome_msg".
    tour->syncSteps({"gym_identity", "welcome_msg"}, {"gym_identity"});
    testutil::run(tour->start());
    ASSERT_EQ(tour->state().stepId().value_or(""), "welcome_msg");
    OwnerSettingsScreen* screen = rig.open();

    screen->openEntry("Docce");
    // Well past the 820 ms that are enough further down, so the overlay is missing because this
    // sheet has no welcome block, not because time was short.
    rig.timers->advance(2000);
    EXPECT_EQ(screen->tourOverlay(), nullptr);
    screen->activeSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    screen->openEntry("Info Palestra");
    ASSERT_NE(screen->welcomeMessageKey(), nullptr);
    // 450 + 250 + 119 is 819 ms, one short of the 820 at which the overlay appears. The fake clock
    // makes that edge exact, and a change to any of the delays has to be followed here.
    rig.timers->advance(450 + 250 + 119);
    EXPECT_EQ(screen->tourOverlay(), nullptr);
    rig.timers->advance(1);
    ASSERT_NE(screen->tourOverlay(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->tourOverlay()->isShowing(); }));
    // The block's place is mapped to window coordinates, the ones the measured rectangle is
    // compared in.
    const QRect target(screen->welcomeMessageKey()->mapTo(screen->window(), QPoint()), screen->welcomeMessageKey()->size());
    ASSERT_TRUE(screen->tourOverlay()->measuredRect());
    // An overlap is enough, so the spotlight may leave a margin around the block.
    EXPECT_TRUE(screen->tourOverlay()->measuredRect()->toRect().intersects(target));

    // The overlay points at a widget inside the sheet and has to go with it.
    screen->activeSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return screen->tourOverlay() == nullptr; }));
}

TEST(OwnerSettingsScreen, GymIdentityAddressNewGymAndLogo)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Info Palestra");
    // Two gyms: the list to switch.
    EXPECT_EQ(screen->activeSheetScroll()->widget()->findChildren<QPushButton*>("settingsGymRow").size(), 2);

    // A blank address clears it.
    settingsClick(rig.inSheet<QWidget>("settingsAddressBlock")->findChild<QPushButton*>("settingsEdit"));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    qobject_cast<QLineEdit*>(rig.dialog()->fieldWidgets().at(0))->setText("   ");
    rig.dialog()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Indirizzo salvato!"; }));
    // The blanks are trimmed and the key is sent with "". Leaving the key out would not tell the
    // backend to clear the address.
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"gym_address", ""}}));
    EXPECT_TRUE(rig.sheetLabels().contains("Non impostato"));
    ASSERT_NE(rig.inSheet<QLabel>("settingsAddressHint"), nullptr);
    EXPECT_EQ(rig.inSheet<QLabel>("settingsAddressHint")->text(), "Aggiungi l'indirizzo per comparire nella ricerca");

    // A cancelled picker sends nothing.
    settingsClick(rig.inSheet<QPushButton>("settingsLogoButton"));
    // No paths have been given to the picker yet, so this opening counts as cancelled.
    ASSERT_TRUE(waitUntil([&] { return rig.picker->opened == 1; }));
    QApplication::processEvents();
    EXPECT_FALSE(screen->isUploadingLogo());
    EXPECT_EQ(rig.count("POST", "/api/owner/gym-logo"), 0);

    // An answer without "gym_logo" still confirms, and the bundle is read again.
    const QString file = rig.app.dir() + "/logo.png";
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::white); // its bytes, not what the allocator left
    logo.save(file);
    rig.picker->paths = {file};
    rig.logoAnswer = QJsonObject{{"ok", true}};
    // Read before the click, to recognise the extra bundle request that follows the upload.
    const int gets = rig.count("GET", "/api/owner/settings-bundle");
    settingsClick(rig.inSheet<QPushButton>("settingsLogoButton"));
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Logo aggiornato!"; }));
    EXPECT_EQ(rig.count("POST", "/api/owner/gym-logo"), 1);
    // The logo goes out as a multipart form whose part is named "file".
    EXPECT_TRUE(rig.app.backend().requestsTo("POST", "/api/owner/gym-logo").first().body.contains("name=\"file\""));
    // The answer brought no logo, so none is made up from the local file.
    EXPECT_FALSE(screen->state().gymLogo.has_value());
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/owner/settings-bundle") > gets; }));

    // A new gym whose answer has no name takes the typed one.
    rig.gymAnswer = QJsonObject{{"id", "g3"}};
    settingsClick(rig.inSheet<QPushButton>("settingsAddGym"));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    // The surrounding blanks are trimmed before both uses: the body and the snack carry "Nuova
    // Sede".
    qobject_cast<QLineEdit*>(rig.dialog()->fieldWidgets().at(0))->setText("  Nuova Sede ");
    rig.dialog()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Palestra attiva: Nuova Sede"; }));
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gyms"), (QJsonObject{{"name", "Nuova Sede"}}));
    const QList<GymInfo> gyms = rig.app.container().get(ownerGymsProvider);
    ASSERT_EQ(gyms.size(), 3);
    EXPECT_EQ(gyms.last().name, "Nuova Sede");
    // The new gym is added to the two known ones and also becomes the active one.
    EXPECT_EQ(rig.app.container().get(activeGymIdProvider).value_or(""), "g3");
}

TEST(OwnerSettingsScreen, ANewGymAnswerWithoutIdIsAFailureAndNothingIsStored)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Info Palestra");
    // The reverse of the answer above: a name can be filled in from what was typed, an id cannot.
    rig.gymAnswer = QJsonObject{{"name", "Senza Id"}};
    settingsClick(rig.inSheet<QPushButton>("settingsAddGym"));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    qobject_cast<QLineEdit*>(rig.dialog()->fieldWidgets().at(0))->setText("Senza Id");
    rig.dialog()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));
    // The list and the active gym are both unchanged, so the failure is noticed before either is
    // written.
    EXPECT_EQ(rig.app.container().get(ownerGymsProvider).size(), 2);
    EXPECT_EQ(rig.app.container().get(activeGymIdProvider).value_or(""), "g1");
}

TEST(OwnerSettingsScreen, CommissionsReadTheItalianCommaRefuseBadRatesAndNameWhoFailed)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Commissioni");
    // The fields come in trainer order, so index 0 is t-1 and index 1 is t-2. The same pointers
    // serve the whole test, which relies on saves not rebuilding the rows.
    const QList<QLineEdit*> fields = screen->activeSheetScroll()->widget()->findChildren<QLineEdit*>("settingsTrainerRate");
    ASSERT_EQ(fields.size(), 3);
    fields.at(0)->setText("7,5");
    QTest::keyClick(fields.at(0), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Salvato"; }));
    // The comma is read as the decimal sign and the rate is sent as a number, not as text.
    EXPECT_EQ(rig.lastBody("PUT", "/api/owner/trainers/t-1/commission"), (QJsonObject{{"commission_rate", 7.5}}));

    // An empty field is refused like a bad one, so clearing it does not mean a rate of 0.
    for (const char* bad : {"-3", "abc", ""}) {
        fields.at(1)->setText(QString::fromLatin1(bad));
        QTest::keyClick(fields.at(1), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(fields.at(1)->property("invalid").toBool()) << bad;
    }
    EXPECT_EQ(rig.count("PUT", "/api/owner/trainers/t-2/commission"), 0);

    // One trainer's failed save says so.
    rig.failingTrainers = {"t-2"};
    fields.at(1)->setText("9");
    QTest::keyClick(fields.at(1), Qt::Key_Return);
    // The text after "Errore: " gives the reason, so a refused save is not mistaken for a bad
    // entry in the field.
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Trainer non trovato"; }));

    // "Applica a tutti": the second of three fails and is named; a second tap meanwhile is ignored.
    auto* def = rig.inSheet<QLineEdit>("settingsDefaultRateField");
    def->setText("8,5");
    QPushButton* all = rig.inSheet<QPushButton>("settingsApplyAll");
    // Both clicks come before the event loop runs again, so the second arrives while the first run
    // is still under way.
    all->click();
    all->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Non aggiornati: luca"; }));
    EXPECT_EQ(rig.lastBody("PUT", "/api/owner/trainers/t-1/commission"), (QJsonObject{{"commission_rate", 8.5}}));
    // t-3 comes after the failing t-2, so this shows that one failure does not stop the run.
    EXPECT_EQ(rig.lastBody("PUT", "/api/owner/trainers/t-3/commission"), (QJsonObject{{"commission_rate", 8.5}}));
    // t-1 has the single save of 7,5 and one bulk save, t-2 the failed 9 and one bulk save, t-3
    // the bulk save only. A second run would have made these 3, 3 and 2.
    EXPECT_EQ(rig.count("PUT", "/api/owner/trainers/t-1/commission"), 2);
    EXPECT_EQ(rig.count("PUT", "/api/owner/trainers/t-2/commission"), 2);
    EXPECT_EQ(rig.count("PUT", "/api/owner/trainers/t-3/commission"), 1);
    EXPECT_FALSE(screen->isApplyingAll());
}

TEST(OwnerSettingsScreen, KioskKeyGuideAndGateDuration)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Tornello");
    EXPECT_EQ(rig.inSheet<QWidget>("kioskKey"), nullptr); // collapsed
    rig.inSheet<QPushButton>("kioskHeader")->click();
    // The block is built when the header is opened, so its widgets can be looked up only from here
    // on.
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QLabel>("kioskKey") != nullptr; }));
    EXPECT_EQ(rig.inSheet<QLabel>("kioskKey")->text(), "Non ancora generata");
    EXPECT_EQ(rig.inSheet<QWidget>("kioskGuide"), nullptr);

    // No key yet: no question asked.
    rig.inSheet<QPushButton>("kioskGenerate")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Chiave generata"; }));
    ASSERT_NE(rig.inSheet<QLabel>("kioskInstallCommand"), nullptr);
    EXPECT_EQ(rig.inSheet<QLabel>("kioskKey")->text(), "dk-new");
    const QString shown = rig.inSheet<QLabel>("kioskInstallCommand")->text();
    // The command contains the key, so a new key makes an earlier copied command differ from the
    // one shown.
    EXPECT_TRUE(shown.contains("/api/pi-setup/dk-new"));
    rig.tapSheetButton("Copia comando installazione");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
    EXPECT_EQ(rig.snack(), "Comando installazione copiato!");

    // A key exists: asked first; an answer without a key keeps it.
    rig.keyAnswer = QJsonObject{{"ok", true}};
    // Puts up a neutral message, so that the "Chiave generata" awaited below can come only from
    // the second request.
    rig.overlay->showSnack("-", false, 10000);
    rig.inSheet<QPushButton>("kioskGenerate")->click();
    ASSERT_TRUE(settingsAnswer(rig.overlay, "Rigenera"));
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Chiave generata"; }));
    EXPECT_EQ(rig.count("POST", "/api/owner/generate-device-key"), 2);
    // The request was made and confirmed, but an answer without a key must not wipe the one in
    // use.
    EXPECT_EQ(screen->state().deviceApiKey, "dk-new");

    // The gate: whole seconds only.
    auto* gate = rig.inSheet<QLineEdit>("kioskGateDuration");
    // Unlike a commission rate, 2,5 is refused here; it is neither rounded nor cut.
    gate->setText("2,5");
    rig.inSheet<QPushButton>("kioskSave")->click();
    ASSERT_TRUE(waitUntil([&] { return gate->property("invalid").toBool(); }));
    EXPECT_EQ(rig.count("POST", "/api/owner/gym-settings"), 0);
    gate->setText("12");
    rig.inSheet<QPushButton>("kioskSave")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Salvato"; }));
    // Only the field that was saved is sent, as a number.
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"gate_duration", 12}}));
    EXPECT_EQ(screen->entry("Tornello")->subtitle(), "Apertura cancello 12 s");
}

TEST(OwnerSettingsScreen, ShowersSendWholeNumbersAndDeletingTheAccountSignsOut)
{
    SettingsRig rig;
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Docce");
    // An emptied timer falls back to 8 minutes, the same first value the row shows when the bundle
    // has no settings.
    rig.inSheet<QLineEdit>("settingsShowerTimer")->setText("");
    rig.inSheet<QLineEdit>("settingsShowerLimit")->setText("5");
    rig.tapSheetButton("Salva Docce");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Docce salvate"; }));
    EXPECT_EQ(rig.lastBody("PUT", "/api/owner/shower-settings"), (QJsonObject{{"timer_minutes", 8}, {"daily_limit", 5}}));
    screen->activeSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    settingsClick(screen->entry("Elimina account"));
    // This question comes from the screen itself, so it is the only sheet. settingsAnswer waits
    // for two and would time out here.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().size() == 1; }));
    bool clicked = false;
    for (QAbstractButton* b : rig.overlay->sheets().last()->findChildren<QAbstractButton*>())
        if (b->text() == "Elimina" && !clicked) {
            // The flag keeps the loop to one click, even if another button has the same text.
            b->click();
            clicked = true;
        }
    ASSERT_TRUE(clicked);
    // Signing out follows the deletion asynchronously, so the test waits for the auth state and
    // then checks that a single DELETE was sent.
    ASSERT_TRUE(waitUntil(
        [&] { return rig.app.container().read(authProvider)->state().status == AuthStatus::unauthenticated; }));
    EXPECT_EQ(rig.count("DELETE", "/api/me"), 1);
}

TEST(OwnerSettingsScreen, TheProfileOpensTheSettings)
{
    SettingsRig rig;
    // Parented to the rig's window, which deletes it.
    auto* profile = new OwnerProfileScreen(rig.app.container(), &rig.window);
    QToolButton* button = profile->settingsButton();
    EXPECT_EQ(button->toolTip(), "Impostazioni palestra");
    button->click();
    EXPECT_EQ(rig.app.container().read(appNavigatorProvider)->location(), "/owner/settings");
}

TEST(OwnerSettingsScreen, ABundleWithoutSettingsShowsTheFirstValuesAndManualModeHidesPayments)
{
    SettingsRig rig;
    // The key is there with a JSON null, a case apart from a missing key or an empty object.
    rig.bundle = QJsonObject{{"settings", QJsonValue()}};
    OwnerSettingsScreen* screen = rig.open();
    EXPECT_EQ(screen->headerName()->text(), "La Mia Palestra");
    const struct {
        const char* entry;
        const char* subtitle;
    } rows[] = {{"Docce", "8 min · 3 al giorno"},
                {"Tornello", "Apertura cancello 5 s"},
                {"Commissioni", "Predefinita 0% · 0 trainer"},
                {"Email Automatiche", "Non configurato"},
                {"Anagrafica Fiscale", "Non configurato"},
                {"Terminale POS", "Connetti Stripe prima"},
                {"Modalità Pagamento", "Stripe (online, automatico)"}};
    for (const auto& r : rows) {
        // Stops at a missing row before the next line reads through the pointer; the streamed name
        // tells which one.
        ASSERT_NE(screen->entry(r.entry), nullptr) << r.entry;
        EXPECT_EQ(screen->entry(r.entry)->subtitle(), r.subtitle) << r.entry;
    }
    EXPECT_NE(screen->stripeCard(), nullptr);

    // The mode is compared without regard to case or surrounding blanks, so " Manual " counts as
    // manual.
    rig.bundle = QJsonObject{{"settings", QJsonObject{{"payment_mode", " Manual "}}}};
    const int loads = screen->loadsApplied();
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return screen->loadsApplied() > loads; }));
    EXPECT_EQ(screen->entry("Modalità Pagamento")->subtitle(), "Manuale (POS bancario, contanti, bonifico)");
    // In manual mode the terminal row is taken out, not disabled, so entry() returns null and
    // callers have to allow for it.
    EXPECT_EQ(screen->entry("Terminale POS"), nullptr);
    EXPECT_EQ(screen->stripeCard(), nullptr);
}
