/*
 * The tests follow a member's photo and medical certificate from the desk's profile sheet to the
 * requests that carry them. The avatar button starts the registration photo and a separate button
 * the certificate; both open the same chooser of gallery, camera or phone. The picture becomes a
 * data URL inside a JSON POST, and after a successful upload the member's record is read again.
 * File dialog, camera and session timers are replaced in the container before the sheet opens, so
 * that no step needs a person, a device or real time. Held replies let a test look at the sheet
 * between the upload and its answer.
 */
#include "features/records/records_photo_source.h"

#include "core/platform/camera_scanner.h"
#include "core/state/core_providers.h"
#include "kit/net_image.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "support/fake_camera_scanner.h"
#include "support/renewal_fixture.h"
#include "support/standin_backend.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kPuMember = QStringLiteral("/api/staff/member/m-7");
const QString kPuPhoto = QStringLiteral("/api/staff/update-registration-photo");
const QString kPuCertificate = QStringLiteral("/api/staff/upload-certificate/m-7");
const QString kPuSession = QStringLiteral("/api/staff/photo-snap-session");
const QString kPuSessionStatus = QStringLiteral("/api/staff/photo-snap-session/tok-pu/status");

// The record has no photo field, so the avatar starts with the letter taken from the name. Tests
// that need a photo add the field to their own copy.
QJsonObject puRecord()
{
    return QJsonObject{{"name", "anna bianchi"}, {"status", "active"}, {"checked_in_today", false},
                       {"subscription", QJsonValue::Null}, {"medical_certificate", QJsonValue::Null}};
}

// Gives a plain picture encoded in the named format. The format passed here is independent of any
// file name, which lets a test put PNG bytes behind another suffix.
QByteArray puImageBytes(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// The picture a data URL holds, decoded from the Base64 after its comma.
QImage puDecoded(const QString& dataUrl, QByteArray* format = nullptr)
{
    // A comma cannot occur in Base64, so the last one ends the header. With no comma lastIndexOf
    // gives -1, and the whole text is decoded from position 0.
    const QByteArray bytes = QByteArray::fromBase64(dataUrl.mid(dataUrl.lastIndexOf(',') + 1).toLatin1());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // No format is set on the reader, so it is recognised from the bytes. That shows the real
    // encoding, whatever type the URL claims.
    if (format)
        *format = reader.format();
    return reader.read();
}

// The file dialog's answer: a real file in a folder of the test's own.
class PickingFromFolder : public ImagePicker {
public:
    QString path;   // "" answers as a cancelled dialog
    int opened = 0;

protected:
    // Only the choice of paths is replaced; the rest of the picker runs as it is. The argument is
    // ignored, as the answer holds one path at most.
    QCoro::Task<QStringList> choosePaths(bool) override
    {
        // Counted before the path is looked at, so a cancelled dialog counts as opened too.
        ++opened;
        QStringList out;
        if (!path.isEmpty())
            out << path;
        co_return out;
    }
};

} // namespace

class MemberPhotoUploadTest : public RenewalSheetsFixture {
protected:
    MemberPhotoUploadTest()
    {
        picker = std::make_shared<PickingFromFolder>();
        cameras = std::make_shared<FakeCameraScannerFactory>();
        // The overrides come before open() in every test, so the sheet works with the substitutes
        // from its start.
        c().overrideWith<ImagePicker>(imagePickerProvider, picker);
        c().overrideWith<CameraScannerFactory>(cameraScannerFactoryProvider, cameras);
        c().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);
        backend().on("GET", kPuMember, Reply::json(puRecord()));
        backend().on("POST", kPuPhoto, Reply::json(QJsonObject{{"registration_photo", backend().baseUrl() + "/media/reg-7.jpg"}}));
        backend().on("POST", kPuCertificate, Reply::json(QJsonObject{{"id", 91}}));
        // This token is also part of the status path above, so polling the session reaches the
        // route a test registers there.
        backend().on("POST", kPuSession, Reply::json(QJsonObject{{"token", "tok-pu"}, {"url", "http://127.0.0.1:9/s/pu"}}));
    }
    // Opens the profile and waits until the record has arrived and one of its buttons has been
    // built, so that tests can press at once. The first read of the member is therefore already
    // counted when it returns.
    MemberProfileSheet* open()
    {
        fireAndForget(showStaffMemberProfileSheet(&window, "m-7", c()), "[Test]");
        MemberProfileSheet* sheet = nullptr;
        waitUntil([&] {
            sheet = sheetContent<MemberProfileSheet>();
            return sheet && sheet->profile() && button(sheet, "Reimposta Password");
        });
        return sheet;
    }
    // Several avatar buttons may exist in the sheet, and the one not hidden within it is wanted.
    // Tests ask again at each use and keep no pointer, since the sheet may have been rebuilt after
    // a record changed.
    QPushButton* avatarButton(MemberProfileSheet* sheet)
    {
        for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("memberAvatarButton")))
            if (b->isVisibleTo(sheet))
                return b;
        return nullptr;
    }
    NetImage* avatarImage(MemberProfileSheet* sheet)
    {
        QPushButton* b = avatarButton(sheet);
        return b ? b->findChild<NetImage*>(QStringLiteral("memberAvatarImage")) : nullptr;
    }
    // Picks the chooser's entry ("camera", "gallery", "qr").
    bool choose(const QString& key)
    {
        QPushButton* entry = nullptr;
        // The chooser appears some time after the button that opens it, so the entry is looked for
        // in each pass and clicked only once visible. False means it never came up, which callers
        // assert on.
        if (!waitUntil([&] {
                for (AppSheet* s : overlay->sheets())
                    if (s->content() && s->content()->objectName() == QLatin1String("photoSourceChooser"))
                        entry = s->content()->findChild<QPushButton*>(QStringLiteral("photoSource_") + key);
                return entry && entry->isVisible();
            }))
            return false;
        entry->click();
        return true;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        // The file is closed when the function ends, so its bytes are on disk before the path is
        // handed to the picker.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QJsonObject lastBody(const QString& path)
    {
        const auto rs = backend().requestsTo("POST", path);
        // No request gives an empty object, so a comparison fails instead of reading from an empty
        // list.
        return rs.isEmpty() ? QJsonObject() : rs.last().json().toObject();
    }

    // Removes itself and the files written into it when the test ends.
    QTemporaryDir folder;
    std::shared_ptr<PickingFromFolder> picker;
    std::shared_ptr<FakeCameraScannerFactory> cameras;
};

// Checks the conversion on its own, without a sheet. The type in the URL follows the file name,
// and bytes are encoded anew only when they do not fit that type or are too large.
TEST_F(MemberPhotoUploadTest, DataUrlTypeFollowsTheNameAndLargePicturesAreScaledInThatType)
{
    const QByteArray smallPng = puImageBytes({40, 30}, "PNG");
    struct Case {
        QString name;
        QByteArray bytes;
        DeskPhotoLimits limits;
        QString prefix;
        // A default size is invalid, which is how a case says that nothing may be encoded again.
        QSize decoded;        // invalid: the bytes travel unchanged
        QByteArray format;
    };
    // Only the last suffix counts, in either case of letters: "scan.PNG" stays PNG, while
    // "scan.png.heic" and a name without a suffix become JPEG. Scaling keeps the proportions and
    // brings the longer side to the limit: 1000 x 800 becomes 600 x 480, and 500 x 900 becomes 333
    // x 600, as 500 * 600 / 900 is 333.3. Bytes that cannot be decoded are sent as they are under
    // the JPEG type.
    const Case cases[] = {
        {"scan.PNG", smallPng, kRegistrationPhotoLimits, "data:image/png;base64,", {}, "png"},
        {"scan.png.heic", smallPng, kRegistrationPhotoLimits, "data:image/jpeg;base64,", {40, 30}, "jpeg"},
        {"IMG_0042.heic", QByteArray("not a picture"), kRegistrationPhotoLimits, "data:image/jpeg;base64,", {}, ""},
        {"wide.png", puImageBytes({1000, 800}, "PNG"), kRegistrationPhotoLimits, "data:image/png;base64,", {600, 480}, "png"},
        {"wide.jpg", puImageBytes({2400, 1000}, "JPEG"), kCertificatePhotoLimits, "data:image/jpeg;base64,", {1200, 500}, "jpeg"},
        {"noext", puImageBytes({500, 900}, "PNG"), kRegistrationPhotoLimits, "data:image/jpeg;base64,", {333, 600}, "jpeg"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        const QString url = testutil::run(deskPhotoDataUrl(PickedMedia{k.bytes, k.name}, k.limits));
        ASSERT_TRUE(url.startsWith(k.prefix)) << url.left(40).toStdString();
        if (!k.decoded.isValid()) {
            // Full equality shows that the original bytes passed through, which a comparison of
            // the decoded pictures would not.
            EXPECT_EQ(url, k.prefix + QString::fromLatin1(k.bytes.toBase64()));
            continue;
        }
        QByteArray format;
        const QImage image = puDecoded(url, &format);
        EXPECT_EQ(image.size(), k.decoded);
        EXPECT_EQ(format, k.format);
    }
}

TEST_F(MemberPhotoUploadTest, GalleryPhotoIsSentAndTheAvatarSkipsTheCacheUntilTheReload)
{
    const QByteArray png = puImageBytes({48, 48}, "PNG");
    picker->path = writeFile("scan.PNG", png);
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(avatarImage(sheet), nullptr);
    EXPECT_FALSE(avatarImage(sheet)->params().url.has_value());   // the letter avatar
    // The reload after the update is held, so the sheet shows the fresh URL meanwhile.
    backend().on("GET", kPuMember, [](const RecordedRequest&) {
        // Registered after open() has made its first read, so only the reload gets this record.
        // The delay holds it back until the test releases it.
        QJsonObject record = puRecord();
        record["registration_photo"] = "https://cdn.example.invalid/reg-7.jpg";
        return Reply::json(record).withDelay(60000);
    });
    avatarButton(sheet)->click();
    ASSERT_TRUE(choose("gallery"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPuPhoto) == 1; }));
    // At 48 x 48 the picture is within the limit and its name says PNG, so the exact file bytes
    // are expected.
    EXPECT_EQ(lastBody(kPuPhoto),
              (QJsonObject{{"member_id", "m-7"}, {"photo_data", "data:image/png;base64," + QString::fromLatin1(png.toBase64())}}));
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Foto di registrazione aggiornata"); }));
    // The server's address is the same for each upload, so a changing query is added to keep an
    // older cached picture from being shown.
    const QString fresh = backend().baseUrl() + "/media/reg-7.jpg?t=";
    ASSERT_TRUE(sheet->profile()->value("registration_photo").toString().startsWith(fresh));
    ASSERT_TRUE(waitUntil([&] { NetImage* i = avatarImage(sheet); return i && i->params().url.value_or("").startsWith(fresh); }));
    // What follows the prefix is the time in milliseconds. Text that is not a number converts to
    // 0, which the next check rejects as far too old.
    const qint64 stamp = sheet->profile()->value("registration_photo").toString().mid(fresh.size()).toLongLong();
    EXPECT_LE(std::abs(QDateTime::currentMSecsSinceEpoch() - stamp), 60000);
    // The reload's record replaces it.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kPuMember) == 2; }));
    // The reload has reached the server but is unanswered, so the address from the upload must
    // still be in the profile.
    EXPECT_TRUE(sheet->profile()->value("registration_photo").toString().startsWith(fresh));
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return sheet->profile()->value("registration_photo").toString() == "https://cdn.example.invalid/reg-7.jpg"; }));
    // Still two reads: the one on opening and the one after the upload. Taking over the new record
    // starts no further one.
    EXPECT_EQ(count("GET", kPuMember), 2);
    EXPECT_TRUE(avatarButton(sheet)->isEnabled());
}

TEST_F(MemberPhotoUploadTest, CameraCertificateIsScaledNamedAndItsButtonWaits)
{
    QImage shot(1600, 1200, QImage::Format_RGB32);
    shot.fill(Qt::white);
    // Set before the camera is opened; this is the picture that "Scatta" hands over.
    cameras->picture = shot;
    // The upload's answer is held, which leaves time to look at the button while it runs.
    backend().on("POST", kPuCertificate, Reply::json(QJsonObject{{"id", 91}}).withDelay(60000));
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(sheet, "Carica certificato"));
    // The flow counts as running from the press on, while the chooser is still waiting for an
    // answer.
    EXPECT_TRUE(sheet->isRunning("certificate"));
    ASSERT_TRUE(choose("camera"));
    DeskCameraSheet* camera = nullptr;
    ASSERT_TRUE(waitUntil([&] { camera = sheetContent<DeskCameraSheet>(); return camera && camera->isVisible(); }));
    // Runs only when a folder for pictures is named in the environment. The decoder must be warm
    // before a frame is fed, and the preview must have arrived before the window is grabbed.
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(Qt::darkGray);
        auto* fake = cameras->last();
        ASSERT_TRUE(waitUntil([&] { return fake->decoder()->isWarm(); }));
        ASSERT_TRUE(fake->feedFrame(frame));
        ASSERT_TRUE(waitUntil([&] { return !fake->lastPreview().isNull(); }));
        // A graphics effect on the dialog means it is still moving in, so the picture waits for
        // its end.
        waitUntil([&] {
            for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("sheetDialog")))
                if (w->graphicsEffect())
                    return false;
            return true;
        });
        window.grab().save(dir + "/desk_camera_sheet.png");
    }
    ASSERT_TRUE(press(camera, "Scatta"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPuCertificate) == 1; }));
    // The upload runs: the button cannot start a second one.
    ASSERT_TRUE(waitUntil([&] {
        // The button is looked up in each pass, since the sheet may build it anew when its state
        // changes.
        QAbstractButton* b = button(sheet, "Carica certificato");
        return b && !b->isEnabled();
    }));
    const QJsonObject body = lastBody(kPuCertificate);
    EXPECT_EQ(body.value("filename").toString(), QStringLiteral("certificato_medico.jpg"));
    // This flow never asks for an expiry date, so the field is left out of the body.
    EXPECT_FALSE(body.contains("expiration_date"));
    QByteArray format;
    // 1600 x 1200 is scaled by 0.75 to bring the longer side to 1200, which makes the height 900.
    EXPECT_EQ(puDecoded(body.value("file_data").toString(), &format).size(), QSize(1200, 900));
    EXPECT_EQ(format, QByteArray("jpeg"));
    EXPECT_TRUE(sheet->isRunning("certificate"));
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Certificato medico caricato"); }));
    ASSERT_TRUE(waitUntil([&] { return count("GET", kPuMember) == 2; }));
    EXPECT_FALSE(sheet->isRunning("certificate"));
    // The camera sheet is gone, its camera with it.
    EXPECT_TRUE(waitUntil([&] { return cameras->last() == nullptr; }));
}

// The picture comes from the phone as a finished data URL and must go out unchanged, with a file
// name whose suffix follows the type in that URL.
TEST_F(MemberPhotoUploadTest, PhoneCertificateInPngIsNamedPng)
{
    const QString png = "data:image/png;base64," + QString::fromLatin1(puImageBytes({20, 20}, "PNG").toBase64());
    backend().on("GET", kPuSessionStatus, Reply::json(QJsonObject{{"status", "uploaded"}, {"photo_data", png}}));
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(sheet, "Carica certificato"));
    ASSERT_TRUE(choose("qr"));
    RemotePhotoSnapDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { d = sheetContent<RemotePhotoSnapDialog>(); return d && d->isVisible(); }));
    // The two steps cannot be joined. The first lets the dialog ask for the status, and only when
    // that answer has been handled does the shorter wait begin that the second step completes.
    timers->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return d->isFinishing(); }));
    timers->advance(500);
    ASSERT_TRUE(waitUntil([&] { return count("POST", kPuCertificate) == 1; }));
    EXPECT_EQ(lastBody(kPuCertificate),
              (QJsonObject{{"file_data", png}, {"filename", "certificato_medico.png"}}));
    // The session is requested with an empty body.
    EXPECT_EQ(lastBody(kPuSession), QJsonObject{});
}

TEST_F(MemberPhotoUploadTest, FlowsThatEndWithoutAPhotoSendNothing)
{
    struct Case {
        const char* what;
        QString source;
        Reply session;
        QString snack;    // "" for none
    };
    // The picker's path is left empty, so the gallery case is a cancelled dialog. A session reply
    // without a token ends the flow silently, while a refusal shows the server's detail after
    // "Errore: ".
    const Case cases[] = {
        {"gallery cancelled", "gallery", Reply::json(QJsonObject{}), ""},
        {"session without token", "qr", Reply::json(QJsonObject{{"url", "http://127.0.0.1:9/s/x"}}), ""},
        {"session refused", "qr", Reply::json(QJsonObject{{"detail", "Troppe sessioni"}}, 429), "Errore: Troppe sessioni"},
    };
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        backend().on("POST", kPuSession, k.session);
        // The same sheet serves all cases and the requests add up, so each case compares with the
        // count before it.
        const int sessions = count("POST", kPuSession);
        // A known text is put up first. If it is still there at the end, the flow showed no
        // message of its own.
        showSnack(&window, "-");
        avatarButton(sheet)->click();
        ASSERT_TRUE(choose(k.source));
        ASSERT_TRUE(waitUntil([&] { return !sheet->isRunning("photo"); }));
        if (k.source == "qr") {
            EXPECT_EQ(count("POST", kPuSession), sessions + 1);
        }
        EXPECT_EQ(overlay->currentSnackText(), k.snack.isEmpty() ? QStringLiteral("-") : k.snack);
        EXPECT_EQ(sheetContent<RemotePhotoSnapDialog>(), nullptr);
    }
    // Only the gallery case may open the file dialog. The single read below is the one made on
    // opening, as nothing was uploaded that would call for a reload.
    EXPECT_EQ(picker->opened, 1);
    EXPECT_EQ(count("POST", kPuPhoto), 0);
    EXPECT_EQ(count("GET", kPuMember), 1);
}

TEST_F(MemberPhotoUploadTest, AvatarPrefersTheRegistrationPhotoAndFallsBackToTheLetter)
{
    backend().on("GET", "/media/reg.png", Reply::bytes(puImageBytes({60, 60}, "PNG"), "image/png"));
    backend().on("GET", "/media/own.png", Reply::bytes(puImageBytes({60, 60}, "PNG"), "image/png"));
    const QString base = backend().baseUrl();
    struct Case {
        const char* what;
        QJsonValue registration;
        QJsonValue profile;
        QString url;               // "" for none
        NetImage::State state;
    };
    // The registration photo wins over the profile picture, which is used only when the first is
    // null. An address that fails to load does not move on to the other field: it ends in the
    // failed state and shows the letter.
    const Case cases[] = {
        {"registration photo first", base + "/media/reg.png", base + "/media/own.png", base + "/media/reg.png", NetImage::State::loaded},
        {"profile picture without one", QJsonValue::Null, base + "/media/own.png", base + "/media/own.png", NetImage::State::loaded},
        {"a photo that fails", base + "/media/missing.png", QJsonValue::Null, base + "/media/missing.png", NetImage::State::failed},
        {"neither", QJsonValue::Null, QJsonValue::Null, "", NetImage::State::empty},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QJsonObject record = puRecord();
        record["registration_photo"] = k.registration;
        record["profile_picture"] = k.profile;
        // Registered before open(), which reads the member anew in each round.
        backend().on("GET", kPuMember, Reply::json(record));
        MemberProfileSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        NetImage* image = avatarImage(sheet);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->params().url.value_or(""), k.url);
        // The address is known at once, but the picture is loaded afterwards, so its state has to
        // be waited for.
        ASSERT_TRUE(waitUntil([&] { return image->state() == k.state; }));
        // The letter shows whenever there is no picture.
        const bool letter = k.state != NetImage::State::loaded;
        ASSERT_TRUE(waitUntil([&] { return image->fallback()->isVisible() == letter; }));
        if (letter) {
            // The letter is the first of "anna bianchi", in upper case.
            EXPECT_EQ(qobject_cast<QLabel*>(image->fallback())->text(), QStringLiteral("A"));
        }
        if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty() && k.state == NetImage::State::loaded) {
            // After the member dialog's entrance.
            waitUntil([&] {
                for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("sheetDialog")))
                    if (w->graphicsEffect())
                        return false;
                return true;
            });
            avatarButton(sheet)->click();
            // The profile sheet and the chooser on top of it make two.
            ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 2; }));
            window.grab().save(dir + "/photo_source_chooser.png");
        }
        for (AppSheet* s : overlay->sheets())
            s->close();
        // All sheets must be gone before the next round, or open() could return the profile of the
        // previous case.
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
}
