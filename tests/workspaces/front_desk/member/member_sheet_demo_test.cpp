/*
 * Runs the member sheet end to end on the demo data, with a demo phone supplying the pictures. It
 * signs in with a demo account, opens one member, replaces the registration photo and the
 * certificate through a phone session, and finally collects a signature the same way. The sessions
 * are driven by a manual clock, so each one moves on only when the test advances it: first to the
 * status that brings the phone's data, then past a short finishing phase. The demo backend has to
 * be installed before the session is restored, and the clock replaced before a dialog opens.
 */
#include "workspaces/front_desk/member/member_profile_sheet.h"

#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "support/demo_backend.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QPushButton>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Returns the first enabled button that matches, or null, so callers can poll with it. Visible
// text needs only to contain the label, while an accessible name must equal it. Visibility is
// judged relative to root, so a hidden ancestor above root does not matter.
QAbstractButton* demoSheetButton(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root) && b->isEnabled() && (b->text().contains(text) || b->accessibleName() == text))
            return b;
    return nullptr;
}

} // namespace

// The desk's demo: the member's record, a phone photo and a phone certificate the demo phone
// sends at its first status, and a phone signature for the wizard.
TEST(MemberSheetDemoTest, TheDemoServesTheSheetAndItsPhoneSessions)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("paolo.reception");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    auto timers = std::make_shared<testutil::ManualTimerSource>();
    // Overrides the timers of the phone sessions before one is opened; with real timers the
    // advance() calls below would have no effect on them.
    app.container().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);
    QWidget window;
    window.resize(1280, 800);
    // The window is the parent and therefore deletes the overlay, so the raw pointer is valid as
    // long as window is.
    auto* overlay = new OverlayHost(&window);
    window.show();

    fireAndForget(showStaffMemberProfileSheet(&window, "m-101", app.container()), "[test]");
    MemberProfileSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window.findChild<MemberProfileSheet*>();
        return sheet && sheet->profile() && demoSheetButton(sheet, "Aggiorna certificato");
    }));
    EXPECT_EQ(sheet->profile()->value("name").toString(), QStringLiteral("Giulia Rossi"));

    // Photo, then certificate, from the demo phone.
    struct Step {
        const char* start;
        QString sent;
        QString snack;
    };
    // "avatar" is a marker and not a label: that button is found by its object name, while the
    // other start text is searched for on the sheet.
    const Step steps[] = {
        {"avatar", "/api/staff/update-registration-photo", "Foto di registrazione aggiornata"},
        {"Aggiorna certificato", "/api/staff/upload-certificate/m-101", "Certificato medico caricato"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.start);
        if (QString(s.start) == "avatar") {
            QPushButton* avatar = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (auto* b : sheet->findChildren<QPushButton*>("memberAvatarButton"))
                    if (b->isVisibleTo(sheet) && b->isEnabled())
                        avatar = b;
                return avatar != nullptr;
            }));
            avatar->click();
        } else {
            QAbstractButton* b = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (b = demoSheetButton(sheet, s.start)) != nullptr; }));
            b->click();
        }
        QAbstractButton* phone = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The chooser is a sheet of its own, so the phone option is searched for inside its
            // content and not inside the profile.
            for (AppSheet* a : overlay->sheets())
                if (a->content() && a->content()->objectName() == "photoSourceChooser")
                    phone = demoSheetButton(a->content(), "Scatta da telefono (QR)");
            return phone != nullptr;
        }));
        phone->click();
        RemotePhotoSnapDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Closed dialogs are skipped because the one from the previous step may still be a
            // child of the window when the second step looks for its own.
            for (auto* d : window.findChildren<RemotePhotoSnapDialog*>())
                if (!d->isClosed())
                    dialog = d;
            return dialog != nullptr;
        }));
        // The clock moves in two parts, with a wait between them. After 2000 ms the dialog has the
        // phone's data and is finishing; the next 500 ms end that phase, and only then is the
        // upload expected. A single jump of 2500 ms would skip the check that the dialog was
        // finishing.
        timers->advance(2000);
        ASSERT_TRUE(waitUntil([&] { return dialog->isFinishing(); }));
        timers->advance(500);
        ASSERT_TRUE(waitUntil([&] { return !app.backend().requestsTo("POST", s.sent).isEmpty(); }));
        // The two uploads name their picture field differently, so whichever is present is read.
        // Both must carry a PNG data URL.
        const QJsonObject body = app.backend().requestsTo("POST", s.sent).last().json().toObject();
        EXPECT_TRUE((body.contains("photo_data") ? body.value("photo_data") : body.value("file_data"))
                        .toString().startsWith("data:image/png;base64,iVBOR"));
        ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == s.snack; }));
        // Read after the success message has appeared, when the request has certainly been
        // answered and its status is known.
        EXPECT_EQ(app.backend().requestsTo("POST", s.sent).last().answeredStatus, 200);
    }
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/staff/upload-certificate/m-101").last().json()["filename"].toString(),
              QStringLiteral("certificato_medico.png"));
    overlay->sheets().first()->close();
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));

    // The wizard's phone signature.
    std::optional<QString> signature;
    // Kept apart from the signature because a session can also end without one. Waiting on this
    // flag means a missing signature fails the assertion instead of looking like a session still
    // running.
    bool ended = false;
    // The coroutine gets everything as arguments and captures nothing, since captures live in the
    // lambda object and not in the coroutine's frame. The two pointers refer to locals of the
    // test, which stay valid because the test waits for the end of the session.
    auto sign = [](QWidget* w, ProviderContainer& c, std::optional<QString>* out, bool* done) -> QCoro::Task<> {
        *out = co_await openRemoteSigningSession(w, c, QStringLiteral("Nuovo Cliente"), QString());
        *done = true;
    };
    fireAndForget(sign(&window, app.container(), &signature, &ended), "[test]");
    RemoteSigningDialog* signing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (signing = window.findChild<RemoteSigningDialog*>()) != nullptr; }));
    timers->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return signing->isFinishing(); }));
    timers->advance(500);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(signature->startsWith("data:image/png;base64,iVBOR"));
}
