/*
 * Checks the dialog that records a client's weight, from reading the typed text to the saved
 * profile. The text is parsed and checked first, and a refused entry never becomes a request. A
 * successful save closes the dialog, shows the new weight and makes the client data be read again;
 * a failed one leaves the dialog open with its text so that the user can retry.
 */
#include "core/state/cache_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/log_weight_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// A signed-in client with the weight dialog open over a window.
class LogWeightTest : public ::testing::Test {
protected:
    LogWeightTest()
    {
        app.storeSession("tok-1", testutil::TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        app.backend().on("PUT", "/api/client/profile", Reply::json(QJsonObject{{"ok", true}}));
        window.resize(900, 700);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Releases held answers and closes open sheets, then lets the event loop finish that work
    // while the window and the app still exist.
    ~LogWeightTest() override
    {
        app.backend().answerDelayedNow();
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    // Returns the dialog once its opening animation is done and the save button has a width,
    // because a simulated click lands on the button's centre.
    LogWeightDialog* open()
    {
        showLogWeightDialog(&window, app.container());
        auto* d = window.findChild<LogWeightDialog*>();
        testutil::finishAnimations(&window);
        EXPECT_TRUE(d && waitUntil([&] { return d->saveButton()->width() > 0; }));
        return d;
    }
    int puts() { return app.backend().requestsTo("PUT", "/api/client/profile").size(); }
    // Sends real key events, so the text passes through the field as it would from a keyboard.
    void type(LogWeightDialog* d, const QString& text)
    {
        d->field()->clear();
        QTest::keyClicks(d->field(), text);
    }

    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
};

// Both ends count, so 20 and 300 pass while 19.9 and 300,5 don't. Spaces around the number are
// ignored, a comma reads as a decimal point, and anything unusable gives no value instead of zero.
TEST_F(LogWeightTest, RangeIsInclusiveAndCommaOrPointRead)
{
    struct Row {
        const char* text;
        std::optional<double> kg;
    };
    const Row rows[] = {{"20", 20.0},      {"300", 300.0},   {" 72,5 ", 72.5}, {"72.5", 72.5},
                        {"300,5", std::nullopt}, {"19.9", std::nullopt}, {"", std::nullopt},
                        {"abc", std::nullopt}};
    for (const Row& r : rows)
        EXPECT_EQ(LogWeightDialog::weightOf(QString::fromUtf8(r.text)), r.kg) << r.text;
}

TEST_F(LogWeightTest, RefusedEntrySendsNothingAndStaysOpen)
{
    LogWeightDialog* d = open();
    ASSERT_TRUE(d);
    type(d, QStringLiteral("300,5"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Inserisci un peso valido (20-300 kg)"));
    // Gives a request that was wrongly queued the chance to go out before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(puts(), 0);
    EXPECT_EQ(overlay->sheets().size(), 1);
}

TEST_F(LogWeightTest, EnterSavesTheWeightAndReloadsTheClientData)
{
    // A page shows the client data, so an invalidation reads it again.
    app.container().watch<ClientProfile>(clientDataProvider, &window, [](const AsyncValue<ClientProfile>&) {});
    ASSERT_TRUE(waitUntil([&] { return app.container().state(clientDataProvider)->value().hasValue(); }));
    // Counted after the first read has finished, so a higher number later can only come from a new
    // read.
    const int dataReads = app.backend().requestsTo("GET", "/api/client/data").size();
    LogWeightDialog* d = open();
    ASSERT_TRUE(d);
    type(d, QStringLiteral("300"));
    // Return in the field must save just as the button does.
    QTest::keyClick(d->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    ASSERT_EQ(puts(), 1);
    EXPECT_EQ(app.backend().requestsTo("PUT", "/api/client/profile").first().json(),
              QJsonValue(QJsonObject{{"weight", 300}}));
    // The message writes the weight with one decimal, even for a whole number.
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Peso aggiornato: 300.0 kg"));
    EXPECT_TRUE(waitUntil([&] { return app.backend().requestsTo("GET", "/api/client/data").size() > dataReads; }));
}

TEST_F(LogWeightTest, FailedSaveKeepsTheTextAndTheDialog)
{
    // The delay keeps the first save running long enough for the second click to meet a busy
    // button.
    app.backend().on("PUT", "/api/client/profile", Reply::json(QJsonObject{{"detail", "boom"}}, 500).withDelay(150));
    LogWeightDialog* d = open();
    ASSERT_TRUE(d);
    type(d, QStringLiteral("72,5"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(d->isSaving());
    EXPECT_TRUE(d->saveButton()->isLoading());
    QTest::mouseClick(d->saveButton(), Qt::LeftButton); // busy: no second request
    ASSERT_TRUE(waitUntil([&] { return !d->isSaving(); }));
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Errore aggiornamento peso"));
    // The text stays as typed, comma included, and isn't replaced by the parsed 72.5.
    EXPECT_EQ(d->field()->text(), QStringLiteral("72,5"));
    EXPECT_EQ(overlay->sheets().size(), 1);
    EXPECT_TRUE(d->saveButton()->isEnabled());
}

} // namespace
