/*
 * Drives a live class through its own buttons on a clock that the test moves by hand, so
 * countdowns and delayed cards need no real waiting. Small builders make the course JSON, and
 * LiveRig opens the modal over a window with the timer source and the link opener replaced. A test
 * then clicks, advances the clock and reads back labels, armed timers and opened links. The number
 * of armed timers is what shows that stopping, changing exercise or closing leaves nothing
 * ticking.
 */
#include "workspaces/trainer/courses/live_class_modal.h"

#include "core/state/url_opener_provider.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

QJsonObject liveLink(const char* type, const char* url, const char* title = nullptr)
{
    QJsonObject l{{"type", type}, {"url", url}};
    // The key is left out altogether without a title, which is how the tests reach the fallback
    // names "Workout Mix" and "Playlist".
    if (title)
        l["title"] = title;
    return l;
}

QJsonObject liveCourse(const QJsonArray& exercises, const QJsonArray& links = {})
{
    return {{"id", 9},
            {"name", "HIIT Sera"},
            {"course_type", "hiit"},
            {"exercises", exercises},
            {"music_links", links}};
}

// The entries carry less and less: one with sets, reps and rest, one with a duration only, one
// with just a name. Their starting times are 00:03, 00:45 and the default 01:00.
QJsonArray threeExercises()
{
    return {QJsonObject{
                {"name", "Jump squat"}, {"duration", 3}, {"sets", 3}, {"reps", 12}, {"rest", 15}},
            QJsonObject{{"name", "Burpees"}, {"duration", 45}}, QJsonObject{{"name", "Plank"}}};
}

const QString kAlbum = QStringLiteral("https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy");

// A live class over a window, its timers on a manual clock and its links recorded.
struct LiveRig {
    // Members are destroyed in reverse order, so the window and the modal under it go before the
    // app whose container the modal was built with.
    testutil::TestApp app;
    QWidget window;
    std::shared_ptr<testutil::ManualTimerSource> timers =
        std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    LiveClassModal* live = nullptr;

    explicit LiveRig(const QJsonObject& course, int width = 800)
    {
        // Both overrides go in before the modal is built, so that it gets the manual clock and the
        // recorder and not real timers or a real browser.
        app.container().overrideWith<TimerSource>(liveClassTimersProvider, timers);
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        window.resize(width, 800);
        // The window owns the overlay as its child, so no pointer is kept.
        new OverlayHost(&window);
        window.show();
        live = new LiveClassModal(app.container(), course, &window);
        live->open();
        QCoreApplication::processEvents();
    }
    QString time() const { return live->timeLabel()->text(); }
    // The manual clock counts in milliseconds. The cast widens the product before it is formed.
    void seconds(int n) { timers->advance(qint64(n) * 1000); }
};

} // namespace

TEST(LiveClassModal, TheCountdownStepsOneSecondAtATimeAndStopsAtZero)
{
    LiveRig r(liveCourse(threeExercises()));
    EXPECT_EQ(r.live->counterLabel()->text(), "Esercizio 1/3");
    EXPECT_EQ(r.live->tagTexts(), (QStringList{"3 set", "12 reps", "15s rest"}));
    EXPECT_EQ(r.time(), "00:03");
    EXPECT_EQ(r.timers->armedCount(), 0); // paused on opening
    r.live->playButton()->click();
    EXPECT_TRUE(r.live->isRunning());
    QStringList shown;
    // Four steps for a three-second exercise: the extra one shows that the time stays at 00:00
    // instead of going below it, and that the countdown has stopped by then.
    for (int i = 0; i < 4; ++i) {
        r.seconds(1);
        shown << r.time();
    }
    EXPECT_EQ(shown, (QStringList{"00:02", "00:01", "00:00", "00:00"}));
    EXPECT_FALSE(r.live->isRunning());
    EXPECT_EQ(r.timers->armedCount(), 0);
    // Without "Auto-avanza" a finished exercise stays the current one.
    EXPECT_EQ(r.live->currentIndex(), 0);

    // Play at 00:00 stops again after a second; with "Auto-avanza" it moves on, paused.
    r.live->playButton()->click();
    r.seconds(1);
    EXPECT_EQ(r.time(), "00:00");
    EXPECT_FALSE(r.live->isRunning());
    r.live->autoAdvanceSwitch()->click();
    EXPECT_TRUE(r.live->autoAdvance());
    r.live->playButton()->click();
    r.seconds(1);
    EXPECT_EQ(r.live->currentIndex(), 1);
    EXPECT_EQ(r.time(), "00:45");
    EXPECT_FALSE(r.live->isRunning());
    EXPECT_EQ(r.live->counterLabel()->text(), "Esercizio 2/3");
    // Burpees has a duration but no sets, reps or rest, so the tags of the first exercise must be
    // gone.
    EXPECT_TRUE(r.live->tagTexts().isEmpty());
    // The next exercise is loaded but waits for play: five more seconds take nothing off its 45.
    r.seconds(5);
    EXPECT_EQ(r.time(), "00:45");
}

TEST(LiveClassModal, QuickTimersResetAndTheLastExercise)
{
    LiveRig r(liveCourse(threeExercises()));
    // A quick timer while running stops on its time.
    r.live->playButton()->click();
    r.seconds(1);
    // The chosen time replaces what was left, here two seconds, and is not added to it.
    r.live->quickTimers().at(1)->click(); // 45s
    EXPECT_EQ(r.time(), "00:45");
    EXPECT_FALSE(r.live->isRunning());
    EXPECT_EQ(r.timers->armedCount(), 0);
    r.seconds(3);
    EXPECT_EQ(r.time(), "00:45");
    // Reset returns to the exercise's own 3 seconds, not to the 45 of the quick timer.
    r.live->resetButton()->click();
    EXPECT_EQ(r.time(), "00:03");

    // The last one has no duration: 01:00; "Auto-avanza" there stays at 00:00.
    r.live->sequenceRows().at(2)->click();
    EXPECT_EQ(r.live->currentIndex(), 2);
    EXPECT_EQ(r.time(), "01:00");
    // The name label carries the course name, whichever exercise is current.
    EXPECT_EQ(r.live->nameLabel()->text(), "HIIT Sera");
    r.live->setAutoAdvance(true);
    r.live->quickTimers().at(0)->click(); // 30s
    r.live->playButton()->click();
    // One second more than the 30 needs, so an advance past the last exercise would have had its
    // chance to happen.
    r.seconds(31);
    EXPECT_EQ(r.time(), "00:00");
    EXPECT_EQ(r.live->currentIndex(), 2);
    EXPECT_FALSE(r.live->isRunning());
    EXPECT_FALSE(r.live->nextButton()->isEnabled());
    EXPECT_TRUE(r.live->prevButton()->isEnabled());

    // A done exercise tapped again gets its whole time back.
    r.live->sequenceRows().at(0)->click();
    EXPECT_EQ(r.live->currentIndex(), 0);
    EXPECT_EQ(r.time(), "00:03");
    EXPECT_FALSE(r.live->prevButton()->isEnabled());
    r.live->nextButton()->click();
    r.live->playButton()->click();
    // Leaving a running exercise stops its countdown and does not carry it over to the one moved
    // to.
    r.live->prevButton()->click();
    EXPECT_EQ(r.live->currentIndex(), 0);
    EXPECT_FALSE(r.live->isRunning());
    EXPECT_EQ(r.timers->armedCount(), 0);
}

TEST(LiveClassModal, NavigationFollowsTheNumberOfExercises)
{
    struct Case {
        QJsonArray exercises;
        bool prev, next;
        QString time;
    };
    // Minutes are not folded into hours: 6000 seconds read 100:00. A single exercise has neither
    // neighbour, so both buttons are off. In the second case the first entry is an empty object,
    // which still counts as an exercise and gets the default minute.
    const Case cases[] = {
        {QJsonArray{QJsonObject{{"name", "Solo"}, {"duration", 6000}}}, false, false, "100:00"},
        {QJsonArray{QJsonObject{}, QJsonObject{{"name", "B"}}}, false, true, "01:00"},
    };
    for (const Case& c : cases) {
        // The modal takes its course when it is built, so each case needs a rig of its own.
        LiveRig r(liveCourse(c.exercises));
        EXPECT_EQ(r.live->prevButton()->isEnabled(), c.prev);
        EXPECT_EQ(r.live->nextButton()->isEnabled(), c.next);
        EXPECT_EQ(r.time(), c.time);
    }
    // An entry without a name reads "Esercizio".
    LiveRig r(liveCourse(QJsonArray{QJsonObject{{"duration", 20}}}));
    EXPECT_TRUE(testutil::visibleLabels(r.live).contains("Esercizio"));
}

TEST(LiveClassModal, FineLezioneWhileRunningLeavesNoTimer)
{
    // The bytes made by toUtf8() live until the end of this full statement, and liveLink has
    // copied them into the JSON before that.
    LiveRig r(
        liveCourse(threeExercises(), QJsonArray{liveLink("spotify", kAlbum.toUtf8().constData())}));
    r.live->playButton()->click();
    // Two timers are armed at once, the countdown and the wait for the Spotify card, and the
    // argument tells them apart. Ending the class has to drop both.
    EXPECT_EQ(r.timers->armedCount(true), 1);
    EXPECT_EQ(r.timers->armedCount(false), 1); // the prompt's wait
    // QPointer turns null when the modal is destroyed, whereas r.live would keep the old address.
    // After the end button only this pointer may be used.
    QPointer<LiveClassModal> live = r.live;
    r.live->endButton()->click();
    EXPECT_EQ(r.timers->armedCount(), 0);
    EXPECT_FALSE(live->isVisible());
    // An object released with deleteLater() waits for control to return to an event loop. The test
    // body runs outside one, so the deferred deletes are sent by hand on each try.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return live.isNull();
    }));
    // Goes well past the four seconds of the card, when a callback left behind would reach for a
    // modal that no longer exists.
    r.seconds(10);
    EXPECT_EQ(r.timers->armedCount(), 0);
}

TEST(LiveClassModal, WithoutExercisesOnlyTheTextShows)
{
    LiveRig r(liveCourse(QJsonArray{},
                         QJsonArray{liveLink("spotify", "https://open.spotify.com/playlist/abc")}));
    EXPECT_TRUE(r.live->emptyLabel()->isVisible());
    EXPECT_EQ(r.live->emptyLabel()->text(), "Nessun esercizio nel corso");
    EXPECT_FALSE(r.live->counterLabel()->isVisible());
    // The course does have a link, yet the panel stays hidden. Only the chip remains of the music
    // part.
    EXPECT_FALSE(r.live->musicPanel()->isVisible());
    EXPECT_TRUE(r.live->musicChip()->isVisible());
    EXPECT_TRUE(r.live->endButton()->isVisible());
    // The time label is not hidden but absent, so code that uses it must check for null first.
    EXPECT_EQ(r.live->timeLabel(), nullptr);
}

TEST(LiveClassModal, TheMusicPanelListsAndOpensTheLinks)
{
    {
        LiveRig one(liveCourse(
            threeExercises(),
            QJsonArray{liveLink("youtube", "https://www.youtube.com/watch?v=a1", "Cardio")}));
        // The first link fills the panel itself and only further ones are listed as other
        // playlists, so a single link gets no heading.
        EXPECT_EQ(one.live->otherPlaylistsHeading(), nullptr);
        EXPECT_TRUE(one.live->openLinkButton()->text().endsWith("Apri in YouTube"));
        one.live->openLinkButton()->click();
        EXPECT_EQ(one.opener->opened, QList<QUrl>{QUrl("https://www.youtube.com/watch?v=a1")});
    }
    // The first link becomes the panel's main one and the other three become rows. Without a title
    // the main link reads "Workout Mix" and a row reads "Playlist". All four are clicked below,
    // but only the spotify: and https: addresses reach the opener, since the scheme is checked on
    // opening and not on listing.
    const QJsonArray links{liveLink("other", "spotify:playlist:first"),
                           liveLink("youtube", "https://youtu.be/b2", "Seconda"),
                           liveLink("spotify", "file:///etc/passwd", "Terza"),
                           liveLink("spotify", "http://example.com/x")};
    LiveRig r(liveCourse(threeExercises(), links));
    // A type that is neither counts as Spotify here.
    EXPECT_TRUE(testutil::visibleLabels(r.live->musicPanel()).contains("Workout Mix"));
    EXPECT_TRUE(testutil::visibleLabels(r.live->musicPanel()).contains("Spotify"));
    ASSERT_NE(r.live->otherPlaylistsHeading(), nullptr);
    ASSERT_EQ(r.live->otherPlaylistRows().size(), 3);
    QStringList titles;
    for (QPushButton* row : r.live->otherPlaylistRows())
        titles << row->findChild<QLabel*>("otherPlaylistTitle")->text();
    EXPECT_EQ(titles, (QStringList{"Seconda", "Terza", "Playlist"}));
    r.live->openLinkButton()->click();
    for (QPushButton* row : r.live->otherPlaylistRows())
        row->click();
    // file: and http: open nothing.
    EXPECT_EQ(r.opener->opened,
              (QList<QUrl>{QUrl("spotify:playlist:first"), QUrl("https://youtu.be/b2")}));

    // The chip and the header fold the panel.
    r.live->musicChip()->click();
    EXPECT_FALSE(r.live->showMusic());
    EXPECT_FALSE(r.live->openLinkButton()->isVisible());
    r.live->musicHeader()->click();
    EXPECT_TRUE(r.live->openLinkButton()->isVisible());
}

TEST(LiveClassModal, TheSpotifyCardComesFourSecondsAfterOpening)
{
    LiveRig r(liveCourse(threeExercises(),
                         QJsonArray{liveLink("spotify", kAlbum.toUtf8().constData(), "Album")}));
    EXPECT_TRUE(r.live->isSpotify());
    // Stops one millisecond short of the 4000, so the next single millisecond is the one that
    // brings the card.
    r.timers->advance(3999);
    EXPECT_FALSE(r.live->spotifyCard()->isVisible());
    r.timers->advance(1);
    EXPECT_TRUE(r.live->spotifyCard()->isVisible());
    // Folding the panel hides the card with it. Unfolding shows it again at once, without a second
    // wait, as the clock does not move in between.
    r.live->musicChip()->click();
    EXPECT_FALSE(r.live->spotifyCard()->isVisible());
    r.live->musicChip()->click();
    EXPECT_TRUE(r.live->spotifyCard()->isVisible());
    r.live->connectSpotifyButton()->click();
    // The configured base as it is: the stand-in's loopback http.
    EXPECT_EQ(r.opener->opened,
              QList<QUrl>{QUrl(r.app.backend().baseUrl() + "/api/spotify/authorize")});

    // A youtube first link, a Spotify artist page or a spotify: address never show it.
    const QJsonArray never[] = {
        {liveLink("youtube", kAlbum.toUtf8().constData()),
         liveLink("spotify", kAlbum.toUtf8().constData())},
        {liveLink("spotify", "https://open.spotify.com/artist/0OdUWJ0sBjDrqHygGUXeCF")},
        {liveLink("spotify", "spotify:album:4aawyAB9vmqN3uQ7FjRGTy")},
    };
    // The first link alone decides: in the first case a proper album link in second place does not
    // help, and the type "youtube" outweighs the Spotify address. No wait is even started in these
    // cases, so the armed count is zero from the outset.
    for (const QJsonArray& links : never) {
        LiveRig n(liveCourse(threeExercises(), links));
        EXPECT_FALSE(n.live->isSpotify());
        EXPECT_EQ(n.timers->armedCount(), 0);
        n.seconds(10);
        EXPECT_FALSE(n.live->spotifyCard()->isVisible());
    }
}

TEST(LiveClassModal, WideAboveNineHundredPutsMusicAndSequenceInAColumn)
{
    LiveRig r(
        liveCourse(threeExercises(), QJsonArray{liveLink("spotify", kAlbum.toUtf8().constData())}),
        900);
    // The limit itself still belongs to the narrow layout; 901 is the first wide width.
    EXPECT_FALSE(r.live->isWide());
    // In one column the panel may grow past 320, the width it is held to once it moves into the
    // side column.
    const int narrowWidth = r.live->musicPanel()->width();
    EXPECT_GT(narrowWidth, 320);
    // Narrow: one column, music above the exercise above the sequence.
    EXPECT_LT(r.live->musicPanel()->mapTo(r.live, QPoint()).y(),
              r.live->timeLabel()->mapTo(r.live, QPoint()).y());
    r.window.resize(901, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.live->isWide());
    // The modal follows the window's new size by itself; the test resizes only the window.
    EXPECT_EQ(r.live->geometry(), r.window.rect());
    EXPECT_LE(r.live->musicPanel()->width(), 320);
    EXPECT_TRUE(r.live->sequenceRows().first()->isVisible());
    // The column stands to the right of the exercise.
    EXPECT_GT(r.live->musicPanel()->mapTo(r.live, QPoint()).x(),
              r.live->timeLabel()->mapTo(r.live, QPoint()).x());
    // The change has to work in both directions, with the countdown still on view after the way
    // back.
    r.window.resize(700, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(r.live->isWide());
    EXPECT_TRUE(r.live->timeLabel()->isVisible());
}
