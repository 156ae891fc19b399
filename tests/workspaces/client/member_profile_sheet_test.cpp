/*
 * Checks the sheet that shows another member: the friendship button, the progress charts, the
 * message button and a profile that fails to load. The profile is read before the sheet opens, and
 * a member who is a friend brings a second read for the progress tabs. The button's action depends
 * on the friendship status and, for pending requests, on the request id, so most tests set these
 * first and then count the requests sent. The bar functions are also called directly, with values
 * at their limits.
 */
#include "core/theme/social_palette.h"
#include "social_sheets_fixture.h"
#include "workspaces/client/member_profile_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Weights rise by one kilo a day from 70 on 1 January, or stay at 80 when equal is set. Keep n at
// 31 or less, or the dates stop being valid.
QJsonArray memberWeights(int n, bool equal)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"weight", equal ? 80.0 : 70.0 + i}, {"date", QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0'))}});
    return out;
}

class MemberProfileSheetTest : public SocialSheetsTest {
protected:
    // Serves the given fields as member m7, opens the sheet and returns its content with the
    // animations finished. The id and name are set here and replace any the caller passes.
    MemberProfileContent* open(QJsonObject member)
    {
        member.insert("id", "m7");
        member.insert("name", "Luca Verdi");
        app.backend().on("GET", "/api/client/member/m7", Reply::json(member));
        testutil::run(showMemberProfileSheet(&window, app.container(), "m7"));
        MemberProfileContent* content = nullptr;
        // A closed sheet's content may still be a child of the window, so the search takes one
        // that no earlier call has returned.
        EXPECT_TRUE(waitUntil([&] {
            for (MemberProfileContent* c : window.findChildren<MemberProfileContent*>())
                if (!seen.contains(c))
                    content = c;
            return content != nullptr;
        }));
        seen.insert(content);
        if (content)
            testutil::finishAnimations(&window);
        return content;
    }
    QSet<MemberProfileContent*> seen;
};

// Goes through the states in which a tap acts at once, without a dialog. A row without a method is
// a state in which the tap must send nothing and leave the status alone.
TEST_F(MemberProfileSheetTest, EachFriendshipStateShowsItsButtonAndATapSendsItsOneRequest)
{
    app.backend().on("DELETE", "/api/friends/request/:id", Reply::json(QJsonObject{}));
    app.backend().on("POST", "/api/friends/request/respond", Reply::json(QJsonObject{{"ok", true}}));
    app.backend().on("GET", "/api/friends/m7/progress", Reply::json(QJsonObject{}));
    struct Case {
        const char* status; // nullptr: the key is missing
        std::optional<int> requestId;
        const char* label;
        const char* after;
        const char* method;
        const char* path;
    };
    // An unknown status such as "blocked" is shown with the add button, but tapping does nothing,
    // even with a request id. Either pending status needs its id: without one there is no request
    // to withdraw or accept.
    const Case cases[] = {
        {"blocked", 5, "Aggiungi Amico", "blocked", nullptr, nullptr},
        {"pending_outgoing", std::nullopt, "Richiesta Inviata", "pending_outgoing", nullptr, nullptr},
        {"pending_incoming", std::nullopt, "Accetta Richiesta", "pending_incoming", nullptr, nullptr},
        {"pending_outgoing", 5, "Richiesta Inviata", "none", "DELETE", "/api/friends/request/5"},
        {"pending_incoming", 6, "Accetta Richiesta", "friends", "POST", "/api/friends/request/respond"},
    };
    for (const Case& c : cases) {
        app.backend().clearRequests();
        QJsonObject member;
        if (c.status)
            member.insert("friendship_status", c.status);
        if (c.requestId)
            member.insert("friendship_request_id", *c.requestId);
        MemberProfileContent* content = open(member);
        ASSERT_TRUE(content) << c.status;
        EXPECT_EQ(content->actionButton()->text(), QString::fromUtf8(c.label)) << c.status;
        // Taken after the sheet has opened, so the profile read isn't counted as the tap's.
        const int before = app.backend().count();
        testutil::run(content->handleFriendAction());
        EXPECT_EQ(content->friendshipStatus(), QString::fromUtf8(c.after)) << c.status;
        if (c.method) {
            ASSERT_EQ(requests(c.method, c.path), 1) << c.status;
            if (QLatin1String(c.method) == QLatin1String("POST")) {
                // Accepting sends the request's own id, 6 from the last row, not the member's id.
                EXPECT_EQ(app.backend().requestsTo("POST", c.path).first().json().toObject(),
                          (QJsonObject{{"request_id", 6}, {"accept", true}}));
            }
        } else {
            EXPECT_EQ(app.backend().count(), before) << c.status;
        }
        EXPECT_FALSE(content->isBusy());
        // Each case opens its own sheet, so this one is closed before the next.
        for (AppSheet* s : overlay->sheets())
            s->close();
    }
}

// Adding a friend goes through a dialog with an optional message, so the tap is a real click here
// and the dialog has to be awaited.
TEST_F(MemberProfileSheetTest, ARequestSentFromTheDialogCarriesItsMessageAndThenSendsNothingMore)
{
    app.backend().on("POST", "/api/friends/request", Reply::json(QJsonObject{{"id", 99}}));
    MemberProfileContent* content = open({});
    ASSERT_TRUE(content);
    EXPECT_EQ(content->actionButton()->text(), QStringLiteral("Aggiungi Amico"));
    click("memberFriendAction");
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = find<QLineEdit>("friendRequestMessage")) != nullptr; }));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Messaggio opzionale..."));
    field->setText(QStringLiteral("Ci alleniamo?"));
    click("friendRequestSend");
    // The status alone isn't enough: the tap further down would have no meaning while the first
    // action is still running.
    ASSERT_TRUE(waitUntil([&] { return content->friendshipStatus() == QStringLiteral("pending_outgoing") && !content->isBusy(); }));
    ASSERT_EQ(requests("POST", "/api/friends/request"), 1);
    EXPECT_EQ(app.backend().requestsTo("POST", "/api/friends/request").first().json().toObject(),
              (QJsonObject{{"to_user_id", "m7"}, {"message", "Ci alleniamo?"}}));
    EXPECT_EQ(content->actionButton()->text(), QStringLiteral("Richiesta Inviata"));
    // The answer's id is not read: a second tap has no request to withdraw.
    const int before = app.backend().count();
    testutil::run(content->handleFriendAction());
    EXPECT_EQ(app.backend().count(), before);
}

// The removal needs a confirmation first and is then refused by the backend. The reason in the
// answer's detail must reach the user, and the status must not change ahead of a success.
TEST_F(MemberProfileSheetTest, AFailedRemovalKeepsTheFriendAndSaysWhyInRed)
{
    app.backend().on("GET", "/api/friends/m7/progress", Reply::json(QJsonObject{{"weight_history", memberWeights(3, false)}}));
    app.backend().on("DELETE", "/api/friends/m7", Reply::json(QJsonObject{{"detail", "Amicizia non trovata."}}, 404));
    MemberProfileContent* content = open({{"friendship_status", "friends"}});
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return content->progress().has_value(); }));
    click("memberFriendAction");
    QAbstractButton* remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = testutil::visibleButton(&window, QStringLiteral("Rimuovi"))) != nullptr; }));
    // The dialog may still be moving, and the click has to land where the button ends up.
    testutil::finishAnimations(&window);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText().startsWith(QStringLiteral("Errore: ")); }));
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Errore: Amicizia non trovata."));
    EXPECT_TRUE(snackIsRed());
    EXPECT_EQ(content->friendshipStatus(), QStringLiteral("friends"));
    EXPECT_EQ(requests("DELETE", "/api/friends/m7"), 1);
    EXPECT_FALSE(content->isBusy());
}

// The 25 weights run from 70 to 94 kg, and the chart keeps the newest ten: 85 to 94 kg, from 16 to
// 25 January.
TEST_F(MemberProfileSheetTest, TheWeightTabKeepsTheLastTenBarsOfAtLeastTwenty)
{
    app.backend().on("GET", "/api/friends/m7/progress",
                     Reply::json(QJsonObject{{"weight_history", memberWeights(25, false)}, {"current_weight", 82.25}}));
    MemberProfileContent* content = open({{"friendship_status", "friends"}});
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return content->progress().has_value() && !content->isProgressLoading(); }));
    click("memberProgressTab1");
    MemberBarsChart* chart = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chart = find<MemberBarsChart>("memberBarsChart")) != nullptr; }));
    ASSERT_EQ(chart->bars().size(), 10);
    EXPECT_EQ(chart->bars().first().label, QStringLiteral("01-16"));
    EXPECT_EQ(chart->bars().last().label, QStringLiteral("01-25"));
    // The scale covers only the bars shown: 85 kg is the lowest of the ten and gets 20, and 94 kg
    // gets 100. The earlier weights, down to 70, have no influence.
    EXPECT_DOUBLE_EQ(chart->bars().first().height, 20);
    EXPECT_DOUBLE_EQ(chart->bars().last().height, 100);
    // 82.25 is exact in binary, so rounding half to even would give 82.2; the text has to round
    // the half up.
    EXPECT_EQ(find<QLabel>("memberCurrentWeight")->text(), QStringLiteral("Peso Attuale: 82.3 kg"));

    // Equal weights, or a single one, have no spread to scale by. Every bar then gets the minimum
    // height, with no division by zero.
    for (const QJsonArray& history : {memberWeights(4, true), memberWeights(1, false)})
        for (const MemberBar& bar : memberWeightBars(history))
            EXPECT_DOUBLE_EQ(bar.height, 20);
}

// Each score has 0.7 added so that the test shows where fractions are dropped: before the colour,
// the label and the average.
TEST_F(MemberProfileSheetTest, HealthBarsTakeTheirColourFromTheScoreAndLabelTheFirstWeekByDay)
{
    QJsonArray scores;
    const int values[] = {60, 80, 59, 100, 5, 79, 70, 90, 40};
    for (int i = 0; i < 9; ++i)
        scores.append(QJsonObject{{"score", values[i] + 0.7}, {"date", QStringLiteral("2026-02-%1").arg(i + 10)}});
    const QList<MemberBar> bars = memberHealthBars(scores);
    ASSERT_EQ(bars.size(), 9);
    // Yellow starts at 60 and green at 80. The third score is 59.7, which rounding would lift to
    // 60 and yellow; cut to 59 it is red.
    EXPECT_EQ(bars[0].colour, SocialPalette::yellow);
    EXPECT_EQ(bars[1].colour, SocialPalette::green);
    EXPECT_EQ(bars[2].colour, SocialPalette::red);
    EXPECT_EQ(bars[0].value, QStringLiteral("60"));
    // The height is 80 hundredths of the score, so 100 gives 80. A score of 5 would give 4 but is
    // raised to 10 for drawing, which gives 8.
    EXPECT_DOUBLE_EQ(bars[4].height, 8); // 5 is shown at a tenth
    EXPECT_DOUBLE_EQ(bars[3].height, 80);
    // Index 6 is the last bar with a day letter; from index 7 the label is the month and day.
    EXPECT_EQ(bars[6].label, QStringLiteral("D"));
    EXPECT_EQ(bars[7].label, QStringLiteral("02-17"));
    // The whole scores add up to 583, and 583 / 9 is cut to 64. The low score counts as 5 here,
    // not as the 10 it is drawn at. With the fractions kept, the sum would be 589.3 and the
    // average 65.
    EXPECT_EQ(memberHealthAverage(scores), (60 + 80 + 59 + 100 + 5 + 79 + 70 + 90 + 40) / 9);

    app.backend().on("GET", "/api/friends/m7/progress",
                     Reply::json(QJsonObject{{"weekly_health_scores", scores}, {"health_score", 71}}));
    MemberProfileContent* content = open({{"friendship_status", "friends"}});
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return content->progress().has_value(); }));
    click("memberProgressTab2");
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>("memberHealthScore") != nullptr; }));
    // The score comes from the backend's own health_score, while the average is worked out from
    // the list, so the two may differ.
    EXPECT_EQ(find<QLabel>("memberHealthScore")->text(), QStringLiteral("Punteggio: 71"));
    EXPECT_EQ(find<QLabel>("memberHealthAverage")->text(), QStringLiteral("Media: 64"));
}

// The chat is opened with the member's id, name and picture taken from the profile, once the
// sheet's button has been clicked.
TEST_F(MemberProfileSheetTest, TheMessageButtonClosesTheSheetAndOpensTheChatFromTheCaller)
{
    MemberProfileContent* content = open({{"friendship_status", "none"}, {"profile_picture", "/media/l.jpg"}});
    ASSERT_TRUE(content);
    click("memberMessage");
    ASSERT_TRUE(waitUntil([&] { return chats.size() == 1; }));
    EXPECT_EQ(chats.first().value("other_user_id").toString(), QStringLiteral("m7"));
    EXPECT_EQ(chats.first().value("other_user_name").toString(), QStringLiteral("Luca Verdi"));
    EXPECT_EQ(chats.first().value("other_user_profile_picture").toString(), QStringLiteral("/media/l.jpg"));
    // No conversation is known at this point, so the id must be empty or absent; toString() gives
    // an empty string for both.
    EXPECT_EQ(chats.first().value("id").toString(), QString());
}

TEST_F(MemberProfileSheetTest, AProfileThatCannotLoadOpensNothingAndSaysSo)
{
    app.backend().on("GET", "/api/client/member/m9", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    testutil::run(showMemberProfileSheet(&window, app.container(), "m9"));
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Errore caricamento profilo"); }));
    EXPECT_TRUE(snackIsRed());
    // The read comes before the sheet, so a failure leaves no empty sheet behind, only the red
    // message.
    EXPECT_EQ(find<MemberProfileContent>("memberProfileContent"), nullptr);
    // A name made only of spaces has no first letter and gets a question mark; otherwise the first
    // letter is put in upper case.
    EXPECT_EQ(memberInitial(QStringLiteral("  ")), QStringLiteral("?"));
    EXPECT_EQ(memberInitial(QStringLiteral("luca")), QStringLiteral("L"));
}

} // namespace
