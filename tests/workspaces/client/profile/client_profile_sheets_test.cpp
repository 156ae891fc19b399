// The client's own profile screen and the sheets it reaches: edit profile and privacy.
#include "client_settings_fixture.h"
#include "core/config/app_settings.h"
#include "core/platform/clock.h"
#include "core/platform/image_picker.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/client_settings_palette.h"
#include "features/community/community_screen.h"
#include "features/profiles/consent_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "support/recording_url_opener.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/client_certificate_sheet.h"
#include "workspaces/client/profile/client_edit_profile_sheet.h"
#include "workspaces/client/profile/client_privacy_sheet.h"
#include "workspaces/client/profile/consent_management_sheet.h"
#include "workspaces/client/profile/profile_macros.h"
#include "workspaces/client/profile/profile_screen.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using clientsettingstest::ClientRig;
using clientsettingstest::clientData;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Stands in for the system's picture chooser: it answers at once with whatever next holds, and an
// empty next plays a user who picked nothing. The count of openings lets a test prove that a tap
// opened no chooser.
class ProfileFakePicker : public ImagePicker {
public:
    std::optional<PickedMedia> next;
    int opened = 0;
    QCoro::Task<std::optional<PickedMedia>> pickImage() override
    {
        ++opened;
        // Returns a copy so that next keeps its value. Tests set it once and then pick the same
        // picture twice.
        auto copy = next;
        co_return copy;
    }
};

// Makes a real 64 × 64 picture encoded as PNG, so that JPEG bytes in an upload can come from
// nothing but a conversion.
QByteArray profilePngBytes()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shows the screen and waits until loading ends, not until there is a value, so it also returns
// after a failed read. The extra turn of the event loop lets the screen take in the new state
// before a test looks at it.
ProfileScreen* openProfile(ClientRig& rig)
{
    auto* screen = rig.show(new ProfileScreen(rig.app.container()));
    EXPECT_TRUE(waitUntil([&] { return !rig.app.container().state(clientDataProvider)->value().isLoading(); }));
    QCoreApplication::processEvents();
    return screen;
}

template <typename T> T* openSheetContent(ClientRig& rig)
{
    T* found = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (found = testutil::sheetContentOf<T>(rig.overlay)) != nullptr; }));
    return found;
}

} // namespace

TEST(ClientProfile, HeaderCountersNameBioAndGymChipFollowTheData)
{
    struct Case {
        const char* name;
        QJsonObject data;
        const char* displayName;
        bool chip;
    };
    // Without a name in the data the title falls back to "giulia", the session's name, while the
    // counters still come from the data.
    QJsonObject noName = clientData();
    noName.remove("name");
    QJsonObject withGym = clientData();
    withGym.insert("has_active_gym_subscription", true);
    withGym.insert("gym_entity_id", "gym-entity-7");
    withGym.insert("bio", "Corro, sollevo, ripeto.");
    for (const Case& c : {Case{"no name", noName, "giulia", false}, Case{"gym and bio", withGym, "Giulia Rossi", true}}) {
        ClientRig rig(c.data);
        ProfileScreen* screen = openProfile(rig);
        EXPECT_EQ(screen->handleText(), "giulia") << c.name;
        EXPECT_EQ(screen->displayNameText(), c.displayName) << c.name;
        EXPECT_TRUE(screen->showsStats()) << c.name;
        EXPECT_EQ(screen->statTexts(), (QStringList{"5", "340"})) << c.name;
        EXPECT_EQ(!screen->gymChip()->isHidden(), c.chip) << c.name;
        if (c.chip) {
            EXPECT_TRUE(testutil::visibleLabels(screen).contains("Corro, sollevo, ripeto."));
            // The click pushes "/gym/" followed by the gym_entity_id of the data set.
            screen->gymChip()->click();
            EXPECT_EQ(rig.pushed.last(), "/gym/gym-entity-7");
            testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS", "profile_screen.png");
        }
    }
    // A failed read: the session's name, no counters, no card.
    ClientRig failed({}, 500);
    ProfileScreen* screen = openProfile(failed);
    EXPECT_EQ(screen->displayNameText(), "giulia");
    EXPECT_FALSE(screen->showsStats());
    // A failed read must not look like one still under way, so the placeholders have to be gone
    // along with the counters.
    EXPECT_FALSE(screen->showsStatSkeletons());
    EXPECT_FALSE(screen->macrosCard());
}

TEST(ClientProfile, ATinyCalorieTargetShowsZeroAndRefusesToShare)
{
    QJsonObject data = clientData();
    // 0.4 is above zero but is shown as "0", so it tells a check on the raw number from one on the
    // shown number. The card still exists, yet sharing is refused as if no diet had been set.
    data.insert("calories_target", 0.4);
    ClientRig rig(data);
    ProfileScreen* screen = openProfile(rig);
    ASSERT_TRUE(screen->macrosCard());
    EXPECT_EQ(screen->macrosCard()->values().first(), "0");
    bool ended = false;
    // shareEnded comes after a refusal too. Waiting for it means the check for no sheets runs when
    // the whole flow is over, not before a sheet could open.
    QObject::connect(screen, &ProfileScreen::shareEnded, screen, [&] { ended = true; });
    screen->macrosCard()->shareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(rig.snack(), "Imposta la tua dieta prima di condividerla");
    EXPECT_TRUE(rig.overlay->sheets().isEmpty());

    // Pulling down reads the data again.
    const int reads = rig.count("GET", "/api/client/data");
    testutil::run(screen->refresh());
    // Compared with the count before the refresh, since loading the screen has already read the
    // data at least once.
    EXPECT_GT(rig.count("GET", "/api/client/data"), reads);
}

TEST(ClientEditProfile, BioKeepsToItsLimitAndTheSaveSendsTrimmedTexts)
{
    ClientRig rig;
    rig.app.backend().on("PUT", "/api/client/profile", Reply::json(QJsonObject{{"ok", true}}));
    // The sheet starts from the data set as loaded.
    ASSERT_TRUE(waitUntil([&] { return rig.app.container().state(clientDataProvider)->value().hasValue(); }));
    auto* sheet = rig.show(new ClientEditProfileSheet(rig.app.container()));
    EXPECT_EQ(sheet->nameField()->text(), "Giulia Rossi");
    sheet->bioField()->setPlainText(QString(150, QLatin1Char('a')));
    EXPECT_EQ(sheet->bioField()->toPlainText().size(), 150);
    EXPECT_EQ(sheet->bioCounter()->text(), "150/150");
    // One character over the limit, and a different letter from before. The 150 b's expected next
    // show that a longer text is cut; had it been refused, the a's would still be there.
    sheet->bioField()->setPlainText(QString(151, QLatin1Char('b')));
    EXPECT_EQ(sheet->bioField()->toPlainText(), QString(150, QLatin1Char('b')));

    testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS", "edit_profile_sheet.png");
    // Three blanks trim down to an empty name, which is refused before anything is sent.
    sheet->nameField()->setText("   ");
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == QString::fromUtf8("Il nome non può essere vuoto"); }));
    EXPECT_EQ(rig.count("PUT", "/api/client/profile"), 0);

    sheet->nameField()->setText("  Giulia R. ");
    sheet->bioField()->setPlainText("  Amo lo squat  ");
    bool ended = false;
    QObject::connect(sheet, &ClientEditProfileSheet::saveEnded, sheet, [&] { ended = true; });
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // The bytes show both texts trimmed at their ends, with the blanks inside the bio kept and the
    // name ahead of the bio.
    EXPECT_EQ(rig.app.backend().requestsTo("PUT", "/api/client/profile").last().body,
              QByteArray(R"({"name":"Giulia R.","bio":"Amo lo squat"})"));
    EXPECT_EQ(rig.snack(), "Profilo aggiornato");
}

TEST(ClientEditProfile, ThePictureIsCroppedAndUploadedAsJpeg)
{
    ClientRig rig;
    auto picker = std::make_shared<ProfileFakePicker>();
    // The picker is replaced before the sheet is built, so the sheet cannot have taken the real
    // one.
    rig.app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
    const QString base = rig.app.backend().baseUrl();
    // The upload address points back to the same backend, so the file's PUT is recorded there too:
    // "/storage/put/p/me.jpg" is caught by the wildcard route below.
    rig.app.backend().on("POST", "/api/uploads/signed-url",
                         Reply::json(QJsonObject{{"upload_url", base + "/storage/put/p/me.jpg"}, {"object_path", "p/me.jpg"},
                                                 {"public_url", base + "/storage/p/me.jpg"}, {"bucket", "p"}}));
    rig.app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
    // Holding back the last step keeps the upload open long enough to see isUploading and to tap
    // the avatar meanwhile.
    rig.app.backend().on("POST", "/api/profile/picture/complete", Reply::json(QJsonObject{}).withDelay(200));
    auto* sheet = rig.show(new ClientEditProfileSheet(rig.app.container()));

    // Nothing picked, or a crop backed out of: nothing is sent.
    testutil::run(sheet->changeProfilePicture());
    picker->next = PickedMedia{profilePngBytes(), QStringLiteral("photo.png")};
    // From here on the flow stops at the crop page until somebody clicks. Running it to its end
    // would never reach the clicks below, so it is started and left to go on by itself.
    fireAndForget(sheet->changeProfilePicture(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return rig.window.findChild<QAbstractButton*>("imageCropClose"); }));
    rig.window.findChild<QAbstractButton*>("imageCropClose")->click();
    ASSERT_TRUE(waitUntil([&] { return !rig.window.findChild<QAbstractButton*>("imageCropClose"); }));
    EXPECT_EQ(rig.count("POST", "/api/uploads/signed-url"), 0);

    bool ended = false;
    QObject::connect(sheet, &ClientEditProfileSheet::pictureEnded, sheet, [&] { ended = true; });
    // The picker still holds photo.png from the attempt that was backed out of, so this round
    // reaches the crop page again.
    fireAndForget(sheet->changeProfilePicture(), "[test]");
    ASSERT_TRUE(waitUntil([&] {
        auto* done = rig.window.findChild<QAbstractButton*>("imageCropDone");
        // Waits for an enabled button, not just a present one: click() on a disabled button does
        // nothing, and the flow would then hang.
        return done && done->isEnabled();
    }));
    rig.window.findChild<QAbstractButton*>("imageCropDone")->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->isUploading(); }));
    // A second tap on the avatar while uploading opens nothing.
    const int opened = picker->opened;
    QTest::mouseClick(sheet->avatar(), Qt::LeftButton);
    EXPECT_EQ(picker->opened, opened);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    const QJsonObject signedBody = rig.app.backend().requestsTo("POST", "/api/uploads/signed-url").last().json().toObject();
    // The picked file was a PNG, but the address is asked for a jpg, because the crop changes the
    // format before the upload begins.
    EXPECT_EQ(signedBody.value("ext").toString(), "jpg");
    const auto puts = rig.app.backend().requestsTo("PUT", "/storage/put/p/me.jpg");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().header("content-type"), "image/jpeg");
    // FF D8 are the bytes every JPEG starts with. They show that the content itself was converted,
    // not just labelled in the header.
    EXPECT_TRUE(puts.first().body.startsWith("\xFF\xD8"));
    EXPECT_EQ(rig.snack(), "Foto profilo aggiornata");
    // The old extension is replaced, not added to, and a picture without a name gets a fixed one.
    EXPECT_EQ(croppedPictureName("photo.png"), "photo.jpg");
    EXPECT_EQ(croppedPictureName(""), "profile.jpg");
}

TEST(ClientPrivacy, ModeChangesGoOneAtATimeAndAFailureShowsTheStoredMode)
{
    ClientRig rig;
    rig.app.backend().on("GET", "/api/client/privacy", Reply::json(QJsonObject{{"privacy_mode", "public"}}));
    QStringList sent;
    // Notes each mode as it arrives and refuses "staff_only" alone. The delay makes the second
    // change fall while the first is still being answered.
    rig.app.backend().on("POST", "/api/client/privacy", [&](const standin::RecordedRequest& r) {
        const QString mode = r.json().toObject().value("mode").toString();
        sent << mode;
        Reply reply = mode == QLatin1String("staff_only") ? Reply::json(QJsonObject{{"detail", "Non consentito"}}, 400)
                                                          : Reply::json(QJsonObject{{"ok", true}});
        return reply.withDelay(100);
    });
    auto* sheet = rig.show(new ClientPrivacySheet(rig.app.container()));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    // The mode already chosen sends nothing.
    sheet->setMode("public");
    // setMode returns without starting a save when the mode is the current one, so there is
    // nothing to wait for here.
    EXPECT_FALSE(sheet->isSaving());

    bool settled = false;
    QObject::connect(sheet, &ClientPrivacySheet::modeSettled, sheet, [&] { settled = true; });
    sheet->setMode("private");
    sheet->setMode("staff_only");
    // The latest choice is shown at once, although its request is still waiting behind the one for
    // "private".
    EXPECT_EQ(sheet->mode(), "staff_only");
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    // The flag is set by the first modeSettled, and both modes have been sent by then. So the
    // signal marks the end of the whole queue, not of each request.
    EXPECT_EQ(sent, (QStringList{"private", "staff_only"}));
    testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS", "privacy_sheet.png");
    // The refusal falls back to "private", the last mode the server accepted, and not to "public",
    // the one loaded at the start.
    EXPECT_EQ(sheet->mode(), "private");
    EXPECT_EQ(rig.snack(), "Errore: Non consentito");
    // option() is asked again on each poll and tested for null, because the cast below needs a
    // widget that exists and is shown.
    ASSERT_TRUE(waitUntil([&] { return sheet->option("private") && !sheet->option("private")->isHidden(); }));
    EXPECT_TRUE(static_cast<PrivacyOption*>(sheet->option("private"))->isSelected());
}

TEST(ClientPrivacy, TheExportIsSavedWholeAndACancelSavesNothing)
{
    struct Case {
        QJsonObject data;
        QByteArray expected;
    };
    // One case has no data at all and must still give a valid file, "{}". The other is nested,
    // which pins the indentation of two spaces and the missing line break at the end.
    const QJsonObject some{{"user", QJsonObject{{"name", "Giulia"}}}, {"workouts", QJsonArray{1}}};
    for (const Case& c : {Case{{}, "{}"}, Case{some, "{\n  \"user\": {\n    \"name\": \"Giulia\"\n  },\n  \"workouts\": [\n    1\n  ]\n}"}}) {
        ClientRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath("export.json");
        QStringList asked;
        // The picker is a callable held by the container. This one notes the title and the
        // suggested name, then answers with a path in the temporary folder instead of opening a
        // dialog.
        rig.app.container().overrideWith<SaveLocationPicker>(
            saveLocationPickerProvider, std::make_shared<SaveLocationPicker>([&](QWidget*, SaveLocationRequest r) {
                asked << r.title << r.suggestedName;
                // The path is passed as a parameter and not captured. A coroutine copies its
                // parameters into its own frame, while captures stay in the lambda object, which
                // is gone once the outer function returns.
                auto answer = [](QString p) -> QCoro::Task<std::optional<QString>> { co_return p; };
                return answer(path);
            }));
        rig.app.backend().on("GET", "/api/client/privacy", Reply::json(QJsonObject{}));
        rig.app.backend().on("GET", "/api/me/export-data", Reply::json(c.data));
        auto* sheet = rig.show(new ClientPrivacySheet(rig.app.container()));
        testutil::run(sheet->exportData());
        // Each request adds two strings, so a size of two means the location was asked for exactly
        // once.
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0], "Salva esportazione");
        // The middle of the name depends on the day the test runs, so just its two ends are
        // checked here. The whole form is checked further down with a fixed date.
        EXPECT_TRUE(asked[1].startsWith("corvanta-export-") && asked[1].endsWith(".json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.expected);
        EXPECT_EQ(rig.snack(), "Esportazione salvata");
        EXPECT_TRUE(rig.overlay->sheets().isEmpty()) << "the progress closes";
    }
    // Month and day are padded to two digits: 7 March gives 03-07.
    EXPECT_EQ(privacysheet::exportFileName(QDate(2025, 3, 7)), "corvanta-export-2025-03-07.json");

    ClientRig rig;
    rig.app.container().overrideWith<SaveLocationPicker>(
        saveLocationPickerProvider, std::make_shared<SaveLocationPicker>([](QWidget*, SaveLocationRequest) {
            // An empty answer is how the picker reports that the user backed out.
            auto none = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
            return none();
        }));
    rig.app.backend().on("GET", "/api/client/privacy", Reply::json(QJsonObject{}));
    rig.app.backend().on("GET", "/api/me/export-data", Reply::json(some));
    auto* sheet = rig.show(new ClientPrivacySheet(rig.app.container()));
    testutil::run(sheet->exportData());
    // Backing out is neither a success nor an error, so no message appears at all.
    EXPECT_EQ(rig.snack(), "");
}

TEST(ClientPrivacy, LegalPagesOpenOnTheApiBase)
{
    ClientRig rig;
    auto opener = std::make_shared<RecordingUrlOpener>();
    // Recording the addresses keeps the test from starting a real browser. It has to be in place
    // before the sheet is built.
    rig.app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
    rig.app.backend().on("GET", "/api/client/privacy", Reply::json(QJsonObject{}));
    auto* sheet = rig.show(new ClientPrivacySheet(rig.app.container()));
    // The stand-in's base is loopback http, a local backend's: opened.
    static_cast<GdprAction*>(sheet->action("Termini di Servizio"))->click();
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first(), QUrl(rig.app.backend().baseUrl() + "/terms"));
    EXPECT_EQ(rig.snack(), "");
    // Plain http to another host: the opener refuses it, and the address is told.
    const std::shared_ptr<AppSettings> settings = rig.app.container().read(appSettingsProvider);
    // The working base is kept so that it can be put back after the one click that needs another.
    const QString base = settings->apiBaseUrl();
    settings->setApiBaseUrl("http://example.com");
    // The base was changed while the sheet was already open, and the message names the new host.
    // So the address is put together at the click, not when the sheet is built.
    static_cast<GdprAction*>(sheet->action("Cookie Policy"))->click();
    settings->setApiBaseUrl(base);
    // Still one: the count from the first page has not grown.
    EXPECT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(rig.snack(), "Impossibile aprire http://example.com/cookies");
}

TEST(ClientCertificate, TheCardFollowsTheReviewAndTheValidity)
{
    struct Case {
        const char* name;
        QJsonObject certificate;
        QStringList texts;
        const char* replace;
    };
    // The rows show which state wins. Without a review status the certificate counts as approved,
    // and its validity and expiry are shown. While pending, both stay hidden even though the data
    // has them. A rejection shows its reason and changes the button's text. A review status the
    // sheet does not know is shown as approved, but without the validity or the date.
    const std::vector<Case> cases{
        {"no review status",
         {{"status", "expiring"}, {"expiration_date", "2027-01-31"}, {"file_url", "/media/c.jpg"}},
         {"Approvato", "In scadenza", QString::fromUtf8("📅  Scadenza: 2027-01-31")},
         "Sostituisci Certificato"},
        {"pending",
         {{"approval_status", "pending"}, {"status", "valid"}, {"expiration_date", "2027-01-31"}},
         {"In attesa di verifica"},
         "Sostituisci Certificato"},
        {"rejected",
         {{"approval_status", "rejected"}, {"rejection_reason", "Illeggibile"}},
         {"Rifiutato", "Illeggibile"},
         "Carica Nuovo Certificato"},
        {"unknown review",
         {{"approval_status", "mystery"}, {"status", "expired"}, {"expiration_date", "2025-01-01"}},
         {"Approvato"},
         "Sostituisci Certificato"},
    };
    for (const Case& c : cases) {
        ClientRig rig;
        rig.app.backend().on("GET", "/api/medical/certificate", Reply::json(QJsonObject{{"certificate", c.certificate}}));
        auto* sheet = rig.show(new ClientCertificateSheet(rig.app.container()));
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); })) << c.name;
        // Compares the whole list, so a text too many or in another order fails as well. The texts
        // shown are added to the message because a timeout alone would not tell what differed.
        ASSERT_TRUE(waitUntil([&] { return sheet->shownTexts() == c.texts; })) << c.name << " " << sheet->shownTexts().join("|").toStdString();
        EXPECT_TRUE(testutil::visibleButton(sheet, QString::fromLatin1(c.replace))) << c.name;
        // The button to view the file depends on file_url alone; of these rows just the first has
        // one.
        EXPECT_EQ(bool(testutil::visibleButton(sheet, "Visualizza")), c.certificate.contains("file_url")) << c.name;
        // A rejection's reason comes after the information icon of the set, drawn in red.
        auto* reasonIcon = sheet->findChild<IconsaxIcon*>("certificateReasonIcon");
        const bool rejected = c.certificate.contains("rejection_reason");
        EXPECT_EQ(reasonIcon != nullptr && reasonIcon->isVisible(), rejected) << c.name;
        // The pointer is tested again because a failed EXPECT does not stop the test, and a
        // missing icon would be dereferenced below.
        if (rejected && reasonIcon) {
            EXPECT_EQ(reasonIcon->name(), "info");
            EXPECT_TRUE(reasonIcon->isKnown());
            EXPECT_EQ(reasonIcon->size(), QSize(16, 16));
            EXPECT_EQ(reasonIcon->color(), ClientSettingsPalette::danger);
            testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS",
                                    "certificate_rejected.png");
        }
        if (QLatin1String(c.name) == QLatin1String("no review status"))
            testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS", "certificate_sheet.png");
    }
}

TEST(ClientCertificate, AnUploadAsksTheExpiryAndSendsAFittedJpeg)
{
    ClientRig rig;
    auto picker = std::make_shared<ProfileFakePicker>();
    rig.app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
    // A clock fixed on 10 June 2026 makes the offered expiry predictable: one year on is
    // 2027-06-10, whenever the test runs.
    rig.app.container().overrideWith<Clock>(clockProvider,
                                            std::make_shared<ManualClock>(QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC)));
    // A default QJsonValue is JSON null, so the key is there but no certificate is.
    rig.app.backend().on("GET", "/api/medical/certificate", Reply::json(QJsonObject{{"certificate", QJsonValue()}}));
    const QString base = rig.app.backend().baseUrl();
    rig.app.backend().on("POST", "/api/uploads/signed-url",
                         Reply::json(QJsonObject{{"upload_url", base + "/storage/put/c/cert.jpg"}, {"object_path", "c/cert.jpg"},
                                                 {"public_url", base + "/storage/c/cert.jpg"}, {"bucket", "c"}}));
    rig.app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
    rig.app.backend().on("POST", "/api/medical/certificate/complete", Reply::json(QJsonObject{}));
    auto* sheet = rig.show(new ClientCertificateSheet(rig.app.container()));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    // The page's widgets are shown by the layout on the next turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return testutil::visibleLabels(sheet).contains("Nessun certificato caricato"); }));

    // Backing out of the date picker after choosing an image uploads nothing.
    picker->next = PickedMedia{profilePngBytes(), QStringLiteral("scan.png")};
    // The flow waits for the date dialog, which the test itself has to answer, so it is started
    // here without being waited for.
    fireAndForget(sheet->uploadCertificate(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty() && rig.overlay->sheets().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return testutil::visibleButton(rig.overlay->sheets().last(), "Annulla"); }));
    testutil::visibleButton(rig.overlay->sheets().last(), "Annulla")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    // Gives the flow a turn to go on after the cancel, so that an upload started by mistake would
    // show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/uploads/signed-url"), 0);
    EXPECT_FALSE(sheet->isUploading());

    bool ended = false;
    QObject::connect(sheet, &ClientCertificateSheet::uploadEnded, sheet, [&] { ended = true; });
    // The picker still gives scan.png, so the second attempt goes straight on to the date dialog.
    fireAndForget(sheet->uploadCertificate(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    QAbstractButton* confirm = nullptr;
    // Accepts any of three captions for the confirming button, but it must be visible and enabled,
    // since clicking it has to have an effect. The search is repeated until the dialog has been
    // laid out.
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton* b : rig.overlay->sheets().last()->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && (b->text() == "OK" || b->text() == "Conferma" || b->text() == "Seleziona"))
                confirm = b;
        return confirm;
    }));
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    const QJsonObject complete =
        rig.app.backend().requestsTo("POST", "/api/medical/certificate/complete").last().json().toObject();
    // The file was picked as scan.png. Its name follows the conversion to JPEG, so that name and
    // content agree.
    EXPECT_EQ(complete.value("original_filename").toString(), "scan.jpg");
    EXPECT_EQ(complete.value("expiration_date").toString(), "2027-06-10") << "a year from today, as first offered";
    const auto puts = rig.app.backend().requestsTo("PUT", "/storage/put/c/cert.jpg");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().header("content-type"), "image/jpeg");
    EXPECT_EQ(rig.snack(), "Certificato caricato! In attesa di approvazione.");
}

TEST(ClientCertificate, AStoredFileOpensOnTheApiHostOnly)
{
    struct Case {
        const char* base;
        const char* file;
        // Empty means that there is no address to open.
        std::optional<QString> address;
    };
    // Base and path are joined by exactly one slash, whether the base ends with one or the path
    // lacks it. A leading "//" would name another host under the URL rules; here the extra slash
    // is dropped, so it becomes a path on the base. A full https address is kept as it is, and a
    // blank one gives no address.
    const std::vector<Case> cases{
        {"https://api.example.it", "/media/c.jpg", QStringLiteral("https://api.example.it/media/c.jpg")},
        {"https://api.example.it/", "media/c.jpg", QStringLiteral("https://api.example.it/media/c.jpg")},
        {"https://api.example.it", "//evil.example/x.jpg", QStringLiteral("https://api.example.it/evil.example/x.jpg")},
        {"https://api.example.it", "https://cdn.example.it/c.jpg", QStringLiteral("https://cdn.example.it/c.jpg")},
        {"https://api.example.it", "  ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(certificatesheet::fileAddress(c.base, c.file), c.address) << c.file;
    // A large picture is fitted within 2000 × 2800 as JPEG.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    // Both sides shrink by the same factor, the smaller of 2000/4000 = 0.5 and 2800/3000 = 0.93.
    // So 4000 × 3000 becomes 2000 × 1500 and keeps its shape.
    const std::optional<QByteArray> fitted = certificatesheet::fittedJpeg(png);
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(fitted->startsWith("\xFF\xD8"));
    const QImage back = QImage::fromData(*fitted);
    EXPECT_EQ(back.size(), QSize(2000, 1500));
    // Bytes that cannot be read as a picture give no result instead of an empty file.
    EXPECT_FALSE(certificatesheet::fittedJpeg("not an image"));
}

namespace {

// Builds one grant as the server would list it. Passing Undefined as the name leaves the key out,
// while an empty text is still put in, so tests can tell a missing name from an empty one.
QJsonObject consentGrant(qint64 id, const char* status, QJsonArray scopes, QJsonValue name = QString("Marco Bianchi"))
{
    // The granting time is 23:10 without a zone, close to midnight: a shift of one hour forward
    // would turn 30 November into 1 December and show up in the date tests.
    QJsonObject g{{"id", id}, {"professional_id", QStringLiteral("pro-%1").arg(id)}, {"professional_role", "trainer"},
                  {"scopes", scopes}, {"status", status}, {"granted_at", "2025-11-30T23:10:00"}};
    if (!name.isUndefined())
        g.insert("professional_name", name);
    return g;
}

// A consent sheet that has finished loading, over a backend that answers with the given grants and
// keeps the body of each consent sent, in order of arrival.
struct ConsentRig {
    ClientRig rig;
    ConsentManagementSheet* sheet = nullptr;
    QList<QJsonObject> grants;

    // The delay applies to the sending of consents alone. Tests raise it above zero to make
    // further changes while one is still being answered.
    explicit ConsentRig(const QJsonArray& consents, int delayMs = 0)
    {
        rig.app.backend().on("GET", "/api/client/consents", Reply::json(QJsonObject{{"consents", consents}}));
        // The handler holds on to this, so the object has to stay where it was built and must not
        // be copied or moved.
        rig.app.backend().on("POST", "/api/client/consent", [this, delayMs](const standin::RecordedRequest& r) {
            grants << r.json().toObject();
            return Reply::json(QJsonObject{{"ok", true}}).withDelay(delayMs);
        });
        rig.app.backend().on("POST", "/api/client/consent/revoke", Reply::json(QJsonObject{{"ok", true}}));
        // The sheet gets the account operations and not the container, so they are read from the
        // container here.
        sheet = rig.show(new ConsentManagementSheet(rig.app.container().read(clientAccountOpsProvider)));
        EXPECT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    }
    QStringList sentScopes(int i) const
    {
        // An index past the end gives an empty list instead of a crash, because value() falls back
        // to an empty object.
        QStringList out;
        for (const QJsonValue& v : grants.value(i).value("scopes").toArray())
            out << v.toString();
        return out;
    }
};

} // namespace

TEST(ClientConsents, SectionsNamesAndDates)
{
    // One grant for each state, with the active one first. The titles expected below put the
    // pending section first, so the order is set by the sheet and not by the data. "archived"
    // belongs to no section and is left out.
    ConsentRig c(QJsonArray{consentGrant(1, "active", {"weight"}), consentGrant(2, "pending", {}, QJsonValue::Undefined),
                            consentGrant(3, "revoked", {"diet", "mystery"}, QString()), consentGrant(4, "archived", {})});
    EXPECT_EQ(c.sheet->sectionTitles(), (QStringList{"Da confermare", "Attivi", "Revocati"}));
    // Waits for all four texts at once: the missing name becomes "Sconosciuto", the date is
    // written day first, and the scope "mystery", which the sheet does not know, is listed as
    // "Altri dati".
    ASSERT_TRUE(waitUntil([&] {
        const QStringList labels = testutil::visibleLabels(c.sheet);
        return labels.contains(
                   QString::fromUtf8("Sconosciuto (Trainer) attende la tua autorizzazione")) &&
               labels.contains(QString::fromUtf8("Trainer  ·  30/11/2025")) &&
               labels.contains("?") &&
               labels.contains(QString::fromUtf8("Dieta e alimentazione  ·  Altri dati"));
    }));
    testutil::shotWhenAsked(c.rig.window, "CLIENT_SETTINGS_SHOTS", "consent_sheet.png");
    // Day and month are written without leading zeros, and a text that is no date gives an empty
    // string.
    EXPECT_EQ(consentmanagement::grantDate(QJsonValue("2025-03-07T10:00:00Z")), "7/3/2025");
    EXPECT_EQ(consentmanagement::grantDate(QJsonValue("ieri")), "");

    ConsentRig other(QJsonArray{consentGrant(9, "archived", {})});
    EXPECT_TRUE(other.sheet->sectionTitles().isEmpty());
    EXPECT_FALSE(other.sheet->findChild<QLabel*>("consentEmpty")) << "grants of other states are no empty state";
}

TEST(ClientConsents, QuickFlipsGoInOrderAndLoseNothing)
{
    // Starts with two scopes, so that switching one off leaves another and does not lead to the
    // question about revoking.
    ConsentRig c(QJsonArray{consentGrant(1, "active", {"weight", "diet"})}, 120);
    // Off sends the rest in their order.
    c.sheet->toggleScope(1, "weight", false);
    // Three quick flips while that runs: each waits for the previous answer.
    c.sheet->toggleScope(1, "training_data", true);
    c.sheet->toggleScope(1, "medical_cert", true);
    // Switches on a scope that an earlier flip has already asked for. It adds no request: four
    // calls to toggleScope end in three sent consents.
    c.sheet->toggleScope(1, "training_data", true);
    // A scope counts as busy while its change is still waiting its turn, not just while its own
    // request runs.
    EXPECT_TRUE(c.sheet->isBusy(1, "training_data"));
    bool settled = false;
    QObject::connect(c.sheet, &ConsentManagementSheet::grantSettled, c.sheet, [&] { settled = true; });
    // The first grantSettled is enough. All three requests are in by then, so it comes when the
    // queue is empty.
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    ASSERT_EQ(c.grants.size(), 3);
    EXPECT_EQ(c.sentScopes(0), QStringList{"diet"});
    // Each list builds on the answer before it: diet, then training_data added, then medical_cert.
    // Had a flip started from the scopes first loaded, "weight" would have come back.
    EXPECT_EQ(c.sentScopes(1), (QStringList{"diet", "training_data"}));
    EXPECT_EQ(c.sentScopes(2), (QStringList{"diet", "training_data", "medical_cert"}));
    // A change of scope carries no text version; that belongs to the consent given for a pending
    // grant.
    EXPECT_FALSE(c.grants.first().contains("consent_text_version"));
    EXPECT_EQ(c.sheet->scopesOf(1), (QStringList{"diet", "training_data", "medical_cert"}));
}

TEST(ClientConsents, TheLastScopeOffAsksToRevoke)
{
    ConsentRig c(QJsonArray{consentGrant(1, "active", {"weight"})});
    // Switching off the last scope sends no empty list. It opens the question about revoking
    // instead.
    c.sheet->toggleScope(1, "weight", false);
    ASSERT_TRUE(waitUntil([&] { return testutil::visibleButton(c.rig.overlay->sheets().value(0), "Revoca"); }));
    bool ended = false;
    // Starts as true, so the false expected below can have come from the signal alone.
    bool revoked = true;
    QObject::connect(c.sheet, &ConsentManagementSheet::revokeEnded, c.sheet, [&](bool r) { ended = true; revoked = r; });
    testutil::visibleButton(c.rig.overlay->sheets().first(), "Annulla")->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(revoked);
    EXPECT_EQ(c.rig.count("POST", "/api/client/consent/revoke"), 0);
    EXPECT_TRUE(c.grants.isEmpty());
    // After "Annulla" the scope is on again, as if it had never been touched.
    EXPECT_EQ(c.sheet->scopesOf(1), QStringList{"weight"});

    // Replaced before the click, because the sheet reads the grants again after a revocation and
    // must then find this one revoked.
    c.rig.app.backend().on("GET", "/api/client/consents",
                           Reply::json(QJsonObject{{"consents", QJsonArray{consentGrant(1, "revoked", {"weight"})}}}));
    // The connection made above is still there and sets both flags again, so just the waiting flag
    // needs a reset.
    ended = false;
    c.sheet->toggleScope(1, "weight", false);
    ASSERT_TRUE(waitUntil([&] { return testutil::visibleButton(c.rig.overlay->sheets().value(0), "Revoca"); }));
    testutil::visibleButton(c.rig.overlay->sheets().first(), "Revoca")->click();
    // Waits for the new section as well as the signal, so the check does not depend on which of
    // the two comes first.
    ASSERT_TRUE(waitUntil([&] { return ended && c.sheet->sectionTitles() == QStringList{"Revocati"}; }));
    EXPECT_TRUE(revoked);
    // A revocation names the consent by its id and sends nothing else.
    EXPECT_EQ(c.rig.app.backend().requestsTo("POST", "/api/client/consent/revoke").first().body, QByteArray(R"({"consent_id":1})"));
}

TEST(ClientConsents, ACompletedGrantSendsTheChoiceAndAnEmptyOneNothing)
{
    ConsentRig c(QJsonArray{consentGrant(2, "pending", {})});
    bool ended = false;
    bool granted = false;
    QObject::connect(c.sheet, &ConsentManagementSheet::completeEnded, c.sheet, [&](bool g) { ended = true; granted = g; });
    // Closed without a choice: nothing is sent.
    fireAndForget(c.sheet->completePendingConsent(2), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !c.rig.overlay->sheets().isEmpty(); }));
    // Closing the sheet has to end the waiting flow too: it goes on with no choice made and
    // reports false.
    c.rig.overlay->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(granted);
    EXPECT_TRUE(c.grants.isEmpty());

    // From here on the server lists the grant as active, so the read after consenting moves it out
    // of the pending section.
    c.rig.app.backend().on("GET", "/api/client/consents",
                           Reply::json(QJsonObject{{"consents", QJsonArray{consentGrant(2, "active", {"weight"})}}}));
    ended = false;
    fireAndForget(c.sheet->completePendingConsent(2), "[test]");
    ASSERT_TRUE(waitUntil([&] { return testutil::sheetContentOf<ConsentSheet>(c.rig.overlay); }));
    // Looked up again after the wait, which has made sure that the content exists.
    ConsentSheet* picker = testutil::sheetContentOf<ConsentSheet>(c.rig.overlay);
    ASSERT_TRUE(waitUntil([&] { return testutil::visibleButton(picker, "Accetta tutti"); }));
    testutil::visibleButton(picker, "Accetta tutti")->click();
    // The caption counts the chosen scopes, so waiting for 7 proves that all of them were taken
    // before the click.
    ASSERT_TRUE(waitUntil([&] { return testutil::visibleButton(picker, "Confermo (7)"); }));
    testutil::visibleButton(picker, "Confermo (7)")->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(granted);
    // One in total, which also shows that the attempt closed earlier sent nothing.
    ASSERT_EQ(c.grants.size(), 1);
    // The version of the text the client agreed to travels with the choice.
    EXPECT_EQ(c.grants.first().value("consent_text_version").toString(), "v2");
    EXPECT_EQ(c.sentScopes(0).size(), 7);
    // The section comes from the grants as read again, so the pending one has disappeared without
    // being removed by hand.
    EXPECT_EQ(c.sheet->sectionTitles(), QStringList{"Attivi"});
}
