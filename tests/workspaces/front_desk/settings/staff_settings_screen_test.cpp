// The staff settings page: both layouts over one state, switches kept per user across a
// resize and a new page, the session start taken from the sign-in.
#include "support/test_app.h"
#include "support/wait.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "core/config/app_settings.h"
#include "core/state/core_providers.h"
#include "workspaces/front_desk/desk/settings_cards.h"
#include "workspaces/front_desk/settings/staff_settings_screen.h"

#include <QCheckBox>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QList<bool> settingsToggles(QWidget* page)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<bool> out;
    for (SwitchRow* row : page->findChildren<SwitchRow*>())
        if (row->isVisibleTo(page))
            out << row->toggle()->isChecked();
    return out;
}

} // namespace

TEST(StaffSettingsPage, SwitchesSurviveAResizeAndANewPageForTheSameUserOnly)
{
    testutil::TestApp app;
    app.backend().on("GET", "/api/staff/gym-info", standin::Reply::json(QJsonObject{{"gym_name", "Forma"}}));
    app.backend().on("GET", "/api/notifications/unread-count", standin::Reply::json(QJsonObject{}));
    const QString token = QStringLiteral("tok-set");
    app.storeSession(token, testutil::TestApp::storedUser("S7", "paolo.reception", token, "staff"));
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
    QWidget window;
    new OverlayHost(&window);
    window.resize(1025, 800);
    auto* page = new StaffSettingsScreen(app.container(), &window);
    page->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->isWideLayout());
    EXPECT_EQ(settingsToggles(page), (QList<bool>{true, true, false, true}));
    ASSERT_TRUE(auth->signedInAt());
    EXPECT_EQ(page->sessionStart(), auth->signedInAt()->toLocalTime());
    // The third switch on, then a narrow window: the phone layout shows the same values.
    page->findChildren<SwitchRow*>().at(2)->toggle()->click();
    EXPECT_EQ(page->switches().expiredSubscriptions, true);
    window.resize(1024, 800);
    page->resize(window.size());
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isWideLayout());
    EXPECT_EQ(settingsToggles(page), (QList<bool>{true, true, true, true}));
    // A new page (a restart) reads them back.
    delete page;
    auto* again = new StaffSettingsScreen(app.container(), &window);
    again->resize(window.size());
    again->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(again->switches().expiredSubscriptions);
    // Kept under the user's own key, so another user on this device starts from the defaults.
    QSettings& prefs = app.container().read(appSettingsProvider)->prefs();
    EXPECT_EQ(prefs.value(QStringLiteral("staff_settings/S7/expired_subscriptions")), QVariant(true));
    EXPECT_FALSE(prefs.contains(QStringLiteral("staff_settings/S8/expired_subscriptions")));
}
