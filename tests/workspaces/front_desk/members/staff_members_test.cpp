// The members tab and the desktop desk in the real application over the stand-in's staff
// routes: search, filters, live check-ins, removal, transfers, the desk's check-in search and
// its reset across a resize; screenshots of both sizes.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/clock.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/pull_refresh_area.h"
#include "kit/retry_state.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/desk_panels.h"
#include "workspaces/front_desk/desk/member_rows.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"
#include "workspaces/front_desk/members/staff_dashboard_screen.h"
#include "workspaces/front_desk/members/staff_desktop_merged.h"
#include "workspaces/front_desk/staff_live_alerts.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Four members picked so that filters give different results. The third has "user_id" and
// "username" in place of "id" and "name" and no subscription status, so the reading code must cope
// with both shapes.
QJsonArray membersTabRows()
{
    return {QJsonObject{{"id", "1"}, {"name", "Marco Bianchi"}, {"email", "marco@x.it"},
                        {"subscription_status", "active"}, {"cert_state", "valid"}},
            QJsonObject{{"id", "2"}, {"name", "Anna Verdi"}, {"email", "anna@x.it"},
                        {"subscription_status", "past_due"}, {"cert_state", "expired"}},
            QJsonObject{{"user_id", "3"}, {"username", "mara.g"}, {"email", "mara@x.it"},
                        {"cert_state", "pending"}},
            QJsonObject{{"id", "4"}, {"name", "Luca Neri"}, {"email", "luca@x.it"},
                        {"subscription_status", "trialing"}, {"cert_state", "expiring"}}};
}

// How the members read answers when it does not answer the four rows at once.
struct MembersRead {
    // Empty means the usual four rows; a test sets it to hold, oversize or slow down the answer.
    std::optional<Reply> reply;
    // When empty, the application's own limit stays in force.
    std::optional<int> firstLoadMs;   // how long a page waits for a first answer
    ApiTimeouts timeouts = testutil::TestApp::steadyTimeouts();
};

// The whole application signed in as staff, in a window of a chosen size. Members are destroyed in
// reverse order, so the window goes before the app whose container the widgets use.
struct MembersApp {
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    // Routes, the stored session and the overrides all have to be in place before GymApp is built,
    // since the application starts reading once it is up. When a test passes its own members read,
    // the constructor returns without waiting for rows.
    explicit MembersApp(QSize size, QJsonArray transfers = {}, int invites = 0,
                        std::optional<MembersRead> read = std::nullopt)
        : app(read ? read->timeouts : testutil::TestApp::steadyTimeouts())
    {
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/staff/members",
             read && read->reply ? *read->reply : Reply::json(membersTabRows()));
        // Shortens the wait for a first answer, so the error can be seen long before the request
        // itself times out.
        if (read && read->firstLoadMs)
            app.container().set(firstLoadLimitMs, *read->firstLoadMs);
        b.on("GET", "/api/staff/checkins/today",
             Reply::json(QJsonObject{{"count", 7}, {"recent", QJsonArray{}}}));
        b.on("GET", "/api/staff/appointments/today", Reply::json(QJsonArray{}));
        b.on("GET", "/api/staff/trainers",
             Reply::json(QJsonArray{QJsonObject{{"id", 9}, {"name", "Sara"}, {"sub_role", "both"}},
                                    QJsonObject{{"id", 10}, {"username", "tom"}}}));
        b.on("GET", "/api/staff/pending-transfers", Reply::json(transfers));
        // Builds the given number of pending invites with ids from 1; zero gives an empty list.
        QJsonArray pending;
        for (int i = 0; i < invites; ++i)
            pending.append(QJsonObject{{"id", i + 1}, {"status", "pending"}});
        b.on("GET", "/api/staff/gym-invites", Reply::json(QJsonObject{{"invites", pending}}));
        // The same token goes into the session and into the stored user, so the application starts
        // signed in and skips the login.
        const QString token = QStringLiteral("tok-staff");
        app.storeSession(token, testutil::TestApp::storedUser("S1", "paolo.reception", token, "staff"));
        // The periodic refresh runs on these timers, so it happens when a test advances them and
        // not by itself.
        app.container().overrideWith(staffShellTimersProvider, std::shared_ptr<TimerSource>(timers));
        // A fixed local time keeps the date on the desk the same on any day the test runs; it is
        // converted because the clock is set in UTC.
        clock->set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toUTC());
        app.container().overrideWith(clockProvider, std::shared_ptr<Clock>(clock));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(size);
        window.show();
        // An EXPECT because the fatal ASSERT macros return from the function, which a constructor
        // does not allow. The tests that pass no read can rely on the four rows being loaded.
        if (!read)
            EXPECT_TRUE(waitUntil([this] { return tab() && tab()->rows()->rowCount() == 4; }));
    }
    // Searched for at each call, and null until the screen exists, so tests with a held read wait
    // for it first.
    StaffDashboardScreen* tab() const { return window.findChild<StaffDashboardScreen*>(); }
    // Reads the ids through the filter model, so the result holds just the rows that pass the
    // search and the chip, in the order of the list.
    QStringList shownIds() const
    {
        QStringList ids;
        MemberFilterModel* f = tab()->filtered();
        for (int i = 0; i < f->rowCount(); ++i)
            ids << f->index(i, 0).data(MemberRowModel::idRole).toString();
        return ids;
    }
    QString snack() const
    {
        // Gives an empty string when no snackbar is up, so waits can compare the text without a
        // null check.
        return gym->overlay()->currentSnack() ? gym->overlay()->currentSnackText() : QString();
    }
    void shoot(const QString& name)
    {
        // Lets pending layout and paint work finish, so the picture shows the current state.
        QCoreApplication::processEvents();
        window.grab().save(QDir::temp().filePath(name));
    }
    void send(const QJsonObject& frame)
    {
        // Sends the object as one compact text frame. Wait for an open socket before calling this,
        // as the tests do.
        app.backend().sendWebSocketFrame(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
};

} // namespace

// Runs on the narrow page: figures and chips first, then search and filter together, then the live
// check-in and the timed refresh.
TEST(StaffMembersTab, SearchAndChipsNarrowTheListAndALiveCheckInShowsItsSnack)
{
    MembersApp s(QSize(800, 900), {}, 3);
    StaffDashboardScreen* tab = s.tab();
    // At 800 pixels the page has no desk; the narrow list takes its place.
    EXPECT_EQ(tab->desk(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->stats()->checkinsFigure() == QLatin1String("7"); }));
    EXPECT_EQ(tab->stats()->membersFigure(), QLatin1String("4"));
    // The chip depends on a read of its own, which may finish after the rows have loaded.
    ASSERT_TRUE(waitUntil([&] { return tab->invitesChip()->isVisible(); }));
    EXPECT_TRUE(tab->invitesChip()->text().contains(QStringLiteral("Inviti inviati: 3 in attesa")));
    EXPECT_FALSE(tab->transfers()->isVisible());
    // Applied as a filter, "m" would leave ids 1 and 3, so seeing four rows proves that a single
    // letter is ignored.
    QTest::keyClicks(tab->search(), "m");
    EXPECT_EQ(s.shownIds().size(), 4); // one letter filters nothing
    // The field now holds "mA", so the match also has to ignore case.
    QTest::keyClicks(tab->search(), "A");
    EXPECT_EQ(s.shownIds(), (QStringList{"1", "3"})); // "ma" in name, username or e-mail
    tab->search()->clear();
    // A member on trial counts as active here, hence id 4 next to id 1.
    QTest::mouseClick(tab->chips()->chip(QStringLiteral("Attivi")), Qt::LeftButton);
    EXPECT_EQ(s.shownIds(), (QStringList{"1", "4"}));
    s.shoot(QStringLiteral("staff_members_800x900.png"));
    // Typed while the chip is still chosen; no member matches, so the empty state has to appear.
    QTest::keyClicks(tab->search(), "zz");
    EXPECT_TRUE(tab->showsEmpty());
    tab->search()->clear();
    // A live check-in: the tab's green snackbar.
    ASSERT_TRUE(waitUntil([&] { return s.app.backend().openWebSocketCount() == 1; }));
    s.send({{"type", "client_checkin"}, {"username", "marco"}});
    ASSERT_TRUE(waitUntil([&] { return s.snack() == QStringLiteral("✅ Check-in: marco"); }));
    // The 10 s refresh asks for today's check-ins again.
    const qsizetype before = s.app.backend().requestsTo("GET", "/api/staff/checkins/today").size();
    // The check-in just sent causes a read as well, which may land after the count was taken, so
    // the wait asks for growth and not for an exact number.
    s.timers->advance(10000);
    ASSERT_TRUE(waitUntil([&] {
        return s.app.backend().requestsTo("GET", "/api/staff/checkins/today").size() > before;
    }));
}

// One removal is played through three times with different answers, and the snackbar has to
// reflect which one came back.
TEST(StaffMembersTab, RemovalShowsTheServersDetailOrAPlainMessage)
{
    MembersApp s(QSize(800, 900));
    auto& b = s.app.backend();
    struct KickCase {
        Reply reply;
        QString snack;
    };
    // A refusal with a detail shows that detail, one without it shows a fixed sentence, and a
    // success names the member who was removed.
    const std::vector<KickCase> cases = {
        {Reply::json(QJsonObject{{"detail", "Il cliente ha un debito"}}, 409), "Il cliente ha un debito"},
        {Reply::json(QJsonObject{}, 500), "Impossibile rimuovere il cliente"},
        {Reply::json(QJsonObject{{"ok", true}}), "Marco Bianchi rimosso dalla palestra"},
    };
    for (const KickCase& c : cases) {
        b.on("POST", "/api/staff/kick-client/1", c.reply);
        // Row 0 is the member with id 1, the id in the route above.
        s.tab()->showMemberActions(0);
        auto* kick = s.window.findChild<QPushButton*>(QStringLiteral("memberActionKick"));
        ASSERT_NE(kick, nullptr);
        QTest::mouseClick(kick, Qt::LeftButton);
        QPushButton* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The confirm button is found by its caption, and the visibility check skips hidden
            // buttons with the same text.
            for (QPushButton* p : s.window.findChildren<QPushButton*>())
                if (p->text() == QLatin1String("Rimuovi") && p->isVisible())
                    confirm = p;
            return confirm != nullptr;
        }));
        confirm->click();
        // The three expected texts differ, so a snackbar left from the previous round cannot
        // satisfy this wait.
        ASSERT_TRUE(waitUntil([&] { return s.snack() == c.snack; })) << s.snack().toStdString();
        // Carries out pending deletions now; otherwise the next round's findChild could return the
        // button of the sheet that was just closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto posts = b.requestsTo("POST", "/api/staff/kick-client/1");
    // One POST per round, so the two failures were not sent again behind the user's back.
    ASSERT_EQ(posts.size(), 3);
    EXPECT_TRUE(posts.last().body.isEmpty());
}

// The second transfer has no client name, no gym and an empty note, which shows how a card leaves
// out what it lacks.
TEST(StaffMembersTab, TransferCardsApproveAndRejectThenRefetch)
{
    const QJsonArray transfers{QJsonObject{{"id", "t1"}, {"client_name", "Gina"}, {"from_gym", "Palestra Nord"},
                                           {"note", "Mi trasferisco"}},
                               QJsonObject{{"id", "t2"}, {"note", ""}}};
    MembersApp s(QSize(800, 900), transfers);
    auto& b = s.app.backend();
    // Two cards with an approve and a reject button each make four.
    ASSERT_TRUE(waitUntil([&] { return s.tab()->transfers()->findChildren<QPushButton*>().size() == 4; }));
    // One label for two cards: the origin and the note are left out when the field is missing or
    // empty.
    EXPECT_EQ(s.tab()->transfers()->findChildren<QLabel*>(QStringLiteral("staffTransferFrom")).size(), 1);
    EXPECT_EQ(s.tab()->transfers()->findChildren<QLabel*>(QStringLiteral("staffTransferNote")).size(), 1);
    // Looked up afresh at each use, because a refetch can replace the cards and their buttons.
    auto buttons = [&](const char* name) {
        return s.tab()->transfers()->findChildren<QPushButton*>(QString::fromLatin1(name));
    };
    // The first approval fails, so the same card can then be approved again.
    b.on("POST", "/api/staff/approve-transfer/t1", Reply::json(QJsonObject{}, 500));
    QTest::mouseClick(buttons("staffTransferApprove").first(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.snack() == QStringLiteral("Errore nell'approvazione"); }));
    EXPECT_TRUE(buttons("staffTransferApprove").first()->isEnabled()); // restored after the failure
    // Taken after the failure and before the second try, so any growth belongs to the approval
    // that succeeds.
    const qsizetype transferReads = b.requestsTo("GET", "/api/staff/pending-transfers").size();
    const qsizetype memberReads = b.requestsTo("GET", "/api/staff/members").size();
    b.on("POST", "/api/staff/approve-transfer/t1", Reply::json(QJsonObject{}));
    QTest::mouseClick(buttons("staffTransferApprove").first(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.snack() == QStringLiteral("Trasferimento di Gina approvato"); })) << s.snack().toStdString() << b.requestsTo("POST", "/api/staff/approve-transfer/t1").size();
    // An approval can change both the waiting transfers and the members, so both lists have to be
    // read again.
    ASSERT_TRUE(waitUntil([&] {
        return b.requestsTo("GET", "/api/staff/pending-transfers").size() > transferReads
               && b.requestsTo("GET", "/api/staff/members").size() > memberReads;
    }));
    EXPECT_TRUE(b.requestsTo("POST", "/api/staff/approve-transfer/t1").last().body.isEmpty());
    b.on("POST", "/api/staff/reject-transfer/t2", Reply::json(QJsonObject{}));
    // The backend still lists both transfers, so the refetch brings two cards again. Flushing
    // deferred deletions removes the old buttons from the count, and the enabled check makes sure
    // the click below has an effect.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return buttons("staffTransferReject").size() == 2 && buttons("staffTransferReject").last()->isEnabled();
    }));
    QTest::mouseClick(buttons("staffTransferReject").last(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.snack() == QStringLiteral("Trasferimento rifiutato"); }));
    // A rejection sends a note even when it is empty, while an approval has no body at all.
    EXPECT_EQ(QJsonDocument::fromJson(b.requestsTo("POST", "/api/staff/reject-transfer/t2").last().body).object(),
              (QJsonObject{{"note", ""}}));
}

// Walks through the wide desk in one run: check-in search, table filters, opening a member, a
// quick check-in, the live pop-up, and finally a resize that discards the desk.
TEST(StaffDesk, CheckInSearchFromTheSecondLetterAndFieldsResetAcrossAResize)
{
    MembersApp s(QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return s.tab()->desk() != nullptr; }));
    StaffDesktopMerged* desk = s.tab()->desk();
    // The label follows the overridden clock, not the machine's date.
    EXPECT_EQ(desk->dateLabel()->text(), QStringLiteral("Gio 5 marzo 2026"));
    ASSERT_TRUE(waitUntil([&] { return desk->trainersHeading()->trailing() == QStringLiteral("2 attivi"); }));
    ASSERT_TRUE(waitUntil([&] { return desk->tiles().at(0)->value() == QLatin1String("7"); }));
    // One letter gives no results here, while the table's list stays full; the second letter
    // starts the search.
    QTest::keyClicks(desk->checkInSearch(), "m");
    EXPECT_EQ(desk->checkInResults()->rowCount(), 0);
    QTest::keyClicks(desk->checkInSearch(), "a");
    ASSERT_GE(desk->checkInResults()->rowCount(), 1);
    // The desk's table: one key at a time, counts over every row.
    QList<int> counts;
    // The first chip counts all four rows and the second the two active ones, again including the
    // trial. The last, with one row, is the pending certificate of id 3.
    for (FilterChip* chip : desk->filterRow()->chips())
        counts << chip->count();
    EXPECT_EQ(counts, (QList<int>{4, 2, 1, 1, 1, 1, 1}));
    // The match may sit inside a word, as in the surname of id 1.
    QTest::keyClicks(desk->clientSearch(), "an");
    EXPECT_EQ(desk->table()->filtered()->rowCount(), 2); // Marco Bianchi, Anna Verdi
    // Search and chip apply together, so the one row with a pending certificate is hidden by the
    // text that is still in the field.
    QTest::mouseClick(desk->filterRow()->chips().at(6), Qt::LeftButton); // "cert_pending"
    EXPECT_EQ(desk->filterKey(), QStringLiteral("cert_pending"));
    EXPECT_EQ(desk->table()->filtered()->rowCount(), 0); // mara.g has no "an"
    desk->clientSearch()->clear();
    EXPECT_EQ(desk->table()->filtered()->rowCount(), 1);
    // Choosing another chip replaces the key. If both keys applied, no row would be left, because
    // id 3 has no subscription status.
    QTest::mouseClick(desk->filterRow()->chips().at(1), Qt::LeftButton); // "active" drops the key
    EXPECT_EQ(desk->table()->filtered()->rowCount(), 2);
    // A row of the table opens that member's sheet, which reads the member.
    QListView* rows = desk->table()->view();
    // The list has to be laid out before visualRect() gives a usable position for the click.
    QCoreApplication::processEvents();
    const QModelIndex first = desk->table()->filtered()->index(0, 0);
    // Read through the application's own record type, because a row may carry its id under either
    // of two names.
    const QString firstId =
        deskclients::readMemberRecord(first.data(MemberRowModel::memberRole).toJsonObject())
            .anyId();
    ASSERT_FALSE(firstId.isEmpty());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(first).center());
    ASSERT_TRUE(waitUntil([&] { return s.window.findChild<MemberProfileSheet*>() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        // The path of the members list also starts with this prefix but has no digit in it, so the
        // id is what proves that a single member was read.
        for (const standin::RecordedRequest& r : s.app.backend().requests())
            if (r.method == "GET" && r.decodedPath().startsWith("/api/staff/member") &&
                r.decodedPath().contains(firstId))
                return true;
        return false;
    }));
    // Closes the profile so that the clicks below reach the desk.
    for (AppSheet* sheet : OverlayHost::of(desk)->sheets())
        sheet->close();
    // A quick check-in empties the field.
    s.app.backend().on("POST", "/api/staff/checkin", Reply::json(QJsonObject{{"ok", true}}));
    // The search still holds "ma", so its results are there to click.
    auto* checkIn = desk->checkInResults()->findChild<QAbstractButton*>(QStringLiteral("checkInButton"));
    ASSERT_NE(checkIn, nullptr);
    QTest::mouseClick(checkIn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return desk->checkInSearch()->text().isEmpty(); }));
    // One click must send one check-in; a second POST would record the visit twice.
    EXPECT_EQ(s.app.backend().requestsTo("POST", "/api/staff/checkin").size(), 1);
    // A pop-up over the desk for the screenshot.
    ASSERT_TRUE(waitUntil([&] { return s.app.backend().openWebSocketCount() == 1; }));
    s.send({{"type", "client_checkin"}, {"username", "Marco Bianchi"}});
    ASSERT_TRUE(waitUntil([&] { return s.window.findChild<StaffLivePopup*>() != nullptr; }));
    StaffLivePopup* popup = s.window.findChild<StaffLivePopup*>();
    // The pop-up slides in; at 1.0 it has fully arrived and the picture is stable.
    ASSERT_TRUE(waitUntil([&] { return popup->slide() >= 1.0; }));
    s.shoot(QStringLiteral("staff_desk_1280x800_popup.png"));
    // Narrow and wide again: a new desk with empty fields.
    s.window.resize(1000, 800);
    // Wait for the desk to be gone before widening again, or the check below could see the old
    // one. The pointer taken at the start of the test must not be used from here on.
    ASSERT_TRUE(waitUntil([&] { return s.tab()->desk() == nullptr; }));
    s.window.resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return s.tab()->desk() != nullptr; }));
    EXPECT_TRUE(s.tab()->desk()->checkInSearch()->text().isEmpty());
    EXPECT_TRUE(s.tab()->desk()->clientSearch()->text().isEmpty());
    // The chosen chip is forgotten along with the two search texts.
    EXPECT_FALSE(s.tab()->desk()->filterKey());
}

// Today's check-ins are read once per 10 s tick and once per live check-in, at both window
// sizes (the wide desk sits inside the members page: one refresh for the two).
TEST(StaffDesk, TodaysCheckInsAreReadOncePerTickAndPerLiveCheckIn)
{
    // Both layouts get the same check, since a desk that refreshed by itself inside the page would
    // double the reads at the wide size alone.
    for (const QSize size : {QSize(1280, 800), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        MembersApp s(size);
        auto& b = s.app.backend();
        ProviderContainer& c = s.app.container();
        // The limit just separates the two sizes used here.
        const bool wide = size.width() > 1000;
        ASSERT_TRUE(waitUntil([&] { return (s.tab()->desk() != nullptr) == wide; }));
        // Loads from the start-up must be over, or a late one would be counted as belonging to the
        // first tick.
        ASSERT_TRUE(waitUntil([&] { return c.loadsRunning() == 0; }));
        const auto reads = [&] { return b.requestsTo("GET", "/api/staff/checkins/today").size(); };
        const qsizetype before = reads();
        ASSERT_GE(before, 1);
        // With one read before, the second tick waits for more than 2 and then expects exactly 3.
        // Waiting with "greater than" lets a surplus read reach the comparison and fail there with
        // its number, rather than as a time-out.
        for (int tick = 1; tick <= 3; ++tick) {
            s.timers->advance(10000);
            // Every read started has been answered: the stand-in has seen them all.
            ASSERT_TRUE(
                waitUntil([&] { return reads() > before + tick - 1 && c.loadsRunning() == 0; }));
            EXPECT_EQ(reads(), before + tick) << "tick " << tick;
        }
        ASSERT_TRUE(waitUntil([&] { return b.openWebSocketCount() == 1; }));
        // Counted after the ticks have settled, so what follows is due to the live event.
        const qsizetype beforeEvent = reads();
        s.send({{"type", "client_checkin"}, {"username", "marco"}});
        ASSERT_TRUE(waitUntil([&] { return reads() > beforeEvent && c.loadsRunning() == 0; }));
        EXPECT_EQ(reads(), beforeEvent + 1);
    }
}

// The members read never answers: well before the request's own time-out the desk's table
// shows its error with "Riprova" and the header drops "Caricamento…"; "Riprova" reads again,
// and a late answer, without it, still replaces the error.
TEST(StaffDesk, AMembersReadThatNeverAnswersShowsItsErrorWithRiprovaWithinTheLimit)
{
    // Two ways out of the error: the user asks again, or the held answer finally arrives.
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "Riprova" : "the late answer");
        MembersRead held;
        // Ten minutes, far longer than any wait in this test, so the answer comes when it is
        // released and not before.
        held.reply = Reply::json(membersTabRows()).withDelay(600000);
        held.firstLoadMs = 400;
        // The constructor does not wait for rows when given a read, as none would come here.
        MembersApp s(QSize(1280, 800), {}, 0, held);
        QElapsedTimer shown;
        shown.start();
        ASSERT_TRUE(waitUntil([&] { return s.tab() && s.tab()->desk(); }));
        StaffDesktopMerged* desk = s.tab()->desk();
        auto* error = desk->findChild<RetryState*>(QStringLiteral("deskTableError"));
        auto* header = desk->findChild<RightPanelHeader*>();
        ASSERT_TRUE(error && header);
        auto& b = s.app.backend();
        ASSERT_TRUE(waitUntil([&] { return !b.requestsTo("GET", "/api/staff/members").isEmpty(); }));
        // The request itself waits 8 s here before it is given up (and tried again).
        ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, 6000));
        // Less than the 8 s the request itself waits, so the error must come from the shorter
        // first-load limit.
        EXPECT_LT(shown.elapsed(), 7000);
        EXPECT_EQ(error->text(), QStringLiteral("Errore: Il server non risponde."));
        EXPECT_TRUE(error->retryButton()->isVisible());
        EXPECT_EQ(error->retryButton()->text(), QStringLiteral("Riprova"));
        // No total may be shown while the number of members is unknown.
        EXPECT_EQ(header->totalText(), QString());
        // Goes through all labels of the desk, so the loading text cannot linger in some other
        // place.
        for (QLabel* label : desk->findChildren<QLabel*>())
            EXPECT_FALSE(label->isVisible() && label->text() == QStringLiteral("Caricamento…"));
        if (retry) {
            s.shoot(QStringLiteral("staff_desk_members_read_held.png"));
            // New requests are answered at once from here on; the first one stays held.
            b.on("GET", "/api/staff/members", Reply::json(membersTabRows()));
            QTest::mouseClick(error->retryButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return b.requestsTo("GET", "/api/staff/members").size() == 2; }));
        } else {
            // Releases the original answer without a click, so the table has to recover by itself.
            b.answerDelayedNow();
        }
        ASSERT_TRUE(waitUntil([&] { return desk->table()->isVisible(); }));
        EXPECT_FALSE(error->isVisible());
        EXPECT_EQ(desk->table()->filtered()->rowCount(), 4);
        EXPECT_EQ(header->totalText(), QStringLiteral("4 clienti totali"));
        // The rows came from the first request, with no second one sent in the background.
        if (!retry)
            EXPECT_EQ(b.requestsTo("GET", "/api/staff/members").size(), 1);
        // In the retry round the first answer is still held at this point and is let go before the
        // application is torn down.
        b.answerDelayedNow();
    }
}

// The same on the narrow members list: its error with "Riprova" in place of the shimmer, and
// "Riprova" reads the members again.
TEST(StaffMembersTab, AMembersReadThatNeverAnswersShowsItsErrorWithRiprovaWithinTheLimit)
{
    MembersRead held;
    held.reply = Reply::json(membersTabRows()).withDelay(600000);
    held.firstLoadMs = 400;
    MembersApp s(QSize(800, 900), {}, 0, held);
    ASSERT_TRUE(waitUntil([&] { return s.tab() != nullptr; }));
    // Searched for inside the wait, because the error widget may not exist when the screen first
    // appears.
    RetryState* error = nullptr;
    // The request itself waits 8 s here before it is given up (and tried again).
    ASSERT_TRUE(waitUntil([&] {
        error = s.tab()->findChild<RetryState*>(QStringLiteral("membersError"));
        return error && error->isVisible();
    }, 6000));
    EXPECT_EQ(error->text(), QStringLiteral("Errore: Il server non risponde."));
    auto& b = s.app.backend();
    // Replaced before the click, so the second read gets its rows straight away while the first is
    // still held.
    b.on("GET", "/api/staff/members", Reply::json(membersTabRows()));
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.tab()->list()->isVisible(); }));
    EXPECT_EQ(s.tab()->rows()->rowCount(), 4);
    // The held request and the retry, and nothing beyond them.
    EXPECT_EQ(b.requestsTo("GET", "/api/staff/members").size(), 2);
    b.answerDelayedNow();
}

// A members answer past the size cap, and one trickled past the receive limit: the desk's table
// says which, with "Riprova", rather than a bare "invalid answer".
TEST(StaffDesk, AnAnswerTooLargeOrTooSlowIsSaidAsSuch)
{
    struct Case {
        const char* name;
        Reply reply;
        QString shown;
    };
    // "[0,0,...]" one byte past 16 MiB.
    QByteArray huge = QByteArray(",0").repeated(8 * 1024 * 1024);
    huge[0] = '[';
    huge += ']';
    const QList<Case> cases = {
        {"too large", Reply::jsonText(huge), QStringLiteral("Errore: La risposta del server è troppo grande.")},
        {"too slow", Reply::json(membersTabRows()).trickled(100),
         QStringLiteral("Errore: La risposta del server arriva troppo lentamente.")},
    };
    // A new application for each case, so an error from one cannot be mistaken for that of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MembersRead read;
        read.reply = c.reply;
        // A receive limit of half a second: the trickle (hundreds of bytes at ten a second)
        // runs past it at once.
        read.timeouts = testutil::TestApp::fastTimeouts();
        MembersApp s(QSize(1280, 800), {}, 0, read);
        ASSERT_TRUE(waitUntil([&] { return s.tab() && s.tab()->desk(); }));
        auto* error = s.tab()->desk()->findChild<RetryState*>(QStringLiteral("deskTableError"));
        ASSERT_NE(error, nullptr);
        // The answer has to arrive in part before it can be refused, so this wait allows up to ten
        // seconds.
        ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, 10000));
        EXPECT_EQ(error->text(), c.shown);
        EXPECT_TRUE(error->retryButton()->isVisible());
    }
}

// Pulling the list down at its top reads the members and today's check-ins again; the indicator
// stays until both have answered.
TEST(StaffMembersTab, PullingDownReadsMembersAndCheckInsAgain)
{
    MembersApp s(QSize(800, 900));
    StaffDashboardScreen* tab = s.tab();
    // The start-up read has to be finished before the counts below are taken.
    ASSERT_TRUE(waitUntil([&] { return tab->stats()->checkinsFigure() == QLatin1String("7"); }));
    auto& b = s.app.backend();
    const qsizetype members = b.requestsTo("GET", "/api/staff/members").size();
    const qsizetype checkins = b.requestsTo("GET", "/api/staff/checkins/today").size();
    // The delay keeps the refresh running long enough to be observed, and the changed count proves
    // that the figure comes from the new answer.
    b.on("GET", "/api/staff/checkins/today",
         Reply::json(QJsonObject{{"count", 8}, {"recent", QJsonArray{}}}).withDelay(300));
    // Mouse events go to the viewport, the widget that scrolls inside the list view.
    QWidget* list = tab->list()->viewport();
    ASSERT_TRUE(list->isVisible());
    const int x = list->width() / 2;
    // Pressed at y = 10 and first moved to 50, a pull of 40 pixels, which must not start a refresh
    // yet.
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(x, 10));
    QTest::mouseMove(list, QPoint(x, 50));
    EXPECT_FALSE(tab->pullArea()->isRefreshing());
    // The distance is measured from the press, so this ends 10 pixels past the threshold.
    QTest::mouseMove(list, QPoint(x, 10 + PullRefreshArea::kPullThreshold + 10));
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(x, 10 + PullRefreshArea::kPullThreshold + 10));
    // Checked right after the release, without a wait: the refresh starts in the release itself.
    EXPECT_TRUE(tab->pullArea()->isRefreshing());
    EXPECT_TRUE(tab->pullArea()->indicator()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return b.requestsTo("GET", "/api/staff/members").size() == members + 1; }));
    ASSERT_TRUE(waitUntil([&] { return b.requestsTo("GET", "/api/staff/checkins/today").size() == checkins + 1; }));
    // The check-ins answer 300 ms late, so the indicator has to outlast the members read.
    ASSERT_TRUE(waitUntil([&] { return !tab->pullArea()->isRefreshing(); }));
    EXPECT_EQ(tab->stats()->checkinsFigure(), QLatin1String("8"));
    EXPECT_FALSE(tab->pullArea()->indicator()->isVisible());
}

// The wide desk does not build the narrow members page; narrowing the window builds it with
// what the reads already gave (counts, invites, transfers, rows), and it works as one built at
// start: its search and chips filter the list, the pull reads again.
TEST(StaffMembersTab, NarrowPageIsMadeWhenTheWindowFirstNarrowsWithTheDataReadSoFar)
{
    const QJsonArray transfers{QJsonObject{{"id", "t1"}, {"client_name", "Gina"}, {"note", ""}}};
    // Starts wide, with one transfer and two invites, so the data is loaded before the narrow page
    // exists.
    MembersApp s(QSize(1280, 800), transfers, 2);
    StaffDashboardScreen* tab = s.tab();
    ASSERT_TRUE(waitUntil([&] { return tab->desk() != nullptr; }));
    auto& b = s.app.backend();
    // Read, and the answers handled: a request the backend got may not be answered yet.
    const auto answered = [&](const AsyncProvider<QJsonArray>& p) {
        // A null state means the provider has not been used so far, which counts as not answered.
        const AsyncState<QJsonArray>* state = s.app.container().existingState(p);
        // The loading check also rules out an older value that is being refreshed at that moment.
        return state && state->value().hasValue() && !state->value().isLoading();
    };
    ASSERT_TRUE(waitUntil([&] {
        return answered(staffPendingTransfersProvider) && answered(staffOutgoingInvitesProvider)
               && tab->desk()->tiles().at(0)->value() == QLatin1String("7");
    }));
    // The invites are read at the wide size too, although the chip that shows them is part of the
    // narrow page.
    EXPECT_FALSE(b.requestsTo("GET", "/api/staff/gym-invites").isEmpty());
    // These accessors return null until the page is built, so callers have to check them at the
    // wide size.
    EXPECT_EQ(tab->list(), nullptr);
    EXPECT_EQ(tab->search(), nullptr);
    EXPECT_EQ(tab->stats(), nullptr);
    EXPECT_EQ(tab->findChild<QAbstractButton*>(QStringLiteral("membersRegister")), nullptr);
    // Has to work without the page as well, and then reports no empty state.
    EXPECT_FALSE(tab->showsEmpty());

    s.window.resize(800, 900);
    ASSERT_TRUE(waitUntil([&] { return tab->desk() == nullptr && tab->list() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return tab->list()->isVisible(); }));
    // No waits from here on: the new page must be filled from data already held, not by reading it
    // again.
    EXPECT_EQ(tab->stats()->checkinsFigure(), QLatin1String("7"));
    EXPECT_EQ(tab->stats()->membersFigure(), QLatin1String("4"));
    EXPECT_TRUE(tab->invitesChip()->isVisible());
    EXPECT_TRUE(tab->invitesChip()->text().contains(QStringLiteral("Inviti inviati: 2 in attesa")));
    EXPECT_TRUE(tab->transfers()->isVisible());
    // One approve and one reject button for the single transfer.
    EXPECT_EQ(tab->transfers()->findChildren<QPushButton*>().size(), 2);
    EXPECT_EQ(tab->list()->model()->rowCount(), 4);
    // The same results as on a page built at start, which shows that search and chips were
    // connected to the late page too.
    QTest::keyClicks(tab->search(), "ma");
    EXPECT_EQ(s.shownIds(), (QStringList{"1", "3"}));
    tab->search()->clear();
    QTest::mouseClick(tab->chips()->chip(QStringLiteral("Attivi")), Qt::LeftButton);
    EXPECT_EQ(s.shownIds(), (QStringList{"1", "4"}));

    // Wide again and back: the same page, with its filter.
    s.window.resize(1280, 800);
    // Going wide hides the narrow list but keeps it, unlike the desk, which is built anew each
    // time.
    ASSERT_TRUE(waitUntil([&] { return tab->desk() != nullptr && !tab->list()->isVisible(); }));
    // Kept to compare addresses after the round trip: the same pointer means the page was not
    // rebuilt.
    QListView* list = tab->list();
    s.window.resize(800, 900);
    ASSERT_TRUE(waitUntil([&] { return tab->desk() == nullptr && tab->list()->isVisible(); }));
    EXPECT_EQ(tab->list(), list);
    // The chip chosen before the window was widened still applies.
    EXPECT_EQ(s.shownIds(), (QStringList{"1", "4"}));

    const qsizetype members = b.requestsTo("GET", "/api/staff/members").size();
    QWidget* viewport = tab->list()->viewport();
    const int x = viewport->width() / 2;
    // Pressing at 10 and ending here pulls 10 pixels beyond the threshold.
    const int y = 10 + PullRefreshArea::kPullThreshold + 10;
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(x, 10));
    QTest::mouseMove(viewport, QPoint(x, 50));
    QTest::mouseMove(viewport, QPoint(x, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(x, y));
    ASSERT_TRUE(waitUntil([&] { return b.requestsTo("GET", "/api/staff/members").size() > members; }));
    // Waits for the refresh to finish, which shows that the late page also clears its indicator.
    ASSERT_TRUE(waitUntil([&] { return !tab->pullArea()->isRefreshing(); }));
}
