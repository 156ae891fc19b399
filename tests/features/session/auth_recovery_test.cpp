#include "features/session/providers/session_providers.h"
#include "features/session/services/auth_service.h"
#include "support/service_table.h"

#include <gtest/gtest.h>

using servicetable::kIgnored;
using servicetable::kNothing;
using servicetable::resultOf;
using Row = servicetable::Row<AuthService>;

// Credential recovery works before anyone is signed in: no token on these requests.
TEST(AuthServiceRecovery, RequestsCarryTheirOneFieldWithoutAToken)
{
    const std::vector<Row> rows{
        {"requestPasswordReset",
         [](AuthService& s) { return resultOf(s.requestPasswordReset("a@x.it")); }, "POST",
         "/api/auth/forgot-password", "", R"({"email":"a@x.it"})", kIgnored, kNothing},
        {"requestUsernameReminder",
         [](AuthService& s) { return resultOf(s.requestUsernameReminder("a@x.it")); }, "POST",
         "/api/auth/forgot-username", "", R"({"email":"a@x.it"})", kIgnored, kNothing},
        {"requestStaffPasswordReset",
         [](AuthService& s) { return resultOf(s.requestStaffPasswordReset("desk1")); }, "POST",
         "/api/auth/staff-request-password-reset", "", R"({"username":"desk1"})", kIgnored,
         kNothing},
    };
    testutil::TestApp app;
    auto service = app.container().read(authServiceProvider);
    // This rule is the same for the three calls, so it sits in the callback and not in a column.
    servicetable::runRows(app, *service, rows, [](const standin::RecordedRequest& req) {
        EXPECT_TRUE(req.header("authorization").isEmpty());
    });
}
