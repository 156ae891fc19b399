/*
 * Walks the demo data through the renewal desk as a user would, once for each of two accounts.
 * Each pass restores that account's session on a new TestApp served by the demo backend, checks
 * the list of renewals due, then takes one member through plan, card payment and success. The
 * payment step runs on a hand-driven timer source, so the test decides when the terminal is
 * polled.
 */
#include "features/payments/renewals/renewal_sheet.h"
#include "features/payments/renewals/renewals_due_sheet.h"

#include "core/platform/provider_container.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

// The owner and the front desk see the shipped demo: renewals to register, plans to renew with,
// and a card payment that the demo terminal reports paid.
TEST(RenewalDemoTest, TheDemoServesTheDeskRenewalsOfOwnerAndStaff)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    for (const char* username : {"laura.titolare", "paolo.reception"}) {
        SCOPED_TRACE(username);
        const standin::DemoAccount* account = demo.accountNamed(username);
        ASSERT_NE(account, nullptr);
        TestApp app;
        demo.install(app.backend());
        ASSERT_TRUE(app.restoreSessionOf(*account));
        // The override goes in before a sheet opens, so that the renewal sheet polls on this clock
        // instead of real time.
        auto timers = std::make_shared<testutil::ManualTimerSource>();
        app.container().overrideWith<TimerSource>(renewalTimersProvider, timers);
        QWidget window;
        window.resize(1280, 800);
        auto* overlay = new OverlayHost(&window);
        window.show();

        fireAndForget(showRenewalsDueSheet(&window, app.container()), "[test]");
        auto* due = window.findChild<RenewalsDueSheet*>();
        ASSERT_TRUE(due);
        ASSERT_TRUE(waitUntil([&] { return !due->isLoading(); }));
        EXPECT_EQ(due->bodyState(), QStringLiteral("list"));
        EXPECT_EQ(due->model()->rowCount(), 5);
        overlay->sheets().first()->close();

        int done = 0;
        fireAndForget(showRenewalSheet(&window, app.container(), "m-105", "Sara Conti",
                                       QStringLiteral("p-mensile"), [&] { ++done; }),
                      "[test]");
        RenewalSheet* sheet = nullptr;
        // The buttons pressed below depend on both reads, so the wait ends only once a visible
        // sheet has its plans and its payment mode.
        ASSERT_TRUE(waitUntil([&] {
            for (auto* s : window.findChildren<RenewalSheet*>())
                if (s->isVisible())
                    sheet = s;
            return sheet && !sheet->plansLoading() && sheet->paymentModeLoaded();
        }));
        ASSERT_TRUE(sheet->selectedPlan());
        // Matches part of a label and skips hidden or disabled buttons. A false result makes the
        // ASSERT stop at the step whose button is missing.
        auto pressIn = [&](const QString& text) {
            for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(sheet) && b->isEnabled() && b->text().contains(text)) {
                    b->click();
                    return true;
                }
            return false;
        };
        ASSERT_TRUE(pressIn("Avanti"));
        ASSERT_TRUE(pressIn("Carta"));
        ASSERT_TRUE(pressIn("Conferma"));
        ASSERT_TRUE(waitUntil([&] { return !sheet->terminalPaymentId().isEmpty(); }));
        // A payment id must exist first; moving the clock by one poll interval then lets the sheet
        // learn that the payment went through.
        timers->advance(RenewalSheet::kTerminalPollMs);
        ASSERT_TRUE(waitUntil([&] { return sheet->step() == RenewStep::success; }));
        EXPECT_EQ(done, 1);
    }
}
