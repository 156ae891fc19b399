/*
 * Drives a real chat page with clicks and checks what a voice message does: which commands reach
 * the audio player, what the tile reads, and what the user is told when playback cannot happen. A
 * window fixture builds the page against canned backend replies, and a recording player takes the
 * place of the platform's where a test has to send playback events itself. Time comes from a
 * manual timer source, so the stall bound runs out when a test moves the clock and not by waiting.
 * Overrides go into the container before the page is built, except in the test that swaps the
 * player factory afterwards.
 */
#include "core/platform/video_playback.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_media.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_page.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kVoiceTestPagePath = QStringLiteral("/api/messages/conversation/c1");
const QString kVoiceCannotPlay = QStringLiteral("Impossibile riprodurre il messaggio vocale");

// An audio player the test drives: what it was asked, and the events it sends back.
class VoiceTestAudio : public AudioPlayer {
public:
    // Commands are logged in the order they arrive, with the address after "open ", so a test can
    // compare the whole sequence or look at the last one. Nothing is played and no event follows
    // by itself: the test emits the signals.
    QStringList calls;
    void open(const QString& url) override { calls << "open " + url; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void stop() override { calls << "stop"; }
};

// The platform of the test: its audio players are the test's; video is left as it is.
class VoiceTestPlatform : public VideoPlatform {
public:
    // Ownership of the player goes to the caller, so the test keeps a QPointer, which turns null
    // once that player is deleted.
    QPointer<VoiceTestAudio> last;
    int made = 0;
    std::unique_ptr<AudioPlayer> createAudioPlayer() override
    {
        ++made;
        auto player = std::make_unique<VoiceTestAudio>();
        last = player.get();
        return player;
    }
};

// The sender is "u2", so this is a message that "u1" received; the seconds give the tile its
// length before a player has reported one.
QJsonObject voiceTestMessage(const char* id, const char* url, int seconds)
{
    return QJsonObject{{"id", id},
                       {"sender_id", "u2"},
                       {"content", ""},
                       {"created_at", "2024-05-01T10:00:00Z"},
                       {"is_read", true},
                       {"media_type", "voice"},
                       {"file_url", url},
                       {"duration", seconds}};
}

// The chat page of "u1" with "u2" showing one voice message of 65 s, with the conversation's
// own voice player (no test player installed).
struct VoiceChatWindow {
    // Members are destroyed in reverse order: the window, which deletes the page and the overlay
    // as its children, goes while the app and its container still exist.
    TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    ChatPage* page = nullptr;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();

    explicit VoiceChatWindow(std::shared_ptr<VideoPlatform> platform = nullptr)
    {
        if (platform)
            app.container().overrideWith<VideoPlatform>(videoPlatformProvider, platform);
        app.container().overrideWith(chatVoiceTimersProvider, std::shared_ptr<TimerSource>(timers));
        app.backend().on("GET", "*", Reply::json(QJsonObject{}));
        app.backend().on("POST", "/api/messages/conversation/c1/read", Reply::json(QJsonObject{}));
        app.backend().on("GET", kVoiceTestPagePath,
                         Reply::json(QJsonObject{{"messages", QJsonArray{voiceTestMessage(
                                                                  "v1", "http://127.0.0.1:1/a.m4a", 65)}}}));
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1"));
        // The session is stored first, then the wait makes sure the restore is over before the
        // page is built for "u1".
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1280, 720);
        overlay = new OverlayHost(&window);
        window.show();
        page = new ChatPage(app.container(), QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}, {"other_user_name", "Marco"}},
                            &window);
        page->setGeometry(window.rect());
        page->show();
        // The page was added after the overlay and would cover it; raising the overlay keeps the
        // snacks on top.
        overlay->raise();
        // Clicks aim at row 0, so the constructor waits until that row exists. EXPECT is used
        // because the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(waitUntil([&] { return conv()->isLoaded() && conv()->model()->size() == 1; }));
    }
    ChatConversation* conv() const { return page->conversation(); }
    void tapVoice()
    {
        ChatMessageView* view = page->messageView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->bubbleRect(0).center());
    }
    QString snack() const { return overlay->currentSnackText(); }
    // What the voice tile reads under its bar.
    QString tileLabel() const
    {
        return ChatBubblePainter(conv()).voiceLabel(conv()->model()->at(0));
    }
};

} // namespace

TEST(ChatVoice, WithoutTheMediaModuleATapSaysTheMessageCannotPlayAndTheTileRests)
{
    // The test program has no media module beside it: the real platform's player cannot play.
    VoiceChatWindow w;
    // The second failure shows the same text as the first, so the snack on screen cannot tell them
    // apart; the spy counts them.
    QSignalSpy told(w.conv(), &ChatConversation::snack);
    w.tapVoice();
    ASSERT_TRUE(waitUntil([&] { return w.snack() == kVoiceCannotPlay; }));
    EXPECT_FALSE(w.conv()->isVoicePlaying());
    EXPECT_EQ(w.conv()->playingUrl(), QString());
    EXPECT_EQ(w.conv()->voicePositionMs(), 0);
    EXPECT_EQ(w.tileLabel(), QStringLiteral("Impossibile riprodurre"));
    // A second tap tries again and says so again; nothing is left playing.
    w.tapVoice();
    ASSERT_TRUE(waitUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told.at(1).at(0).toString(), kVoiceCannotPlay);
    EXPECT_FALSE(w.conv()->isVoicePlaying());
}

TEST(ChatVoice, AnOpenConversationMakesNoPlayerUntilAMessagePlays)
{
    auto platform = std::make_shared<VoiceTestPlatform>();
    VoiceChatWindow w(platform);
    // Open, drawn and idle: no media backend has been asked for a player.
    QCoreApplication::processEvents();
    w.window.grab();
    EXPECT_EQ(platform->made, 0);
    EXPECT_EQ(w.conv()->voicePlayer(), nullptr);
    // 65 s reads as 1:05, one minute and five seconds, taken from the message itself since no
    // player exists yet.
    EXPECT_EQ(w.tileLabel(), QStringLiteral("1:05"));
    w.tapVoice();
    EXPECT_EQ(platform->made, 1);
    ASSERT_NE(w.conv()->voicePlayer(), nullptr);
    EXPECT_TRUE(w.conv()->isVoicePlaying());
    // One player for the conversation: pausing and playing again make no other.
    w.tapVoice();
    w.tapVoice();
    EXPECT_EQ(platform->made, 1);
    // The first tap gives "stop" then "open", the second "pause", the third "resume": the address
    // is not opened a second time.
    EXPECT_EQ(platform->last->calls,
              (QStringList{"stop", "open http://127.0.0.1:1/a.m4a", "pause", "resume"}));
}

TEST(ChatVoice, APlayerThatCannotBeMadeSaysSoOnTheTileAndATapTriesAgain)
{
    VoiceChatWindow w;
    int asked = 0;
    // The factory is swapped after the page has loaded and is still the one asked, which shows
    // that a tap uses the factory in force at that moment.
    w.app.container().overrideWith(
        chatMediaPlayerFactoryProvider,
        std::make_shared<ChatMediaPlayerFactory>([&asked](QObject*) -> ChatMediaPlayer* {
            ++asked;
            return nullptr;
        }));
    QSignalSpy told(w.conv(), &ChatConversation::snack);
    w.tapVoice();
    EXPECT_EQ(asked, 1);
    // No waiting here: a null player is reported within the click itself. ASSERT guards the at(0)
    // below.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), kVoiceCannotPlay);
    EXPECT_FALSE(w.conv()->isVoicePlaying());
    EXPECT_EQ(w.conv()->playingUrl(), QString());
    EXPECT_EQ(w.tileLabel(), QStringLiteral("Impossibile riprodurre"));
    w.window.grab();
    w.tapVoice();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(told.size(), 2);
    EXPECT_FALSE(w.conv()->isVoicePlaying());
}

TEST(ChatVoice, APlayingMessageAdvancesItsTimeAndRestsAtItsEnd)
{
    auto platform = std::make_shared<VoiceTestPlatform>();
    VoiceChatWindow w(platform);
    w.tapVoice();
    ASSERT_TRUE(platform->last);
    VoiceTestAudio* audio = platform->last;
    EXPECT_EQ(audio->calls.last(), QStringLiteral("open http://127.0.0.1:1/a.m4a"));
    EXPECT_TRUE(w.conv()->isVoicePlaying());
    Q_EMIT audio->durationChanged(65000);
    Q_EMIT audio->positionChanged(1200);
    EXPECT_EQ(w.conv()->voicePositionMs(), 1200);
    EXPECT_EQ(w.conv()->voiceDurationMs(), 65000);
    // Once it moves, the stall bound is gone: a long message plays on.
    w.timers->advance(kChatVoiceStall.count() * 3);
    EXPECT_TRUE(w.conv()->isVoicePlaying());
    EXPECT_TRUE(w.snack().isEmpty());
    QCoreApplication::processEvents();
    w.window.grab().save(QDir::temp().filePath(QStringLiteral("chat_voice_playing.png")));
    // Paused, then resumed; the end puts the tile back to its play icon.
    w.tapVoice();
    EXPECT_FALSE(w.conv()->isVoicePlaying());
    EXPECT_EQ(audio->calls.last(), QStringLiteral("pause"));
    w.tapVoice();
    EXPECT_TRUE(w.conv()->isVoicePlaying());
    EXPECT_EQ(audio->calls.last(), QStringLiteral("resume"));
    Q_EMIT audio->positionChanged(65000);
    Q_EMIT audio->finished();
    EXPECT_FALSE(w.conv()->isVoicePlaying());
    EXPECT_EQ(w.conv()->playingUrl(), QString());
}

TEST(ChatVoice, AStartOrResumeThatNeverMovesEndsAsCannotPlay)
{
    struct Case {
        const char* label;
        bool pauseAndResume;
    };
    for (const Case c : {Case{"start", false}, Case{"resume", true}}) {
        auto platform = std::make_shared<VoiceTestPlatform>();
        VoiceChatWindow w(platform);
        w.tapVoice();
        VoiceTestAudio* audio = platform->last;
        ASSERT_TRUE(audio) << c.label;
        // A known duration does not count as movement: the stall bound still runs out after this
        // signal.
        Q_EMIT audio->durationChanged(65000);
        if (c.pauseAndResume) {
            Q_EMIT audio->positionChanged(3000);
            w.tapVoice(); // pause: no bound while paused
            w.timers->advance(kChatVoiceStall.count() * 2);
            EXPECT_TRUE(w.snack().isEmpty()) << c.label;
            w.tapVoice(); // resume, and nothing moves again
        }
        // The two steps pin the limit: one millisecond short the message still plays, and at
        // exactly kChatVoiceStall it ends. In the resume case this also shows that the bound
        // starts afresh, as twice its length has already passed while paused.
        w.timers->advance(kChatVoiceStall.count() - 1);
        EXPECT_TRUE(w.conv()->isVoicePlaying()) << c.label;
        w.timers->advance(1);
        EXPECT_FALSE(w.conv()->isVoicePlaying()) << c.label;
        EXPECT_EQ(w.conv()->playingUrl(), QString()) << c.label;
        EXPECT_EQ(w.snack(), kVoiceCannotPlay) << c.label;
        EXPECT_EQ(audio->calls.last(), QStringLiteral("stop")) << c.label;
    }
}

TEST(ChatVoice, APlayerFailureIsToldAndTheTileRests)
{
    auto platform = std::make_shared<VoiceTestPlatform>();
    VoiceChatWindow w(platform);
    w.tapVoice();
    ASSERT_TRUE(platform->last);
    // The player's own reason, "404", is not what the user reads; the snack is the same fixed
    // sentence as for the other failures.
    Q_EMIT platform->last->failed(QStringLiteral("404"));
    EXPECT_FALSE(w.conv()->isVoicePlaying());
    EXPECT_EQ(w.conv()->playingUrl(), QString());
    EXPECT_EQ(w.snack(), kVoiceCannotPlay);
}
