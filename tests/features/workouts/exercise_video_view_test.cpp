/*
 * Checks how ExerciseVideoView obtains a still image or a running player, using a fake platform in
 * place of real video decoding. Without autoplay the view asks the platform for a thumbnail, which
 * the tests hold back until they call release(); with autoplay it opens a player instead. Finished
 * thumbnails and running extractions are kept per URL in state shared by all views, so the fixture
 * clears it before each test.
 */
#include "core/platform/video_playback.h"
#include "features/workouts/active/exercise_video_view.h"
#include "support/wait.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QImage>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// Records what the view asks of a player. open() also starts playback but leaves plays alone, so
// plays counts explicit resumes.
class FakeVideoPlayer : public VideoPlayer {
public:
    void setVolume(float v) override { volume = v; }
    void setLoopForever() override { looping = true; }
    void open(const QString& url) override
    {
        opened.append(url);
        playing = true;
    }
    void play() override
    {
        ++plays;
        playing = true;
    }
    void pause() override
    {
        ++pauses;
        playing = false;
    }
    // Starts at full volume so that a later 0 proves the view muted the player.
    float volume = 1;
    bool looping = false;
    bool playing = false;
    QStringList opened;
    int plays = 0;
    int pauses = 0;
};

// Extractions held until released, counted per URL.
class FakeVideoPlatform : public QObject, public VideoPlatform {
    Q_OBJECT
public:
    std::unique_ptr<VideoPlayer> createPlayer() override
    {
        auto p = std::make_unique<FakeVideoPlayer>();
        // The caller owns the player; this raw pointer is for inspection and is valid only as long
        // as that owner keeps it.
        players.append(p.get());
        return p;
    }
    QCoro::Task<std::optional<QByteArray>> extractThumbnail(QString url) override
    {
        // Recorded before the coroutine suspends, so a test that sees the URL here knows the
        // extraction is waiting for the signal.
        asked.append(url);
        // A signal emitted before this wait begins would be lost, so tests wait for asked to grow
        // before calling release(). One release resumes every extraction waiting at that moment.
        co_await qCoro(this, &FakeVideoPlatform::released);
        std::optional<QByteArray> out = answer;
        co_return out;
    }
    void release() { Q_EMIT released(); }
    QStringList asked;
    QList<FakeVideoPlayer*> players;
    // Left empty, it makes the extraction end without a picture, which is how a failure is played.
    std::optional<QByteArray> answer;

Q_SIGNALS:
    void released();
};

// Encodes a real JPEG because the views decode the bytes; its size of 240 by 135 is checked again
// in the prefetch test.
QByteArray videoJpegFrame()
{
    QImage frame(240, 135, QImage::Format_RGB32);
    frame.fill(Qt::green);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    frame.save(&out, "JPEG", 55);
    return bytes;
}

class ExerciseVideoViewTest : public ::testing::Test {
protected:
    // The cache outlives single views, so an image left by one test could otherwise spare the next
    // one its extraction.
    void SetUp() override { ExerciseVideoView::clearThumbnailCacheForTests(); }
    std::shared_ptr<FakeVideoPlatform> platform = std::make_shared<FakeVideoPlatform>();
};

} // namespace

// The second view joins the running extraction, so one release must fill both.
TEST_F(ExerciseVideoViewTest, TwoViewsOfOneUrlShareOneExtractionAndALaterViewReadsTheCache)
{
    platform->answer = videoJpegFrame();
    const QString url = "http://127.0.0.1:1/videos/squat.mp4";
    ExerciseVideoView a(platform, url, false);
    ExerciseVideoView b(platform, url, false);
    ASSERT_TRUE(waitUntil([&] { return platform->asked.size() == 1; }));
    EXPECT_TRUE(ExerciseVideoView::thumbnailInFlight(url));
    platform->release();
    ASSERT_TRUE(waitUntil([&] { return !a.thumbnail().isNull() && !b.thumbnail().isNull(); }));
    EXPECT_EQ(platform->asked.size(), 1);
    EXPECT_FALSE(ExerciseVideoView::thumbnailInFlight(url));
    ExerciseVideoView c(platform, url, false);
    // No wait here: a cached image has to be there as soon as the view is constructed.
    EXPECT_FALSE(c.thumbnail().isNull());
    EXPECT_EQ(platform->asked.size(), 1);
}

// With no answer set, the release ends the extraction empty. The URL must then leave the in-flight
// state without entering the cache, or the second view could not ask again.
TEST_F(ExerciseVideoViewTest, AFailedExtractionCachesNothingAndTheNextViewTriesAgain)
{
    const QString url = "http://127.0.0.1:1/videos/lunge.mp4";
    {
        ExerciseVideoView a(platform, url, false);
        ASSERT_TRUE(waitUntil([&] { return platform->asked.size() == 1; }));
        platform->release();
        ASSERT_TRUE(waitUntil([&] { return !ExerciseVideoView::thumbnailInFlight(url); }));
        EXPECT_TRUE(a.thumbnail().isNull());
    }
    EXPECT_FALSE(ExerciseVideoView::cachedThumbnail(url));
    ExerciseVideoView b(platform, url, false);
    ASSERT_TRUE(waitUntil([&] { return platform->asked.size() == 2; }));
    // Lets the second extraction finish, so none is left suspended when the test ends.
    platform->release();
    ASSERT_TRUE(waitUntil([&] { return !ExerciseVideoView::thumbnailInFlight(url); }));
}

// A new URL is opened in the existing player, while switching autoplay off and on for the same URL
// pauses and resumes it.
TEST_F(ExerciseVideoViewTest, AutoplayAsksNoThumbnailAndANewUrlReusesThePlayer)
{
    ExerciseVideoView v(platform, "http://127.0.0.1:1/a.mp4", true);
    ASSERT_EQ(platform->players.size(), 1);
    FakeVideoPlayer* p = platform->players.first();
    EXPECT_TRUE(v.playerStarted());
    EXPECT_EQ(p->volume, 0);
    EXPECT_TRUE(p->looping);
    EXPECT_EQ(p->opened, QStringList{"http://127.0.0.1:1/a.mp4"});
    EXPECT_TRUE(platform->asked.isEmpty());

    v.setInputs("http://127.0.0.1:1/b.mp4", true);
    EXPECT_EQ(platform->players.size(), 1);
    EXPECT_EQ(p->opened, (QStringList{"http://127.0.0.1:1/a.mp4", "http://127.0.0.1:1/b.mp4"}));
    v.setInputs("http://127.0.0.1:1/b.mp4", false);
    EXPECT_EQ(p->pauses, 1);
    EXPECT_FALSE(p->playing);
    v.setInputs("http://127.0.0.1:1/b.mp4", true);
    // Counts the resume alone, since the two open() calls do not raise plays.
    EXPECT_EQ(p->plays, 1);
    EXPECT_TRUE(platform->asked.isEmpty());
}

// Both autoplay settings are tried, because each leads to a different request that the empty URL
// has to stop.
TEST_F(ExerciseVideoViewTest, AnEmptyUrlMakesNoPlayerAndAsksNothing)
{
    for (bool autoplay : {false, true}) {
        ExerciseVideoView v(platform, QString(), autoplay);
        EXPECT_FALSE(v.hasVideo());
        EXPECT_FALSE(v.playerStarted());
    }
    EXPECT_TRUE(platform->players.isEmpty());
    EXPECT_TRUE(platform->asked.isEmpty());
}

// Two prefetches of one URL share an extraction, yet each callback runs, so done reaches 2 after a
// single release. A third call finds the image stored and asks nothing more.
TEST_F(ExerciseVideoViewTest, ALibraryCardPrefetchFillsTheStoreOnce)
{
    platform->answer = videoJpegFrame();
    const QString url = "http://127.0.0.1:1/videos/row.mp4";
    int done = 0;
    ExerciseVideoView::prefetchThumbnail(platform, url, [&] { ++done; });
    ExerciseVideoView::prefetchThumbnail(platform, url, [&] { ++done; });
    ASSERT_TRUE(waitUntil([&] { return platform->asked.size() == 1; }));
    // While the extraction is held back, the lookup gives a null image instead of waiting for it.
    EXPECT_TRUE(ExerciseVideoView::cachedThumbnailImage(url).isNull());
    platform->release();
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(ExerciseVideoView::cachedThumbnailImage(url).size(), QSize(240, 135));
    ExerciseVideoView::prefetchThumbnail(platform, url, [&] { ++done; });
    EXPECT_EQ(platform->asked.size(), 1);
}

#include "exercise_video_view_test.moc"
