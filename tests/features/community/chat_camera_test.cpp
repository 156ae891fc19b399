/*
 * Runs the chat's photo capture from opening the camera sheet to its answer, with a fake camera
 * behind it. ChatCameraRig starts the capture coroutine and waits for its sheet, after which a
 * test presses a button in the sheet and waits for the answer to arrive.
 */
#include "features/community/chat_camera.h"

#include "core/platform/camera_scanner.h"
#include "kit/app_overlay.h"
#include "support/fake_camera_scanner.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QBuffer>
#include <QImageReader>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

struct ChatCameraRig {
    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay;
    // The outer optional is empty while the capture is still running; the inner one is empty when
    // it ended without a photo.
    std::optional<std::optional<QByteArray>> answer;

    ChatCameraRig()
    {
        window.resize(800, 900);
        overlay = new OverlayHost(&window);
        window.show();
        // The coroutine is not awaited, so the constructor waits for its sheet to appear before a
        // test may use it.
        fireAndForget(open(), "[test]");
        EXPECT_TRUE(waitUntil([&] { return testutil::sheetContentOf<CameraPhotoSheet>(overlay) != nullptr; }));
    }
    // Resumes through this rig, so a test has to wait for the answer before the rig goes out of
    // scope.
    QCoro::Task<> open()
    {
        std::optional<QByteArray> got = co_await capturePhotoForChat(&window, app.container());
        answer = got;
    }
    CameraPhotoSheet* sheet() { return testutil::sheetContentOf<CameraPhotoSheet>(overlay); }
};

} // namespace

TEST(ChatCamera, AFrameIsSentAt1200PixelsWideAsJpeg)
{
    struct Case {
        QSize frame;
        QSize sent;
    };
    // No height limit: a portrait frame is 1200 wide too.
    const Case cases[] = {{{4000, 3000}, {1200, 900}}, {{3000, 4000}, {1200, 1600}}, {{800, 600}, {800, 600}}};
    // Widths above 1200 are scaled with the proportions kept: 3000 to 1200 is a factor of 0.4, so
    // 4000 high becomes 1600. The 800 wide frame is not enlarged.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.frame.width()).arg(c.frame.height()).toStdString());
        ChatCameraRig rig;
        QImage frame(c.frame, QImage::Format_RGB32);
        frame.fill(Qt::darkCyan);
        rig.app.cameras()->last()->picture = frame;
        // Clicking a disabled button does nothing, so the test waits until the sheet allows
        // shooting.
        ASSERT_TRUE(waitUntil([&] { return rig.sheet()->findChild<QPushButton*>("cameraPhotoShoot")->isEnabled(); }));
        rig.sheet()->findChild<QPushButton*>("cameraPhotoShoot")->click();
        ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
        // An answer alone could also mean a cancelled capture; the inner value has to be there
        // before it is read below.
        ASSERT_TRUE(rig.answer->has_value());
        QBuffer buffer;
        buffer.setData(**rig.answer);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), c.sent);
    }
}

TEST(ChatCamera, CancelAnswersNothing)
{
    ChatCameraRig rig;
    QAbstractButton* cancel = testutil::visibleButton(rig.sheet(), "Annulla");
    ASSERT_NE(cancel, nullptr);
    // Fetched while the sheet is open, to be checked after it has closed.
    FakeCameraScanner* camera = rig.app.cameras()->last();
    ASSERT_NE(camera, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_FALSE(rig.answer->has_value());
    // Cancelling has to stop the camera; more than one stop is accepted.
    EXPECT_GE(camera->stops, 1);
    EXPECT_EQ(camera->captures, 0);
}
