/*
 * Sets up a signed-in owner session against a scripted backend and a window in which a single zone
 * widget can be tested. The constructor stores the session, registers the replies and waits for
 * the session restore; context() then hands the zone a reload callback, and show() puts the zone
 * on screen. The first reload builds the dashboard, and bundleGets() counts the bundle requests
 * that result.
 */
#pragma once

#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/products/owner_zone_context.h"

#include <QApplication>
#include <QJsonObject>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

// A signed-in owner, a window with its overlay layer holding one zone, and the real dashboard
// screen whose loadAll the zone's reloads call (so a reload is a real bundle GET).
struct OwnerZoneRig {
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    QVBoxLayout* col = nullptr;
    std::unique_ptr<OwnerDashboardScreen> dashboard;
    // The force flag of each reload call, in call order.
    QList<bool> reloads;

    OwnerZoneRig()
    {
        QJsonObject u = testutil::TestApp::storedUser("O1", "laura", "tok-o", "owner");
        app.storeSession("tok-o", u);
        app.backend().on("GET", "/api/notifications/unread-count", standin::Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/owner/dashboard-bundle", standin::Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
        // Set before the dashboard exists, since the reload callback builds it later from this
        // same container.
        app.container().overrideWith(ownerDashboardTimersProvider, timers);
        window.resize(900, 800);
        col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        new OverlayHost(&window);
    }

    OwnerZoneContext context()
    {
        OwnerZoneContext c;
        c.container = &app.container();
        // Captures this, so the rig must outlive the context and stay at its address.
        c.reload = [this](bool force) {
            reloads << force;
            if (!dashboard) {
                // Waits for the screen's first content, so that the loadAll below starts after the
                // initial load has been shown.
                dashboard = std::make_unique<OwnerDashboardScreen>(app.container());
                EXPECT_TRUE(testutil::waitUntil([&] { return dashboard->shownView() == "content"; }));
            }
            dashboard->loadAll(force);
        };
        return c;
    }

    void show(QWidget* zone)
    {
        col->addWidget(zone);
        col->addStretch(1);
        window.show();
        QApplication::processEvents();
    }

    OverlayHost* overlay() { return OverlayHost::of(&window); }
    int bundleGets() { return int(app.backend().requestsTo("GET", "/api/owner/dashboard-bundle").size()); }
};
