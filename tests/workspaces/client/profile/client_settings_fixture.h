/*
 * Sets up a signed-in client against a scripted backend so that the profile and settings pages can
 * be tested without a real server. The rig stores a session, scripts the replies the pages read,
 * waits for the session restore to end, and only then installs the navigator's handlers and builds
 * the window with its overlay. A test then shows a page in that window and checks the locations,
 * requests and snack texts the rig gives access to. Replies can be scripted again between steps,
 * which is how a test changes what the next read returns.
 */
#pragma once

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPalette>
#include <QVBoxLayout>

namespace clientsettingstest {

// The client's data as the settings and the account page read it.
inline QJsonObject clientData(bool gym = true, bool trainer = true)
{
    // The fractions are there to exercise rounding: the profile test expects 1850.4, 120.5, 210
    // and 60.2 to show as 1850, 121, 210 and 60.
    QJsonObject o{{"name", "Giulia Rossi"}, {"email", "giulia@example.it"}, {"streak", 5}, {"gems", 340},
                  {"calories_target", 1850.4}, {"protein_target", 120.5}, {"carbs_target", 210}, {"fat_target", 60.2}};
    // Without a gym or trainer the key is left out altogether, not set to null.
    if (gym)
        o.insert("gym", QJsonObject{{"id", "g1"}, {"name", "Corvanta Fit"}});
    if (trainer)
        o.insert("trainer", QJsonObject{{"id", "t1"}, {"name", "Marco Bianchi"}});
    return o;
}

// A signed-in client ("giulia", e-mail of her own) in an 800 × 900 window with its overlay
// layer; the navigator records where it was sent.
struct ClientRig {
    // Declared before the window, so it is destroyed after it: pages owned by the window were
    // built on this app's container and must go first.
    testutil::TestApp app;
    QWidget window;
    QVBoxLayout* column = nullptr;
    OverlayHost* overlay = nullptr;
    QStringList pushed;
    int pops = 0;

    explicit ClientRig(const QJsonObject& data = clientData(), int status = 200)
    {
        QJsonObject user = testutil::TestApp::storedUser("U1", "giulia", "tok-c");
        user.insert("email", "giulia.user@example.it");
        app.storeSession("tok-c", user);
        setData(data, status);
        app.backend().on("GET", "/api/client/trainer-subscriptions/active",
                         standin::Reply::json(QJsonObject{{"id", "ts-1"}, {"trainer_username", "marco.trainer"},
                                                          {"offering_title", "Coaching 1:1 mensile"},
                                                          {"cancel_at_period_end", false}, {"status", "active"}}));
        app.backend().on("GET", "/api/community/my-posts", standin::Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(testutil::waitUntil([&] { return app.container().read(authProvider)->restoreFinished(); }));
        AppNavigator::Handlers handlers;
        // Push and go write to the same list, so a test sees the order of locations but not which
        // of the two was used.
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        handlers.go = [this](const QString& location, const QVariant&) { pushed << location; };
        handlers.pop = [this] { ++pops; };
        app.container().read(appNavigatorProvider)->install(handlers);
        window.resize(800, 900);
        window.setStyleSheet(AppTheme::styleSheet());
        // Sheets' contents shown on their own stand on the sheets' surface, as in the window.
        QPalette dark = AppTheme::palette();
        dark.setColor(QPalette::Window, AppColors::surface);
        window.setPalette(dark);
        window.setAutoFillBackground(true);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        overlay = new OverlayHost(&window);
    }
    void setData(const QJsonObject& data, int status = 200)
    {
        // With any status but 200 the given data is ignored and an error body is sent instead.
        app.backend().on("GET", "/api/client/data",
                         status == 200 ? standin::Reply::json(data) : standin::Reply::json(QJsonObject{{"detail", "boom"}}, status));
    }
    // The layout hands the page to the window, which deletes it; tests pass a new page and never
    // delete it themselves.
    template <typename T> T* show(T* page)
    {
        column->addWidget(page);
        window.show();
        return page;
    }
    int count(const char* method, const char* path) { return int(app.backend().requestsTo(method, path).size()); }
    QString snack() const { return overlay->currentSnackText(); }
    bool signedIn() { return app.container().read(authProvider)->state().isAuthenticated(); }
};

} // namespace clientsettingstest
