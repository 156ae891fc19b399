/*
 * Checks how a client's photo and dates get into the registration wizard, by clicking through the
 * real sheets against scripted replies. A photo starts at the source sheet, where the gallery, the
 * webcam or a phone session can be chosen, and ends as a data URL in state().profilePhoto. The
 * picker, the cameras and the session timers are fakes, so a test sets what they will deliver
 * before it clicks and then waits for the state to change. The date test works on the calendar
 * sheet instead, checking its range, its first selection and the text that OK writes.
 */
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/registration/registration_form.h"
#include "features/records/anagrafica_form_widgets.h"
#include "workspaces/front_desk/registration/registration_step_personal.h"
#include "workspaces/front_desk/registration/registration_step_sports.h"

#include "core/state/core_providers.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "registration_fixture.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

using standin::Reply;
using testutil::waitUntil;

namespace {

class PhotoStepsPicker : public ImagePicker {
public:
    // The answer to the following picks; empty stands for a cancelled one. It is copied out and
    // not consumed, so it holds until a test changes it.
    std::optional<PickedMedia> next;
    QCoro::Task<std::optional<PickedMedia>> pickImage() override
    {
        auto copy = next;
        co_return copy;
    }
};

// Makes a one-colour PNG in memory. The format differs from the JPEG the wizard makes of a gallery
// photo, so an unconverted file would show up in the test.
QByteArray photoStepsPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 10));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

class RegistrationPhotoTest : public RegistrationFixture {
protected:
    RegistrationPhotoTest()
    {
        window.resize(1280, 800);
        // Both are asked for when the wizard opens, and openWizard() waits for them; an empty plan
        // list is enough, since no test here reaches the plan step.
        backend().on("GET", "/api/staff/subscription-plans", Reply::json(QJsonArray{}));
        backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"waiver_text", "Testo"}}));
        backend().on("POST", "/api/staff/photo-snap-session",
                     Reply::json(QJsonObject{{"token", "ph-1"}, {"url", "https://foto.example/ph-1"}}));
        c().overrideWith<ImagePicker>(imagePickerProvider, picker);
        c().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);
    }
    // Starts the wizard without awaiting its task, then waits for its sheet and for both loads to
    // end. Gives nullptr when the sheet doesn't appear, which callers have to check.
    OnboardingWizard* openWizard()
    {
        fireAndForget(showClientRegistrationWizard(&window, c()), "[Test]");
        OnboardingWizard* w = nullptr;
        waitUntil([&] { return (w = sheetContent<OnboardingWizard>()) != nullptr; });
        if (w)
            waitUntil([&] { return !w->isLoadingPlans() && !w->isLoadingWaiver(); });
        return w;
    }
    QWidget* sheetNamed(const QString& name)
    {
        for (AppSheet* s : overlay->sheets())
            if (s->content() && s->content()->objectName() == name)
                return s->content();
        return nullptr;
    }
    // Taps the photo, then the source row of key.
    void chooseSource(OnboardingWizard* w, const QString& key)
    {
        auto* step = w->findChild<RegistrationPersonalStep*>();
        // A failed ASSERT returns from this helper but not from the test that called it.
        ASSERT_NE(step, nullptr);
        QTest::mouseClick(step->photo(), Qt::LeftButton, {}, QPoint(48, 48));
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = sheetNamed("photoSourceSheet")) != nullptr; }));
        QWidget* row = sheet->findChild<QWidget*>(QStringLiteral("photoSource_") + key);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    QImage photoImage(OnboardingWizard* w)
    {
        QImage image;
        image.loadFromData(registration::dataUrlBytes(w->state().profilePhoto.value_or(QString())));
        return image;
    }
    QCalendarWidget* calendar()
    {
        QCalendarWidget* cal = nullptr;
        waitUntil([&] {
            QWidget* sheet = sheetNamed("datePickerSheet");
            return sheet && (cal = sheet->findChild<QCalendarWidget*>()) != nullptr;
        });
        return cal;
    }

    // Shared with the container's override, so a test can still change next after the wizard is
    // open.
    std::shared_ptr<PhotoStepsPicker> picker = std::make_shared<PhotoStepsPicker>();
};

TEST_F(RegistrationPhotoTest, GalleryPhotoIsScaledToJpegAndShown)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    picker->next = PickedMedia{photoStepsPng(1200, 800), QStringLiteral("ritratto.png")};
    chooseSource(w, "gallery");
    ASSERT_TRUE(waitUntil([&] { return w->state().profilePhoto.has_value(); }));
    // The bytes sent are the JPEG made here, whatever the file was.
    EXPECT_TRUE(w->state().profilePhoto->startsWith("data:image/jpeg;base64,"));
    EXPECT_TRUE(registration::dataUrlBytes(*w->state().profilePhoto).startsWith("\xFF\xD8\xFF"));
    // 1200 × 800 is halved to 600 × 400; the 3:2 proportions stay.
    EXPECT_EQ(photoImage(w).size(), QSize(600, 400));
    auto* step = w->findChild<RegistrationPersonalStep*>();
    EXPECT_TRUE(step->photo()->hasPhoto());
    EXPECT_EQ(step->photoHint()->text(), QStringLiteral("Tocca per cambiare"));

    // A cancelled pick keeps the photo.
    const QString before = *w->state().profilePhoto;
    picker->next.reset();
    chooseSource(w, "gallery");
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("photoSourceSheet") == nullptr; }));
    // No change can be waited for here, so pending events are run first to give a wrong late
    // result the chance to show.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->state().profilePhoto, before);
}

TEST_F(RegistrationPhotoTest, WebcamPhotoGoesThroughTheCameraLayer)
{
    app.cameras()->picture = QImage(640, 480, QImage::Format_RGB32);
    app.cameras()->picture->fill(Qt::darkCyan);
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    chooseSource(w, "camera");
    QWidget* view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = sheetNamed("registrationWebcam")) != nullptr; }));
    ASSERT_NE(app.cameras()->last(), nullptr);
    EXPECT_EQ(app.cameras()->last()->starts, 1);
    QAbstractButton* shoot = view->findChild<QAbstractButton*>(QStringLiteral("webcamShoot"));
    ASSERT_NE(shoot, nullptr);
    shoot->click();
    ASSERT_TRUE(waitUntil([&] { return w->state().profilePhoto.has_value(); }));
    // 640 × 480 times 600/640 gives 600 × 450, the same width the gallery photo gets.
    EXPECT_EQ(photoImage(w).size(), QSize(600, 450));
    EXPECT_TRUE(w->state().profilePhoto->startsWith("data:image/jpeg;base64,"));
    QPointer<FakeCameraScanner> camera = app.cameras()->last();
    ASSERT_TRUE(waitGone(camera)); // the camera goes with its page

}

TEST_F(RegistrationPhotoTest, PhonePhotoAndAFailedSession)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    // Sent as PNG and expected back unchanged: unlike the gallery and webcam photos, the phone's
    // data URL is stored as it arrives.
    const QString phonePhoto =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(photoStepsPng(50, 50).toBase64());
    const QString status = QStringLiteral("/api/staff/photo-snap-session/ph-1/status");
    backend().on("GET", status, Reply::json(QJsonObject{{"status", "uploaded"}, {"photo_data", phonePhoto}}));
    chooseSource(w, "qr");
    RemoteSessionDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<RemoteSessionDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->link(), QStringLiteral("https://foto.example/ph-1"));
    QPointer<RemoteSessionDialog> guard = dialog;
    // The fake clock has to move twice: one interval lets the dialog poll and read "uploaded",
    // then the finish delay passes before the photo reaches the state.
    timers->advance(RemoteSessionDialog::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return guard && guard->isFinishing(); }));
    timers->advance(RemoteSessionDialog::kFinishDelay.count());
    ASSERT_TRUE(waitUntil([&] { return w->state().profilePhoto.has_value(); }));
    EXPECT_EQ(w->state().profilePhoto, phonePhoto);
    // The finish delay brought no second poll.
    EXPECT_EQ(count("GET", status), 1);

    // A link without a token is refused before a dialog opens, and the photo already taken stays.
    backend().on("POST", "/api/staff/photo-snap-session", Reply::json(QJsonObject{{"url", "https://x"}}));
    chooseSource(w, "qr");
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QStringLiteral("Errore: ")); }));
    EXPECT_EQ(snack(), QStringLiteral("Errore: sessione senza token o link"));
    EXPECT_EQ(sheetContent<RemoteSessionDialog>(), nullptr);
    EXPECT_EQ(w->state().profilePhoto, phonePhoto);
}

TEST_F(RegistrationPhotoTest, DatePickersKeepTheirRanges)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    QLineEdit* birth = w->findChild<QLineEdit*>(QStringLiteral("dateOfBirth"));
    ASSERT_NE(birth, nullptr);
    // The field takes no typing; a click opens the calendar.
    EXPECT_TRUE(birth->isReadOnly());
    QTest::mouseClick(birth, Qt::LeftButton);
    QCalendarWidget* cal = calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->minimumDate(), QDate(1920, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate::currentDate());
    EXPECT_EQ(cal->selectedDate(), QDate(2000, 1, 1));
    cal->setSelectedDate(QDate(1990, 3, 7));
    QWidget* sheet = sheetNamed("datePickerSheet");
    ASSERT_NE(button(sheet, "OK"), nullptr);
    button(sheet, "OK")->click();
    ASSERT_TRUE(waitUntil([&] { return w->state().dateOfBirth.text() == QStringLiteral("1990-03-07"); }));
    EXPECT_EQ(birth->text(), QStringLiteral("1990-03-07"));

    // Opened again it starts from 2000 whatever the field holds; cancelling changes nothing.
    QTest::mouseClick(birth, Qt::LeftButton);
    cal = calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->selectedDate(), QDate(2000, 1, 1));
    button(sheetNamed("datePickerSheet"), "Annulla")->click();
    ASSERT_TRUE(waitUntil([&] { return sheetNamed("datePickerSheet") == nullptr; }));
    EXPECT_EQ(w->state().dateOfBirth.text(), QStringLiteral("1990-03-07"));

    // The identity document's expiry: from today, a year ahead, up to fifteen years.
    w->goToStep(1);
    auto* sports = w->findChild<RegistrationSportsStep*>();
    ASSERT_NE(sports, nullptr);
    // The expiry field belongs to the identity block, which this switch brings up in place of the
    // fiscal code.
    sports->foreignSwitch()->click();
    QLineEdit* expiry = sports->identityBlock()->expiryField()->edit();
    QTest::mouseClick(expiry, Qt::LeftButton);
    cal = calendar();
    ASSERT_NE(cal, nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(cal->minimumDate(), today);
    EXPECT_EQ(cal->selectedDate(), today.addDays(365));
    // 5475 is 15 × 365 days, so with the leap days between it falls a few days short of the same
    // date fifteen years on.
    EXPECT_EQ(cal->maximumDate(), today.addDays(5475));
    // OK without touching the calendar takes the date it opened with.
    button(sheetNamed("datePickerSheet"), "OK")->click();
    ASSERT_TRUE(waitUntil([&] { return !w->state().idDocumentExpiry.text().isEmpty(); }));
    EXPECT_EQ(w->state().idDocumentExpiry.text(), today.addDays(365).toString(Qt::ISODate));
}
