/*
 * Runs the nutritionist's settings screen in a window against prepared backend replies. The rig
 * stores a session, sets the replies, waits for the session to be restored, then builds the screen
 * and waits until its loading state is over, so a test starts on either the content or the error.
 * The tests click tiles by their titles and look for the outcome in the overlay of the same
 * window, where sheets and short messages appear. Sheets open and close over time, so waits
 * separate the steps. Saved changes are judged by the body of the request, the sign-out by the
 * session state and the last location.
 */
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/agenda/nutritionist_availability_editor.h"
#include "workspaces/nutritionist/settings/nutritionist_settings_screen.h"

#include <QApplication>
#include <QJsonArray>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// A signed-in nutritionist (username given) whose data the stand-in answers; the settings in a
// window with its overlay layer.
struct SettingsRig {
    // Declared first and so destroyed last: the window, and the screen inside it, go while the
    // container they use still exists.
    testutil::TestApp app;
    QWidget window;
    NutritionistSettingsScreen* screen = nullptr;

    // The status applies to the nutritionist's data alone. Anything but 200 makes that read fail
    // with an empty body, while the other replies stay good.
    explicit SettingsRig(const QJsonObject& data, const QString& username = QStringLiteral("sara"), int status = 200)
    {
        // Must be stored before the provider below is read, so that the restore finds a session.
        app.storeSession("tok-n", testutil::TestApp::storedUser("N1", username, "tok-n", "nutritionist"));
        auto& b = app.backend();
        b.on("GET", "/api/nutritionist/data", status == 200 ? Reply::json(data) : Reply::json(QJsonObject{}, status));
        b.on("PUT", "/api/profile/update", Reply::json(QJsonObject{{"ok", true}}));
        b.on("GET", "/api/nutritionist/availability", Reply::json(QJsonArray{}));
        b.on("GET", "/api/nutritionist/session-rate", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        // EXPECT and not ASSERT, because the fatal form returns from the function and GoogleTest
        // does not allow it in a constructor.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(800, 900);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        // Owned by the window through its parent, so no pointer is kept; the tests find it again
        // with OverlayHost::of().
        new OverlayHost(&window);
        // Created without a parent; the layout hands it over to the window, which then deletes it.
        screen = new NutritionistSettingsScreen(app.container());
        col->addWidget(screen);
        window.show();
        // The first read is over once the shimmer is gone, with success or with an error. Tests
        // can check the state right away.
        EXPECT_TRUE(waitUntil([&] { return screen->shownState() != QLatin1String("shimmer"); }));
    }
    // The body of the latest profile update, or an empty array when none was sent, so a test can
    // wait until it is no longer empty.
    QByteArray lastUpdate()
    {
        const auto puts = app.backend().requestsTo("PUT", "/api/profile/update");
        return puts.isEmpty() ? QByteArray() : puts.last().body;
    }
};

} // namespace

TEST(NutritionistSettings, HeaderNamesSectionsAndTheComingSoonTiles)
{
    struct Case {
        QJsonObject data;
        const char* username;
        const char* name;
        const char* initial;
    };
    // The name falls back in steps: the one from the data, then the username, then the fixed word
    // "Nutrizionista". The initial is the first letter of whichever was chosen, in capitals:
    // "sara.n" gives "S".
    for (const Case& c : {Case{{{"name", "Sara Verdi"}}, "sara", "Sara Verdi", "S"},
                          Case{{}, "sara.n", "sara.n", "S"},
                          Case{{}, "", "Nutrizionista", "N"}}) {
        SettingsRig rig(c.data, QString::fromLatin1(c.username));
        ASSERT_EQ(rig.screen->shownState(), "content") << c.name;
        EXPECT_EQ(rig.screen->headerNameText(), c.name);
        EXPECT_EQ(rig.screen->headerInitialText(), c.initial);
        // Without a picture: the initial on a tinted rounded square (its top edge is filled too).
        auto* shown = rig.screen->findChild<QLabel*>("netAvatarInitial");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), c.initial);
        auto* picture = rig.screen->findChild<QWidget*>("nutriSettingsPicture");
        ASSERT_NE(picture, nullptr);
        const QImage square = picture->grab().toImage();
        // Taken in the middle of the width, three pixels down, because rounded corners may leave
        // the outer ends of that edge transparent.
        EXPECT_GT(square.pixelColor(square.width() / 2, 3).alpha(), 0);
    }
    SettingsRig rig({{"name", "Sara"}});
    EXPECT_EQ(rig.screen->sectionTitles(), (QStringList{"PROFILO", QString::fromUtf8("ATTIVITÀ"), "PAGAMENTI",
                                                        "ANAGRAFICA FISCALE", "ACCOUNT"}));
    for (const char* title : {"Foto Profilo", "Modifica Account"}) {
        rig.screen->tile(QString::fromLatin1(title))->click();
        // These two tiles answer with a text only; no sheet may open behind it.
        EXPECT_EQ(OverlayHost::of(rig.screen)->currentSnackText(), QString::fromUtf8("Funzionalità in arrivo")) << title;
        EXPECT_TRUE(OverlayHost::of(rig.screen)->sheets().isEmpty());
    }
    // "Disponibilità" opens the page of the weekly availability, on screen at its full height in
    // a tall window and in one as short as the application's.
    for (const int height : {900, 690}) {
        SCOPED_TRACE(height);
        // Lets the resize and the new layout take effect before the tile is clicked, so the sheet
        // is measured against the new height.
        rig.window.resize(800, height);
        QCoreApplication::processEvents();
        rig.screen->tile(QString::fromUtf8("Disponibilità"))->click();
        ASSERT_TRUE(waitUntil([&] { return !OverlayHost::of(rig.screen)->sheets().isEmpty(); }));
        AppSheet* sheet = OverlayHost::of(rig.screen)->sheets().first();
        auto* page = sheet->findChild<NutritionistAvailabilityEditor*>();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->kind(), NutritionistAvailabilityEditor::Kind::page);
        // The panel may still be growing when the sheet is first found, so the height is waited
        // for and not read once. The page's own minimum is the measure, which holds for both
        // window heights.
        ASSERT_TRUE(waitUntil([&] { return sheet->panelGeometry().height() >= page->minimumHeight(); }))
            << sheet->panelGeometry().height();
        // A panel tall enough could still reach beyond the window, so it must also lie wholly
        // inside the sheet.
        EXPECT_TRUE(sheet->rect().contains(sheet->panelGeometry()));
        EXPECT_TRUE(page->isVisible());
        // Leaves through the page's own button and waits for the sheet to go, or the next round
        // would find the old one.
        page->backButton()->click();
        ASSERT_TRUE(waitUntil([&] { return OverlayHost::of(rig.screen)->sheets().isEmpty(); }));
    }
}

TEST(NutritionistSettings, AFailedReadShowsTheError)
{
    SettingsRig rig({}, "sara", 500);
    EXPECT_EQ(rig.screen->shownState(), "error");
    // Only the prefix is fixed; what follows depends on the failure.
    EXPECT_TRUE(rig.screen->errorText().startsWith("Errore: "));
}

TEST(NutritionistSettings, TheProfileSheetKeepsTheSpecialtiesInOrder)
{
    // One stored specialty belongs to a chip and the other does not, and the bio has blanks at
    // both ends. All of it has to survive opening and saving.
    SettingsRig rig({{"name", "Sara"}, {"bio", " Nutrizionista sportiva "},
                     {"specialties", QJsonArray{"Macrobiotica", "Clinical Nutrition"}}});
    auto* sheet = qobject_cast<NutriEditProfileSheet*>(rig.screen->showEditProfileSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->bioField()->toPlainText(), " Nutrizionista sportiva ");
    ASSERT_EQ(sheet->chips().size(), 6);
    // The chip shows an Italian label but stands for the stored value "Clinical Nutrition", so the
    // label must not be what is saved.
    EXPECT_EQ(sheet->chips()[2]->text(), "Nutrizione Clinica");
    EXPECT_TRUE(sheet->chips()[2]->isChecked());
    EXPECT_FALSE(sheet->chips()[3]->isChecked());
    // Off and on moves a value last; an unknown stored one stays first.
    sheet->chips()[2]->click();
    EXPECT_FALSE(sheet->chips()[2]->isChecked());
    sheet->chips()[3]->click();
    sheet->chips()[2]->click();
    // Starting from Macrobiotica and Clinical Nutrition, the first click removes the latter, the
    // second adds Vegan, and the third puts Clinical Nutrition back at the end. The value without
    // a chip is never touched.
    EXPECT_EQ(sheet->chosen(), (QStringList{"Macrobiotica", "Vegan", "Clinical Nutrition"}));
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !rig.lastUpdate().isEmpty(); }));
    // The specialties go out as one text joined with a comma and a blank, although they came as an
    // array. The bio keeps its outer blanks, and no other field is sent.
    EXPECT_EQ(rig.lastUpdate(),
              QByteArray(R"({"bio":" Nutrizionista sportiva ","specialties":"Macrobiotica, Vegan, Clinical Nutrition"})"));
    ASSERT_TRUE(waitUntil([&] { return OverlayHost::of(rig.screen)->sheets().isEmpty(); }));
    EXPECT_EQ(OverlayHost::of(rig.screen)->currentSnackText(), "Profilo aggiornato!");

    // A text of values; a failure keeps the sheet open with its values.
    EXPECT_EQ(nutrisettings::chosenSpecialties(QJsonValue("Vegan, Meal Planning")), (QStringList{"Vegan", "Meal Planning"}));
    // Takes the place of the good reply set by the rig, so the next save fails.
    rig.app.backend().on("PUT", "/api/profile/update", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    auto* again = qobject_cast<NutriEditProfileSheet*>(rig.screen->showEditProfileSheet());
    again->chips()[0]->click();
    // Runs the save to its end, so the checks after it need no waiting.
    testutil::run(again->save());
    // The button has to be usable again after the failure, so that the user can try once more with
    // the same choices.
    EXPECT_TRUE(again->saveButton()->isEnabled());
    EXPECT_TRUE(again->chips()[0]->isChecked());
    EXPECT_FALSE(OverlayHost::of(rig.screen)->sheets().isEmpty());
    EXPECT_TRUE(OverlayHost::of(rig.screen)->currentSnackText().startsWith("Errore: "));
}

TEST(NutritionistSettings, SigningOutEndsTheSession)
{
    SettingsRig rig({{"name", "Sara"}});
    auto auth = rig.app.container().read(authProvider);
    ASSERT_TRUE(auth->state().isAuthenticated());
    bool ended = false;
    // Connected before the click, so the signal cannot be missed. The flag is captured by
    // reference and has to outlive the waiting below.
    QObject::connect(rig.screen, &NutritionistSettingsScreen::signedOut, [&] { ended = true; });
    rig.screen->tile("Disconnetti")->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // By the time the signal arrives the session is already over and the navigator stands at the
    // login page; neither is waited for.
    EXPECT_FALSE(auth->state().isAuthenticated());
    EXPECT_EQ(rig.app.container().read(appNavigatorProvider)->lastLocation(), "/login");
}

TEST(NutritionistSettings, FeedbackAndAccountDeletionOpenTheirDialogs)
{
    SettingsRig rig({{"name", "Sara"}});
    OverlayHost* host = OverlayHost::of(rig.screen);
    rig.screen->tile("Invia feedback")->click();
    ASSERT_TRUE(waitUntil([&] { return !host->sheets().isEmpty(); }));
    EXPECT_TRUE(host->sheets().first()->findChild<QWidget*>("feedbackSheet"));
    // Closed and waited for, because otherwise the feedback sheet would satisfy the next wait in
    // place of the deletion dialog.
    host->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    // The deletion asks first: nothing is deleted by the tap itself.
    rig.screen->tile("Elimina account")->click();
    ASSERT_TRUE(waitUntil([&] { return !host->sheets().isEmpty(); }));
    // Opening the dialog must not send the request; here it is then closed without an answer.
    EXPECT_TRUE(rig.app.backend().requestsTo("DELETE", "/api/me").isEmpty());
    host->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
}
