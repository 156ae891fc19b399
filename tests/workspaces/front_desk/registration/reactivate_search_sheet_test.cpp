/*
 * Checks the sheet that searches former members and reactivates one: the pause before a search,
 * the handling of outdated answers and the confirmation dialog. The pause runs on timers that the
 * tests move by hand with advance(), while backend answers come through the event loop and are
 * awaited with waitUntil. A typical pass sets the text, advances 400 ms, waits for the request or
 * its rows and then checks the list. Answers given a long delay are let go by answerDelayedNow(),
 * so the test decides the order in which they arrive.
 */
#include "workspaces/front_desk/registration/reactivate_search_sheet.h"

#include "registration_fixture.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kFormerSearch = QStringLiteral("/api/staff/search-former-members");

// The first row carries the search text, so the list itself tells which answer it shows. The
// second has a numeric id and an empty username, to cover ids sent as text and a dialog title
// without a name.
QJsonArray formerRows(const QString& q)
{
    return {QJsonObject{{"id", "m-" + q}, {"username", "u." + q}, {"email", q + "@x.it"}},
            QJsonObject{{"id", 12}, {"username", ""}}};
}

} // namespace

class ReactivateSearchSheetTest : public RegistrationFixture {
protected:
    ReactivateSearchSheetTest()
    {
        // Each search answers with rows named after its text.
        backend().on("GET", kFormerSearch, [this](const RecordedRequest& r) {
            const QString q = r.queryItem(QStringLiteral("q"));
            // The delay is looked up for each request, so a test can add one after the fixture is
            // built. A text without an entry is answered without delay.
            return Reply::json(formerRows(q)).withDelay(delays.value(q, 0));
        });
    }
    // Resets the callback counter, so a second opening within one test counts from zero again.
    // Returns null if no sheet appears in time.
    ReactivateSearchSheet* open()
    {
        reactivated = 0;
        fireAndForget(ReactivateSearchSheet::open(&window, c(), [this] { ++reactivated; }), "[Test]");
        ReactivateSearchSheet* s = nullptr;
        waitUntil([&] { return (s = sheetContent<ReactivateSearchSheet>()) != nullptr; });
        return s;
    }
    // Replaces the text in a single change, whereas key clicks pass through each shorter text on
    // the way.
    void type(ReactivateSearchSheet* s, const QString& text)
    {
        s->searchField()->setText(text);
    }
    QStringList usernames(ReactivateSearchSheet* s)
    {
        QStringList out;
        for (int i = 0; i < s->results()->rowCount(); ++i)
            out << s->results()->index(i).data(FormerMemberModel::usernameRole).toString();
        return out;
    }
    // Counts the searches that were really sent, so a cancelled pause does not show up here.
    int searches() { return count("GET", kFormerSearch); }
    // Every search sent has been answered and its answer handled by the client.
    bool allSearchesHandled()
    {
        for (const RecordedRequest& r : backend().requestsTo("GET", kFormerSearch))
            if (r.answeredStatus == 0)
                return false;
        // The backend having answered is not enough, as the client may not have read the answer
        // yet.
        if (app.api()->requestsInFlight() != 0)
            return false;
        // Lets queued work from the last answer run before the caller looks at the list.
        QCoreApplication::processEvents();
        return true;
    }

    // Answer delay in milliseconds, keyed by the exact search text.
    QHash<QString, int> delays;
    // Number of calls to the callback given to open(); it must move only after a successful
    // reactivation.
    int reactivated = 0;
};

TEST_F(ReactivateSearchSheetTest, TwoCharactersAndAPauseSendOneEncodedSearch)
{
    ReactivateSearchSheet* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->fraction(), 0.7);
    EXPECT_DOUBLE_EQ(s->minFraction(), 0.4);
    EXPECT_DOUBLE_EQ(s->maxFraction(), 0.9);
    ASSERT_TRUE(waitUntil([&] { return s->searchField()->hasFocus(); }));
    EXPECT_TRUE(shows(s, QStringLiteral("Digita almeno 2 caratteri")));

    QTest::keyClicks(s->searchField(), "a");
    // One character does not even start the pause, so advancing far beyond it sends nothing.
    EXPECT_FALSE(s->hasPendingSearch());
    timers->advance(1000);
    EXPECT_EQ(searches(), 0);
    EXPECT_TRUE(shows(s, QStringLiteral("Digita almeno 2 caratteri")));

    // Two then three characters within 400 ms: only the three are searched.
    QTest::keyClicks(s->searchField(), "n");
    // "an" has waited 399 ms when the third key restarts the pause. After another 399 ms it is 798
    // ms since "an" but only 399 since "ann", so nothing is sent until the last millisecond.
    timers->advance(399);
    QTest::keyClicks(s->searchField(), "n");
    timers->advance(399);
    EXPECT_EQ(searches(), 0);
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return searches() == 1; }));
    EXPECT_EQ(backend().requestsTo("GET", kFormerSearch).first().queryItem("q"), QStringLiteral("ann"));
    ASSERT_TRUE(waitUntil([&] { return s->results()->rowCount() == 2; }));
    EXPECT_EQ(usernames(s), (QStringList{"u.ann", ""}));
    EXPECT_FALSE(s->isSearching());
    shoot(AppSheet::of(s), QStringLiteral("reactivate_search.png"));

    // Blanks, an ampersand and a plus sign reach the backend as typed.
    type(s, QStringLiteral(" a&b+c d"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return searches() == 2; }));
    const RecordedRequest last = backend().requestsTo("GET", kFormerSearch).last();
    // The leading blank is kept too: the text is not trimmed before it is sent.
    EXPECT_EQ(last.queryItem("q"), QStringLiteral(" a&b+c d"));
    // A bare "&" would end the parameter and cut the text after " a", and a bare "+" may be read
    // as a blank. Both have to be percent-encoded in the raw query.
    EXPECT_FALSE(last.query.contains("&b")) << last.query.toStdString();
    EXPECT_TRUE(last.query.contains("%2B")) << last.query.toStdString();
    ASSERT_TRUE(waitUntil([&] { return usernames(s).value(0) == QStringLiteral("u. a&b+c d"); }));

    // No match.
    backend().on("GET", kFormerSearch, Reply::json(QJsonArray{}));
    type(s, QStringLiteral("zzz"));
    timers->advance(400);
    // The count shows that the request went out, and the flag that its answer was handled; both
    // are needed before an empty list means no match.
    ASSERT_TRUE(waitUntil([&] { return searches() == 3 && !s->isSearching(); }));
    EXPECT_EQ(s->results()->rowCount(), 0);
    EXPECT_TRUE(shows(s, QStringLiteral("Nessun ex-membro trovato")));
}

TEST_F(ReactivateSearchSheetTest, BackToOneCharacterEmptiesCancelsAndDropsWhatIsInFlight)
{
    ReactivateSearchSheet* s = open();
    ASSERT_NE(s, nullptr);
    type(s, QStringLiteral("ma"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return s->results()->rowCount() == 2; }));

    // A pending search is cancelled and the list empties at once.
    type(s, QStringLiteral("mar"));
    EXPECT_TRUE(s->hasPendingSearch());
    type(s, QStringLiteral("m"));
    EXPECT_FALSE(s->hasPendingSearch());
    // The rows found for "ma" go as soon as the text is too short, without waiting for a timer or
    // an answer.
    EXPECT_EQ(s->results()->rowCount(), 0);
    EXPECT_TRUE(shows(s, QStringLiteral("Digita almeno 2 caratteri")));
    timers->advance(2000);
    // Still the single search for "ma": the cancelled "mar" never went out, however far the time
    // is moved.
    EXPECT_EQ(searches(), 1);

    // A search in flight when the text drops below two characters fills nothing.
    delays.insert(QStringLiteral("mario"), 60000);   // held until the text has dropped
    type(s, QStringLiteral("mario"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return searches() == 2 && s->isSearching(); }));
    type(s, QStringLiteral("m"));
    // The sheet stops searching at once, although the request itself is still unanswered.
    EXPECT_FALSE(s->isSearching());
    backend().answerDelayedNow();
    // Without this wait the list would be checked before the late answer came in, and would be
    // empty for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return allSearchesHandled(); }));
    EXPECT_EQ(s->results()->rowCount(), 0);
}

TEST_F(ReactivateSearchSheetTest, ALateOlderAnswerIsDropped)
{
    ReactivateSearchSheet* s = open();
    ASSERT_NE(s, nullptr);
    delays.insert(QStringLiteral("lu"), 60000);   // held until "luca" has been shown
    type(s, QStringLiteral("lu"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return searches() == 1; }));
    type(s, QStringLiteral("luca"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return searches() == 2; }));
    // value(0) gives an empty string while the list has no rows, so the poll can run before the
    // answer is there.
    ASSERT_TRUE(waitUntil([&] { return usernames(s).value(0) == QStringLiteral("u.luca"); }));
    EXPECT_TRUE(s->isSearching() == false);
    // The slow "lu" answer arrives after "luca": the list keeps "luca".
    EXPECT_EQ(app.api()->requestsInFlight(), 1);
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return allSearchesHandled(); }));
    EXPECT_EQ(usernames(s).value(0), QStringLiteral("u.luca"));

    // A failed search is silent and keeps the results.
    backend().on("GET", kFormerSearch, Reply::json(QJsonObject{{"detail", "x"}}, 500));
    type(s, QStringLiteral("lucas"));
    timers->advance(400);
    // The searching flag has to drop after a failure as well, otherwise this wait would time out.
    ASSERT_TRUE(waitUntil([&] { return searches() == 3 && !s->isSearching(); }));
    EXPECT_EQ(usernames(s).value(0), QStringLiteral("u.luca"));
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(ReactivateSearchSheetTest, RiattivaPostsTheIdShowsTheMessageAndClosesAnnullaSendsNothing)
{
    ReactivateSearchSheet* s = open();
    ASSERT_NE(s, nullptr);
    type(s, QStringLiteral("ann"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return s->results()->rowCount() == 2; }));
    // Waits for a dialog showing the given title and returns null if none comes. The search sheet
    // is in the same list, so isDialog() keeps it from being taken for the dialog.
    const auto dialogWith = [&](const QString& title) -> AppSheet* {
        AppSheet* found = nullptr;
        waitUntil([&] {
            for (AppSheet* d : overlay->sheets())
                if (d->isDialog() && shows(d, title))
                    found = d;
            return found != nullptr;
        });
        return found;
    };
    QListView* list = s->list();
    // Computed once for the three clicks below; neither "Annulla" nor a failed attempt changes the
    // rows.
    const QRect row = list->visualRect(s->results()->index(0));

    // "Annulla": nothing sent, the sheet stays.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    AppSheet* ask = dialogWith(QStringLiteral("Riattiva u.ann?"));
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(shows(ask, QStringLiteral("L'account verrà riattivato con tutti i dati precedenti.")));
    button(ask, QStringLiteral("Annulla"))->click();
    // The one sheet left is the search sheet, so only the dialog has closed.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 1; }));
    EXPECT_EQ(count("POST", "/api/staff/reactivate-member"), 0);

    // A failure shows its error and keeps the sheet.
    backend().on("POST", "/api/staff/reactivate-member", Reply::json(QJsonObject{{"detail", "Non trovato"}}, 404));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ask = dialogWith(QStringLiteral("Riattiva u.ann?"));
    ASSERT_NE(ask, nullptr);
    button(ask, QStringLiteral("Riattiva"))->click();
    // Only the prefix is checked. The callback must not have run, and the sheet stays open for
    // another try.
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QStringLiteral("Errore: ")); }));
    EXPECT_EQ(reactivated, 0);
    EXPECT_NE(sheetContent<ReactivateSearchSheet>(), nullptr);

    backend().on("POST", "/api/staff/reactivate-member", Reply::json(QJsonObject{{"message", "Anna è di nuovo attiva"}}));
    // Set before confirming, because success destroys the sheet and leaves s dangling until it is
    // assigned again.
    QPointer<ReactivateSearchSheet> guard = s;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ask = dialogWith(QStringLiteral("Riattiva u.ann?"));
    ASSERT_NE(ask, nullptr);
    button(ask, QStringLiteral("Riattiva"))->click();
    ASSERT_TRUE(waitUntil([&] { return reactivated == 1; }));
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/reactivate-member").last().json().toObject(),
              (QJsonObject{{"member_id", "m-ann"}}));
    EXPECT_EQ(snack(), QStringLiteral("Anna è di nuovo attiva"));
    EXPECT_TRUE(waitGone(guard));

    // A numeric id is sent as text.
    s = open();
    type(s, QStringLiteral("xy"));
    timers->advance(400);
    ASSERT_TRUE(waitUntil([&] { return s->results()->rowCount() == 2; }));
    // An answer without a message makes the sheet fall back to its own text, "Membro riattivato".
    backend().on("POST", "/api/staff/reactivate-member", Reply::json(QJsonObject{}));
    QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, s->list()->visualRect(s->results()->index(1)).center());
    // The second row's username is empty, so nothing stands between the verb and the question
    // mark.
    ask = dialogWith(QStringLiteral("Riattiva ?"));
    ASSERT_NE(ask, nullptr);
    button(ask, QStringLiteral("Riattiva"))->click();
    ASSERT_TRUE(waitUntil([&] { return reactivated == 1; }));
    // The row's id is the number 12, yet the request must carry the string "12".
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/reactivate-member").last().json().toObject(),
              (QJsonObject{{"member_id", "12"}}));
    EXPECT_EQ(snack(), QStringLiteral("Membro riattivato"));
}
