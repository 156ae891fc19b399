#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "support/demo_session.h"
#include "support/wait.h"

#include <QLabel>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

struct TitleCase {
    const char* username;
    const char* home;
    const char* person;
    const char* data; // the read the name comes from
};

// A returning user, his session restored at start: the title bar names him once his
// workspace shows, as it does after a sign-in.
void checkReturningUsersTitle(const TitleCase& tc, bool slowData)
{
    SCOPED_TRACE(tc.username);
    SCOPED_TRACE(slowData ? "slow" : "prompt");
    testutil::TestApp app;
    ASSERT_TRUE(testutil::serveDemoAs(app, tc.username));
    if (slowData) {
        // The splash gives up on a slow server and the home shows first; the name follows
        // when the answer comes.
        app.container().set(firstLoadLimitMs, 100);
        standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
        demo.load();
        app.backend().on(
            QStringLiteral("GET"), QString::fromLatin1(tc.data),
            [demo](const standin::RecordedRequest& r) { return demo.answer(r).withDelay(600); });
    }
    MainWindow window;
    auto* gym = new GymApp(app.container(), nullptr, 0);
    window.resize(1280, 800);
    window.mount(gym);
    window.show();
    ASSERT_TRUE(waitUntil(
        [&] { return gym->router() && gym->router()->location() == QLatin1String(tc.home); },
        10000))
        << (gym->router() ? gym->router()->location().toStdString() : std::string());
    ASSERT_TRUE(app.settle());
    EXPECT_FALSE(
        app.backend().requestsTo(QStringLiteral("GET"), QString::fromLatin1(tc.data)).isEmpty());
    auto* line = window.findChild<QLabel*>(QStringLiteral("titleBarAccount"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(tc.person) + QStringLiteral(" · ")))
        << line->text().toStdString();
}

} // namespace

const TitleCase kTitleCases[] = {
    {"giulia.cliente", "/home", "Giulia Rossi", "/api/client/data"},
    {"marco.trainer", "/trainer", "Marco Bianchi", "/api/trainer/data"},
    {"laura.titolare", "/owner", "Laura Ferrari", "/api/owner/dashboard-bundle"},
    {"paolo.reception", "/staff/members", "Paolo Esposito", "/api/staff/gym-info"},
    {"sara.nutrizionista", "/nutritionist", "Sara Romano", "/api/nutritionist/data"},
};

TEST(DemoTitle, EveryReturningAccountIsNamedInTheTitleBar)
{
    for (const TitleCase& tc : kTitleCases)
        checkReturningUsersTitle(tc, false);
}

TEST(DemoTitle, TheNameFollowsDataThatCameAfterTheHome)
{
    for (const TitleCase& tc : kTitleCases)
        checkReturningUsersTitle(tc, true);
}
