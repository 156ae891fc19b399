/*
 * Checks the request behind sendFeedback by listing calls in a table, each with the method, path
 * and JSON body it must produce, and running them all against the service built by its provider.
 */
#include "features/feedback/feedback_service.h"
#include "support/service_table.h"

#include <gtest/gtest.h>

using servicetable::kIgnored;
using servicetable::kNothing;
using servicetable::resultOf;
using Row = servicetable::Row<FeedbackService>;

TEST(FeedbackServiceTest, SendsTheKindTheTextAndThePlatformWhenGiven)
{
    // Without a platform argument the key is missing from the expected body altogether, not sent
    // as null.
    const std::vector<Row> rows{
        {"sendFeedback",
         [](FeedbackService& s) {
             return resultOf(s.sendFeedback("bug", "Crash", QString("linux")));
         },
         "POST", "/api/feedback", "", R"({"type":"bug","message":"Crash","platform":"linux"})",
         kIgnored, kNothing},
        {"sendFeedback, no platform",
         [](FeedbackService& s) { return resultOf(s.sendFeedback("idea", "Dark mode")); }, "POST",
         "/api/feedback", "", R"({"type":"idea","message":"Dark mode"})", kIgnored, kNothing},
    };
    servicetable::runRows(feedbackServiceProvider, rows);
}
