/*
 * Loads the demo data into the stubbed backend, signs in one of its accounts and checks that the
 * settings page, the availability sheet and the profile page come up populated. The demo has to be
 * loaded and installed before the session is restored, and the session restored before a screen is
 * built, because the screens read through both. The expected values come from the demo's files, so
 * a change there can fail this test without any change in the screens. Pictures are taken along
 * the way on request.
 */
#include "workspaces/trainer/settings/trainer_settings_screen.h"

#include "features/live/websocket_service.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "features/payments/professional/professional_cards.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/trainer/settings/trainer_offerings_section.h"
#include "workspaces/trainer/settings/trainer_profile_screen.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Writes a picture of the window when TRAINER_SETTINGS_SHOTS names a folder.
void trainerDemoShot(QWidget& window, const char* name)
{
    const QString dir = qEnvironmentVariable("TRAINER_SETTINGS_SHOTS");
    if (dir.isEmpty())
        return;
    // Lets pending layout and paint work finish first, so that the picture shows the current
    // state.
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace

// marco.trainer on the shipped demo: an active payment account with its ledger, three plans,
// his fiscal profile, the stored week and rate, his profile's counts.
TEST(TrainerSettingsDemoTest, TheDemoShowsThePopulatedSettingsAndProfile)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("marco.trainer");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    app.container().overrideWith<TimerSource>(professionalTimersProvider, std::make_shared<testutil::ManualTimerSource>());
    QWidget window;
    window.resize(1280, 800);
    auto* screen = new TrainerSettingsScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    // Created after the screen, so that as the later sibling it is stacked above it and its sheets
    // are not covered.
    auto* overlay = new OverlayHost(&window);
    window.show();

    // The sections load independently, so each is waited for. The ledger is tested for presence
    // before it is asked whether it is loading, since the card may not have one yet.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->stripeCard()->isLoading() && screen->stripeCard()->ledger() &&
               !screen->stripeCard()->ledger()->isLoading() && !screen->offerings()->isLoading() &&
               !screen->fiscal()->isLoading() && !screen->isCheckingSpotify();
    }));
    EXPECT_EQ(screen->stripeCard()->chipText(), QStringLiteral("Attivo"));
    EXPECT_EQ(screen->stripeCard()->ledger()->areaState(), QStringLiteral("content"));
    EXPECT_EQ(screen->offerings()->offerings()->size(), 3);
    EXPECT_EQ(screen->fiscal()->vatField()->text(), QStringLiteral("09876543210"));
    EXPECT_TRUE(screen->isSpotifyConnected());
    trainerDemoShot(window, "settings_top.png");
    auto* scroll = screen->findChild<QScrollArea*>();
    // The position is taken within the scrolled content, so it can be used directly as a scroll
    // value; 40 pixels less leaves some space above the card.
    const int cardTop = screen->stripeCard()->mapTo(scroll->widget(), QPoint(0, 0)).y();
    scroll->verticalScrollBar()->setValue(cardTop - 40);
    trainerDemoShot(window, "settings_card_ledger.png");
    scroll->verticalScrollBar()->setValue(0);

    AvailabilitySheet* sheet = testutil::run(screen->showAvailabilityModal());
    ASSERT_NE(sheet, nullptr);
    // Marco takes bookings every day: the demo's appointments fall on any day of the week.
    for (int day = 0; day < 7; ++day)
        EXPECT_TRUE(sheet->dayBox(day)->isChecked()) << day;
    EXPECT_EQ(sheet->rateField()->text(), QStringLiteral("40"));
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty() && overlay->sheets().last()->isVisible(); }));
    // The result is not asserted, because only the picture depends on it: while a graphics effect
    // is still set, the sheet would be caught half way through its appearance.
    waitUntil([&] { return overlay->sheets().last()->content()->parentWidget()->graphicsEffect() == nullptr; });
    trainerDemoShot(window, "availability_sheet.png");
    // The sheets are closed before the screen that opened them is deleted.
    for (AppSheet* s : overlay->sheets())
        s->close();
    delete screen;

    auto* profile = new TrainerProfileScreen(app.container(), &window);
    profile->setGeometry(window.rect());
    profile->show();
    // The counts stay empty until the trainer's data is in, and the nudge decides whether to show
    // only after its own check.
    ASSERT_TRUE(waitUntil([&] { return !profile->statTexts().isEmpty() && profile->nudge()->hasChecked(); }));
    EXPECT_EQ(profile->statTexts().size(), 2);
    // The first figure is the client count; "0" would mean that the demo's clients did not reach
    // the page.
    EXPECT_NE(profile->statTexts().first(), QStringLiteral("0"));
    EXPECT_TRUE(profile->nudge()->isVisibleTo(profile));
    trainerDemoShot(window, "profile.png");
    delete profile;
}
