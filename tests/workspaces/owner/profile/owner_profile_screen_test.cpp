/*
 * Tests the owner profile in two layers: the pure helpers that format the export, count people and
 * pick the gym's name, and then the screen itself inside a window with an overlay. ProfileRig
 * signs an owner in, scripts the backend's answers and replaces the file picker and the URL opener
 * with recording fakes. A test adjusts the rig's replies, calls open(), and then either clicks
 * through the sheets or runs the screen's tasks directly. Results are read from labels, snack
 * messages, saved files and recorded requests, and the counters of opened and closed progress
 * dialogs must agree after each flow.
 */
#include "core/config/api_config.h"
#include "core/platform/app_navigator.h"
#include "core/platform/file_picker.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/owner_profile_palette.h"
#include "features/records/tesseramento_import_result_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/net_image.h"
#include "kit/pull_refresh_area.h"
#include "support/fake_file_picker.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/profile/owner_profile_data.h"
#include "workspaces/owner/profile/owner_profile_screen.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// The window owns the overlay and the screen as child widgets, so the two raw pointers are not
// deleted here. Members are destroyed in reverse order: the window goes with its children before
// app, whose container the screen was built on.
struct ProfileRig {
    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    OwnerProfileScreen* screen = nullptr;
    QTemporaryDir dir;
    std::shared_ptr<testutil::FakeFilePicker> files = std::make_shared<testutil::FakeFilePicker>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    // The member count is a double and the trainer count an integer, and both must show as whole
    // numbers: "120" and "4".
    QJsonObject bundle{{"stats", QJsonObject{{"total_members", 120.0}, {"active_trainers", 4}}}, {"gym_name", "Sole"}};
    Reply exportReply = Reply::json(QJsonObject{});
    Reply csvReply = Reply::bytes("nome;cognome\n", "text/csv");
    Reply importReply = Reply::json(QJsonObject{{"total_rows", 3}, {"updated", 2}, {"created", 1}});

    // The default arguments give an owner with one gym and no picture. An empty gyms array gives
    // an owner whom only the bundle can connect to a gym name.
    explicit ProfileRig(QJsonArray gyms = {QJsonObject{{"id", "gA"}, {"name", "Palestra A"}}},
                        const QString& username = "laura", const QJsonValue& picture = QJsonValue())
    {
        QJsonObject u = testutil::TestApp::storedUser("O1", username, "tok-o", "owner");
        u.insert("gyms", gyms);
        u.insert("email_verified", true);
        // A null picture leaves the key out of the stored user instead of storing a null.
        if (!picture.isNull())
            u.insert("profile_picture", picture);
        // The session must be stored before authProvider is read below, because the restore that
        // is waited for starts from it.
        app.storeSession("tok-o", u);
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        // The handlers look up the rig's members when a request arrives, so a test can change
        // bundle or a reply after construction and the next request gets the new one. They capture
        // this, so the rig must not be copied or moved.
        b.on("GET", "/api/owner/dashboard-bundle", [this](const RecordedRequest&) { return Reply::json(bundle); });
        b.on("GET", "/api/me/export-data", [this](const RecordedRequest&) { return exportReply; });
        b.on("GET", "/api/owner/tesseramento/export-csv", [this](const RecordedRequest&) { return csvReply; });
        b.on("POST", "/api/owner/tesseramento/import-csv", [this](const RecordedRequest&) { return importReply; });
        auto auth = app.container().read(authProvider);
        // EXPECT instead of ASSERT, because a fatal GoogleTest assertion returns from its function
        // and cannot be used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Both fakes must be in the container before open() builds the screen. The casts give the
        // providers the interface type, while the rig keeps the concrete pointers for scripting
        // and inspection.
        app.container().overrideWith(filePickerProvider, std::static_pointer_cast<FilePicker>(files));
        app.container().overrideWith(urlOpenerProvider, std::static_pointer_cast<UrlOpener>(opener));
        window.resize(900, 900);
        overlay = new OverlayHost(&window);
    }
    OwnerProfileScreen* open()
    {
        screen = new OwnerProfileScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        window.show();
        // The overlay was created in the constructor, before the screen, so the screen would cover
        // it; raising it puts sheets and snacks back in front.
        overlay->raise();
        settle();
        return screen;
    }
    // Until the bundle's read has ended, either way.
    void settle()
    {
        // A failed read surfaces here as an exception. It is swallowed so that the rig can also
        // open the screen on an error answer; a test that needs the data checks the labels itself.
        try {
            testutil::run(app.container().future(ownerDashboardBundleProvider));
        } catch (const std::exception&) {
        }
        // Lets queued updates reach the widgets before the test looks at them.
        QCoreApplication::processEvents();
    }
    int gets(const char* path) { return int(app.backend().requestsTo("GET", path).size()); }
    // The local date in ISO form, to match the date inside the suggested file names.
    QString today() const { return QDate::currentDate().toString(Qt::ISODate); }
    QString snack() const { return overlay->currentSnackText(); }
    bool noSheets() const { return overlay->sheets().isEmpty(); }
    // Reads the bundle again with the answer given.
    void reload(const QJsonObject& next)
    {
        bundle = next;
        // Needs open() first, since screen is null until then. It runs the refresh to its end, so
        // the request count can be checked straight afterwards.
        testutil::run(screen->refresh());
    }
};

void profileClick(QWidget* w)
{
    // A fatal assertion leaves only this helper; the calling test goes on after a null widget has
    // been reported.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Clicks the row titled title in the last sheet.
void clickSheetRow(OverlayHost* overlay, const QString& title)
{
    // The sheet may open some time after the click or call that asked for it.
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
    // Looks only in the last sheet, so choosers that follow one another must be clicked in the
    // order they open.
    for (OwnerGdprAction* a : overlay->sheets().last()->findChildren<OwnerGdprAction*>())
        if (a->title() == title) {
            profileClick(a);
            // Returns straight after the click, so no other pointer in the list is touched once
            // the click has had its effect on the sheet.
            return;
        }
    FAIL() << "no row " << title.toStdString();
}

} // namespace

TEST(OwnerProfileData, TwoSpaceJsonReadsBackEqual)
{
    // Mixes the cases a hand-made writer could get wrong: accents, an emoji, quotes, a newline and
    // a tab inside a string, a negative exponent, null, empty containers, and a number too large
    // for 32 bits.
    const QJsonObject answer{{"profilo", QJsonObject{{"nome", "Laura Ferrà"}, {"note", "forza 💪 \"sempre\"\n\tok"},
                                                     {"vuoto", QJsonObject{}}}},
                             {"storico", QJsonArray{1, 2.5, -3e-7, true, QJsonValue(), QJsonArray{}, QJsonArray{"é"}}},
                             {"conteggio", 12345678901234.0}};
    const QByteArray text = ownerprofile::indentedJson(answer);
    QJsonParseError error;
    const QJsonDocument back = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    // Compares by value, so the order of the keys and the way numbers are written do not matter
    // here; the text checks below cover the layout.
    EXPECT_EQ(back.object(), answer);
    // Written as UTF-8, not escaped; every level two spaces deeper.
    EXPECT_TRUE(text.contains("Laura Ferrà"));
    EXPECT_TRUE(text.contains("💪"));
    // QJsonObject keeps its keys sorted, so "conteggio" comes first although it was inserted last.
    // The number must be written in full, without an exponent or a decimal part.
    EXPECT_TRUE(text.startsWith("{\n  \"conteggio\": 12345678901234,\n"));
    EXPECT_TRUE(text.contains("\n  \"profilo\": {\n    \"nome\""));
    // An empty object stays on one line, and as the last key it has no comma after it.
    EXPECT_TRUE(text.contains("\n    \"vuoto\": {}\n  }"));
    // An array inside an array: its brackets sit at four spaces and its element at six.
    EXPECT_TRUE(text.contains("\n    [\n      \"é\"\n    ]\n"));
    // Newlines inside strings are escaped in JSON, so splitting here cuts only at layout breaks.
    for (const QByteArray& line : text.split('\n')) {
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == ' ')
            ++spaces;
        EXPECT_EQ(spaces % 2, 0) << line.toStdString();
    }
    // Month and day are padded to two digits.
    EXPECT_EQ(ownerprofile::exportFileName(QDate(2026, 3, 7)), "corvanta-export-2026-03-07.json");
}

TEST(OwnerProfileData, CountsAndGymName)
{
    const QList<GymInfo> gyms{GymInfo{"g1", "Prima", std::nullopt}};
    // Each row fixes one rule. A count comes from stats when a number is there, cut down to a
    // whole one (7.9 gives 7), otherwise from the length of the list, otherwise it is 0. The name
    // is the bundle's gym_name, then the one in its settings, then that of the user's gym, and
    // without these there is none.
    const struct {
        const char* name;
        std::optional<QJsonObject> bundle;
        QList<GymInfo> gyms;
        int members;
        int trainers;
        std::optional<QString> gym;
    } rows[] = {
        {"stats", QJsonObject{{"stats", QJsonObject{{"total_members", 120.0}, {"active_trainers", 4}}}}, gyms, 120, 4,
         "Prima"},
        {"truncated", QJsonObject{{"stats", QJsonObject{{"total_members", 7.9}}}}, gyms, 7, 0, "Prima"},
        {"lists", QJsonObject{{"members", QJsonArray{1, 2, 3}}, {"trainers", QJsonArray{}}}, gyms, 3, 0, "Prima"},
        {"null stat falls back", QJsonObject{{"stats", QJsonObject{{"total_members", QJsonValue()}}}, {"members", QJsonArray{1}}},
         gyms, 1, 0, "Prima"},
        {"empty", QJsonObject{}, gyms, 0, 0, "Prima"},
        {"settings name", QJsonObject{{"settings", QJsonObject{{"gym_name", "Sole"}}}}, gyms, 0, 0, "Sole"},
        {"own name first", QJsonObject{{"gym_name", "Luna"}, {"settings", QJsonObject{{"gym_name", "Sole"}}}}, gyms, 0, 0,
         "Luna"},
        {"nothing names it", QJsonObject{}, {}, 0, 0, std::nullopt},
        {"no bundle", std::nullopt, gyms, 0, 0, "Prima"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const ownerprofile::Counts n = ownerprofile::counts(r.bundle);
        EXPECT_EQ(n.members, r.members);
        EXPECT_EQ(n.trainers, r.trainers);
        EXPECT_EQ(ownerprofile::gymName(r.bundle, r.gyms), r.gym);
    }
    EXPECT_EQ(ownerprofile::avatarLetter("laura"), "L");
    // An empty username still needs something to draw in the avatar.
    EXPECT_EQ(ownerprofile::avatarLetter(""), "?");
}

TEST(OwnerProfileScreen, ShowsTheOwnerTheCountsAndOpensSettingsAndTheGymPage)
{
    ProfileRig rig;
    // The active gym is what makes the public profile button visible, and its id ends up in the
    // route checked below.
    rig.app.container().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("gA")));
    OwnerProfileScreen* screen = rig.open();
    ASSERT_TRUE(waitUntil([&] { return screen->membersText() == "120"; }));
    EXPECT_EQ(screen->trainersText(), "4");
    EXPECT_EQ(screen->usernameLabel()->text(), "laura");
    // The bundle's "Sole" wins over "Palestra A" from the stored user.
    EXPECT_EQ(screen->gymLine()->text(), "Proprietario di Sole");
    EXPECT_EQ(screen->avatarLetter()->text(), "L");
    EXPECT_FALSE(screen->avatar()->params().url.has_value());

    // Pull-to-refresh reads the bundle again and follows it.
    const int before = rig.gets("/api/owner/dashboard-bundle");
    // This answer has no stats, so the counts must come from the lists: three members and an empty
    // trainers array, giving "3" and "0".
    rig.reload(QJsonObject{{"members", QJsonArray{1, 2, 3}}, {"trainers", QJsonArray{}},
                           {"settings", QJsonObject{{"gym_name", "Palestra Sole"}}}});
    // Exactly one more request: a refresh must not read the bundle twice.
    EXPECT_EQ(rig.gets("/api/owner/dashboard-bundle"), before + 1);
    ASSERT_TRUE(waitUntil([&] { return screen->membersText() == "3"; }));
    EXPECT_EQ(screen->trainersText(), "0");
    EXPECT_EQ(screen->gymLine()->text(), "Proprietario di Palestra Sole");
    EXPECT_FALSE(screen->pullArea()->isRefreshing());
    // With an empty bundle the old numbers must not linger: the count drops to 0 and the line goes
    // back to the gym name in the stored user.
    rig.reload(QJsonObject{});
    ASSERT_TRUE(waitUntil([&] { return screen->membersText() == "0"; }));
    EXPECT_EQ(screen->gymLine()->text(), "Proprietario di Palestra A");

    std::shared_ptr<AppNavigator> nav = rig.app.container().read(appNavigatorProvider);
    screen->settingsButton()->click();
    EXPECT_EQ(nav->location(), "/owner/settings");
    ASSERT_TRUE(screen->publicProfileButton()->isVisible());
    EXPECT_EQ(screen->publicProfileButton()->text(), "Vedi profilo pubblico palestra");
    EXPECT_FALSE(screen->publicProfileButton()->icon().isNull());
    screen->publicProfileButton()->click();
    EXPECT_EQ(nav->location(), "/owner/profile/gym/gA");

    // No active gym: no button.
    rig.app.container().set(activeGymIdProvider, std::optional<QString>());
    // Checked without waiting, so the button has to follow the provider as soon as it changes.
    EXPECT_FALSE(screen->publicProfileButton()->isVisible());
}

TEST(OwnerProfileScreen, PictureLetterAndAUserWithoutGyms)
{
    // A relative picture path, a full address, and no picture with an empty username, where the
    // letter becomes "?".
    const struct {
        const char* username;
        QJsonValue picture;
        std::optional<QString> url;
        const char* letter;
    } rows[] = {{"marta", "/media/me.jpg", ApiConfig::baseUrl() + "/media/me.jpg", "M"},
                {"marta", "https://cdn.example.org/a.jpg", QString("https://cdn.example.org/a.jpg"), "M"},
                {"", QJsonValue(), std::nullopt, "?"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.letter);
        // A fresh rig for each row, because the user is stored in the constructor.
        ProfileRig rig(QJsonArray{}, r.username, r.picture);
        // Emptied before open(), as the default bundle would supply the name "Sole" and make the
        // owner line appear.
        rig.bundle = QJsonObject{};
        OwnerProfileScreen* screen = rig.open();
        EXPECT_EQ(screen->avatarLetter()->text(), r.letter);
        // Compares just the path at the end of the address, for example "/media/me.jpg" for the
        // first row.
        if (r.url)
            EXPECT_TRUE(screen->avatar()->params().url.has_value() &&
                        screen->avatar()->params().url->endsWith(QUrl(*r.url).path()));
        else
            EXPECT_FALSE(screen->avatar()->params().url.has_value());
        // No gyms and nothing in the bundle: no owner line.
        EXPECT_FALSE(screen->gymLine()->isVisibleTo(screen));
        // isVisibleTo asks about the widget's own state within the screen, so the answer does not
        // depend on the window being shown.
        EXPECT_FALSE(screen->publicProfileButton()->isVisibleTo(screen));
    }
}

TEST(OwnerProfileScreen, TheDataExportSavesIndentedJsonOrSaysWhyNot)
{
    ProfileRig rig;
    const QJsonObject answer{{"utente", QJsonObject{{"nome", "Laura Ferrà 🏋️"}, {"palestre", QJsonArray{"A", "B"}}}}};
    rig.exportReply = Reply::json(answer);
    OwnerProfileScreen* screen = rig.open();

    // Through the page: "Esporta dati", then the first row.
    const QString path = rig.dir.filePath("export.json");
    rig.files->savePath = path;
    profileClick(screen->action("Esporta dati"));
    ASSERT_TRUE(waitUntil([&] { return !rig.noSheets(); }));
    // The rows for personal data, membership cards and the fiscal report; the tests here click
    // each of them.
    EXPECT_EQ(rig.overlay->sheets().last()->findChildren<OwnerGdprAction*>().size(), 3);
    clickSheetRow(rig.overlay, "Dati personali (GDPR)");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Esportazione salvata"; }));
    EXPECT_EQ(rig.files->saveTitle, "Salva esportazione");
    EXPECT_EQ(rig.files->suggestedName, "corvanta-export-" + rig.today() + ".json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_EQ(QJsonDocument::fromJson(written).object(), answer);
    // Checks the file's own bytes: two-space indentation and unescaped UTF-8, which the parsed
    // comparison above cannot tell.
    EXPECT_TRUE(written.contains("\n  \"utente\": {\n    \"nome\": \"Laura Ferrà 🏋️\""));
    EXPECT_EQ(screen->progressOpened(), 1);
    EXPECT_EQ(screen->progressClosed(), 1);
    EXPECT_TRUE(rig.noSheets());

    // Three ways to end without a saved file. Cancelling is silent, while a refused request and a
    // failed write both say so with the same opening words.
    const struct {
        const char* name;
        Reply reply;
        std::optional<QString> savePath;
        const char* snackStart; // "" for none
    } runs[] = {
        {"cancelled save", Reply::json(answer), std::nullopt, ""},
        {"refused", Reply::json(QJsonObject{{"detail", "Esportazione non disponibile"}}, 503), path,
         "Errore esportazione: "},
        {"unwritable", Reply::json(answer), rig.dir.filePath("manca/export.json"), "Errore esportazione: file non salvato ("},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        // Blanks the message left by the previous run, so the checks below read what this run
        // said.
        rig.overlay->showSnack(QString(), false, 10);
        rig.exportReply = r.reply;
        rig.files->savePath = r.savePath;
        // Taken before the run so that each outcome, the cancelled one included, is seen to close
        // exactly one progress dialog.
        const int closed = screen->progressClosed();
        testutil::run(screen->exportData());
        EXPECT_EQ(screen->progressClosed(), closed + 1);
        EXPECT_EQ(screen->progressOpened(), screen->progressClosed());
        EXPECT_TRUE(rig.noSheets());
        if (QString(r.snackStart).isEmpty())
            EXPECT_TRUE(rig.snack().isEmpty()) << rig.snack().toStdString();
        else
            EXPECT_TRUE(rig.snack().startsWith(r.snackStart)) << rig.snack().toStdString();
        EXPECT_NE(rig.snack(), "Esportazione salvata");
    }
}

TEST(OwnerProfileScreen, TheCardExportAsksWithTheChoicesAndSavesUnderItsOwnName)
{
    ProfileRig rig;
    OwnerProfileScreen* screen = rig.open();
    const QByteArray csv("codice_fiscale;nome\nRSSMRA80A01H501U;Mario\n");
    // The two counts in the headers feed the snack message. The file name in Content-Disposition
    // differs on purpose from the expected one: the suggested name is built from the chosen code
    // and the date.
    rig.csvReply = Reply::bytes(csv, "text/csv")
                       .withHeader("x-tesseramento-rows", "42")
                       .withHeader("x-tesseramento-incomplete", "5")
                       .withHeader("Content-Disposition", R"(attachment; filename="altro.csv")");
    const QString path = rig.dir.filePath("t.csv");
    rig.files->savePath = path;

    // Chooser, card chooser, picker: "Generico (tutti i campi)", the filter left as it is.
    fireAndForget(screen->showExportChooser(), "[Test]");
    clickSheetRow(rig.overlay, "Tesseramento EPS");
    clickSheetRow(rig.overlay, "Esporta CSV per il portale");
    // Waits for the sheet that holds the field and not merely for some sheet, since the choosers
    // before it are sheets too.
    ASSERT_TRUE(waitUntil([&] { return !rig.noSheets() && rig.overlay->sheets().last()->findChild<QComboBox*>("tesseramentoEpsField"); }));
    AppSheet* picker = rig.overlay->sheets().last();
    auto* eps = picker->findChild<QComboBox*>("tesseramentoEpsField");
    EXPECT_EQ(eps->currentData().toString(), "csen");
    EXPECT_EQ(picker->findChild<QComboBox*>("tesseramentoFilterField")->currentData().toString(), "pending");
    // Changes the code from its default "csen" to "generic"; the request, the file name and the
    // message below must follow the change.
    eps->setCurrentIndex(eps->findText("Generico (tutti i campi)"));
    profileClick(picker->findChild<QPushButton*>("tesseramentoDownload"));
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("CSV salvato"); }));
    const QList<RecordedRequest> asked = rig.app.backend().requestsTo("GET", "/api/owner/tesseramento/export-csv");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().queryItem("eps_code"), "generic");
    EXPECT_EQ(asked.first().queryItem("filter"), "pending");
    EXPECT_EQ(rig.files->saveTitle, "Salva CSV tesseramento");
    EXPECT_EQ(rig.files->suggestedName, "tesseramento-generic-" + rig.today() + ".csv");
    // Five incomplete members take the plural "soci", and the code appears in upper case. The row
    // count is the header's 42, although the body has a single data row.
    EXPECT_EQ(rig.snack(), "CSV salvato (42 righe). Attenzione: 5 soci con dati incompleti (Codice Fiscale / Cognome / "
                           "Data Nascita) — il portale GENERIC li scarterà. Completa l'anagrafica prima del caricamento.");
    EXPECT_EQ(rig.overlay->currentSnack()->property("snackBackground").value<QColor>(), OwnerProfilePalette::warning);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte, as the download must be saved without being rewritten.
    EXPECT_EQ(f.readAll(), csv);
    EXPECT_TRUE(rig.noSheets());

    // No headers: 0 rows, the plain message.
    rig.csvReply = Reply::bytes(csv, "text/csv");
    // Called directly, without the choosers. A missing incomplete count is taken as none, so the
    // message names the portal and carries no warning.
    testutil::run(screen->downloadTesseramentoCsv("csen", "all"));
    EXPECT_EQ(rig.snack(), "CSV salvato (0 righe). Caricalo sul portale CSEN.");

    // A cancelled save: nothing said, no progress dialog left.
    rig.overlay->showSnack(QString(), false, 10);
    // An empty savePath is how the fake picker answers that the user cancelled.
    rig.files->savePath.reset();
    testutil::run(screen->downloadTesseramentoCsv("uisp", "renewals"));
    EXPECT_TRUE(rig.snack().isEmpty());
    EXPECT_TRUE(rig.noSheets());
    EXPECT_EQ(screen->progressOpened(), screen->progressClosed());

    // A failed export: its raw body is no map, so the fixed text.
    rig.csvReply = Reply::bytes("Internal error", "text/plain", 500);
    testutil::run(screen->downloadTesseramentoCsv("csen", "pending"));
    EXPECT_EQ(rig.snack(), "Esportazione fallita");
    EXPECT_TRUE(rig.noSheets());
}

TEST(OwnerProfileScreen, TheImportSendsTheFileAndShowsTheReportAfterTheProgress)
{
    ProfileRig rig;
    OwnerProfileScreen* screen = rig.open();
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, "\x01b" would become the single byte 0x1b and swallow the b.
    const char xlsxBytes[] = "PK\x03\x04\x00\x01" "binary";
    // The explicit length keeps the zero byte in the middle, where a plain C string would end.
    // sizeof counts 13 with the terminator, so 12 bytes are passed.
    const QByteArray xlsx(xlsxBytes, sizeof xlsxBytes - 1);
    rig.files->toOpen = PickedMedia{xlsx, "risposta portale.xlsx"};
    // Started without waiting, because the row has to be clicked while the chooser is open.
    fireAndForget(screen->showTesseramentoActionChooser(), "[Test]");
    clickSheetRow(rig.overlay, "Importa risposta portale");
    ASSERT_TRUE(waitUntil([&] {
        return !rig.noSheets() && rig.overlay->sheets().last()->findChild<TesseramentoImportResultDialog*>();
    }));
    // The progress dialog closed before the report opened.
    EXPECT_EQ(rig.overlay->sheets().size(), 1);
    EXPECT_EQ(screen->progressOpened(), 1);
    EXPECT_EQ(screen->progressClosed(), 1);
    EXPECT_EQ(rig.files->openTitle, "Seleziona la risposta del portale EPS");
    const QList<RecordedRequest> sent = rig.app.backend().requestsTo("POST", "/api/owner/tesseramento/import-csv");
    ASSERT_EQ(sent.size(), 1);
    // A single form part carries the file; its name, with the space, and its bytes must arrive
    // unchanged.
    ASSERT_EQ(sent.first().formParts().size(), 1);
    EXPECT_EQ(sent.first().formParts().first().name, "file");
    EXPECT_EQ(sent.first().formParts().first().filename, "risposta portale.xlsx");
    EXPECT_EQ(sent.first().formParts().first().data, xlsx);
    // Closed here because the runs below expect that no sheet is left.
    rig.overlay->sheets().last()->close();

    // A refusal with a detail shows that text as it stands; a connection dropped without an answer
    // has no detail, so the fixed text appears.
    const struct {
        Reply reply;
        const char* text;
    } failures[] = {{Reply::json(QJsonObject{{"detail", "Colonna numero tessera assente"}}, 422),
                     "Colonna numero tessera assente"},
                    {Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer), "Importazione fallita"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        rig.importReply = f.reply;
        testutil::run(screen->pickAndImportTesseramentoCsv());
        EXPECT_EQ(rig.snack(), f.text);
        EXPECT_TRUE(rig.noSheets());
    }
    // Nothing picked: nothing sent.
    const qsizetype posts = rig.app.backend().requestsTo("POST", "/api/owner/tesseramento/import-csv").size();
    // With no file to open, the fake picker answers as if the user had cancelled.
    rig.files->toOpen.reset();
    testutil::run(screen->pickAndImportTesseramentoCsv());
    EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/tesseramento/import-csv").size(), posts);
    EXPECT_EQ(screen->progressOpened(), screen->progressClosed());
}

TEST(OwnerProfileScreen, TheFiscalRowOpensSettingsAndLegalPagesGoToTheBrowser)
{
    ProfileRig rig;
    OwnerProfileScreen* screen = rig.open();
    fireAndForget(screen->showExportChooser(), "[Test]");
    clickSheetRow(rig.overlay, "Report fiscale per commercialista");
    std::shared_ptr<AppNavigator> nav = rig.app.container().read(appNavigatorProvider);
    // The query part matters: it takes the owner to the fiscal section and not just to the
    // settings page.
    ASSERT_TRUE(waitUntil([&] { return nav->location() == "/owner/settings?section=fiscale"; })) << nav->location().toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.noSheets(); }));

    // The stand-in's loopback http base, a local backend's, is opened.
    const QString base = ApiConfig::baseUrl();
    profileClick(screen->action("Privacy Policy"));
    ASSERT_EQ(rig.opener->opened.size(), 1);
    EXPECT_EQ(rig.opener->opened.first().toString(), base + "/privacy");
    // Plain http to another host is refused by the opener: said so.
    ApiConfig::setBaseUrl("http://example.com");
    profileClick(screen->action("Termini di Servizio"));
    EXPECT_EQ(rig.snack(), "Impossibile aprire http://example.com/terms");
    // Still one: the refused address must not have reached the list of opened ones.
    EXPECT_EQ(rig.opener->opened.size(), 1);
    // An https address is opened.
    ApiConfig::setBaseUrl("https://127.0.0.1:9");
    profileClick(screen->action("Cookie Policy"));
    // Restored before the assertions, so that a fatal one cannot leave the changed address to the
    // tests that run afterwards.
    ApiConfig::setBaseUrl(base);
    ASSERT_EQ(rig.opener->opened.size(), 2);
    EXPECT_EQ(rig.opener->opened.last().toString(), "https://127.0.0.1:9/cookies");
}
