/*
 * Drives the medical certificate sheet from the outside: a test opens it with a JSON record,
 * presses buttons by their Italian text, and then compares the requests a scripted backend
 * received, the message shown and the number of change reports. Camera, file picker, link opener
 * and poll timer are replaced through provider overrides, so no device or real waiting is needed
 * for them. Sheets, dialogs and requests run asynchronously, so nearly every step waits for a
 * visible result before the next one. The last test checks the badge and the file name helpers
 * without a sheet.
 */
#include "features/records/certificate_detail_sheet.h"

#include "core/config/api_config.h"
#include "core/platform/camera_scanner.h"
#include "core/platform/image_picker.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "features/live/websocket_service.h"
#include "features/records/records_glyphs.h"
#include "features/records/records_phone_session.h"
#include "kit/camera_photo_sheet.h"
#include "support/fake_camera_scanner.h"
#include "support/manual_timers.h"
#include "support/record_fixture.h"
#include "support/recording_url_opener.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Upload, update and delete paths end in the client's id, approve and reject paths in the
// certificate's id, 41, which cdCertificate also uses. Mixing up the two ids would miss the
// registered route.
const QString kCdClient = QStringLiteral("m-7");
const QString kCdUpload = QStringLiteral("/api/staff/upload-certificate/m-7");
const QString kCdUpdate = QStringLiteral("/api/staff/update-certificate/m-7");
const QString kCdDelete = QStringLiteral("/api/staff/delete-certificate/m-7");
const QString kCdApprove = QStringLiteral("/api/staff/approve-certificate/41");
const QString kCdReject = QStringLiteral("/api/staff/reject-certificate/41");
const QString kCdSession = QStringLiteral("/api/staff/photo-snap-session");
const QString kCdStatus = QStringLiteral("/api/staff/photo-snap-session/tok-cd/status");

// Answers at once with the path a test has set. An empty path gives an empty list, as if nothing
// had been picked.
class CdFolderPicker : public ImagePicker {
public:
    QString path;

protected:
    QCoro::Task<QStringList> choosePaths(bool) override
    {
        QStringList out;
        if (!path.isEmpty())
            out << path;
        co_return out;
    }
};

// Keys in extra replace the defaults or are added to them, so a test names just what differs.
// There is no approval_status by default, which is a case of its own for the sheet.
QJsonObject cdCertificate(const QJsonObject& extra = {})
{
    QJsonObject c{{"id", 41}, {"status", "valid"}, {"expiration_date", "2027-05-01"}, {"filename", "cert.jpg"},
                  {"file_url", "/media/cert.jpg"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

// With CORVANTA_SCREENSHOT_DIR set, the window as shown.
void cdShot(QWidget& window, const char* name)
{
    // The result of save is not checked, so a folder that can't be written to costs the picture
    // but doesn't fail the test.
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(dir + "/" + name + ".png");
}

} // namespace

// The constructor puts the fakes in place before a test body can open a sheet. The fixture keeps a
// shared pointer to each fake, so a test can steer it or look into it while the sheet uses it.
class CertificateSheetTest : public ::testing::Test, public RecordSheetFixture {
protected:
    CertificateSheetTest()
        : RecordSheetFixture(QStringLiteral("staff"))
    {
        timers = std::make_shared<testutil::ManualTimerSource>();
        opener = std::make_shared<RecordingUrlOpener>();
        picker = std::make_shared<CdFolderPicker>();
        cameras = std::make_shared<FakeCameraScannerFactory>();
        c().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<ImagePicker>(imagePickerProvider, picker);
        c().overrideWith<CameraScannerFactory>(cameraScannerFactoryProvider, cameras);
        // Default answers for the two routes that several tests need. Registering the same method
        // and path again replaces the answer, which the phone and delete tests rely on.
        backend().on("POST", kCdUpload, Reply::json(QJsonObject{{"id", 42}}));
        backend().on("POST", kCdSession, Reply::json(QJsonObject{{"token", "tok-cd"}, {"url", "https://x.test/p/tok-cd"}}));
    }

    // Starts the sheet without awaiting its task, then waits until it is visible. The outcome of
    // the wait is dropped here, so callers must check the returned pointer. An earlier certificate
    // sheet has to be gone first, as the lookup goes by type and could return the old one.
    CertificateDetailSheet* open(std::optional<QJsonObject> cert, std::optional<QJsonObject> waiver = std::nullopt)
    {
        CertificateSheetInputs in;
        in.clientId = kCdClient;
        in.clientName = QStringLiteral("Anna Maria Bianchi");
        in.certificate = std::move(cert);
        in.waiver = std::move(waiver);
        // Counts the reports to the sheet's owner. Tests compare the number, so a missing report
        // and a double one both fail.
        in.onChanged = [this] { ++changes; };
        fireAndForget(showCertificateDetailSheet(&window, c(), in), "[Test]");
        CertificateDetailSheet* sheet = nullptr;
        waitUntil([&] {
            sheet = sheetContent<CertificateDetailSheet>();
            return sheet && sheet->isVisible();
        });
        return sheet;
    }
    // Goes through the open sheets by the object name of their content. Hidden ones are passed
    // over, so a sheet that is on its way out but already hidden doesn't match.
    QWidget* sheetNamed(const QString& name)
    {
        for (AppSheet* s : overlay->sheets())
            if (s->isVisible() && s->content() && s->content()->objectName() == name)
                return s->content();
        return nullptr;
    }
    // Waits for a button that is both visible and enabled, since buttons disappear while a request
    // runs. The lookup is repeated on each try because the content may have been rebuilt
    // meanwhile. False means the button didn't turn up in time.
    bool press(QWidget* root, const QString& text)
    {
        QAbstractButton* b = nullptr;
        if (!waitUntil([&] {
                b = testutil::visibleButton(root, text);
                return b && b->isEnabled();
            }))
            return false;
        b->click();
        return true;
    }
    // The key completes an object name: "qr" looks for "photoSource_qr". The chooser opens some
    // time after the button press, so both it and its entry are waited for.
    bool choose(const QString& key)
    {
        QPushButton* entry = nullptr;
        if (!waitUntil([&] {
                QWidget* chooser = sheetNamed(QStringLiteral("photoSourceChooser"));
                entry = chooser ? chooser->findChild<QPushButton*>(QStringLiteral("photoSource_") + key) : nullptr;
                return entry && entry->isVisible();
            }))
            return false;
        entry->click();
        return true;
    }
    // Picks day in the open date picker and presses "OK".
    bool pickDay(const QDate& day)
    {
        QWidget* picker = nullptr;
        if (!waitUntil([&] { return (picker = sheetNamed(QStringLiteral("datePickerSheet"))) != nullptr; }))
            return false;
        // Selecting a date leaves the picker open; the day is handed on by pressing "OK".
        picker->findChild<QCalendarWidget*>()->setSelectedDate(day);
        return press(picker, QStringLiteral("OK"));
    }
    QString snack() const { return overlay->currentSnackText(); }
    int count(const QString& method, const QString& path) { return backend().requestsTo(method, path).size(); }
    // With no such request the result is an empty object, so a comparison fails normally instead
    // of last() running on an empty list.
    QJsonObject lastBody(const QString& method, const QString& path)
    {
        const auto rs = backend().requestsTo(method, path);
        return rs.isEmpty() ? QJsonObject() : rs.last().json().toObject();
    }
    // isVisibleTo(root) leaves out the state of the widgets above root. Hidden badges are skipped,
    // and of several visible ones the last found counts.
    QLabel* badgeIn(QWidget* root)
    {
        QLabel* found = nullptr;
        for (QLabel* l : root->findChildren<QLabel*>(QStringLiteral("certStatusBadge")))
            if (l->isVisibleTo(root))
                found = l;
        return found;
    }
    // The same search for the sheet's body. Tests call this again after each action instead of
    // keeping the pointer, because a change of state can put another body in place.
    QWidget* content(CertificateDetailSheet* sheet)
    {
        QWidget* last = nullptr;
        for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("certContent")))
            if (w->isVisibleTo(sheet))
                last = w;
        return last;
    }

    std::shared_ptr<testutil::ManualTimerSource> timers;
    std::shared_ptr<RecordingUrlOpener> opener;
    std::shared_ptr<CdFolderPicker> picker;
    std::shared_ptr<FakeCameraScannerFactory> cameras;
    // Holds the picture for the gallery test and is deleted with its contents when the fixture
    // goes.
    QTemporaryDir folder;
    int changes = 0;
};

TEST_F(CertificateSheetTest, WhatTheSheetShowsFollowsTheRecord)
{
    // Expected view of one record: stato stands for the "Stato" heading, approve for the pair
    // "Approva" and "Rifiuta", badge for the validity pill, and shown for labels that must be
    // there word for word.
    struct Case {
        const char* name;
        std::optional<QJsonObject> cert;
        bool stato;
        bool approve;
        bool badge;
        QStringList shown;
    };
    // An approval state takes the place of the validity pill, and just the pending one offers the
    // two decision buttons. Dates appear in short Italian form without a leading zero: 2027-05-01
    // becomes "1 mag 2027".
    const Case cases[] = {
        {"no approval state", cdCertificate(), false, false, true, {"Valido", "1 mag 2027"}},
        {"pending",
         cdCertificate({{"approval_status", "pending"}}),
         true,
         true,
         false,
         {"In attesa di verifica"}},
        {"rejected, reason",
         cdCertificate({{"approval_status", "rejected"}, {"rejection_reason", "Illeggibile"}}),
         true,
         false,
         false,
         {"Rifiutato", "Illeggibile"}},
        {"none",
         std::nullopt,
         false,
         false,
         false,
         {"Nessun certificato medico", "Carica un certificato medico sportivo per questo cliente"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CertificateDetailSheet* sheet = k.cert ? open(k.cert, QJsonObject{{"id", "wv-1"}, {"signed_at", "2025-09-03T18:40:00"}})
                                               : open(k.cert);
        ASSERT_NE(sheet, nullptr);
        QWidget* root = content(sheet);
        cdShot(window, (std::string("certificate_sheet_") + k.name).c_str());
        const QStringList labels = testutil::visibleLabels(root);
        // contains compares whole labels, so a longer text that merely includes "Stato" would not
        // count. On failure all labels found are printed.
        EXPECT_EQ(labels.contains("Stato"), k.stato) << labels.join('|').toStdString();
        EXPECT_EQ(testutil::visibleButton(root, "Approva") != nullptr, k.approve);
        EXPECT_EQ(testutil::visibleButton(root, "Rifiuta") != nullptr, k.approve);
        EXPECT_EQ(badgeIn(root) != nullptr, k.badge);
        for (const QString& s : k.shown)
            EXPECT_TRUE(labels.contains(s)) << s.toStdString() << " in " << labels.join('|').toStdString();
        // Without a certificate the sheet is lower, 0.40 against 0.65, and offers uploading but
        // not deleting.
        if (!k.cert) {
            EXPECT_DOUBLE_EQ(sheet->fraction(), 0.40);
            EXPECT_NE(testutil::visibleButton(root, "Carica Certificato"), nullptr);
            EXPECT_EQ(testutil::visibleButton(root, "Elimina Certificato"), nullptr);
        } else {
            EXPECT_DOUBLE_EQ(sheet->fraction(), 0.65);
        }
        AppSheet::of(sheet)->close();
        // The next round's open would find this sheet again if it were still there.
        ASSERT_TRUE(waitUntil([&] { return sheetContent<CertificateDetailSheet>() == nullptr; }));
    }
}

TEST_F(CertificateSheetTest, FileBoxIconsAndFileAddresses)
{
    // The icon follows the last extension of the file name, whatever its case: "cert.pdf.jpg" is
    // an image. The address used here has no extension, so it can't be the source of the answer.
    const struct {
        const char* file;
        RecordGlyph glyph;
    } icons[] = {{"CERT.PDF", RecordGlyph::pdf}, {"cert.pdf.jpg", RecordGlyph::image}};
    for (const auto& k : icons) {
        CertificateDetailSheet* sheet = open(cdCertificate({{"filename", k.file}, {"file_url", "https://files.test/c"}}));
        ASSERT_NE(sheet, nullptr);
        auto* icon = content(sheet)->findChild<RecordGlyphIcon*>(QStringLiteral("certFileIcon"));
        ASSERT_NE(icon, nullptr) << k.file;
        EXPECT_EQ(icon->glyph(), k.glyph) << k.file;
        AppSheet::of(sheet)->close();
        ASSERT_TRUE(waitUntil([&] { return sheetContent<CertificateDetailSheet>() == nullptr; }));
    }
    const QString base = ApiConfig::baseUrl();
    // Empty stays empty, a full http address passes unchanged, and a relative path gets the base
    // with exactly one slash between, whether or not it brings its own.
    EXPECT_EQ(certificate::fullUrl(""), "");
    EXPECT_EQ(certificate::fullUrl("http://x/c.pdf"), "http://x/c.pdf");
    EXPECT_EQ(certificate::fullUrl("media/c.png"), base + "/media/c.png");
    EXPECT_EQ(certificate::fullUrl("/media/c.png"), base + "/media/c.png");
    // However the path is written, the API's host is the one asked.
    for (const char* path : {"//evil.test/c.png", "@evil.test/c.png", "\\\\evil.test\\c.png", ":99/c.png"}) {
        const QString url = certificate::fullUrl(path);
        // Joined to the base without a slash, "@evil.test/c.png" would turn the API's host into
        // user info and ":99/c.png" would set another port. Host and port are therefore compared
        // separately; an empty result is accepted too.
        EXPECT_TRUE(url.isEmpty() || QUrl(url).host() == QUrl(base).host()) << path << " -> " << url.toStdString();
        EXPECT_TRUE(url.isEmpty() || QUrl(url).port() == QUrl(base).port()) << path;
    }

    // An address the opener refuses: nothing opens, the sheet says so.
    CertificateDetailSheet* sheet = open(cdCertificate({{"file_url", "http://x/c.pdf"}, {"filename", "c.pdf"}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Visualizza Documento"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Impossibile aprire il file"; }));
    EXPECT_TRUE(opener->opened.isEmpty());
    AppSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] { return sheetContent<CertificateDetailSheet>() == nullptr; }));
    // No address: the button is off.
    sheet = open(cdCertificate({{"file_url", ""}}));
    ASSERT_NE(sheet, nullptr);
    // The button is looked up directly because press waits for an enabled one and would run into
    // its timeout.
    QAbstractButton* view = testutil::visibleButton(content(sheet), "Visualizza Documento");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isEnabled());
}

TEST_F(CertificateSheetTest, DeleteAsksNamingTheClientThenClosesOnce)
{
    // The first attempt fails with status 500. The backend's detail text must reach the user
    // behind "Errore: ", nothing is reported as changed, and the sheet stays usable for a second
    // try.
    backend().on("DELETE", kCdDelete, Reply::json(QJsonObject{{"detail", "Archivio non raggiungibile"}}, 500));
    CertificateDetailSheet* sheet = open(cdCertificate());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Elimina Certificato"));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The confirmation has no object name to go by here, so it is recognised by its "Elimina"
        // button and by lacking "Elimina Certificato", which belongs to the sheet.
        for (AppSheet* s : overlay->sheets())
            if (s->isVisible() && s->content() != sheet && testutil::visibleButton(s->content(), "Elimina") &&
                !testutil::visibleButton(s->content(), "Elimina Certificato"))
                dialog = s->content();
        return dialog != nullptr;
    }));
    const QStringList asked = testutil::visibleLabels(dialog);
    EXPECT_TRUE(asked.contains("Eliminare il certificato di Anna Maria Bianchi? Questa azione non è reversibile."))
        << asked.join('|').toStdString();
    ASSERT_TRUE(press(dialog, "Elimina"));
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("Errore: "); }));
    EXPECT_EQ(snack(), "Errore: Archivio non raggiungibile");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(sheet->isBusy());
    ASSERT_NE(testutil::visibleButton(content(sheet), "Elimina Certificato"), nullptr);

    backend().on("DELETE", kCdDelete, Reply::empty());
    ASSERT_TRUE(press(content(sheet), "Elimina Certificato"));
    // Without this reset the wait below would end at once with the pointer to the first
    // confirmation.
    dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : overlay->sheets())
            if (s->isVisible() && s->content() != sheet && !testutil::visibleButton(s->content(), "Elimina Certificato") &&
                testutil::visibleButton(s->content(), "Elimina"))
                dialog = s->content();
        return dialog != nullptr;
    }));
    ASSERT_TRUE(press(dialog, "Elimina"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Certificato eliminato"; }));
    // Two requests, one refused and one accepted, but a single report of a change.
    EXPECT_EQ(count("DELETE", kCdDelete), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(waitUntil([&] { return sheetContent<CertificateDetailSheet>() == nullptr; }));
}

TEST_F(CertificateSheetTest, RedateShowsTheStateTheBackendAnswered)
{
    // The answer carries a status and no date. The badge must therefore change to "Valido" because
    // of the answer, while the new date on display has to come from the day picked.
    backend().on("PUT", kCdUpdate, Reply::json(QJsonObject{{"status", "valid"}}));
    CertificateDetailSheet* sheet = open(cdCertificate({{"status", "expired"}, {"expiration_date", "2024-01-10"}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(badgeIn(content(sheet)), nullptr);
    EXPECT_EQ(badgeIn(content(sheet))->text(), "Scaduto");
    ASSERT_TRUE(press(content(sheet), "Modifica Scadenza"));
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("datePickerSheet") != nullptr; }));
    EXPECT_TRUE(testutil::visibleLabels(sheetNamed("datePickerSheet")).contains("Nuova scadenza"));
    // The picker starts on the certificate's present expiry, even though that day has passed.
    EXPECT_EQ(sheetNamed("datePickerSheet")->findChild<QCalendarWidget*>()->selectedDate(), QDate(2024, 1, 10));
    ASSERT_TRUE(pickDay(QDate(2026, 3, 5)));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Scadenza aggiornata"; }));
    // The whole body is compared, so an extra field sent along would fail as well.
    EXPECT_EQ(lastBody("PUT", kCdUpdate), (QJsonObject{{"expiration_date", "2026-03-05"}}));
    EXPECT_EQ(changes, 1);
    // The badge is fetched afresh on each try, since the one that read "Scaduto" may have been
    // replaced.
    ASSERT_TRUE(waitUntil([&] { return badgeIn(content(sheet)) && badgeIn(content(sheet))->text() == "Valido"; }));
    EXPECT_TRUE(testutil::visibleLabels(content(sheet)).contains("5 mar 2026"));
    EXPECT_EQ(sheet->certificate()->value("status").toString(), "valid");
    EXPECT_NE(sheetContent<CertificateDetailSheet>(), nullptr);
}

TEST_F(CertificateSheetTest, RejectSendsTheTrimmedReasonAndApprovalNeedsAnId)
{
    backend().on("POST", kCdReject, Reply::empty());
    CertificateDetailSheet* sheet = open(cdCertificate({{"approval_status", "pending"}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Rifiuta"));
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("certRejectDialog") != nullptr; }));
    QWidget* dialog = sheetNamed("certRejectDialog");
    EXPECT_TRUE(testutil::visibleLabels(dialog).contains("Rifiutare il certificato di Anna Maria Bianchi?"));
    // Three spaces trim to an empty reason. The rejection still goes out, and with the reason key
    // present, which the comparison below tells apart from an empty body.
    dialog->findChild<QPlainTextEdit*>()->setPlainText("   ");
    ASSERT_TRUE(press(dialog, "Rifiuta"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Certificato rifiutato"; }));
    EXPECT_EQ(lastBody("POST", kCdReject), (QJsonObject{{"reason", ""}}));
    EXPECT_EQ(changes, 1);

    // Without an id approval does nothing; with one that is not a number it fails aloud.
    sheet = open(cdCertificate({{"approval_status", "pending"}, {"id", QJsonValue::Null}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Approva"));
    // Gives a wrongly started approval the chance to run before the busy state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isBusy());
    AppSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] { return sheetContent<CertificateDetailSheet>() == nullptr; }));
    sheet = open(cdCertificate({{"approval_status", "pending"}, {"id", "c-41"}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Approva"));
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("Errore: "); }));
    // An id like "c-41" must not be cut down to 41, which would approve some other certificate.
    // The one change counted so far is the rejection above.
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/approve-certificate/41").size(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(CertificateSheetTest, ClosedDuringARequestShowsNothingButStillReports)
{
    // The delay keeps the answer back until answerDelayedNow, so the sheet can be closed while the
    // request is certainly still open.
    backend().on("POST", kCdApprove, Reply::empty().withDelay(60000));
    CertificateDetailSheet* sheet = open(cdCertificate({{"approval_status", "pending"}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Approva"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCdApprove) == 1; }));
    EXPECT_TRUE(sheet->isBusy());
    // Busy: a ring in place of every button.
    EXPECT_EQ(testutil::visibleButton(content(sheet), "Elimina Certificato"), nullptr);
    // Remembered before closing, so that any message added later shows up as a difference.
    const QString before = snack();
    AppSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] { return sheetContent<CertificateDetailSheet>() == nullptr; }));
    backend().answerDelayedNow();
    // The approval went through on the backend, so the owner must hear of it even though the sheet
    // is gone. Events are then processed once more to let a late message appear before the
    // comparison.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    QCoreApplication::processEvents();
    EXPECT_NE(snack(), "Certificato approvato");
    EXPECT_EQ(snack(), before);
}

TEST_F(CertificateSheetTest, PhonePhotoWaitsForItsDataAndCancelStopsPolling)
{
    // Scripted answers by request number: "uploaded" without photo data, a server error,
    // "waiting", and from the fourth on the photo itself. The first three must all keep the dialog
    // open and polling.
    int polls = 0;
    backend().on("GET", kCdStatus, [&polls](const standin::RecordedRequest&) {
        ++polls;
        if (polls == 1)
            return Reply::json(QJsonObject{{"status", "uploaded"}});
        if (polls == 2)
            return Reply::json(QJsonObject{{"detail", "boom"}}, 500);
        if (polls == 3)
            return Reply::json(QJsonObject{{"status", "waiting"}});
        return Reply::json(QJsonObject{{"status", "uploaded"}, {"photo_data", "UEhPTkU="}});
    });
    CertificateDetailSheet* sheet = open(std::nullopt);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Carica Certificato"));
    ASSERT_TRUE(choose("qr"));
    QrPhotoDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<QrPhotoDialog>()) != nullptr && dialog->isVisible(); }));
    const QStringList texts = testutil::visibleLabels(dialog);
    EXPECT_TRUE(texts.contains("Foto dal Telefono"));
    EXPECT_TRUE(texts.contains("In attesa della foto..."));
    EXPECT_EQ(dialog->link(), "https://x.test/p/tok-cd");
    EXPECT_FALSE(dialog->qrCode()->pixmap().isNull());
    // Its fade-in over, for the picture.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("sheetDialog")))
            if (w->graphicsEffect())
                return false;
        return true;
    }));
    cdShot(window, "certificate_qr_dialog");
    // Each round stops 1 ms short of the interval, checks that nothing was sent, then adds the
    // last one: with 2 s that is 1999 + 1. Round 1 thus goes from 0 requests to 1.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(polls, i - 1);
        timers->advance(RemoteSessionDialog::kPollInterval.count() - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(polls, i - 1) << "no request before 2 s";
        timers->advance(1);
        ASSERT_TRUE(waitUntil([&] { return polls == i && !dialog->isClosed() && dialog->polls() == i; }));
        // One request at a time: the next is armed only once this one is answered.
        ASSERT_TRUE(waitUntil([&] { return timers->armedCount() == 1; }));
        EXPECT_NE(sheetContent<QrPhotoDialog>(), nullptr);
    }
    // The fourth request brings the data; the dialog closes by itself and the date picker follows.
    timers->advance(RemoteSessionDialog::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return sheetContent<QrPhotoDialog>() == nullptr; }));
    ASSERT_TRUE(pickDay(QDate::currentDate().addDays(30)));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Certificato caricato"; }));
    const QJsonObject body = lastBody("POST", kCdUpload);
    // Phone data is passed on exactly as received, without the data URL prefix that camera and
    // gallery photos get.
    EXPECT_EQ(body.value("file_data").toString(), "UEhPTkU=");
    EXPECT_EQ(body.value("filename").toString(), "certificato_medico_anna_maria_bianchi.jpg");
    EXPECT_EQ(body.value("expiration_date").toString(), QDate::currentDate().addDays(30).toString(Qt::ISODate));
    EXPECT_EQ(changes, 1);
    EXPECT_NE(sheetContent<CertificateDetailSheet>(), nullptr);

    // "Annulla": no status request follows, nothing uploads.
    const int before = polls;
    ASSERT_TRUE(press(content(sheet), "Carica Certificato"));
    ASSERT_TRUE(choose("qr"));
    ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<QrPhotoDialog>()) != nullptr; }));
    ASSERT_TRUE(press(dialog, "Annulla"));
    ASSERT_TRUE(waitUntil([&] { return sheetContent<QrPhotoDialog>() == nullptr; }));
    // Three intervals go by at once, so a timer left armed by the cancelled dialog would show up
    // as another request.
    timers->advance(RemoteSessionDialog::kPollInterval.count() * 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(polls, before);
    EXPECT_EQ(sheetNamed("datePickerSheet"), nullptr);
    EXPECT_EQ(count("POST", kCdUpload), 1);

    // A session without token: no dialog, no message.
    backend().on("POST", kCdSession, Reply::json(QJsonObject{{"token", ""}, {"url", ""}}));
    const QString shown = snack();
    ASSERT_TRUE(press(content(sheet), "Carica Certificato"));
    ASSERT_TRUE(choose("qr"));
    // The third session request, after the completed run and the cancelled one. The chooser must
    // be gone too before the absence of a dialog means anything.
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCdSession) == 3; }));
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("photoSourceChooser") == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetContent<QrPhotoDialog>(), nullptr);
    EXPECT_EQ(snack(), shown);
}

TEST_F(CertificateSheetTest, CameraAndGalleryPhotosTravelAsDataUrlsNamedByTheirSource)
{
    // Too large in both directions for 2000 x 2800. The height needs the stronger reduction, 2800
    // / 3600, and 2400 * 2800 / 3600 gives 1866 after rounding down.
    QImage shot(2400, 3600, QImage::Format_RGB32);
    shot.fill(Qt::white);
    cameras->picture = shot;
    CertificateDetailSheet* sheet = open(cdCertificate());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(content(sheet), "Sostituisci"));
    ASSERT_TRUE(choose("camera"));
    CameraPhotoSheet* camera = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (camera = sheetContent<CameraPhotoSheet>()) && camera->isVisible(); }));
    ASSERT_TRUE(press(camera, "Scatta"));
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("datePickerSheet") != nullptr; }));
    EXPECT_TRUE(testutil::visibleLabels(sheetNamed("datePickerSheet")).contains("Scadenza certificato"));
    // A new upload proposes a day one year ahead, unlike a change of date, which starts from the
    // current expiry.
    EXPECT_EQ(sheetNamed("datePickerSheet")->findChild<QCalendarWidget*>()->selectedDate(), QDate::currentDate().addDays(365));
    ASSERT_TRUE(pickDay(QDate::currentDate().addDays(100)));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCdUpload) == 1; }));
    QJsonObject body = lastBody("POST", kCdUpload);
    EXPECT_EQ(body.value("filename").toString(), "certificato_medico_anna_maria_bianchi.jpg");
    const QString data = body.value("file_data").toString();
    EXPECT_TRUE(data.startsWith("data:image/jpeg;base64,"));
    QImage decoded;
    // The picture's base64 text begins after the comma of the data URL. Decoding it proves the
    // size that was really sent.
    decoded.loadFromData(QByteArray::fromBase64(data.mid(data.indexOf(',') + 1).toLatin1()));
    // Within 2000 x 2800.
    EXPECT_EQ(decoded.size(), QSize(1866, 2800));
    // The request is recorded before the sheet has dealt with its answer, so the message marks the
    // real end of the first upload.
    ASSERT_TRUE(waitUntil([&] { return snack() == "Certificato caricato"; }));

    QImage scan(40, 30, QImage::Format_RGB32);
    scan.fill(Qt::gray);
    // The capital extension is deliberate input: the upload's name must end in ".jpeg", in lower
    // case but not shortened to "jpg".
    picker->path = folder.filePath("scan.JPEG");
    ASSERT_TRUE(scan.save(picker->path, "JPEG"));
    ASSERT_TRUE(press(content(sheet), "Sostituisci"));
    ASSERT_TRUE(choose("gallery"));
    ASSERT_TRUE(pickDay(QDate::currentDate().addDays(100)));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCdUpload) == 2; }));
    body = lastBody("POST", kCdUpload);
    EXPECT_EQ(body.value("filename").toString(), "certificato_medico_anna_maria_bianchi.jpeg");
    EXPECT_TRUE(body.value("file_data").toString().startsWith("data:image/jpeg;base64,"));
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));

    // The picker cancelled: the photo is dropped.
    ASSERT_TRUE(press(content(sheet), "Sostituisci"));
    ASSERT_TRUE(choose("gallery"));
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("datePickerSheet") != nullptr; }));
    ASSERT_TRUE(press(sheetNamed("datePickerSheet"), "Annulla"));
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("datePickerSheet") == nullptr; }));
    // Lets an upload started by mistake reach the backend before the requests are counted; the
    // number must stay at two.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("POST", kCdUpload), 2);
}

// A status without a pill of its own shows its raw text in translucent white. Colours are written
// alpha first, so 0x55FFFFFF is white at 85 of 255, about a third opaque.
TEST(CertificateBadgeTest, EachStateHasItsPill)
{
    const struct {
        const char* status;
        const char* text;
        QRgb colour;
    } cases[] = {{"valid", "Valido", 0xFF22C55E},
                 {"expiring", "In scadenza", 0xFFFACC15},
                 {"expired", "Scaduto", 0xFFEF4444},
                 {"missing", "missing", 0x55FFFFFF},
                 {"", "", 0x55FFFFFF}};
    for (const auto& k : cases) {
        // The label is made without a parent here, so the test owns it and deletes it after each
        // round.
        std::unique_ptr<QLabel> pill(certStatusBadge(k.status));
        EXPECT_EQ(pill->text(), k.text);
        EXPECT_EQ(pill->property("pillColour").value<QColor>().rgba(), k.colour) << k.status;
    }
    // The name is put in lower case, each space becomes its own underscore, so two give "__", and
    // the slash is dropped. In the next case the backslash, the colon and one of the two dots go,
    // leaving ".xy".
    EXPECT_EQ(certificate::uploadFileName("Anna  De/Luca", "jpg"), "certificato_medico_anna__deluca.jpg");
    EXPECT_EQ(certificate::uploadFileName("..\\x:y", "png"), "certificato_medico_.xy.png");
    // The extension comes back in lower case, from a full path as well as from a bare file name.
    EXPECT_EQ(certificate::pickedExtension("/tmp/scan.JPEG"), "jpeg");
    EXPECT_EQ(certificate::pickedExtension("camera.jpg"), "jpg");
}
