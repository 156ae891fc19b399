/*
 * Checks how mentions are found in post texts and opened by a tap, and how the input field
 * suggests users while one is typed. Two tables pin the text rules: which runs count as mentions,
 * and when the caret stands in an unfinished one. The other tests use a signed-in rig with a
 * scripted backend and manual timers. They type or move the caret, advance the timers past the
 * search pause, then wait for the answer to reach the suggestion list, navigator or snack.
 */
#include "features/community/mention_autocomplete_field.h"
#include "features/community/rich_post_text.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The id is derived from the name, so entries with different names also differ in id.
QJsonObject mentionUser(const QString& name, bool blocked = false)
{
    return QJsonObject{{"id", "id-" + name}, {"username", name}, {"gym_name", "Palestra Demo"},
                       {"is_blocked_by_me", blocked}};
}

// A signed-in client, a window with its overlay and a field on manual timers.
struct MentionRig {
    TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    OverlayHost* overlay = nullptr;
    MentionAutocompleteField* field = nullptr;

    MentionRig()
    {
        app.storeSession("tok", TestApp::storedUser("U1", "giulia", "tok"));
        auto auth = app.container().read(authProvider);
        // The restore is waited for before the field is built, so the field starts out signed in.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Must come before the field is created, so that its search pause runs on the manual
        // timers.
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        window.resize(480, 700);
        auto* col = new QVBoxLayout(&window);
        field = new MentionAutocompleteField(app.container(), 4, &window);
        col->addWidget(field);
        col->addStretch();
        overlay = new OverlayHost(&window);
        window.show();
        // Qt gives keyboard focus to a widget in the active window, so the window is activated
        // before the editor asks for it.
        window.activateWindow();
        field->editor()->setFocus();
        EXPECT_TRUE(waitUntil([&] { return field->editor()->hasFocus(); }));
    }
    // Sends one key at a time, so the field goes through each partial mention on the way.
    void type(const QString& text) { QTest::keyClicks(field->editor(), text); }
    void caretAt(int pos)
    {
        QTextCursor c = field->editor()->textCursor();
        // Moves the caret without selecting, since the anchor moves along with it.
        c.setPosition(pos);
        field->editor()->setTextCursor(c);
    }
    // Gives an empty list while there is no suggestion list, so a wait can poll it at any moment.
    QStringList rows()
    {
        return field->suggestionList() ? field->suggestionList()->rowNames() : QStringList{};
    }
    int searches() { return int(app.backend().requestsTo("GET", "/api/client/search-users").size()); }
};

} // namespace

TEST(RichPostText, MentionRuns)
{
    struct Case {
        const char* text;
        QStringList mentions;
        QStringList plain;
    };
    const QString run35 = QString(35, QLatin1Char('a'));
    // A mention needs at least two name characters and must not follow a letter or another @. So
    // "@r", "x@anna" and "@@anna" stay plain. A dot inside the name belongs to it, while a closing
    // one goes to the plain text after it.
    const Case cases[] = {
        {"Ciao @anna_b.", {"anna_b"}, {"Ciao ", "."}},
        {"Ciao @runner_88!", {"runner_88"}, {"Ciao ", "!"}},
        {"x@anna", {}, {"x@anna"}},
        {"@@anna", {}, {"@@anna"}},
        {"@r e @Runner", {"Runner"}, {"@r e "}},
        {"senza chiocciola", {}, {"senza chiocciola"}},
        // Usernames may hold dots, never at their end.
        {"Grazie @marco.trainer per la scheda", {"marco.trainer"}, {"Grazie ", " per la scheda"}},
        {"Ciao @giulia.cliente.", {"giulia.cliente"}, {"Ciao ", "."}},
        {"@a. e @.anna", {}, {"@a. e @.anna"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        QStringList mentions, plain;
        // A handle comes without its @. Plain runs carry a start and a length, so their text is
        // taken from the source.
        for (const RichTextRun& r : richTextRuns(text))
            (r.isMention() ? mentions : plain) << (r.isMention() ? r.handle : text.mid(r.start, r.length));
        EXPECT_EQ(mentions, c.mentions);
        EXPECT_EQ(plain, c.plain);
    }
    const QList<RichTextRun> long35 = richTextRuns("@" + run35);
    // A name takes 30 characters at most. With the @ the first run covers units 0 to 30, so the
    // other 5 letters start at 31 as plain text.
    ASSERT_EQ(long35.size(), 2);
    EXPECT_EQ(long35[0].handle, QString(30, QLatin1Char('a')));
    EXPECT_EQ(long35[1].start, 31);
    EXPECT_EQ(long35[1].length, 5);
    EXPECT_FALSE(long35[1].isMention());
}

TEST(RichPostText, ATapResolvesTheNameAndOpensTheProfile)
{
    MentionRig rig;
    // The path is in lower case although the post says Anna_B: the name is lowered for the lookup,
    // while mentions() keeps it as written.
    rig.app.backend().on("GET", "/api/client/user-by-username/anna_b", Reply::json(QJsonObject{{"id", "u-anna"}}));
    rig.app.backend().on("GET", "/api/client/user-by-username/ghost", Reply::json(QJsonObject{{"detail", "no"}}, 404));
    rig.app.backend().on("GET", "/api/client/user-by-username/rotto", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    auto* text = new RichPostText(rig.app.container(), "Ciao @Anna_B, @ghost e @rotto.", QFont(), Qt::white,
                                  std::nullopt, &rig.window);
    text->setGeometry(10, 300, 400, 100);
    text->show();
    EXPECT_EQ(text->mentions(), (QStringList{"Anna_B", "ghost", "rotto"}));
    auto nav = rig.app.container().read(appNavigatorProvider);
    // Plain runs count too: 0 is "Ciao ", 1 @Anna_B, 2 ", ", 3 @ghost, 4 " e ", 5 @rotto. A
    // failing ASSERT leaves the lambda, not the test.
    const auto tapRun = [&](int run) {
        const QRect r = text->runRect(run);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(text, Qt::LeftButton, {}, r.center());
    };
    // Plain text opens nothing.
    QTest::mouseClick(text, Qt::LeftButton, {}, text->runRect(0).center());
    EXPECT_EQ(text->handleAt(text->runRect(0).center()), "");
    tapRun(1);
    ASSERT_TRUE(waitUntil([&] { return nav->lastLocation() == "/user/u-anna"; }));
    tapRun(3);
    // A 404 names the user who was not found; the 500 below gets the general network message.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == "@ghost non trovato"; }));
    tapRun(5);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == "Errore di rete"; }));
    // Neither failed lookup moved the navigator from the profile opened first.
    EXPECT_EQ(nav->lastLocation(), "/user/u-anna");
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/client/user-by-username/anna_b").size(), 1);
}

TEST(MentionAutocompleteField, TheCaretRule)
{
    struct Case {
        const char* text;
        int caret; // -1: the end
        std::optional<std::pair<int, int>> active;
    };
    const QString at30 = "@" + QString(30, QLatin1Char('a'));
    const QString at31 = "@" + QString(31, QLatin1Char('a'));
    // The pair holds the position of the @ and the caret, the end not included: in "ciao @al" that
    // is 5 and 8. Text after the caret does not count, so caret 3 in "@runner" gives 0 and 3. A
    // bare @ is already active, a line break may stand before it, and a space or an accented
    // letter ends it.
    const Case cases[] = {
        {"@", -1, std::pair{0, 1}},
        {"ciao @al", -1, std::pair{5, 8}},
        {"abc@de", -1, std::nullopt},
        {"@@de", -1, std::nullopt},
        {"@de fg", -1, std::nullopt},
        {"@dè", -1, std::nullopt},
        {"@runner", 3, std::pair{0, 3}},
        {"x", 0, std::nullopt},
        {"riga\n@lu", -1, std::pair{5, 8}},
        {"ciao @marco.tr", -1, std::pair{5, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(findActiveMention(t, c.caret < 0 ? int(t.size()) : c.caret), c.active);
    }
    // Thirty name characters plus the @ end at 31 and are still active; one more and there is no
    // mention at all.
    EXPECT_EQ(findActiveMention(at30, int(at30.size())), (std::pair{0, 31}));
    EXPECT_EQ(findActiveMention(at31, int(at31.size())), std::nullopt);
}

TEST(MentionAutocompleteField, ListsAtMostFiveUnblockedUsersAfterThePause)
{
    MentionRig rig;
    QJsonArray seven;
    // The blocked user comes first in the answer, so listing al1 to al5 shows that it is dropped
    // before the five are taken.
    seven.append(mentionUser("al_blocked", true));
    for (int i = 1; i <= 7; ++i)
        seven.append(mentionUser(QStringLiteral("al%1").arg(i)));
    rig.app.backend().on("GET", "/api/client/search-users", Reply::json(seven));

    rig.type("@");
    ASSERT_TRUE(rig.field->isListShown());
    // With fewer than two characters after the @ the list shows a hint instead of searching.
    EXPECT_EQ(rig.field->suggestionList()->hintText(), "Continua a digitare per cercare utenti");
    rig.type("a");
    ASSERT_TRUE(rig.field->isListShown());
    EXPECT_EQ(rig.field->suggestionList()->hintText(), "Continua a digitare per cercare utenti");
    rig.type("l");
    // One millisecond short of the pause nothing is sent; the next one makes it 200 and starts the
    // search.
    rig.timers->advance(199);
    EXPECT_EQ(rig.searches(), 0);
    rig.timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return rig.rows().size() == 5; }));
    EXPECT_EQ(rig.rows(), (QStringList{"@al1", "@al2", "@al3", "@al4", "@al5"}));
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        rig.window.grab().save(dir + "/mention_list.png");
    const auto sent = rig.app.backend().requestsTo("GET", "/api/client/search-users");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryItem("q"), "al");
    // Twenty are asked for though five are shown, which leaves spare users when blocked ones are
    // dropped.
    EXPECT_EQ(sent[0].queryItem("limit"), "20");
    // The list is a child of the window under the field: the field keeps the focus.
    EXPECT_EQ(rig.field->suggestionList()->parentWidget(), &rig.window);
    // The list starts 4 pixels below the editor's lower edge, measured in window coordinates
    // because the window is its parent.
    EXPECT_EQ(rig.field->suggestionList()->y(),
              rig.field->editor()->mapTo(&rig.window, QPoint(0, rig.field->editor()->height())).y() + 4);
    EXPECT_EQ(rig.field->suggestionList()->width(), rig.field->editor()->width());
    EXPECT_TRUE(rig.field->editor()->hasFocus());
    // The same query with suggestions shown asks nothing again.
    rig.caretAt(2);
    rig.caretAt(3);
    rig.timers->advance(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.searches(), 1);
    EXPECT_EQ(rig.rows().size(), 5);
}

TEST(MentionAutocompleteField, OnlyTheLatestQueryIsListed)
{
    MentionRig rig;
    rig.app.backend().on("GET", "/api/client/search-users", [](const standin::RecordedRequest& r) {
        const QString q = r.queryItem("q");
        // Each answer carries its own query in the name, so the rows show which search they came
        // from.
        Reply reply = Reply::json(QJsonArray{mentionUser(q + "_x")});
        if (q == "an")
            reply.withDelay(60000);
        return reply;
    });
    rig.type("@an");
    rig.timers->advance(200);
    // The search for "an" must have reached the backend before more is typed, or there would be no
    // late answer to test.
    ASSERT_TRUE(rig.app.backend().waitForRequests(1));
    rig.type("n");
    rig.timers->advance(200);
    ASSERT_TRUE(waitUntil([&] { return rig.rows() == QStringList{"@ann_x"}; }));
    rig.app.backend().answerDelayedNow();
    // Waits until both searches have ended. Without it the last check could pass before the late
    // answer had arrived.
    ASSERT_TRUE(waitUntil([&] { return rig.field->searchesEnded() == 2; }));
    EXPECT_EQ(rig.rows(), (QStringList{"@ann_x"}));
}

TEST(MentionAutocompleteField, PickingMidTextKeepsTheRestAndFocusDoesNotReopen)
{
    MentionRig rig;
    rig.app.backend().on("GET", "/api/client/search-users", Reply::json(QJsonArray{mentionUser("Rudy")}));
    rig.type("Ciao @runner come va");
    rig.caretAt(8); // after "@ru"
    rig.timers->advance(200);
    ASSERT_TRUE(waitUntil([&] { return rig.rows() == QStringList{"@Rudy"}; }));
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/client/search-users").last().queryItem("q"), "ru");
    QTest::mouseClick(rig.field->suggestionList()->row(0), Qt::LeftButton);
    // The pick replaces units 5 to 8, "@ru", with the lowered name and a space. What stood after
    // the caret, "nner come va", stays.
    EXPECT_EQ(rig.field->text(), "Ciao @rudy nner come va");
    // The mention started at 5 and "@rudy " has 6 units, so the caret lands at 11, ready to type
    // on.
    EXPECT_EQ(rig.field->editor()->textCursor().position(), 11);
    EXPECT_FALSE(rig.field->isListShown());
    EXPECT_TRUE(rig.field->editor()->hasFocus());

    // Back in a mention, then away and back: the list stays closed until the caret moves.
    rig.caretAt(8);
    rig.timers->advance(200);
    ASSERT_TRUE(waitUntil([&] { return rig.field->isListShown(); }));
    auto* other = new QPlainTextEdit(&rig.window);
    other->show();
    // Losing the focus closes the list.
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(rig.field->isListShown());
    rig.field->editor()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return rig.field->editor()->hasFocus(); }));
    // Lets events still queued by the focus change run, so a list reopened late would be caught.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.field->isListShown());
    // One step on makes the query "rud"; this caret move, not the focus, opens the list again.
    rig.caretAt(9);
    rig.timers->advance(200);
    ASSERT_TRUE(waitUntil([&] { return rig.field->isListShown(); }));
}

TEST(MentionAutocompleteField, AFailedSearchHidesTheList)
{
    MentionRig rig;
    rig.app.backend().on("GET", "/api/client/search-users", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    rig.type("@ma");
    rig.timers->advance(200);
    // The request must have arrived first, as the state waited for next could also hold before a
    // search starts.
    ASSERT_TRUE(rig.app.backend().waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return !rig.field->isListShown() && !rig.field->isLoading(); }));
    EXPECT_TRUE(rig.field->suggestions().isEmpty());
    // The failure stays silent: the list goes away and no snack is shown.
    EXPECT_EQ(rig.overlay->currentSnackText(), "");
}
