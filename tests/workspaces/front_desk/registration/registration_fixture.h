#pragma once

// What the registration tests share: a signed-in desk, a window with its overlay, the desk's
// timers on a manual source, a recording clipboard and link opener.

#include "core/platform/provider_container.h"
#include "core/platform/text_clipboard.h"
#include "core/state/url_opener_provider.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/standin_backend.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "workspaces/front_desk/registration/waiver_signing_screen.h"
#include "workspaces/front_desk/staff_live_alerts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

// Keeps each copied text in order, so a test can check both what was copied and how often.
class RegistrationClipboard : public TextClipboard {
public:
    QStringList copied;
    void setText(const QString& text) override { copied << text; }
};

// Records the full-screen requests instead of changing the window.
class RecordingFullScreen : public SigningFullScreen {
public:
    // Both kinds of call go into one list, so a test can also check that "enter" came before
    // "restore".
    QStringList calls;
    void enter(QWidget*) override { calls << QStringLiteral("enter"); }
    void restore(QWidget*) override { calls << QStringLiteral("restore"); }
};

class RegistrationFixture : public ::testing::Test {
protected:
    RegistrationFixture()
    {
        // The same token goes into the session and into the stored user, so the two agree.
        const QString token = QStringLiteral("tok-staff");
        app.storeSession(token, testutil::TestApp::storedUser("S1", "paolo.reception", token, "staff"));
        c().overrideWith<TimerSource>(staffShellTimersProvider, timers);
        c().overrideWith<TextClipboard>(clipboardProvider, clipboard);
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        c().overrideWith<SigningFullScreen>(signingFullScreenProvider, fullScreen);
        c().overrideWith<TimerSource>(remoteSessionTimersProvider, sessionTimers);
        window.resize(800, 900);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~RegistrationFixture() override
    {
        // Sheets are closed and their pending events run here, in the body, because the members
        // they may use are destroyed right after it.
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int count(const char* method, const QString& path)
    {
        return int(backend().requestsTo(method, path).size());
    }
    // Runs the event loop, deleted-later objects included, until the object is gone.
    template <typename T> static bool waitGone(const QPointer<T>& object)
    {
        return testutil::waitUntil([&] {
            // Plain event processing can leave deleteLater() objects waiting for an outer loop, so
            // their deletion is sent explicitly on each try. The QPointer turns null once the
            // object is destroyed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !object;
        });
    }
    // Empty when no snack is showing, so a test can compare without checking first.
    QString snack() const { return overlay->currentSnack() ? overlay->currentSnackText() : QString(); }

    // A button under root, shown with it, whose text holds text.
    QAbstractButton* button(QWidget* root, const QString& text)
    {
        return testutil::visibleButton(root, text);
    }
    QStringList labels(QWidget* root) { return testutil::visibleLabels(root); }
    // Matches a whole label, case included, unlike button(), which accepts part of the text.
    bool shows(QWidget* root, const QString& text) { return labels(root).contains(text); }
    template <typename T> T* sheetContent() { return testutil::sheetContentOf<T>(overlay); }
    void shoot(QWidget* w, const QString& name)
    {
        // Dialogs fade in: the picture is taken once no entrance effect is left.
        testutil::waitUntil([&] {
            // Looks at every widget in the window, not just w. The result of the wait is not
            // checked, so a picture is still taken when an effect outlasts the time limit.
            for (QWidget* s : window.findChildren<QWidget*>())
                if (s->graphicsEffect())
                    return false;
            return true;
        });
        QCoreApplication::processEvents();
        w->grab().save(QDir::temp().filePath(name));
    }

    // Declared before the window, so it is built first and destroyed last; widgets need the
    // application for their whole life.
    testutil::TestApp app;
    // Shared with the provider container, so the test keeps a handle on the very object the
    // widgets use.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<RegistrationClipboard> clipboard = std::make_shared<RegistrationClipboard>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<RecordingFullScreen> fullScreen = std::make_shared<RecordingFullScreen>();
    // Kept apart from timers, so a test can advance a remote session without also firing the staff
    // shell's timers.
    std::shared_ptr<testutil::ManualTimerSource> sessionTimers = std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    OverlayHost* overlay = nullptr;
};
