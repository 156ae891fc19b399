/*
 * Signs one demo account in against a backend filled from the demo folder and drives the client
 * community ops through it. The accounts held by the demo object are the reference: ids and
 * usernames returned by the lookups are compared with them. The demo is loaded before an account
 * is taken from it, and installed in the backend before the session is restored and the ops are
 * read.
 */
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"

#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QMap>
#include <gtest/gtest.h>

// The demo's people answer the mention lookups: a known name, an unknown one (404), the search.
TEST(CommunityPeopleDemo, MentionLookupsAnswerFromTheDemoFolder)
{
    testutil::TestApp app;
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("giulia.cliente");
    ASSERT_NE(account, nullptr);
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    auto ops = app.container().read(clientCommunityOpsProvider);

    // The "@" and the capitals are part of the check: the lookup must still land on the account
    // whose username is all lower case.
    const std::optional<QJsonObject> marco =
        testutil::run(ops->getUserByUsername("@Marco.Trainer"));
    ASSERT_TRUE(marco.has_value());
    EXPECT_EQ(marco->value("id").toString(),
              demo.accountNamed("marco.trainer")->user.value("user_id").toString());
    EXPECT_FALSE(testutil::run(ops->getUserByUsername("nessuno_qui")).has_value());

    const QJsonArray found = testutil::run(ops->searchUsers("ma"));
    ASSERT_GE(found.size(), 6);
    // Account id to sign-in name. A hit whose id is missing here is a person without a demo
    // account, so its username has nothing to be compared with.
    QMap<QString, QString> usernameOf;
    for (const standin::DemoAccount& a : demo.accounts())
        usernameOf.insert(a.user.value("user_id").toString(), a.username());
    int blocked = 0;
    int accounts = 0;
    for (const QJsonValue& v : found) {
        const QJsonObject u = v.toObject();
        EXPECT_FALSE(u.value("id").toString().isEmpty());
        // A demo account goes by the username it signs in with.
        if (usernameOf.contains(u.value("id").toString())) {
            EXPECT_EQ(u.value("username").toString(), usernameOf.value(u.value("id").toString()));
            ++accounts;
        }
        blocked += u.value("is_blocked_by_me").toBool() ? 1 : 0;
        // Every listed user resolves by name.
        const auto same = testutil::run(ops->getUserByUsername(u.value("username").toString()));
        // Fatal, because the next line dereferences the optional. The streamed username tells
        // which hit did not resolve.
        ASSERT_TRUE(same.has_value()) << u.value("username").toString().toStdString();
        EXPECT_EQ(same->value("id"), u.value("id"));
    }
    // Exactly one hit for "ma" carries the blocked flag, so blocked people stay in the search
    // answer.
    EXPECT_EQ(blocked, 1);
    EXPECT_GE(accounts, 3);
}
