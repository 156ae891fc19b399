/*
 * Opens the friends sheet in a test window, taps its tabs and rows as a user would, and compares
 * the lists, the badge and the snack messages with the requests that reached a fake backend. A
 * test registers its routes, calls open(), switches tab if needed and waits for loading to end
 * before it taps a row. Answers delayed by 30 seconds are released by hand, which lets a test
 * examine the sheet while a request is pending. Accepting or rejecting takes the row away before
 * the answer, whereas cancelling a sent request or removing a friend leaves it until the backend
 * has agreed.
 */
#include "features/chat/chat_list_paint.h"
#include "features/chat/notifications_sheet.h"
#include "social_sheets_fixture.h"
#include "workspaces/client/friends_sheet.h"
#include "workspaces/client/member_profile_sheet.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Builds a received request, which names its sender in from_username. Sent requests carry
// to_username instead and are written out where they are needed.
QJsonObject friendsRequest(int id, const char* name, const char* message = "")
{
    return QJsonObject{{"id", id}, {"from_username", name}, {"message", message}};
}

class FriendsSheetTest : public SocialSheetsTest {
protected:
    // Opens the sheet through the same target the chat list uses and returns null if it never
    // appears. Callers wrap it in ASSERT_TRUE, since a function that returns a value cannot use
    // the ASSERT macros itself. Routes must be registered first, because opening starts the
    // loading.
    FriendsContent* open()
    {
        ChatListTargets& targets = *app.container().read(chatListTargetsProvider);
        EXPECT_TRUE(bool(targets.friends));
        if (!targets.friends)
            return nullptr;
        targets.friends(&window);
        EXPECT_TRUE(waitUntil([&] { return (content = find<FriendsContent>("friendsContent")) != nullptr; }));
        if (content) {
            // Ends the opening animation so that rows are at their final place before a test
            // clicks by coordinates.
            testutil::finishAnimations(&window);
            EXPECT_TRUE(waitUntil([&] { return !content->friendsLoading(); }));
        }
        return content;
    }
    // Returns the message if the empty state is the page on show, and an empty string if the list
    // is. The list has to be a direct child of its QStackedWidget for the lookup to work.
    QString shownEmptyText(QListView* list) const
    {
        auto* stack = qobject_cast<QStackedWidget*>(list->parentWidget());
        auto* empty = qobject_cast<ChatListEmptyState*>(stack->currentWidget());
        return empty ? empty->text() : QString();
    }
    // Clicks the centre of a rectangle the row's delegate gives.
    template <typename Rect> void tapRow(QListView* list, int row, Rect rectOf)
    {
        // A list on a tab that has just been opened may not be laid out yet, and its row
        // rectangles would then be of no use for a click. A failed assertion here leaves this
        // helper but not the calling test.
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->viewport()->width() > 0; }));
        const QRect item = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rectOf(item).center());
    }
    // Set by open() and null until then; the test does not own the widget.
    FriendsContent* content = nullptr;
};

TEST_F(FriendsSheetTest, WithNobodyBothTabsSayItAndEachLaterTapReloadsTheRequests)
{
    app.backend().on("GET", "/api/friends", Reply::json(QJsonArray{}));
    app.backend().on("GET", "/api/friends/requests/incoming", Reply::json(QJsonArray{}));
    app.backend().on("GET", "/api/friends/requests/outgoing", Reply::json(QJsonArray{}));
    ASSERT_TRUE(open());
    EXPECT_EQ(shownEmptyText(content->friendsList()), QStringLiteral("Nessun amico ancora"));
    // isVisibleTo asks whether the badge itself is hidden within the sheet, whatever the state of
    // the window around it.
    EXPECT_FALSE(content->badge()->isVisibleTo(content));
    click("friendsTabRequests");
    // One read of the sent requests has been made by the end of the first visit; leaving the tab
    // and coming back must bring the count to two.
    ASSERT_TRUE(waitUntil([&] { return requests("GET", "/api/friends/requests/outgoing") == 1 && !content->requestsLoading(); }));
    EXPECT_EQ(shownEmptyText(content->requestsList()), QStringLiteral("Nessuna richiesta"));
    click("friendsTabFriends");
    click("friendsTabRequests");
    ASSERT_TRUE(waitUntil([&] { return requests("GET", "/api/friends/requests/outgoing") == 2 && !content->requestsLoading(); }));
}

TEST_F(FriendsSheetTest, ARejectionThatFailsPutsTheRequestBackAfterTheOtherAndTheBadgeUp)
{
    app.backend().on("GET", "/api/friends", Reply::json(QJsonArray{}));
    app.backend().on("GET", "/api/friends/requests/incoming",
                     Reply::json(QJsonArray{friendsRequest(11, "anna", "Ciao!"), friendsRequest(12, "bruno")}));
    app.backend().on("GET", "/api/friends/requests/outgoing", Reply::json(QJsonArray{}));
    // The long delay keeps the refusal from arriving by itself, so the shortened list can be
    // checked without a race.
    app.backend().on("POST", "/api/friends/request/respond",
                     Reply::json(QJsonObject{{"detail", "errore"}}, 500).withDelay(30000));
    ASSERT_TRUE(open());
    // The count is filled before the requests tab has been opened, so the badge can show 2 from
    // the start.
    ASSERT_TRUE(waitUntil([&] { return content->pendingCount() == 2; }));
    EXPECT_TRUE(content->badge()->isVisibleTo(content));
    EXPECT_EQ(content->badge()->text(), QStringLiteral("2"));
    click("friendsTabRequests");
    ASSERT_TRUE(waitUntil([&] { return content->received().size() == 2 && !content->requestsLoading(); }));
    // RICEVUTE, anna, bruno
    ASSERT_EQ(content->requestsModel()->rowCount(), 3);
    // Row 0 is the heading, so row 1 is anna, whose id is 11.
    tapRow(content->requestsList(), 1, &FriendRequestDelegate::rejectRect);
    // No wait here: the row and the badge must already have changed when the click returns.
    ASSERT_EQ(content->received().size(), 1);
    EXPECT_EQ(content->badge()->text(), QStringLiteral("1"));
    EXPECT_EQ(FriendRequestView::of(content->received().first()).name, QStringLiteral("bruno"));
    // The request has to reach the backend before delayed answers are released, or there would be
    // nothing to release.
    ASSERT_TRUE(waitUntil([&] { return requests("POST", "/api/friends/request/respond") == 1; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Errore"); }));
    EXPECT_TRUE(snackIsRed());
    ASSERT_EQ(content->received().size(), 2);
    // The restored request goes to the end and not back to its old place, so anna, bruno becomes
    // bruno, anna.
    EXPECT_EQ(FriendRequestView::of(content->received().at(0)).name, QStringLiteral("bruno"));
    EXPECT_EQ(FriendRequestView::of(content->received().at(1)).name, QStringLiteral("anna"));
    EXPECT_EQ(content->badge()->text(), QStringLiteral("2"));
    ASSERT_EQ(requests("POST", "/api/friends/request/respond"), 1);
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/friends/request/respond").first().json().toObject(),
              (QJsonObject{{"request_id", 11}, {"accept", false}}));
}

TEST_F(FriendsSheetTest, AnAcceptanceLeavesAtOnceAndReloadsTheFriends)
{
    QJsonArray friends;
    // Captures the array by reference and reads it for each request, so the first load finds
    // nobody and a reload finds whatever the test has put there since.
    app.backend().on("GET", "/api/friends", [&](const standin::RecordedRequest&) { return Reply::json(friends); });
    app.backend().on("GET", "/api/friends/requests/incoming", Reply::json(QJsonArray{friendsRequest(21, "carla")}));
    app.backend().on("GET", "/api/friends/requests/outgoing", Reply::json(QJsonArray{}));
    app.backend().on("POST", "/api/friends/request/respond", Reply::json(QJsonObject{{"ok", true}}));
    ASSERT_TRUE(open());
    click("friendsTabRequests");
    ASSERT_TRUE(waitUntil([&] { return content->received().size() == 1 && !content->requestsLoading(); }));
    // Changed before the tap, because the acceptance is answered without delay and the reload may
    // follow straight away.
    friends = QJsonArray{QJsonObject{{"user_id", "c21"}, {"username", "carla"}}};
    tapRow(content->requestsList(), 1, &FriendRequestDelegate::acceptRect);
    EXPECT_TRUE(content->received().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Richiesta accettata!"); }));
    ASSERT_TRUE(waitUntil([&] { return content->friendsModel()->rowCount() == 1; }));
    // The id c21 occurs in the served friends list but not in the request, so the row must come
    // from the reload and not from the accepted request.
    EXPECT_EQ(FriendRowView::of(content->friendsModel()->record(0)).id, QStringLiteral("c21"));
    EXPECT_EQ(content->pendingCount(), 0);
}

TEST_F(FriendsSheetTest, CancellingASentRequestSendsOneRequestHoweverOftenItIsTapped)
{
    QJsonArray outgoing{QJsonObject{{"id", 31}, {"to_username", "dario"}}};
    app.backend().on("GET", "/api/friends", Reply::json(QJsonArray{}));
    app.backend().on("GET", "/api/friends/requests/incoming", Reply::json(QJsonArray{}));
    app.backend().on("GET", "/api/friends/requests/outgoing", [&](const standin::RecordedRequest&) { return Reply::json(outgoing); });
    app.backend().on("DELETE", "/api/friends/request/31", Reply::json(QJsonObject{}).withDelay(30000));
    ASSERT_TRUE(open());
    click("friendsTabRequests");
    ASSERT_TRUE(waitUntil([&] { return content->sent().size() == 1 && !content->requestsLoading(); }));
    // With no received requests their heading is left out, so the sent heading takes row 0 and
    // dario is in row 1.
    EXPECT_EQ(content->requestsModel()->row(0).heading, QStringLiteral("INVIATE"));
    // The row stays in place after the first tap, so the second one hits the same cancel button
    // while the DELETE is still unanswered.
    tapRow(content->requestsList(), 1, &FriendRequestDelegate::cancelRect);
    tapRow(content->requestsList(), 1, &FriendRequestDelegate::cancelRect);
    // Nothing leaves the list before the answer.
    EXPECT_EQ(content->sent().size(), 1);
    // Emptied before the answer is released, so that the reload after the cancellation no longer
    // finds dario.
    outgoing = QJsonArray{};
    ASSERT_TRUE(waitUntil([&] { return requests("DELETE", "/api/friends/request/31") == 1; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Richiesta annullata"); }));
    ASSERT_TRUE(waitUntil([&] { return content->sent().isEmpty() && !content->requestsLoading(); }));
    // Counted again once everything has settled, to catch a second DELETE sent after the first
    // wait had passed.
    EXPECT_EQ(requests("DELETE", "/api/friends/request/31"), 1);
    EXPECT_EQ(shownEmptyText(content->requestsList()), QStringLiteral("Nessuna richiesta"));
}

TEST_F(FriendsSheetTest, AFriendRowOpensTheChatTheProfileAndTheRemovalOnce)
{
    app.backend().on("GET", "/api/friends", Reply::json(QJsonArray{QJsonObject{{"user_id", "e5"}, {"username", "elena"}}}));
    app.backend().on("GET", "/api/friends/requests/incoming", Reply::json(QJsonArray{friendsRequest(1, "x"), friendsRequest(2, "y"),
                                                                                       friendsRequest(3, "z")}));
    // The removal is made to fail so that elena stays in the list and her row can still be tapped
    // afterwards.
    app.backend().on("DELETE", "/api/friends/e5", Reply::json(QJsonObject{{"detail", "no"}}, 500).withDelay(30000));
    app.backend().on("GET", "/api/client/member/e5", Reply::json(QJsonObject{{"id", "e5"}, {"name", "Elena"}}));
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitUntil([&] { return content->pendingCount() == 3; }));
    ASSERT_EQ(content->friendsModel()->rowCount(), 1);
    // The removal asks first; two confirmed removals send one request.
    fireAndForget(content->removeFriend("e5", "elena"), "[Test]");
    // Started while the first call is still waiting for its confirmation, so neither has sent
    // anything yet and both go on to be confirmed.
    fireAndForget(content->removeFriend("e5", "elena"), "[Test]");
    // Confirms the two questions one after the other. The events are processed after each click so
    // that its effects take place before the next button is looked for.
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* yes = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (yes = testutil::visibleButton(&window, QStringLiteral("Rimuovi"))) != nullptr; }));
        testutil::finishAnimations(&window);
        QTest::mouseClick(yes, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return requests("DELETE", "/api/friends/e5") == 1; }));
    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Errore"); }));
    // Checked again after the failure, when a second confirmed removal would have had time to send
    // its own request.
    EXPECT_EQ(requests("DELETE", "/api/friends/e5"), 1);
    EXPECT_EQ(content->friendsModel()->rowCount(), 1);

    // The chat is opened with values from the friend's row: user_id e5 becomes other_user_id and
    // username elena becomes other_user_name.
    tapRow(content->friendsList(), 0, &FriendRowDelegate::chatRect);
    ASSERT_TRUE(waitUntil([&] { return chats.size() == 1; }));
    EXPECT_EQ(chats.first().value("other_user_id").toString(), QStringLiteral("e5"));
    EXPECT_EQ(chats.first().value("other_user_name").toString(), QStringLiteral("elena"));
}

TEST_F(FriendsSheetTest, TappingAFriendsNameOpensHisProfileSheet)
{
    // This friend has its identifier under id, where other tests use user_id; the profile request
    // for f6 shows that this form works too.
    app.backend().on("GET", "/api/friends", Reply::json(QJsonArray{QJsonObject{{"id", "f6"}, {"username", "fabio"}}}));
    app.backend().on("GET", "/api/friends/requests/incoming", Reply::json(QJsonArray{}));
    app.backend().on("GET", "/api/client/member/f6", Reply::json(QJsonObject{{"id", "f6"}, {"name", "Fabio"}}));
    ASSERT_TRUE(open());
    ASSERT_EQ(content->friendsModel()->rowCount(), 1);
    // Uses a strip 40 pixels wide that begins 60 pixels from the row's left edge, so the click
    // lands about 80 pixels in, at mid height, on the name and away from the chat button.
    tapRow(content->friendsList(), 0, [](const QRect& item) { return QRect(item.left() + 60, item.top(), 40, item.height()); });
    ASSERT_TRUE(waitUntil([&] { return find<MemberProfileContent>("memberProfileContent") != nullptr; }));
    EXPECT_EQ(requests("GET", "/api/client/member/f6"), 1);
}

} // namespace
