#include "features/chat/chat_media_viewers.h"

#include "core/state/core_providers.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_media.h"
#include "features/chat/chat_media_save.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_page.h"
#include "features/chat/chat_video_cover.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/net_image_loader.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Builds one message of conversation c1. The minute is padded to two digits (5 gives 10:05) and
// has to stay within 0 to 59 for the timestamp to be valid.
QJsonObject mediaMsg(const QString& id, const QString& sender, int minute, const QJsonObject& extra)
{
    QJsonObject m{{"id", id},
                  {"conversation_id", "c1"},
                  {"sender_id", sender},
                  {"content", ""},
                  {"created_at", QStringLiteral("2024-05-01T10:%1:00Z").arg(minute, 2, 10, QLatin1Char('0'))},
                  {"is_read", false}};
    // insert replaces an existing key, so extra can override a default as well as add to it; the
    // cover test turns is_read to true this way.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// A coloured gradient, so that the pixel checks can tell the picture by its saturation from a
// black or grey background.
QByteArray mediaPng(int w, int h, const QColor& from, const QColor& to)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    painter.fillRect(image.rect(), g);
    // The painter has to let go of the image before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

// The first bytes of an MP4 file: enough for its type to be known by content.
QByteArray mediaMp4Bytes(int size)
{
    // The length is given because the literal contains zero bytes: read as a C string it would end
    // at once. size counts the whole result, so 4096 means these 24 bytes and 4072 of filler, and
    // it should not be below 24.
    QByteArray b("\x00\x00\x00\x18" "ftypmp42" "\x00\x00\x00\x00" "mp42isom", 24);
    b.append(QByteArray(size - b.size(), '\x07'));
    return b;
}

// Records what the viewer asks of its player, in a list that outlives the player.
class MediaFakeVideoPlayer : public ChatVideoPlayer {
public:
    MediaFakeVideoPlayer(std::shared_ptr<QStringList> calls, QObject* parent)
        : ChatVideoPlayer(parent), m_calls(std::move(calls)) {}
    // The play, pause, resume and stop calls go through record, which notes the call and also
    // moves the playing state.
    void play(const QString& url) override { record("play " + url, true); }
    void pause() override { record("pause", false); }
    void resume() override { record("resume", true); }
    void stop() override { record("stop", false); }
    // Seeking leaves the playing state alone, so it is only noted and no signal is sent.
    void seek(qint64 ms) override { *m_calls << "seek " + QString::number(ms); }
    bool isPlaying() const override { return m_playing; }
    // Answering true makes the viewer show the surface from createOutput and leave out its button
    // for an outside player.
    bool canRender() const override { return true; }
    QWidget* createOutput(QWidget* parent) override
    {
        auto* w = new QWidget(parent);
        w->setObjectName("fakeVideoSurface");
        return w;
    }

private:
    void record(const QString& call, bool playing)
    {
        *m_calls << call;
        // The state changes before the signal goes out, so a slot that asks isPlaying gets the new
        // answer. The signal is sent on each recorded call, even when the state was already the
        // same.
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
    std::shared_ptr<QStringList> m_calls;
    bool m_playing = false;
};

// A signed-in "u1" talking to "u2" in "c1", in a 1280 x 720 window; the save dialog answers
// savePath (or nothing) and records what it was asked.
class ChatMediaViewersTest : public ::testing::Test {
protected:
    ChatMediaViewersTest()
    {
        // Catch-all answer for the GET requests that a test sets no route for.
        backend().on("GET", "*", Reply::json(QJsonObject{}));
        backend().on("POST", "/api/messages/conversation/c1/read", Reply::json(QJsonObject{}));
        // Read before the override below replaces it, so that a test can put the default player
        // back.
        defaultVideoFactory = c().read(chatVideoPlayerFactoryProvider);
        c().overrideWith(chatVideoPlayerFactoryProvider,
                         std::make_shared<ChatVideoPlayerFactory>([this](QObject* parent) -> ChatVideoPlayer* {
                             // The fake is owned by the parent it is given; the fixture watches it
                             // through a QPointer, which turns null when the viewer takes the
                             // player down with it. A second viewer would make videoPlayer point
                             // to the newer fake.
                             auto* p = new MediaFakeVideoPlayer(videoCalls, parent);
                             videoPlayer = p;
                             return p;
                         }));
        c().overrideWith(chatSaveLocationPickerProvider,
                         std::make_shared<ChatSaveLocationPicker>(
                             [this](QWidget*, QString suggested, QString type) -> QCoro::Task<std::optional<QString>> {
                                 // Name and type are joined with a space into one entry, such as
                                 // "x.jpg image", and the tests match on that form.
                                 pickerAsked << suggested + " " + type;
                                 // An unset savePath stands for a dialog that was cancelled.
                                 auto answer = savePath;
                                 co_return answer;
                             }));
        // The session is stored before authProvider is first read, so that the restore awaited
        // below finds it.
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1"));
        auto auth = c().read(authProvider);
        // An EXPECT because the ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1280, 720);
        overlay = new OverlayHost(&window);
        window.show();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    QString media(const QString& path) { return backend().baseUrl() + path; }

    void openWith(const QJsonArray& messages)
    {
        // The reply is set before the page exists, so that the page's first load already gets
        // these messages.
        backend().on("GET", "/api/messages/conversation/c1", Reply::json(QJsonObject{{"messages", messages}}));
        page = new ChatPage(c(), QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}, {"other_user_name", "Marco"}},
                            &window);
        page->setGeometry(window.rect());
        // The window is already visible by now, and a child added to a visible parent stays hidden
        // until it is shown.
        page->show();
        // The page was created after the overlay and would be stacked above it, hiding the sheets
        // and snacks.
        overlay->raise();
        ASSERT_TRUE(waitUntil([&] { return page->conversation()->isLoaded(); }));
    }

    // A tap in the middle of the row's media tile.
    void tapTile(int row)
    {
        ChatMessageView* view = page->messageView();
        // The layout's body rectangle is relative to its row, so the row's own corner is added to
        // get viewport coordinates.
        const QPoint at = view->layoutOf(row).body.center() + view->rowRect(row).topLeft();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // The colour the window shows at the centre of the row's media tile.
    QColor tileCentre(int row)
    {
        ChatMessageView* view = page->messageView();
        // Body to row, row to viewport, viewport to window: the grab below is of the whole window,
        // so the tile has to be in window coordinates.
        const QRect tile = view->layoutOf(row).body.translated(view->rowRect(row).topLeft() +
                                                               view->viewport()->mapTo(&window, QPoint()));
        // The sample lies 60 px right of and 40 px below the exact centre, so the tile must reach
        // at least that far. Widget coordinates serve as image pixels, which holds at a device
        // pixel ratio of 1.
        return window.grab().toImage().pixelColor(tile.center() + QPoint(60, 40));
    }

    TestApp app;
    // Declared after app and so destroyed before it: the page and the viewers under this window go
    // while the container they were built with still exists.
    QWidget window;
    OverlayHost* overlay = nullptr;
    ChatPage* page = nullptr;
    // Shared with each fake player, so calls can still be read after the player has been deleted.
    std::shared_ptr<QStringList> videoCalls = std::make_shared<QStringList>();
    QPointer<ChatVideoPlayer> videoPlayer;
    std::shared_ptr<ChatVideoPlayerFactory> defaultVideoFactory;
    std::optional<QString> savePath;
    QStringList pickerAsked;
    QTemporaryDir saveDir;
};

} // namespace

TEST_F(ChatMediaViewersTest, TappingAPhotoOpensItFullScreenZoomedBetweenHalfAndFourTimesPannedAndClosed)
{
    backend().on("GET", "/media/foto.png", Reply::bytes(mediaPng(800, 600, Qt::darkCyan, Qt::darkMagenta), "image/png"));
    openWith({mediaMsg("m1", "u2", 1, {{"media_type", "image"}, {"file_url", "/media/foto.png"}})});
    // The tap aims at the tile's laid-out rectangle, so the photo is awaited first, and then the
    // view is invalidated and the events are run.
    ASSERT_TRUE(waitUntil([&] { return !ImageLoader::shared()->cached(media("/media/foto.png")).isNull(); }));
    page->messageView()->invalidate();
    QCoreApplication::processEvents();

    tapTile(0);
    // The click is delivered synchronously, so the viewer already exists here; only its loading
    // has to be awaited.
    auto* viewer = window.findChild<ChatImageViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->url(), media("/media/foto.png"));
    EXPECT_EQ(viewer->sharedElementTag(), "chat_image_" + media("/media/foto.png"));
    ASSERT_TRUE(waitUntil([&] { return viewer->state() == ChatImageViewer::State::loaded; }));
    // 800 x 600 fitted inside 1280 x 720: 960 x 720, centred.
    EXPECT_EQ(viewer->imageRect().toRect(), QRect(160, 0, 960, 720));
    EXPECT_EQ(viewer->geometry(), window.rect());
    // QRect::right is left + width - 1, hence the extra 1: a margin of 12 in a width of 1280 gives
    // 1267.
    EXPECT_EQ(viewer->closeButton()->geometry().right(), 1280 - 12 - 1);
    EXPECT_EQ(viewer->closeButton()->geometry().top(), 8);
    // The middle of the gradient is about (64, 64, 128), a saturation near 127, well over the
    // limit; black and grey have a saturation of 0.
    ASSERT_TRUE(waitUntil([&] { return window.grab().toImage().pixelColor(640, 360).saturation() > 60; }))
        << "the photo is not painted";
    // Faded in (the fade run to its end instead of waited out): the chat under it no longer
    // shows beside the photo.
    for (QVariantAnimation* fade : viewer->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        if (fade->state() == QAbstractAnimation::Running)
            fade->setCurrentTime(fade->duration());
    // This point lies in the 160 px strip left of the photo. Its lightness reaches 0 only once the
    // black ground is fully opaque.
    ASSERT_TRUE(waitUntil([&] { return window.grab().toImage().pixelColor(40, 30).lightness() == 0; }));
    window.grab().save("/tmp/t18_image_viewer_1280x720.png");

    // The wheel zooms about the pointer, never beyond 4 or below 0.5.
    auto wheel = [&](int delta, QPoint at) {
        // The turn goes in the angle delta, where one notch of a common wheel is 120, so 240
        // stands for two notches; the pixel delta is left empty.
        QWheelEvent e(QPointF(at), QPointF(viewer->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewer, &e);
    };
    wheel(240, QPoint(640, 360));
    EXPECT_GT(viewer->scale(), 1.5);
    for (int i = 0; i < 20; ++i)
        wheel(240, QPoint(640, 360));
    // Twenty more turns would go far past the limit, so an exact match shows that the scale is
    // clamped.
    EXPECT_DOUBLE_EQ(viewer->scale(), ChatImageViewer::kMaxScale);
    // A drag pans, and the picture still covers the page after an over-long drag.
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(640, 360));
    QTest::mouseMove(viewer, QPoint(700, 380));
    // At scale 4 the 960 x 720 fit grows to 3840 x 2880, which leaves 1280 px of pan sideways and
    // 1080 px vertically before an edge comes into the page. This move asks for far more than
    // that.
    QTest::mouseMove(viewer, QPoint(5000, 5000));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(5000, 5000));
    EXPECT_GT(viewer->pan().x(), 0);
    EXPECT_TRUE(viewer->imageRect().contains(QRectF(viewer->rect())));
    EXPECT_EQ(window.findChild<ChatImageViewer*>(), viewer) << "a drag closed the page";
    // Zooming out about a corner point would shift the picture if only the pointer counted. At
    // half scale it is 480 x 360, smaller than the page, and the pan has to return to zero.
    for (int i = 0; i < 40; ++i)
        wheel(-240, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(viewer->scale(), ChatImageViewer::kMinScale);
    EXPECT_EQ(viewer->pan(), QPointF()) << "a picture smaller than the page stays centred";
    // Back to the fitted size, where the photo spans x from 160 to 1120, so that the tap below
    // lands on it.
    viewer->setScale(1.0);

    // A tap on the picture keeps it; the close control closes it.
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(640, 360));
    EXPECT_FALSE(QPointer<ChatImageViewer>(viewer).isNull());
    // The QPointer turns null when the viewer is deleted. That is awaited, since the page need not
    // be gone when the click returns.
    QPointer<ChatImageViewer> first = viewer;
    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

    // A tap beside the picture closes it, and so does Escape.
    tapTile(0);
    QPointer<ChatImageViewer> second = window.findChild<ChatImageViewer*>();
    ASSERT_FALSE(second.isNull());
    ASSERT_TRUE(waitUntil([&] { return second->state() == ChatImageViewer::State::loaded; }));
    // x = 60 is left of the photo's edge at 160, so this tap falls on the black ground. The load
    // was awaited first because the edge is known only then.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(60, 360));
    ASSERT_TRUE(waitUntil([&] { return second.isNull(); }));
    tapTile(0);
    QPointer<ChatImageViewer> third = window.findChild<ChatImageViewer*>();
    ASSERT_FALSE(third.isNull());
    // Sent without waiting for the loaded state: Escape has to work at any moment.
    QTest::keyClick(third, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return third.isNull(); }));
}

TEST_F(ChatMediaViewersTest, APhotoThatCannotBeLoadedShowsTheBrokenImageAndStillCloses)
{
    backend().on("GET", "/media/persa.png", Reply::json(QJsonObject{{"detail", "Not Found"}}, 404));
    QWidget* host = &window;
    // Opened directly on the window, with no chat page behind it; any widget can be the host.
    QPointer<ChatImageViewer> viewer = openChatImageFullscreen(host, media("/media/persa.png"));
    ASSERT_FALSE(viewer.isNull());
    ASSERT_TRUE(waitUntil([&] { return viewer->state() == ChatImageViewer::State::failed; }));
    // The icon is drawn in white at 38 % on black, around the centre.
    ASSERT_TRUE(waitUntil([&] {
        // The 64 x 64 square around the centre is scanned. White at 38 % over black has a
        // lightness of about 97, so 40 tells the icon from the ground, and more than 40 such
        // pixels tell it from stray ones.
        const QImage shot = window.grab().toImage();
        int lit = 0;
        for (int y = 328; y < 392; ++y)
            for (int x = 608; x < 672; ++x)
                lit += shot.pixelColor(x, y).lightness() > 40 ? 1 : 0;
        return lit > 40;
    }));
    // Once faded in, the page is black.
    EXPECT_TRUE(waitUntil([&] { return window.grab().toImage().pixelColor(20, 700).lightness() == 0; }));
    // With a photo loaded this point could lie on the picture and keep the page open; with nothing
    // loaded there is no picture to hit, so the tap closes it.
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(300, 300));
    ASSERT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    // An empty URL opens no page and gives a null pointer, which callers have to expect.
    EXPECT_EQ(openChatImageFullscreen(host, QString()), nullptr);
}

TEST_F(ChatMediaViewersTest, TappingAVideoPlaysItThroughThePlayerWhoseControlsFollowItAndClosingDisposesIt)
{
    openWith({mediaMsg("v1", "u2", 1, {{"media_type", "video"}, {"file_url", "/media/clip.mp4"}, {"duration", 65}})});
    tapTile(0);
    QPointer<ChatVideoViewer> viewer = window.findChild<ChatVideoViewer*>();
    ASSERT_FALSE(viewer.isNull());
    EXPECT_EQ(viewer->geometry(), window.rect());
    // Playback starts on opening, with no tap on the play button, and the served path has been
    // completed with the backend's address.
    EXPECT_EQ(*videoCalls, QStringList{"play " + media("/media/clip.mp4")});
    EXPECT_NE(viewer->findChild<QWidget*>("fakeVideoSurface"), nullptr);
    EXPECT_EQ(viewer->findChild<QPushButton*>("chatVideoExternal"), nullptr)
        << "a player that shows frames needs no outside player";

    QTest::mouseClick(viewer->playButton(), Qt::LeftButton);
    QTest::mouseClick(viewer->playButton(), Qt::LeftButton);
    // The fake reports that it is playing after play, so the first tap pauses and the second
    // resumes; mid(1) skips the opening play.
    EXPECT_EQ(videoCalls->mid(1), (QStringList{"pause", "resume"}));
    // The fake has no clock, so the test sends the player's signals itself. They are in
    // milliseconds: 5400 is shown as 0:05, with the fraction dropped, and 65000 as 1:05.
    Q_EMIT videoPlayer->durationChanged(65000);
    Q_EMIT videoPlayer->positionChanged(5400);
    EXPECT_EQ(viewer->timeText(), "0:05 / 1:05");
    EXPECT_EQ(viewer->positionBar()->maximum(), 65000);
    EXPECT_EQ(viewer->positionBar()->value(), 5400);
    // Dragging the bar seeks.
    Q_EMIT viewer->positionBar()->sliderMoved(30000);
    EXPECT_EQ(videoCalls->last(), "seek 30000");
    // At the end a tap starts again from the beginning.
    QTest::mouseClick(viewer->playButton(), Qt::LeftButton); // pause
    // finished does not change what the fake answers to isPlaying, which is why it was paused just
    // before: the next tap then finds a stopped player at its end.
    Q_EMIT videoPlayer->finished();
    videoCalls->clear();
    QTest::mouseClick(viewer->playButton(), Qt::LeftButton);
    // The order matters: the seek to 0 comes before the resume, so that playback restarts from the
    // beginning and not from the end.
    EXPECT_EQ(*videoCalls, (QStringList{"seek 0", "resume"}));

    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    // The player belongs to the page and must not go on playing unseen after the page has closed.
    EXPECT_TRUE(videoPlayer.isNull()) << "the player outlived its page";
    // The list outlives the player and shows that it was stopped before it was deleted.
    EXPECT_EQ(videoCalls->last(), "stop");
}

TEST_F(ChatMediaViewersTest, WithoutAVideoBackendTheViewerOffersTheOutsidePlayerAndStillKeepsItsState)
{
    // Puts back the factory saved by the constructor; this has to happen before the viewer asks
    // for its player.
    c().overrideWith(chatVideoPlayerFactoryProvider, defaultVideoFactory);
    QPointer<ChatVideoViewer> viewer = openChatVideo(&window, c(), "http://127.0.0.1:9/v.mp4");
    ASSERT_FALSE(viewer.isNull());
    // The default player has no picture to show but still keeps its playing state, so the controls
    // have something to follow.
    EXPECT_TRUE(viewer->player()->isPlaying());
    auto* external = viewer->findChild<QPushButton*>("chatVideoExternal");
    ASSERT_NE(external, nullptr);
    EXPECT_TRUE(external->isVisible());
    window.grab().save("/tmp/t18_video_viewer_1280x720.png");
    // A plain-http link is refused by the opener: said so, not silently dropped.
    QTest::mouseClick(external, Qt::LeftButton);
    EXPECT_EQ(overlay->currentSnackText(), "Impossibile aprire il link");
    QTest::keyClick(viewer, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return viewer.isNull(); }));
}

TEST_F(ChatMediaViewersTest, AVideoTileShowsTheBackendsCoverOrTheBlackPlaceholderAskedForOnce)
{
    backend().on("GET", "/media/clip.mp4.thumb.jpg", Reply::bytes(mediaPng(320, 240, Qt::red, Qt::yellow), "image/png"));
    backend().on("GET", "/media/senza.mp4.thumb.jpg", Reply::json(QJsonObject{{"detail", "Not Found"}}, 404));
    backend().on("GET", "/media/sala.png", Reply::bytes(mediaPng(480, 360, Qt::darkCyan, Qt::darkMagenta), "image/png"));
    // Listed from oldest to newest, while the view counts its rows from the newest: v2 is row 0,
    // v1 is row 1 and the photo p0 is row 2.
    openWith({mediaMsg("p0", "u1", 0, {{"media_type", "image"}, {"file_url", "/media/sala.png"}, {"is_read", true}}),
              mediaMsg("v1", "u2", 1, {{"media_type", "video"}, {"file_url", "/media/clip.mp4"}, {"duration", 7}}),
              mediaMsg("v2", "u1", 2, {{"media_type", "video"}, {"file_url", "/media/senza.mp4"}})});
    ASSERT_TRUE(waitUntil([&] { return !ImageLoader::shared()->cached(media("/media/clip.mp4.thumb.jpg")).isNull(); }));
    // The failed request has to have been made before the repaints below, or the count there would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("GET", "/media/senza.mp4.thumb.jpg").size() == 1; }));
    // The cover shows, dimmed; the message without one keeps the black box.
    ASSERT_TRUE(waitUntil([&] { return tileCentre(1).hue() >= 0 && tileCentre(1).saturation() > 100; }));
    EXPECT_LT(tileCentre(0).lightness(), 10);
    ASSERT_TRUE(waitUntil([&] { return !ImageLoader::shared()->cached(media("/media/sala.png")).isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return tileCentre(2).saturation() > 60; }));
    window.grab().save("/tmp/t18_chat_media_1280x720.png");
    // Repaints do not ask for the missing cover again.
    for (int i = 0; i < 5; ++i) {
        // repaint paints at once, unlike update, which may merge several calls into one; the
        // events are then run so that a request started by painting could go out.
        page->messageView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(backend().requestsTo("GET", "/media/senza.mp4.thumb.jpg").size(), 1);
    EXPECT_EQ(backend().requestsTo("GET", "/media/clip.mp4.thumb.jpg").size(), 1);
    // The suffix is added after the whole name, so .mp4 stays in the cover's address.
    EXPECT_EQ(chatVideoCoverUrl("http://h/a.mp4"), "http://h/a.mp4.thumb.jpg");
}

TEST_F(ChatMediaViewersTest, APickedVideoIsUploadedWithTheFirstFrameAsItsCoverWhenTheGrabberHasOne)
{
    // One answer carries two upload addresses, one for the video and one for its cover, so each
    // PUT can be checked on its own.
    backend().on("POST", "/api/uploads/signed-url",
                 Reply::json(QJsonObject{{"upload_url", backend().baseUrl() + "/storage/put/v"},
                                         {"thumb_upload_url", backend().baseUrl() + "/storage/put/v-thumb"},
                                         {"object_path", "chat/v.mp4"}, {"public_url", "http://127.0.0.1:1/p/v.mp4"},
                                         {"bucket", "chat"}}));
    backend().on("PUT", "/storage/put/v", Reply::json(QJsonObject{}));
    backend().on("PUT", "/storage/put/v-thumb", Reply::json(QJsonObject{}));
    backend().on("POST", "/api/messages/upload-media",
                 Reply::json(QJsonObject{{"message", mediaMsg("v9", "u1", 5, {{"media_type", "video"},
                                                                             {"file_url", "/media/v9.mp4"}})}}));
    const QString videoPath = saveDir.filePath("clip.mp4");
    {
        // The inner block closes the file, and so flushes it, before the upload reads it.
        QFile f(videoPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mediaMp4Bytes(4096));
    }
    c().overrideWith(chatVideoPickerProvider, std::make_shared<ChatVideoPicker>(
                                                  [videoPath](QWidget*) -> QCoro::Task<std::optional<QString>> {
                                                      std::optional<QString> p = videoPath;
                                                      co_return p;
                                                  }));
    QStringList grabbed;
    // The lambda refers to the local list grabbed, so it must not be called after this test has
    // ended.
    c().overrideWith(chatVideoFrameGrabberProvider, std::make_shared<ChatVideoFrameGrabber>([&grabbed](const QString& path) {
        grabbed << path;
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(Qt::green);
        return frame;
    }));
    openWith({});
    run(page->pickAndSend("video"), 20000);
    // The grabber is asked once, with the path that the picker returned.
    EXPECT_EQ(grabbed, QStringList{videoPath});
    const auto signedUrl = backend().requestsTo("POST", "/api/uploads/signed-url");
    ASSERT_EQ(signedUrl.size(), 1);
    EXPECT_TRUE(signedUrl[0].json()["with_thumb"].toBool());
    const auto thumbs = backend().requestsTo("PUT", "/storage/put/v-thumb");
    ASSERT_EQ(thumbs.size(), 1);
    // Decoding names the format, so a cover sent as anything but JPEG gives a null image here.
    const QImage cover = QImage::fromData(thumbs[0].body, "JPEG");
    ASSERT_FALSE(cover.isNull());
    // The 1280 x 720 frame is scaled by 0.375 to a width of 480, which makes the height 270 and
    // keeps the proportions.
    EXPECT_EQ(cover.size(), QSize(480, 270));
    const auto videos = backend().requestsTo("PUT", "/storage/put/v");
    ASSERT_EQ(videos.size(), 1);
    // The video itself goes up byte for byte, without being encoded again.
    EXPECT_EQ(videos[0].body, mediaMp4Bytes(4096));
    EXPECT_EQ(videos[0].header("content-type"), "video/mp4");

    // The default grabber has no decoder: no cover is asked for.
    c().overrideWith(chatVideoFrameGrabberProvider,
                     std::make_shared<ChatVideoFrameGrabber>([](const QString&) { return QImage(); }));
    // A null image from the grabber becomes an empty optional, which callers have to treat as "no
    // cover" and not as an error.
    EXPECT_EQ(run(extractChatVideoCover(c(), videoPath)), std::nullopt);
}

TEST_F(ChatMediaViewersTest, SalvaFotoFromTheActionsWritesTheDownloadedBytesWithoutTheApiHeaders)
{
    const QByteArray png = mediaPng(300, 200, Qt::blue, Qt::green);
    backend().on("GET", "/media/foto.png", Reply::bytes(png, "image/png"));
    openWith({mediaMsg("m1", "u2", 1, {{"media_type", "image"}, {"file_url", "/media/foto.png"}})});
    // The destination ends in .jpg although the photo is a PNG: the check further down expects the
    // downloaded bytes as they are, not a conversion.
    savePath = saveDir.filePath("salvata.jpg");
    // The tile's own load first, so that the one request after the tap is the save's.
    ASSERT_TRUE(waitUntil([&] { return !ImageLoader::shared()->cached(media("/media/foto.png")).isNull(); }));
    ChatMessageView* view = page->messageView();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->bubbleRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
    QPushButton* save = nullptr;
    // Compared by the end of the text, so that anything placed before the label does not matter.
    for (auto* b : overlay->sheets().last()->findChildren<QPushButton*>("chatAction"))
        if (b->text().endsWith("Salva foto"))
            save = b;
    ASSERT_NE(save, nullptr);
    // The tile has already fetched this address, so only the difference from this count belongs to
    // the save.
    const int before = backend().requestsTo("GET", "/media/foto.png").size();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == "Salvato in galleria"; }, 10000));
    ASSERT_EQ(pickerAsked.size(), 1);
    // The suggested name ends in 13 digits and .jpg; the word after the space is the media type
    // that the dialog was given.
    EXPECT_TRUE(QRegularExpression("^corvanta_\\d{13}\\.jpg image$").match(pickerAsked[0]).hasMatch()) << pickerAsked[0].toStdString();
    QFile saved(*savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);
    const auto gets = backend().requestsTo("GET", "/media/foto.png");
    ASSERT_EQ(gets.size(), before + 1);
    // A header that was not sent reads as an empty string. The media address gets a plain request,
    // without the session's token.
    EXPECT_EQ(gets.last().header("authorization"), "") << "the download carried the API's token";
}

TEST_F(ChatMediaViewersTest, SavingReportsEachFailureInItsOwnWordsAndLeavesNoHalfFile)
{
    backend().on("GET", "/media/foto.png", Reply::bytes(mediaPng(40, 40, Qt::red, Qt::blue), "image/png"));
    backend().on("GET", "/media/clip.mp4", Reply::bytes(mediaMp4Bytes(200000), "video/mp4"));
    backend().on("GET", "/media/assente.png", Reply::json(QJsonObject{{"detail", "Not Found"}}, 404));
    backend().on("GET", "/media/pagina.png", Reply::jsonText("<html>errore</html>"));
    backend().on("GET", "/media/interrotta.png", Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer));
    // One save and its expected outcome; an empty shown means that the user is told nothing.
    struct SaveCase {
        const char* name;
        QString path;     // served path, "" for an empty URL
        QString type;
        bool cancel;
        QString dest;     // under the temporary folder
        QString shown;    // the last snack
        bool written;
    };
    // The two kinds of failure have different texts: a download that does not complete gives
    // "Salvataggio fallito", while bytes that arrive but have the wrong type or cannot be written
    // give an "Errore galleria" message with its reason.
    const QList<SaveCase> cases{
        {"video", "/media/clip.mp4", "video", false, "v.mp4", "Salvato in galleria", true},
        {"not found", "/media/assente.png", "image", false, "a.jpg", "Salvataggio fallito", false},
        {"connection dropped", "/media/interrotta.png", "image", false, "i.jpg",
         "Salvataggio fallito", false},
        {"a page, not a photo", "/media/pagina.png", "image", false, "p.jpg",
         "Errore galleria: Formato del file non supportato.", false},
        {"a photo saved as a video", "/media/foto.png", "video", false, "f.mp4",
         "Errore galleria: Formato del file non supportato.", false},
        {"no such folder", "/media/foto.png", "image", false, "manca/x.jpg",
         "Errore galleria: Si è verificato un errore imprevisto.", false},
        {"cancelled", "/media/foto.png", "image", true, "c.jpg", "", false},
        {"empty url", "", "image", false, "e.jpg", "", false},
    };
    const QByteArray oldBytes("una foto di prima");
    for (const SaveCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        const QString dest = saveDir.filePath(sc.dest);
        // A file already there is replaced only by a whole download.
        {
            // In the case of the missing folder this open fails as well, so no old file exists
            // there and the check on old bytes is skipped.
            QFile old(dest);
            if (old.open(QIODevice::WriteOnly))
                old.write(oldBytes);
        }
        savePath = sc.cancel ? std::nullopt : std::optional<QString>(dest);
        pickerAsked.clear();
        const int requestsBefore = backend().count();
        const QString url = sc.path.isEmpty() ? QString() : media(sc.path);
        // The call returns the text it has shown, so one value covers both the snack and the
        // silent cases.
        const QString shown = run(saveChatMediaToGallery(&window, c(), url, sc.type), 15000);
        EXPECT_EQ(shown, sc.shown);
        // In the silent cases the snack of an earlier case may still be showing, so the overlay is
        // not looked at.
        if (!sc.shown.isEmpty()) {
            EXPECT_EQ(overlay->currentSnackText(), sc.shown);
        }
        QFile after(dest);
        const QByteArray now = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
        // A successful save replaces the old bytes completely; after any other outcome a file that
        // exists must still hold them.
        if (sc.written) {
            EXPECT_EQ(now, mediaMp4Bytes(200000));
        } else if (QFile::exists(dest)) {
            EXPECT_EQ(now, oldBytes);
        }
        // The total count is compared, so a request to any address would be noticed, not only one
        // to the media path.
        if (sc.cancel || url.isEmpty()) {
            EXPECT_EQ(backend().count(), requestsBefore) << "nothing is downloaded";
        }
        // An empty URL ends the save before the dialog; a cancelled one gets as far as the dialog
        // but downloads nothing.
        if (sc.path.isEmpty()) {
            EXPECT_TRUE(pickerAsked.isEmpty());
        }
        if (sc.type == "video" && !pickerAsked.isEmpty()) {
            EXPECT_TRUE(pickerAsked[0].endsWith(".mp4 video"));
        }
    }
    // Nothing but the destinations is left in the folder: no temporary file of a save.
    QStringList expected;
    // Each destination directly in the folder was filled with the old bytes beforehand, so it is
    // expected even where the save failed. The one in a subfolder could not be created.
    for (const SaveCase& sc : cases)
        if (!sc.dest.contains('/'))
            expected << sc.dest;
    expected.sort();
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(saveDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

TEST(ChatDemoSend, SendingInTheShippedDemoConversationsIsAnsweredAndKeepsTheBubble)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    for (const char* username : {"giulia.cliente", "marco.trainer"}) {
        SCOPED_TRACE(username);
        const standin::DemoAccount* account = demo.accountNamed(username);
        ASSERT_NE(account, nullptr);
        // A fresh app for each account, so that the session, the conversation and the count of
        // requests start anew.
        TestApp app;
        demo.install(app.backend());
        ASSERT_TRUE(app.restoreSessionOf(*account));
        // The role's demo conversation, as its list shows it.
        QFile listFile(testpaths::sourceDir() + "/demo/routes/" +
                       (account->role() == "client" ? "client" : "common") + "/GET/api/messages/conversations.json");
        ASSERT_TRUE(listFile.open(QIODevice::ReadOnly));
        // The page is given the first entry of the list, the same object that a click in the list
        // would pass on.
        const QJsonObject conversation = QJsonDocument::fromJson(listFile.readAll()).array().first().toObject();
        QWidget window;
        window.resize(1280, 720);
        auto* overlay = new OverlayHost(&window);
        auto* page = new ChatPage(app.container(), conversation, &window);
        page->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return page->conversation()->isLoaded(); }));
        const int before = page->conversation()->model()->size();
        // The spaces around the text have to be trimmed before sending; the checks below look for
        // the bare text in both the request and the bubble.
        page->input()->setText("  Ci vediamo alle 18  ");
        QTest::keyClick(page->input(), Qt::Key_Return);
        const auto sends = [&] { return app.backend().requestsTo("POST", "/api/messages/send"); };
        // Both conditions are needed: the request is recorded before its answer has been handled,
        // and the bubble takes on the server's id only with that answer.
        ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !page->conversation()->isSending(); }));
        const QJsonObject body = sends()[0].json().toObject();
        EXPECT_EQ(body["content"].toString(), "Ci vediamo alle 18");
        EXPECT_EQ(body["receiver_id"].toString(), conversation["other_user_id"].toString());
        ASSERT_EQ(page->conversation()->model()->size(), before + 1);
        // The model appends at its end, so the old size is the index of the new message.
        const QJsonObject sent = page->conversation()->model()->at(before);
        EXPECT_EQ(sent["content"].toString(), "Ci vediamo alle 18");
        // The bubble becomes the message the demo answered, in this conversation; the write
        // carries a random key of its own.
        EXPECT_TRUE(chatmsg::idOf(sent).startsWith("demo-sent-"))
            << chatmsg::idOf(sent).toStdString();
        EXPECT_EQ(sent["conversation_id"].toString(), conversation["id"].toString());
        // fromString gives a null UUID for malformed text, and that has no random version, so the
        // version check also covers a missing or broken key.
        const QUuid key = QUuid::fromString(body["idempotency_key"].toString());
        EXPECT_EQ(key.version(), QUuid::Random) << body["idempotency_key"].toString().toStdString();
        // The key travels in both the body and the header, and the two have to agree.
        EXPECT_EQ(sends()[0].header("Idempotency-Key"), body["idempotency_key"].toString());
        // A key that is missing from the object also reads as false, so the message need not carry
        // these flags.
        EXPECT_FALSE(sent["_failed"].toBool()) << "the demo answered the send with an error";
        EXPECT_FALSE(sent["_queued"].toBool());
        EXPECT_NE(overlay->currentSnackText(), "Errore invio messaggio");
    }
}
