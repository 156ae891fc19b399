/*
 * Tests the modal that invites a friend to train together, with the backend answering over a web
 * socket. The modal lists friends fetched over HTTP, a click sends an invitation frame, and the
 * answer moves the shared coop status from inviting to active or back to idle. Tests watch that
 * status together with the snack texts, the navigator's last location and the frames the backend
 * received. Answers come either from the responder, which must be set before the click, or from
 * frames pushed by hand with send().
 */
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/live/live_providers.h"
#include "social_sheets_fixture.h"
#include "support/standin_coop.h"
#include "workspaces/client/coop_invite_modal.h"

#include <QJsonDocument>
#include <QLabel>

using standin::CoopAnswer;
using standin::Reply;
using testutil::waitUntil;

namespace {

class CoopInviteModalTest : public SocialSheetsTest {
protected:
    // The responder takes the backend from app, which belongs to the base class and is therefore
    // already built. The first friend has a username, the second just a name, so both ways of
    // naming a friend are covered. Their positions give the buttons: coopInvite0 is p1 and
    // coopInvite1 is p2.
    CoopInviteModalTest()
        : responder(app.backend())
    {
        app.backend().on("GET", "/api/friends",
                         Reply::json(QJsonArray{QJsonObject{{"id", "p1"}, {"username", "paola"}, {"gems", 40}},
                                                QJsonObject{{"id", "p2"}, {"name", "Piero Neri"}}}));
    }
    // Opens the modal, waits for its friends to load and returns null if it never appeared, which
    // is why callers wrap it in ASSERT_TRUE. Inside it uses EXPECT, since a fatal ASSERT cannot be
    // used in a function that returns a value.
    CoopModalContent* open(bool waitForSocket = true)
    {
        socket = app.container().read(websocketServiceProvider);
        // Invitations travel over the socket, so a click before it is open would test the failure
        // path instead.
        if (waitForSocket) {
            EXPECT_TRUE(waitUntil([&] { return socket->isOpen(); }));
        }
        fireAndForget(showCoopModal(&window, app.container()), "[Test]");
        EXPECT_TRUE(waitUntil([&] { return (content = find<CoopModalContent>("coopModal")) != nullptr; }));
        if (content) {
            EXPECT_TRUE(waitUntil([&] { return !content->isLoading(); }));
        }
        // Ends the opening animation, so that clicks meet the widgets at their final place.
        testutil::finishAnimations(&window);
        return content;
    }
    CoopStatus status() { return app.container().notifier(coopProvider)->state().status; }
    // Pushes a frame from the backend to the client without any invitation having asked for it,
    // which the responder's answers cannot do.
    void send(const QJsonObject& frame)
    {
        app.backend().sendWebSocketFrame(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    QString waitingText() const
    {
        auto* l = find<QLabel>("coopWaitingText");
        return l ? l->text() : QString();
    }

    standin::CoopInviteResponder responder;
    std::shared_ptr<WebSocketService> socket;
    CoopModalContent* content = nullptr;
};

TEST_F(CoopInviteModalTest, AnAcceptanceByTheInvitedFriendGoesToTheWorkoutsWithTheEncodedPartner)
{
    // The name in the answer differs from the friend list's "Piero Neri", so the checks below show
    // that the state takes it from the acceptance.
    responder.answerWith(CoopAnswer::accepted, QJsonObject{{"partner_id", "p2"}, {"partner_name", "Piero & Co"}});
    ASSERT_TRUE(open());
    click("coopInvite1");
    ASSERT_TRUE(waitUntil([&] { return status() == CoopStatus::active; }));
    const QStringList frames = app.backend().webSocketFrames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(frames.last().toUtf8()).object(),
              (QJsonObject{{"type", "coop_invite"}, {"partner_id", "p2"}}));
    const CoopState state = app.container().notifier(coopProvider)->state();
    EXPECT_EQ(state.partnerId, QStringLiteral("p2"));
    EXPECT_EQ(state.partnerName, QStringLiteral("Piero & Co"));
    // The ampersand in the name has to become %26; left as it is, it would end the partner_name
    // parameter and start a new one.
    EXPECT_EQ(app.container().read(appNavigatorProvider)->lastLocation(),
              QStringLiteral("/workouts?partner_id=p2&partner_name=Piero%20%26%20Co"));
    // The picture parameter appears when a picture is passed, as here, and is missing from the
    // location above. Its colon and slashes are encoded as well.
    EXPECT_EQ(coopWorkoutLocation("a b&c", "Ana", QStringLiteral("https://x/y z.png")),
              QStringLiteral("/workouts?partner_id=a%20b%26c&partner_name=Ana&partner_picture=https%3A%2F%2Fx%2Fy%20z.png"));
}

TEST_F(CoopInviteModalTest, AnAcceptanceForAnotherIdOrWhileNotWaitingChangesNothing)
{
    ASSERT_TRUE(open());
    // Not waiting yet.
    send(QJsonObject{{"type", "coop_accepted"}, {"partner_id", "p1"}, {"partner_name", "paola"}});
    // Without a partner name the text falls back to "Amico". Frames arrive in order, so once this
    // snack shows, the acceptance sent before it has been handled too and the idle status below
    // means it was ignored.
    send(QJsonObject{{"type", "coop_declined"}});
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Amico ha rifiutato l'invito"); }));
    EXPECT_EQ(status(), CoopStatus::idle);
    click("coopInvite0");
    ASSERT_TRUE(waitUntil([&] { return content->isWaiting(); }));
    EXPECT_EQ(waitingText(), QStringLiteral("Invito inviato a paola"));
    EXPECT_EQ(status(), CoopStatus::inviting);
    // The invited friend is p1; an acceptance from p9 must neither activate the session nor open
    // the workouts.
    send(QJsonObject{{"type", "coop_accepted"}, {"partner_id", "p9"}, {"partner_name", "altro"}});
    // The frame after it shows both were handled.
    send(QJsonObject{{"type", "coop_declined"}, {"partner_name", "paola"}});
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("paola ha rifiutato l'invito"); }));
    EXPECT_NE(status(), CoopStatus::active);
    EXPECT_EQ(status(), CoopStatus::idle);
    EXPECT_FALSE(content->isWaiting());
    EXPECT_TRUE(app.container().read(appNavigatorProvider)->lastLocation().isEmpty());
    EXPECT_NE(find<CoopModalContent>("coopModal"), nullptr);
}

TEST_F(CoopInviteModalTest, AFailureWithoutReasonSaysTheFriendIsUnavailableAndGoesIdle)
{
    responder.answerWith(CoopAnswer::failed);
    ASSERT_TRUE(open());
    click("coopInvite0");
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Amico non disponibile"); }));
    EXPECT_FALSE(content->isWaiting());
    EXPECT_EQ(status(), CoopStatus::idle);
    // A friend being unavailable is an ordinary outcome and is not shown in red, unlike the closed
    // socket further down.
    EXPECT_FALSE(snackIsRed());

    // The second invitation also shows that a failure leaves the modal ready to invite again. A
    // reason sent by the backend replaces the fallback text.
    responder.answerWith(CoopAnswer::failed, QJsonObject{{"reason", "Paola si sta già allenando"}});
    click("coopInvite0");
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Paola si sta già allenando"); }));
    EXPECT_EQ(status(), CoopStatus::idle);
}

TEST_F(CoopInviteModalTest, CancellingOrClosingWhileWaitingGivesTheInvitationUp)
{
    ASSERT_TRUE(open());
    click("coopInvite1");
    ASSERT_TRUE(waitUntil([&] { return content->isWaiting(); }));
    EXPECT_EQ(waitingText(), QStringLiteral("Invito inviato a Piero Neri"));
    // Cancelling takes effect at once, so nothing is awaited here. Closing the sheet further down
    // settles later, so its status is waited for.
    click("coopCancel");
    EXPECT_FALSE(content->isWaiting());
    EXPECT_EQ(status(), CoopStatus::idle);

    click("coopInvite0");
    ASSERT_TRUE(waitUntil([&] { return content->isWaiting(); }));
    EXPECT_EQ(status(), CoopStatus::inviting);
    for (AppSheet* s : overlay->sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return status() == CoopStatus::idle; }));
}

TEST_F(CoopInviteModalTest, AnInvitationOnAClosedSocketIsNotSentAndSaysSo)
{
    ASSERT_TRUE(open());
    app.backend().closeWebSockets();
    // The client learns of the closing with some delay; clicking earlier could still find the
    // socket open.
    ASSERT_TRUE(waitUntil([&] { return !socket->isOpen(); }));
    // Counted before the click, since the backend may already have received other frames. The same
    // number afterwards proves that no invitation went out.
    const int frames = int(app.backend().webSocketFrames().size());
    click("coopInvite0");
    ASSERT_TRUE(waitUntil([&] { return !overlay->currentSnackText().isEmpty(); }));
    EXPECT_TRUE(snackIsRed());
    EXPECT_FALSE(content->isWaiting());
    EXPECT_EQ(status(), CoopStatus::idle);
    EXPECT_EQ(find<QLabel>("coopWaitingText"), nullptr);
    EXPECT_EQ(app.backend().webSocketFrames().size(), frames);
}

TEST_F(CoopInviteModalTest, WithoutFriendsTheModalSaysWhereToFindThem)
{
    // A failed request ends in the same hint a user without friends needs, and the error's own
    // detail is not what the modal shows. No invitation is sent, so open() need not wait for the
    // socket.
    app.backend().on("GET", "/api/friends", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    ASSERT_TRUE(open(false));
    ASSERT_NE(find<QWidget>("coopNoFriends"), nullptr);
    EXPECT_TRUE(testutil::visibleLabels(find<QWidget>("coopNoFriends")).contains(QStringLiteral("Aggiungi amici dalla classifica!")));
}

} // namespace
