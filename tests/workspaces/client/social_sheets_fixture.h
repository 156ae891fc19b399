/*
 * Signs a client in against a scripted backend and puts an overlay host over a 900 by 900 window,
 * so that tests can open sheets, press their buttons by object name and count the requests that go
 * out. The chat opener in the shared IntentSheets is swapped for a lambda that appends its JSON
 * argument to chats, so a test reads there what a chat was asked to open with.
 */
#pragma once

#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

// A signed-in client over a window with an overlay; the chat sheet is a recorder.
class SocialSheetsTest : public ::testing::Test {
protected:
    SocialSheetsTest()
    {
        app.storeSession("tok-1", testutil::TestApp::storedUser("u1", "giulia", "tok-1", "client"));
        app.backend().on("GET", "/api/client/data", standin::Reply::json(QJsonObject{{"name", "Giulia"}, {"gems", 120}}));
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };
        window.resize(900, 900);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~SocialSheetsTest() override
    {
        // Held replies are answered and the sheets closed here, while the window and the app still
        // exist: members are destroyed only after this body.
        app.backend().answerDelayedNow();
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    template <typename T = QWidget> T* find(const QString& name) const { return window.findChild<T*>(name); }
    // Waits for the button and clicks it once it shows.
    void click(const QString& name)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            b = find<QAbstractButton>(name);
            return b && b->isVisible() && b->isEnabled() && b->width() > 0;
        })) << name.toStdString();
        testutil::finishAnimations(&window);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool snackIsRed() const
    {
        QWidget* snack = overlay->currentSnack();
        if (!snack)
            return false;
        // One pixel decides, 6 in from the left at half height: (220, 50, 50) counts as red, (220,
        // 120, 50) fails on green.
        const QColor c = snack->grab().toImage().pixelColor(6, snack->height() / 2);
        return c.red() > 200 && c.green() < 110 && c.blue() < 110;
    }
    int requests(const char* method, const QString& path) { return int(app.backend().requestsTo(method, path).size()); }

    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    QList<QJsonObject> chats;
};
