/*
 * Tests the trainer's settings page, its sheets and sections, and the profile page one piece at a
 * time against a stubbed backend. The fixture signs a trainer in and provides a window with an
 * overlay; a test registers replies, opens one widget, acts on it, and then checks the recorded
 * requests, the widget's state and the snack text. A reply has to be registered before the action
 * that triggers its request, and registering the same path again changes what later requests get.
 * Work that finishes in the background is awaited by polling, or run to its end with
 * testutil::run.
 */
#include "workspaces/trainer/settings/trainer_settings_screen.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/app_navigator.h"
#include "core/platform/image_picker.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "features/live/websocket_service.h"
#include "features/payments/professional/professional_cards.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/image_crop_sheet.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/settings/trainer_commissions_section.h"
#include "workspaces/trainer/settings/trainer_offerings_section.h"
#include "workspaces/trainer/settings/trainer_profile_screen.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include "workspaces/trainer/trainer_provider.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Stands for the system's picture dialog and answers at once with whatever `next` holds. It is
// empty until a test sets it, and answering does not use it up.
class SettingsFakePicker : public ImagePicker {
public:
    std::optional<PickedMedia> next;
    QCoro::Task<std::optional<PickedMedia>> pickImage() override
    {
        auto copy = next;
        co_return copy;
    }
};

// A real PNG file in memory, so that the picture test can tell from the uploaded bytes that the
// image was encoded anew.
QByteArray settingsPngBytes()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Visibility is judged relative to root, so a label counts even if root itself is not on screen,
// but not if it is hidden somewhere below root.
QStringList settingsLabelTexts(QWidget* root, const char* name)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(QLatin1String(name)))
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

// marco.trainer signed in, a 1280 x 800 window with its overlay, every other read answered {}.
class TrainerSettingsTest : public ::testing::Test {
protected:
    // The order matters: replies and overrides come first, so that providers start with them, and
    // the session is stored before authProvider is read, because that read is what restores it.
    // The tests begin only after the restore has finished.
    TrainerSettingsTest()
    {
        backend().on("GET", "*", Reply::json(QJsonObject{}));
        backend().on("GET", "/api/trainer/offerings", Reply::json(QJsonArray()));
        backend().on("GET", "/api/professional/stripe-connect/status", Reply::json(QJsonObject{{"connected", false}}));
        c().overrideWith<TimerSource>(professionalTimersProvider, timers);
        picker = std::make_shared<SettingsFakePicker>();
        c().overrideWith<ImagePicker>(imagePickerProvider, picker);
        app.storeSession("tok-t", TestApp::storedUser("t1", "marco.trainer", "tok-t", "trainer"));
        auto auth = c().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Sheets are closed first, then the widgets are deleted while the container they use is still
    // alive. Deleting a null pointer does nothing, so a test need not have opened all of them.
    ~TrainerSettingsTest() override
    {
        for (AppSheet* s : overlay->sheets())
            s->close();
        delete screen.data();
        delete profile.data();
        delete section.data();
        delete commissions.data();
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int count(const char* method, const QString& path) { return int(backend().requestsTo(method, path).size()); }
    QString snack() const { return overlay->currentSnackText(); }
    // Gives a null value when no such request was made. Reading a field from it then yields an
    // empty default, so a check for real content fails instead of crashing.
    QJsonValue lastBody(const char* method, const QString& path)
    {
        const auto list = backend().requestsTo(method, path);
        return list.isEmpty() ? QJsonValue() : list.last().json();
    }

    // Opens the page and returns once its loads have settled. The reply is registered before the
    // screen is built, so that its first read already gets it.
    TrainerSettingsScreen* openSettings(const QJsonObject& trainerData)
    {
        backend().on("GET", "/api/trainer/data", Reply::json(trainerData));
        screen = new TrainerSettingsScreen(c(), &window);
        screen->setGeometry(window.rect());
        screen->show();
        // The screen is the newer sibling and would cover the overlay, so the overlay is brought
        // back to the front.
        overlay->raise();
        EXPECT_TRUE(waitUntil([&] { return count("GET", "/api/trainer/data") >= 1 && !screen->isCheckingSpotify(); }));
        EXPECT_TRUE(waitUntil([&] { return !screen->offerings()->isLoading(); }));
        // The trainer's record has been read, not only asked for.
        EXPECT_TRUE(waitUntil([&] { return !c().state(trainerDataProvider)->value().isLoading(); }));
        QCoreApplication::processEvents();
        return screen;
    }
    AvailabilitySheet* openAvailability()
    {
        AvailabilitySheet* sheet = testutil::run(screen->showAvailabilityModal());
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }
    // Opens the plans section alone, without the settings page around it, and waits for its first
    // load.
    OfferingsSection* openOfferings(const QJsonArray& plans)
    {
        backend().on("GET", "/api/trainer/offerings", Reply::json(plans));
        section = new OfferingsSection(c(), &window);
        section->setGeometry(0, 0, 600, 500);
        section->show();
        overlay->raise();
        EXPECT_TRUE(waitUntil([&] { return !section->isLoading(); }));
        return section;
    }

    // Declared first and therefore destroyed last: the window and what lives in it go before the
    // container they depend on.
    TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<SettingsFakePicker> picker;
    QWidget window;
    OverlayHost* overlay = nullptr;
    // These pointers clear themselves when the widget dies, so a test may delete its screen, or
    // the window may take it along, without a second deletion in the destructor.
    QPointer<TrainerSettingsScreen> screen;
    QPointer<TrainerProfileScreen> profile;
    QPointer<OfferingsSection> section;
    QPointer<TrainerCommissionsSection> commissions;
};

} // namespace

// Availability and rate

TEST_F(TrainerSettingsTest, NoDayEnabledSendsAnEmptyWeekThenTheCommaRate)
{
    // Saving the sheet makes two posts in sequence, the week and then the rate. Holding back the
    // first answer makes the pause between them observable.
    openSettings(QJsonObject{{"name", "Marco"}});
    backend().on("GET", "/api/trainer/availability", Reply::json(QJsonArray()));
    AvailabilitySheet* sheet = openAvailability();
    ASSERT_NE(sheet, nullptr);
    // The week's answer is held: the rate waits for it.
    backend().on("POST", "/api/trainer/availability", Reply::json(QJsonObject{}).withDelay(60000));
    backend().on("POST", "/api/trainer/session-rate", Reply::json(QJsonObject{}));
    // The decimal comma is accepted: "52,5" is posted as the number 52.5.
    sheet->rateField()->setText(QStringLiteral("52,5"));
    sheet->saveButton()->click();
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/trainer/availability") == 1; }));
    // Gives a rate request sent too early the chance to show up before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("POST", "/api/trainer/session-rate"), 0);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Releases the held answer, and only now may the rate follow.
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/trainer/session-rate") == 1; }));
    EXPECT_EQ(lastBody("POST", "/api/trainer/availability").toObject().value("availability").toArray(), QJsonArray());
    EXPECT_DOUBLE_EQ(lastBody("POST", "/api/trainer/session-rate").toObject().value("session_rate").toDouble(), 52.5);
    // The week went first.
    QStringList order;
    // The counts above do not show which post came first, so the paths are collected in order of
    // arrival, leaving out the reads.
    for (const auto& r : backend().requests())
        if (r.method == QLatin1String("POST"))
            order << r.path;
    EXPECT_EQ(order, (QStringList{"/api/trainer/availability", "/api/trainer/session-rate"}));
    EXPECT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Disponibilita salvata"); }));
}

TEST_F(TrainerSettingsTest, AnEmptyOrUnreadableRateIsRefusedAndNothingIsSent)
{
    openSettings(QJsonObject{{"name", "Marco"}});
    backend().on("GET", "/api/trainer/availability", Reply::json(QJsonArray()));
    AvailabilitySheet* sheet = openAvailability();
    ASSERT_NE(sheet, nullptr);
    // Empty, blank and worded input is refused, and so is "50,0,0": with two commas it is not a
    // number however the comma is read.
    for (const char* typed : {"", "  ", "cinquanta", "50,0,0"}) {
        SCOPED_TRACE(typed);
        sheet->rateField()->setText(QString::fromUtf8(typed));
        // Runs the save to its end, so that the zero counts after the loop cannot merely be early.
        testutil::run(sheet->save());
        EXPECT_TRUE(snack().startsWith(QStringLiteral("Inserisci una tariffa"))) << snack().toStdString();
    }
    EXPECT_EQ(count("POST", "/api/trainer/availability"), 0);
    EXPECT_EQ(count("POST", "/api/trainer/session-rate"), 0);
}

TEST_F(TrainerSettingsTest, TheSheetOpensWithTheStoredWeekAndRateAndSendsTheEditedDays)
{
    openSettings(QJsonObject{{"name", "Marco"}});
    // The stored week is cleaned as it is read. "10:00:00" loses its seconds and shows as 10:00,
    // and day 9 lies outside the week's 0 to 6, so it is dropped and never sent back.
    backend().on("GET", "/api/trainer/availability",
                 Reply::json(QJsonArray{QJsonObject{{"day_of_week", 1}, {"start_time", "10:00:00"}, {"end_time", "12:00"}},
                                        QJsonObject{{"day_of_week", 9}, {"start_time", "08:00"}}}));
    backend().on("GET", "/api/trainer/session-rate", Reply::json(QJsonObject{{"session_rate", 45}}));
    AvailabilitySheet* sheet = openAvailability();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->dayBox(1)->isChecked());
    EXPECT_FALSE(sheet->dayBox(0)->isChecked());
    EXPECT_EQ(sheet->startField(1)->text(), QStringLiteral("10:00"));
    EXPECT_EQ(sheet->endField(1)->text(), QStringLiteral("12:00"));
    EXPECT_EQ(sheet->rateField()->text(), QStringLiteral("45"));
    // The hours of a day are hidden until its box is ticked.
    EXPECT_FALSE(sheet->startField(4)->isVisibleTo(sheet));
    sheet->dayBox(4)->setChecked(true);   // Friday at the defaults
    EXPECT_TRUE(sheet->startField(4)->isVisibleTo(sheet));
    backend().on("POST", "/api/trainer/availability", Reply::json(QJsonObject{}));
    backend().on("POST", "/api/trainer/session-rate", Reply::json(QJsonObject{}));
    testutil::run(sheet->save());
    const QJsonArray sent = lastBody("POST", "/api/trainer/availability").toObject().value("availability").toArray();
    // One entry for each ticked day, in day order: Tuesday with its stored hours, then Friday with
    // the default 09:00 to 17:00.
    const QJsonArray expected{QJsonObject{{"day_of_week", 1}, {"start_time", "10:00"}, {"end_time", "12:00"}},
                              QJsonObject{{"day_of_week", 4}, {"start_time", "09:00"}, {"end_time", "17:00"}}};
    EXPECT_EQ(sent, expected);
    EXPECT_DOUBLE_EQ(lastBody("POST", "/api/trainer/session-rate").toObject().value("session_rate").toDouble(), 45.0);
    // The page keeps the edited week; a second opening reads nothing again.
    EXPECT_TRUE(screen->week().at(4).enabled);
    // The week comes from the page this time, so the number of reads stays at 1.
    testutil::run(screen->showAvailabilityModal());
    EXPECT_EQ(count("GET", "/api/trainer/availability"), 1);
}

// Bio and specialties

TEST_F(TrainerSettingsTest, SpecialtiesShowTrimmedAndAStoredOneOutsideTheListStaysInPlace)
{
    // The stored text is split at the commas, each part is trimmed and empty parts are dropped,
    // which leaves Yoga, Zumba and HIIT out of four pieces.
    openSettings(QJsonObject{{"name", "Marco"}, {"specialties", " Yoga, , Zumba ,HIIT "}});
    EXPECT_EQ(settingsLabelTexts(screen, "specialty"), (QStringList{"Yoga", "Zumba", "HIIT"}));
    EditProfileSheet* sheet = screen->openEditProfile();
    EXPECT_EQ(sheet->selected(), (QStringList{"Yoga", "Zumba", "HIIT"}));
    EXPECT_TRUE(sheet->chip("Yoga")->text().startsWith(QStringLiteral("✓")));
    // Zumba is not among the choices offered, so it has no chip to click, yet it stays selected
    // and must survive the save.
    EXPECT_EQ(sheet->chip("Zumba"), nullptr);
    sheet->chip("Yoga")->click();   // off
    // Taking Yoga off leaves Zumba and HIIT in their places, and Cardio is added at the end; that
    // is the order expected in the post.
    sheet->chip("Cardio")->click();
    backend().on("POST", "/api/profile/bio", Reply::json(QJsonObject{}));
    backend().on("POST", "/api/profile/specialties", Reply::json(QJsonObject{}));
    // The trailing space is deliberate: the bio is posted as typed, without trimming.
    sheet->bioField()->setPlainText(QStringLiteral("Ciao "));
    testutil::run(sheet->save());
    EXPECT_EQ(lastBody("POST", "/api/profile/bio").toObject().value("bio").toString(), QStringLiteral("Ciao "));
    EXPECT_EQ(lastBody("POST", "/api/profile/specialties").toObject().value("specialties").toArray(),
              (QJsonArray{"Zumba", "HIIT", "Cardio"}));
    EXPECT_EQ(snack(), QStringLiteral("Profilo aggiornato"));
}

TEST_F(TrainerSettingsTest, ChosenSpecialtiesKeepTheirOrderAndAFailedBioSkipsTheRest)
{
    openSettings(QJsonObject{{"name", "Marco"}});
    EXPECT_EQ(settingsLabelTexts(screen, "specialty"), QStringList());
    EditProfileSheet* sheet = screen->openEditProfile();
    // Cardio is clicked before Yoga, so a list sorted in any alphabetical or fixed order with Yoga
    // first would not pass by chance.
    sheet->chip("Cardio")->click();
    sheet->chip("Yoga")->click();
    EXPECT_EQ(sheet->selected(), (QStringList{"Cardio", "Yoga"}));
    // The bio is posted first. Its failure ends the save before the specialties are sent, reports
    // the error and enables the button again for another try.
    backend().on("POST", "/api/profile/bio", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    testutil::run(sheet->save());
    EXPECT_EQ(count("POST", "/api/profile/specialties"), 0);
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Errore: "))) << snack().toStdString();
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    backend().on("POST", "/api/profile/bio", Reply::json(QJsonObject{}));
    backend().on("POST", "/api/profile/specialties", Reply::json(QJsonObject{}));
    // The page has already read this path, so the reload after a successful save is recognised by
    // the count rising above this value.
    const int reads = count("GET", "/api/trainer/data");
    testutil::run(sheet->save());
    EXPECT_EQ(lastBody("POST", "/api/profile/specialties").toObject().value("specialties").toArray(),
              (QJsonArray{"Cardio", "Yoga"}));
    EXPECT_TRUE(waitUntil([&] { return count("GET", "/api/trainer/data") > reads; }));
}

// Picture and Spotify

TEST_F(TrainerSettingsTest, TheCroppedPictureIsUploadedAsJpegWhateverThePickedName)
{
    openSettings(QJsonObject{{"name", "Marco"}});
    const QString base = backend().baseUrl();
    // The upload address points back at the stubbed backend, so that the PUT meant for storage is
    // recorded there too.
    backend().on("POST", "/api/uploads/signed-url",
                 Reply::json(QJsonObject{{"upload_url", base + "/storage/put/p/me.jpg"}, {"object_path", "p/me.jpg"},
                                         {"public_url", base + "/storage/p/me.jpg"}, {"bucket", "p"}}));
    backend().on("PUT", "/storage/put/*", Reply::empty(200));
    backend().on("POST", "/api/profile/picture/complete", Reply::json(QJsonObject{}));
    // Both the name and the bytes say PNG, while everything sent later must say JPEG.
    picker->next = PickedMedia{settingsPngBytes(), QStringLiteral("foto.PNG")};
    // The task is kept rather than run to its end here, because it cannot finish until the crop
    // sheet has been confirmed below.
    auto task = screen->changeProfilePicture();
    // The button has to be present and enabled, since clicking it any earlier would have no
    // effect.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QAbstractButton*>("imageCropDone") &&
                                       window.findChild<QAbstractButton*>("imageCropDone")->isEnabled(); }));
    window.findChild<QAbstractButton*>("imageCropDone")->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/profile/picture/complete") == 1 && !screen->isUploading(); }));
    const QJsonObject signedBody = lastBody("POST", "/api/uploads/signed-url").toObject();
    EXPECT_EQ(signedBody.value("ext").toString(), QStringLiteral("jpg"));
    EXPECT_EQ(signedBody.value("kind").toString(), QStringLiteral("profile_picture"));
    const auto puts = backend().requestsTo("PUT", "/storage/put/p/me.jpg");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().header("content-type"), QStringLiteral("image/jpeg"));
    // The header alone could be wrong about the content. A JPEG file begins with the bytes FF D8,
    // so this checks the data itself.
    EXPECT_TRUE(puts.first().body.startsWith("\xFF\xD8"));   // JPEG bytes
    // The path handed out with the signed address must come back unchanged to complete the upload.
    EXPECT_EQ(lastBody("POST", "/api/profile/picture/complete").toObject().value("object_path").toString(),
              QStringLiteral("p/me.jpg"));
    EXPECT_EQ(snack(), QStringLiteral("Foto profilo aggiornata"));
}

TEST_F(TrainerSettingsTest, SpotifyStatusTable)
{
    struct Case {
        const char* name;
        Reply reply;
        QString badge;
        QString button;
    };
    // An expired link counts as not connected even though the reply says connected, and a failed
    // status request is treated the same way.
    const QList<Case> cases{
        {"connected", Reply::json(QJsonObject{{"connected", true}}), "Connesso", "Disconnetti"},
        {"expired", Reply::json(QJsonObject{{"connected", true}, {"expired", true}}), "Non connesso",
         "Connetti Spotify Premium"},
        {"failure", Reply::json(QJsonObject{}, 500), "Non connesso", "Connetti Spotify Premium"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        backend().on("GET", "/api/spotify/status", cs.reply);
        openSettings(QJsonObject{{"name", "Marco"}});
        EXPECT_EQ(screen->findChild<QLabel*>("spotifyBadge")->text(), cs.badge);
        EXPECT_EQ(screen->findChild<QPushButton*>("spotifyButton")->text(), cs.button);
        // Each case needs a new page, because the status is read when the page opens; the cleared
        // pointer is then set again by openSettings.
        delete screen.data();
    }
}

TEST_F(TrainerSettingsTest, ConnectOpensTheAuthorisePageOfTheLoopbackBackend)
{
    auto opener = std::make_shared<RecordingUrlOpener>();
    // Overridden before the page is built, so that no real browser can be opened by the click.
    c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
    openSettings(QJsonObject{{"name", "Marco"}});
    auto* button = screen->findChild<QPushButton*>("spotifyButton");
    ASSERT_EQ(button->text(), QStringLiteral("Connetti Spotify Premium"));
    button->click();
    // The address is built on the backend's own base URL and goes through the ordinary open call,
    // not the one for the system browser.
    EXPECT_EQ(opener->opened, QList<QUrl>{QUrl(backend().baseUrl() + "/api/spotify/authorize")});
    EXPECT_TRUE(opener->openedBySystem.isEmpty());
    EXPECT_EQ(snack(), QString());

    // A launch that fails says so.
    opener->launchSucceeds = false;
    button->click();
    // The failed launch was attempted too, so the count is 2; it is the result that makes the
    // message appear.
    EXPECT_EQ(opener->opened.size(), 2);
    EXPECT_EQ(snack(), UrlOpener::refusedText());
    EXPECT_EQ(count("POST", "/api/spotify/disconnect"), 0);
}

TEST_F(TrainerSettingsTest, TheShownNameIsTheUsernameAndTheBioPlaceholderShowsWithoutOne)
{
    // The record's name differs from the signed-in username, so the check tells which of them is
    // shown. The empty bio brings up the placeholder.
    openSettings(QJsonObject{{"name", "Marco Rossi"}, {"bio", ""}});
    EXPECT_EQ(screen->shownName(), QStringLiteral("marco.trainer"));
    EXPECT_EQ(screen->findChild<QLabel*>("settingsBio")->text(), QStringLiteral("Aggiungi una bio..."));
    EXPECT_EQ(screen->findChild<QLabel*>("settingsInitial")->text(), QStringLiteral("M"));
    EXPECT_EQ(screen->showPictureOptions(), nullptr);   // no picture: no options
}

// Plans

TEST_F(TrainerSettingsTest, OfferingPriceRules)
{
    struct Case {
        const char* title;
        const char* price;
        std::optional<QString> refusal;
    };
    // The minimum of 0,50 is itself allowed and 0,49 is the first price below it. Zero, negative
    // and unreadable prices count as missing, so they get the message about required fields rather
    // than the one about the minimum. A title made of blanks counts as missing as well.
    const QList<Case> cases{
        {"Online PT", "0,50", std::nullopt},
        {"Online PT", "49.99", std::nullopt},
        {"Online PT", "0,49", QStringLiteral("Il prezzo minimo è €0,50")},
        {"Online PT", "0", QStringLiteral("Titolo e prezzo sono obbligatori")},
        {"Online PT", "-5", QStringLiteral("Titolo e prezzo sono obbligatori")},
        {"Online PT", "abc", QStringLiteral("Titolo e prezzo sono obbligatori")},
        {"   ", "30", QStringLiteral("Titolo e prezzo sono obbligatori")},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(std::string(cs.title) + " / " + cs.price);
        EXPECT_EQ(offerings::validationError(QString::fromUtf8(cs.title), QString::fromUtf8(cs.price)), cs.refusal);
    }
}

TEST_F(TrainerSettingsTest, ANewPlanPostsTheCommaPriceWithoutAnEmptyDescription)
{
    openOfferings(QJsonArray());
    EXPECT_TRUE(section->findChild<QWidget*>("offeringsEmpty"));
    OfferingEditor* editor = section->showEditor();
    editor->titleField()->setText(QStringLiteral("  Online PT "));
    editor->priceField()->setText(QStringLiteral("abc"));
    // An unreadable price stops the save before any request, and the editor stays usable for the
    // correction below.
    editor->saveButton()->click();
    EXPECT_EQ(snack(), QStringLiteral("Titolo e prezzo sono obbligatori"));
    EXPECT_EQ(count("POST", "/api/trainer/offerings"), 0);
    editor->priceField()->setText(QStringLiteral("0,50"));
    editor->chooseInterval(QStringLiteral("yearly"));
    backend().on("POST", "/api/trainer/offerings", Reply::json(QJsonObject{{"id", "o9"}}));
    // The list's new answer is set before saving, because a successful save reads the list again.
    backend().on("GET", "/api/trainer/offerings",
                 Reply::json(QJsonArray{QJsonObject{{"id", "o9"}, {"title", "Online PT"}, {"price", 0.5}, {"interval", "yearly"}}}));
    testutil::run(editor->save());
    const QJsonObject sent = lastBody("POST", "/api/trainer/offerings").toObject();
    // The title was typed with blanks around it and is sent trimmed.
    EXPECT_EQ(sent.value("title").toString(), QStringLiteral("Online PT"));
    EXPECT_DOUBLE_EQ(sent.value("price").toDouble(), 0.5);
    EXPECT_EQ(sent.value("interval").toString(), QStringLiteral("yearly"));
    // For a new plan an empty description is left out altogether; the edited plan in the next test
    // sends it as an empty string.
    EXPECT_FALSE(sent.contains("description"));
    ASSERT_TRUE(waitUntil([&] { return section->offerings() && section->offerings()->size() == 1; }));
    // The price is entered with a comma but shown with a point and two decimals: 0,50 is sent as
    // 0.5 and reads €0.50.
    EXPECT_EQ(section->findChild<QLabel*>("offeringPrice")->text(), QStringLiteral("€0.50"));
    EXPECT_EQ(section->findChild<QLabel*>("offeringSuffix")->text(), QStringLiteral("/anno"));
}

TEST_F(TrainerSettingsTest, AnEditedPlanSendsAClearedDescriptionAndAnUnknownIntervalBackUnchanged)
{
    // "weekly" is not one of the intervals the editor offers, so the plan has no suffix and no
    // chip is checked. The record has no is_active either, and such a plan counts as active.
    openOfferings(QJsonArray{QJsonObject{{"id", "o1"}, {"title", "Coaching"}, {"description", "Chat e schede"},
                                         {"price", 79}, {"interval", "weekly"}}});
    EXPECT_EQ(section->findChild<QLabel*>("offeringSuffix")->text(), QString());
    EXPECT_EQ(section->findChild<QLabel*>("offeringInactive"), nullptr);
    OfferingEditor* editor = section->showEditor(section->offerings()->at(0).toObject());
    for (QPushButton* chip : editor->intervalChips())
        EXPECT_FALSE(chip->isChecked());
    EXPECT_TRUE(editor->activeSwitch()->isChecked());
    editor->descriptionField()->setPlainText(QStringLiteral("   "));
    // The delay keeps the save under way long enough to see both buttons disabled.
    backend().on("PATCH", "/api/trainer/offerings/o1", Reply::json(QJsonObject{}).withDelay(300));
    editor->saveButton()->click();
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->deleteButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/api/trainer/offerings/o1") == 1; }));
    const QJsonObject sent = lastBody("PATCH", "/api/trainer/offerings/o1").toObject();
    // Compared as a JSON value, because a missing key would also turn into an empty string through
    // toString. The blanks must arrive as an explicit empty string, which is what clears the
    // stored description.
    EXPECT_EQ(sent.value("description"), QJsonValue(QString()));
    // With no chip chosen, the interval that was stored goes back as it came.
    EXPECT_EQ(sent.value("interval").toString(), QStringLiteral("weekly"));
    EXPECT_DOUBLE_EQ(sent.value("price").toDouble(), 79.0);
    EXPECT_TRUE(sent.value("is_active").toBool());
}

TEST_F(TrainerSettingsTest, DeletingAPlanAsksFirstNamingItsSubscribers)
{
    openOfferings(QJsonArray{QJsonObject{{"id", "o1"}, {"title", "Coaching"}, {"price", 79}, {"interval", "monthly"},
                                         {"active_subscribers", 3}, {"is_active", false}}});
    EXPECT_EQ(section->findChild<QLabel*>("offeringSubscribers")->text(), QStringLiteral("3"));
    EXPECT_NE(section->findChild<QLabel*>("offeringInactive"), nullptr);
    OfferingEditor* editor = section->showEditor(section->offerings()->at(0).toObject());
    backend().on("DELETE", "/api/trainer/offerings/o1", Reply::empty(204));
    editor->deleteButton()->click();
    // The editor is a sheet as well, so the question is the second one.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 2; }));
    AppSheet* ask = overlay->sheets().last();
    QStringList texts;
    for (QLabel* l : ask->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("3 abbonati attivi"))) << texts.join('|').toStdString();
    // The deletion waits for the answer, and the editor's own buttons are locked meanwhile.
    EXPECT_EQ(count("DELETE", "/api/trainer/offerings/o1"), 0);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QPushButton* yes = nullptr;
    // The confirming button is found by its caption within the question sheet, which keeps it
    // apart from the editor's delete button.
    for (QPushButton* b : ask->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Elimina"))
            yes = b;
    ASSERT_NE(yes, nullptr);
    // The emptied list is registered before confirming, because the deletion is followed by a
    // reload.
    backend().on("GET", "/api/trainer/offerings", Reply::json(QJsonArray()));
    yes->click();
    ASSERT_TRUE(waitUntil([&] { return count("DELETE", "/api/trainer/offerings/o1") == 1 && section->offerings()->isEmpty(); }));
}

TEST_F(TrainerSettingsTest, AFailedReloadKeepsTheShownPlans)
{
    openOfferings(QJsonArray{QJsonObject{{"id", "o1"}, {"title", "Coaching"}, {"price", 79}}});
    backend().on("GET", "/api/trainer/offerings", Reply::json(QJsonObject{{"detail", "giù"}}, 500));
    // The reload gets a 500 and leaves the earlier list in place, so neither the rows nor the
    // stored plans fall back to the empty state.
    testutil::run(section->load());
    ASSERT_TRUE(section->offerings().has_value());
    EXPECT_EQ(section->offerings()->size(), 1);
    EXPECT_EQ(section->findChild<QWidget*>("offeringsEmpty"), nullptr);
    EXPECT_EQ(section->findChild<QLabel*>("offeringTitle")->text(), QStringLiteral("Coaching"));

    // A return to the foreground reloads the list.
    backend().on("GET", "/api/trainer/offerings",
                 Reply::json(QJsonArray{QJsonObject{{"id", "o2"}, {"title", "Online"}, {"price", 30}}}));
    auto lifecycle = c().read(appLifecycleProvider);
    // Goes through paused first, so that resumed is a real change of state and counts as a return.
    lifecycle->setState(AppLifecycle::State::paused);
    lifecycle->setState(AppLifecycle::State::resumed);
    // The label is looked up afresh on each poll, since the reload may replace the rows and leave
    // an older pointer dangling.
    ASSERT_TRUE(waitUntil([&] { return section->findChild<QLabel*>("offeringTitle") &&
                                       section->findChild<QLabel*>("offeringTitle")->text() == QStringLiteral("Online"); }));
}

// Commission statement

TEST_F(TrainerSettingsTest, CommissionFiguresAndCounts)
{
    // Only 1 takes the singular; 0 is plural. Rates are shown as whole percentages with halves
    // rounded up, so 12.5 becomes 13%.
    EXPECT_EQ(commissions::countLine(1), QStringLiteral("1 transazione"));
    EXPECT_EQ(commissions::countLine(0), QStringLiteral("0 transazioni"));
    EXPECT_EQ(commissions::rateText(12.5), QStringLiteral("13%"));
    EXPECT_EQ(commissions::rateText(0), QStringLiteral("0%"));

    // An empty object is a valid statement: missing figures read as zero instead of leading to the
    // empty state.
    backend().on("GET", "/api/trainer/my-commissions", Reply::json(QJsonObject{}));
    commissions = new TrainerCommissionsSection(c(), &window);
    commissions->show();
    ASSERT_TRUE(waitUntil([&] { return !commissions->isLoading(); }));
    EXPECT_EQ(backend().requestsTo("GET", "/api/trainer/my-commissions").last().queryItem("period"), QStringLiteral("month"));
    EXPECT_EQ(commissions->findChild<QLabel*>("commissionDue")->text(), QStringLiteral("€0.00"));
    EXPECT_EQ(commissions->findChild<QLabel*>("commissionRate")->text(), QStringLiteral("0%"));
    EXPECT_EQ(commissions->findChild<QLabel*>("commissionTotal")->text(), QStringLiteral("su €0.00 di ricavi totali"));

    // The delay makes the loading state visible after the click. The sub_count of 3.9 checks that
    // counts are cut to whole numbers, giving 3, whereas the rate of 12.5 is rounded to 13%.
    backend().on("GET", "/api/trainer/my-commissions",
                 Reply::json(QJsonObject{{"commission_rate", 12.5}, {"commission_due", 25}, {"total_revenue", 200},
                                         {"appt_count", 1}, {"appt_revenue", 50}, {"sub_count", 3.9}, {"sub_revenue", 150}})
                     .withDelay(200));
    commissions->findChild<QPushButton*>("period_year")->click();
    EXPECT_TRUE(commissions->isLoading());
    // The period chips are gone while a load is running, so no second choice can be made until it
    // ends.
    EXPECT_TRUE(commissions->chips().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !commissions->isLoading(); }));
    EXPECT_EQ(backend().requestsTo("GET", "/api/trainer/my-commissions").last().queryItem("period"), QStringLiteral("year"));
    // The appointments' line comes first and the subscriptions' line second, each with its own
    // singular or plural.
    EXPECT_EQ(settingsLabelTexts(commissions, "commissionCount"), (QStringList{"1 transazione", "3 transazioni"}));
    EXPECT_EQ(commissions->findChild<QLabel*>("commissionRate")->text(), QStringLiteral("13%"));
    EXPECT_TRUE(commissions->findChild<QPushButton*>("period_year")->isChecked());
}

TEST_F(TrainerSettingsTest, AFailedCommissionLoadPutsTheChipBackOnTheShownPeriod)
{
    backend().on("GET", "/api/trainer/my-commissions", Reply::json(QJsonObject{{"commission_due", 10}}));
    commissions = new TrainerCommissionsSection(c(), &window);
    commissions->show();
    ASSERT_TRUE(waitUntil([&] { return !commissions->isLoading(); }));
    // The month is loaded and shown by now; only the switch to another period meets the error.
    backend().on("GET", "/api/trainer/my-commissions", Reply::json(QJsonObject{}, 500));
    commissions->findChild<QPushButton*>("period_all")->click();
    ASSERT_TRUE(waitUntil([&] { return !commissions->isLoading(); }));
    // The period returns to the month along with its chip, so the selection keeps matching the
    // €10.00 that is still shown.
    EXPECT_EQ(commissions->period(), QStringLiteral("month"));
    EXPECT_TRUE(commissions->findChild<QPushButton*>("period_month")->isChecked());
    EXPECT_FALSE(commissions->findChild<QPushButton*>("period_all")->isChecked());
    EXPECT_EQ(commissions->findChild<QLabel*>("commissionDue")->text(), QStringLiteral("€10.00"));
}

TEST_F(TrainerSettingsTest, AFailedFirstCommissionLoadShowsNoData)
{
    // Here no earlier statement exists to fall back on, so the section shows its empty state,
    // without period chips.
    backend().on("GET", "/api/trainer/my-commissions", Reply::json(QJsonObject{}, 500));
    commissions = new TrainerCommissionsSection(c(), &window);
    commissions->show();
    ASSERT_TRUE(waitUntil([&] { return !commissions->isLoading(); }));
    EXPECT_NE(commissions->findChild<QWidget*>("commissionsEmpty"), nullptr);
    EXPECT_TRUE(commissions->chips().isEmpty());
}

// Profile page

TEST_F(TrainerSettingsTest, ProfileShowsNoCountsUntilTheDataLoadsThenZeros)
{
    // The delay leaves time to check the page before the data arrives. The username comes from the
    // session and is there at once, while the counts wait for the reply.
    backend().on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"name", "Marco"}, {"bio", ""}}).withDelay(400));
    profile = new TrainerProfileScreen(c(), &window);
    profile->setGeometry(window.rect());
    profile->show();
    EXPECT_EQ(profile->statTexts(), QStringList());
    EXPECT_EQ(profile->findChild<QLabel*>("profileUsername")->text(), QStringLiteral("marco.trainer"));
    ASSERT_TRUE(waitUntil([&] { return !profile->statTexts().isEmpty(); }));
    // The reply has neither clients nor schedule, and missing lists count as 0. The empty bio
    // hides its label.
    EXPECT_EQ(profile->statTexts(), (QStringList{"0", "0"}));
    EXPECT_FALSE(profile->bioLabel()->isVisibleTo(profile));
}

TEST_F(TrainerSettingsTest, ProfileCountsClientsAndAgendaAndBothButtonsOpenTheSettings)
{
    // Two clients and one agenda entry give "2" and "1", in that order; different numbers show
    // that the two have not been swapped.
    backend().on("GET", "/api/trainer/data",
                 Reply::json(QJsonObject{{"name", "Marco"}, {"bio", "Preparatore atletico"},
                                         {"clients", QJsonArray{QJsonObject{{"id", "c1"}}, QJsonObject{{"id", "c2"}}}},
                                         {"schedule", QJsonArray{QJsonObject{{"id", "e1"}, {"date", "2026-12-15"},
                                                                             {"time", "10:00"}, {"title", "PT"}}}}}));
    profile = new TrainerProfileScreen(c(), &window);
    profile->show();
    ASSERT_TRUE(waitUntil([&] { return !profile->statTexts().isEmpty(); }));
    EXPECT_EQ(profile->statTexts(), (QStringList{"2", "1"}));
    EXPECT_EQ(profile->bioLabel()->text(), QStringLiteral("Preparatore atletico"));
    // No application router is mounted in this fixture, so the navigator's location is what shows
    // where a button leads.
    auto nav = c().read(appNavigatorProvider);
    profile->settingsIcon()->click();
    EXPECT_EQ(nav->location(), QStringLiteral("/trainer/profile/settings"));
    // Back to the profile first; otherwise the second button would find the expected location
    // already set.
    nav->go(QStringLiteral("/trainer/profile"));
    profile->editButton()->click();
    EXPECT_EQ(nav->location(), QStringLiteral("/trainer/profile/settings"));
}

TEST_F(TrainerSettingsTest, EsciSignsOutAtOnceWithoutAsking)
{
    openSettings(QJsonObject{{"name", "Marco"}});
    auto auth = c().read(authProvider);
    ASSERT_TRUE(auth->state().isAuthenticated());
    screen->findChild<QPushButton*>("logoutButton")->click();
    // Checked straight after the click, when a confirmation sheet would have been opened.
    EXPECT_TRUE(overlay->sheets().isEmpty());
    // Signing out finishes in the background, so the state is polled rather than read once.
    ASSERT_TRUE(waitUntil([&] { return auth->state().status == AuthStatus::unauthenticated; }));
}
