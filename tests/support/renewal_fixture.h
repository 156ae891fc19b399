#pragma once

// The fixture the renewal sheets' tests share: a signed-in owner, a window with its overlay,
// the polls on manual timers and a recording clipboard.

#include "core/platform/provider_container.h"
#include "core/platform/text_clipboard.h"
#include "core/state/url_opener_provider.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

class RecordingRenewalClipboard : public TextClipboard {
public:
    QStringList copied;
    void setText(const QString& text) override { copied << text; }
};

class RenewalSheetsFixture : public ::testing::Test {
protected:
    // timeouts: TestApp::fastTimeouts() for a test whose answer must come too late.
    explicit RenewalSheetsFixture(ApiTimeouts timeouts = testutil::TestApp::steadyTimeouts())
        : app(timeouts)
    {
        app.storeSession("tok-own", testutil::TestApp::storedUser("own-1", "laura.titolare", "tok-own", "owner"));
        timers = std::make_shared<testutil::ManualTimerSource>();
        clipboard = std::make_shared<RecordingRenewalClipboard>();
        opener = std::make_shared<RecordingUrlOpener>();
        c().overrideWith<TimerSource>(renewalTimersProvider, timers);
        c().overrideWith<TextClipboard>(clipboardProvider, clipboard);
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~RenewalSheetsFixture() override
    {
        // Sheets are closed and the events this queues are run here, while the window, the overlay
        // and the container still exist; the members go only after this body.
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int count(const char* method, const QString& path) { return int(backend().requestsTo(method, path).size()); }

    // A visible button under root whose text holds text.
    QAbstractButton* button(QWidget* root, const QString& text)
    {
        return testutil::visibleButton(root, text);
    }
    // Waits for the button, then clicks it.
    bool press(QWidget* root, const QString& text)
    {
        QAbstractButton* b = nullptr;
        // The button is looked up afresh on each poll, so one that appears late or is rebuilt
        // meanwhile is still found. A button that stays missing or disabled gives false and no
        // click.
        if (!testutil::waitUntil([&] { b = button(root, text); return b && b->isEnabled(); }))
            return false;
        b->click();
        return true;
    }
    QStringList labels(QWidget* root) { return testutil::visibleLabels(root); }
    // Compares whole labels: a label "Paid today" does not answer to "Paid", whereas button()
    // matches on part of the text.
    bool shows(QWidget* root, const QString& text) { return labels(root).contains(text); }
    template <typename T> T* sheetContent() { return testutil::sheetContentOf<T>(overlay); }

    // Declared first, so it is built before the other members and outlives them.
    testutil::TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers;
    std::shared_ptr<RecordingRenewalClipboard> clipboard;
    std::shared_ptr<RecordingUrlOpener> opener;
    QWidget window;
    OverlayHost* overlay = nullptr;
};
