#pragma once

// The client record's tests: a session of the given role restored, a window with its overlay.

#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

class RecordSheetFixture {
public:
    explicit RecordSheetFixture(const QString& role = QStringLiteral("trainer"))
    {
        app.storeSession(QStringLiteral("tok-rec"),
                         testutil::TestApp::storedUser(QStringLiteral("u-1"), QStringLiteral("someone"),
                                                       QStringLiteral("tok-rec"), role));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1000, 900);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~RecordSheetFixture() { closeSheets(); }
    // Closes what is open and lets the awaiting coroutines end. A fixture whose own members
    // hold such a coroutine (its closure, what it writes) calls it in its destructor: this one
    // runs after those members are gone.
    void closeSheets()
    {
        app.backend().answerDelayedNow();
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    template <typename T> T* sheetContent() { return testutil::sheetContentOf<T>(overlay); }
    QStringList labels(QWidget* root) { return testutil::visibleLabels(root); }

    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
};
