/*
 * Checks the demo in two ways: through the application's window, and by asking the demo backend
 * directly. The start-up tests type credentials into a DemoShell, wait for the workspace to
 * settle, then look at the route, the requests, the log, the snackbars and the account line. The
 * data tests use DemoAsker, which turns a username, method and path into a recorded request with
 * that account's token and hands it to the backend's answer(). Most of them read, write and read
 * again, so the steps of a test build on one another and their order matters. Each test makes its
 * own backend, and a write in one does not reach the next.
 */
#include "app/custom_title_bar.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/api_client.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/demo_shell.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::DemoShell;
using testutil::waitUntil;

namespace {

struct DemoStartupCase {
    const char* username;
    const char* home; // where the workspace lands
    // Matched against the widget's object name, which is what findChild compares.
    const char* page; // the page the home shows
    // The whole path, which must have been asked for exactly once when the workspace has settled.
    const char* data; // the read the splash waits for
    const char* person; // who the title bar names: the role data's name, else the username
};

// Each demo account lands on its workspace with every start-up read answered 2xx, no error
// logged and no snackbar shown.
void checkDemoAccountStartUp(const DemoStartupCase& tc)
{
    {
        SCOPED_TRACE(tc.username);
        // Capturing starts before the shell is built, so lines logged while the application comes
        // up are checked too.
        testutil::LogCapture log;
        DemoShell s;
        // The fields are looked up only once the login route is reached.
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
        const standin::DemoAccount* account = s.demo.accountNamed(QString::fromLatin1(tc.username));
        ASSERT_NE(account, nullptr);

        QTest::keyClicks(s.find<QLineEdit>("usernameField"), QString::fromLatin1(tc.username));
        QTest::keyClicks(s.find<QLineEdit>("passwordField"), account->password);
        QTest::mouseClick(s.find<QAbstractButton>("loginButton"), Qt::LeftButton);
        // The longer limit covers the sign-in and the reads behind the splash; on failure the
        // message shows the route that was reached instead.
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String(tc.home); }, 10000))
            << s.location().toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return s.window.findChild<QWidget*>(QString::fromLatin1(tc.page)) != nullptr;
        }));
        // The update check runs after the first frame: its feed is one of the start-up reads.
        ASSERT_TRUE(waitUntil([&] {
            // This wait comes before settle(), since a quiet moment could otherwise be reached
            // before the update check has sent its request.
            return !s.app.backend().requestsTo("GET", "/updates/win/releases.win.json").isEmpty();
        }, 10000));
        ASSERT_TRUE(s.settle(20000));

        EXPECT_EQ(s.failures(), QStringList()) << "requests that did not answer 2xx";
        // Exactly one: a form submitted twice or a sign-in tried again would make it two.
        EXPECT_EQ(s.app.backend().requestsTo("POST", "/api/auth/login").size(), 1);
        // A second read of the same path would mean that the home fetched again what the splash
        // had already waited for.
        EXPECT_EQ(s.app.backend().requestsTo("GET", QString::fromLatin1(tc.data)).size(), 1);
        // These texts catch trouble that leaves no failed request behind, such as a reply that
        // arrived as 2xx and was then rejected by the code reading it.
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(QLatin1String("[API] ERROR"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("check failed"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("prefetch of"))) << line.toStdString();
        }
        // Who is signed in, by his name, and at which gym, shows above the workspace.
        auto* accountLine = s.find<QLabel>("titleBarAccount");
        ASSERT_NE(accountLine, nullptr);
        EXPECT_TRUE(accountLine->isVisible());
        // The line is the person's name, a middle dot between spaces, and the gym's name, compared
        // as a whole.
        EXPECT_EQ(accountLine->text(),
                  QString::fromUtf8(tc.person) + QStringLiteral(" · Palestra Demo Corvanta"));
        // No snackbar, an error's least of all, from signing in to the settled workspace.
        EXPECT_EQ(s.snacks, QStringList());

        // With this variable set, the run leaves a picture of the settled window and the captured
        // log, named after the account. The directory has to exist already, as nothing here
        // creates it. Unset or empty, nothing is written.
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            const QString base = dir + QStringLiteral("/demo_") + QString::fromLatin1(tc.username);
            s.window.grab().save(base + QStringLiteral(".png"));
            QFile file(base + QStringLiteral(".log"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(log.lines().join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    }
}

} // namespace

// A case each, so that ctest runs the five sign-ins side by side.
TEST(DemoStartup, TheClientLandsWithEveryStartUpReadAnswered)
{
    // The read the splash waits for depends on the role: the client, the trainer and the
    // nutritionist have a data path of their own, the owner a dashboard bundle and the front desk
    // today's check-ins.
    checkDemoAccountStartUp({"giulia.cliente", "/home", "DashboardScreen", "/api/client/data", "Giulia Rossi"});
}

TEST(DemoStartup, TheTrainerLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp(
        {"marco.trainer", "/trainer", "TrainerHomeScreen", "/api/trainer/data", "Marco Bianchi"});
}

TEST(DemoStartup, TheOwnerLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp(
        {"laura.titolare", "/owner", "OwnerHomeScreen", "/api/owner/dashboard-bundle", "Laura Ferrari"});
}

TEST(DemoStartup, TheStaffLandsWithEveryStartUpReadAnswered)
{
    // The front desk lands on a route one level below its root, and the full route is compared.
    checkDemoAccountStartUp({"paolo.reception", "/staff/members", "StaffHomeScreen",
                             "/api/staff/checkins/today", "Paolo Esposito"});
}

TEST(DemoStartup, TheNutritionistLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp({"sara.nutrizionista", "/nutritionist", "NutritionistHomeScreen",
                             "/api/nutritionist/data", "Sara Romano"});
}

// Follows one label through a whole session: hidden at the login page, shown in the workspace,
// hidden and emptied after the logout button. The pointer found at the start is used to the end,
// so the title bar has to keep the same widget throughout.
TEST(DemoStartup, SigningOutEmptiesTheAccountLine)
{
    DemoShell s;
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    auto* line = s.find<QLabel>("titleBarAccount");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    QTest::keyClicks(s.find<QLineEdit>("usernameField"), QStringLiteral("sara.nutrizionista"));
    QTest::keyClicks(s.find<QLineEdit>("passwordField"), QStringLiteral("demo1234"));
    QTest::mouseClick(s.find<QAbstractButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist"); }, 10000));
    EXPECT_TRUE(line->isVisible());
    // One click on the button has to be enough, as the test answers no question before it waits
    // for the login route.
    QTest::mouseClick(s.find<QAbstractButton>("logoutButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    EXPECT_FALSE(line->isVisible());
    // Checked apart from visibility, because a hidden label could still hold the last person's
    // name.
    EXPECT_TRUE(line->text().isEmpty());
}

namespace {

// Asks the demo's answers directly, signed in as one of its accounts.
struct DemoAsker {
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
    // Loading happens per instance, so a new DemoAsker begins with the data as the demo folder has
    // it.
    DemoAsker() { demo.load(); }
    // Sends one request straight to the backend, past the network layer and the window. It is
    // const, yet a write sent through it does change what later reads return.
    standin::Reply ask(const char* username, const char* method, const QString& path,
                       const QJsonObject& body = {}) const
    {
        // An unknown username is recorded as a failure without stopping the test, and the request
        // then goes out with an empty token instead of through a null pointer.
        const standin::DemoAccount* account = demo.accountNamed(QString::fromLatin1(username));
        EXPECT_NE(account, nullptr) << username;
        standin::RecordedRequest r;
        r.method = QString::fromLatin1(method);
        r.path = path;
        r.headers.insert(QStringLiteral("authorization"),
                         QStringLiteral("Bearer ") + (account ? account->accessToken() : QString()));
        // An empty object is sent as no body, so passing {} and passing nothing make the same
        // request.
        if (!body.isEmpty())
            r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return demo.answer(r);
    }
    // Reads a path as an account and expects 200. An array or an object comes back as what it is;
    // a reply that is not JSON comes back as an empty object. Callers can therefore chain value()
    // calls without checks, since a missing step yields an empty string, zero or an empty list and
    // the comparison at the end fails.
    QJsonValue read(const char* username, const QString& path) const
    {
        const standin::Reply reply = ask(username, "GET", path);
        EXPECT_EQ(reply.status, 200) << path.toStdString();
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
};

// "name price" of each plan, in order.
QStringList demoPlanLines(const QJsonArray& plans, bool activeOnly = false)
{
    QStringList out;
    for (const QJsonValue& v : plans) {
        const QJsonObject plan = v.toObject();
        // A plan that does not carry is_active counts as active.
        if (activeOnly && !plan.value(QLatin1String("is_active")).toBool(true))
            continue;
        // The annual price wins wherever the key is present: a plan with annual_price 590 and
        // price 55 gives 590.00.
        const double price = plan.contains(QLatin1String("annual_price"))
                                 ? plan.value(QLatin1String("annual_price")).toDouble()
                                 : plan.value(QLatin1String("price")).toDouble();
        // Two fixed decimals make 70 and 70.0 the same text, so lists from different paths compare
        // as plain strings.
        out << QStringLiteral("%1 %2").arg(plan.value(QLatin1String("name")).toString()).arg(price, 0, 'f', 2);
    }
    return out;
}

} // namespace

// One gym: the plans the owner set are the ones the desk sells, renews and the client sees.
TEST(DemoData, TheOwnersPlansAreTheOnesTheDeskSellsAndTheClientSees)
{
    DemoAsker d;
    // Only the owner's bundle is filtered for active plans. The four lists compared with it below
    // are taken as they come, so a retired plan in one of them would show as a difference.
    const QStringList owner = demoPlanLines(
        d.read("laura.titolare", QStringLiteral("/api/owner/dashboard-bundle")).toObject().value(QLatin1String("plans")).toArray(),
        true);
    // Pinned to literal values and fatal, because the rest of the test measures against this list;
    // an empty one would otherwise agree with other empty ones.
    ASSERT_EQ(owner, QStringList({QStringLiteral("Mensile Open 70.00"), QStringLiteral("Trimestrale 189.00"),
                                  QStringLiteral("Annuale Premium 590.00")}));
    EXPECT_EQ(demoPlanLines(d.read("laura.titolare", QStringLiteral("/api/owner/subscription-plans")).toArray()), owner);
    EXPECT_EQ(demoPlanLines(d.read("paolo.reception", QStringLiteral("/api/staff/subscription-plans")).toArray()), owner);
    // The same path the owner reads, asked by the front desk, which must be let in and get the
    // same plans.
    EXPECT_EQ(demoPlanLines(d.read("paolo.reception", QStringLiteral("/api/owner/subscription-plans")).toArray()), owner);
    EXPECT_EQ(demoPlanLines(d.read("giulia.cliente", QStringLiteral("/api/client/subscription-plans/g-demo-1")).toArray()), owner);
    // The renewals due name those plans at those prices.
    for (const char* user : {"laura.titolare", "paolo.reception"}) {
        SCOPED_TRACE(user);
        // The reply is an object of several lists. Its values are walked without naming the keys,
        // and a value that is not a list counts as an empty one.
        const QJsonObject due = d.read(user, QStringLiteral("/api/owner/renewals-due")).toObject();
        int seen = 0;
        for (const QJsonValue& bucket : due)
            for (const QJsonValue& v : bucket.toArray()) {
                const QJsonObject r = v.toObject();
                // Written in the same form as demoPlanLines, two decimals included, because the
                // match is on the whole text: a right name at a wrong price fails.
                EXPECT_TRUE(owner.contains(QStringLiteral("%1 %2").arg(r.value(QLatin1String("plan_name")).toString())
                                               .arg(r.value(QLatin1String("plan_price")).toDouble(), 0, 'f', 2)))
                    << r.value(QLatin1String("plan_name")).toString().toStdString();
                ++seen;
            }
        // Without a single renewal the loops above would have checked nothing.
        EXPECT_GT(seen, 0);
    }
    // The client's own subscription holds its plan as an object with a name inside, and it must be
    // one of the plans sold.
    const QJsonObject sub = d.read("giulia.cliente", QStringLiteral("/api/client/subscription/g-demo-1")).toObject();
    EXPECT_EQ(sub.value(QLatin1String("plan")).toObject().value(QLatin1String("name")).toString(), QStringLiteral("Mensile Open"));
}

// Every write a first-time user tries answers like the backend's success and changes the next read.
TEST(DemoData, WritesAFirstTimeUserTriesChangeTheNextRead)
{
    // One backend serves the whole test, so later blocks see what earlier ones wrote. The plan
    // change and the check-in work on the same member; reordering or removing a block can move the
    // counts another one expects.
    DemoAsker d;
    // Plan change: the preview names the plan chosen, the change makes it the member's.
    const QJsonObject quarter{{QStringLiteral("client_id"), QStringLiteral("m-101")}, {QStringLiteral("plan_id"), QStringLiteral("p-trimestrale")}};
    // A preview only describes the change. The member's old plan is still named here, and the
    // request that makes the change is sent separately further down.
    standin::Reply r = d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/change-subscription/preview"), quarter);
    ASSERT_EQ(r.status, 200);
    QJsonObject preview = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(preview.value(QLatin1String("old_plan_name")).toString(), QStringLiteral("Mensile Open"));
    EXPECT_EQ(preview.value(QLatin1String("new_plan_name")).toString(), QStringLiteral("Trimestrale"));
    EXPECT_DOUBLE_EQ(preview.value(QLatin1String("new_plan_price")).toDouble(), 189.0);
    // The amount due is less than the plan's price: 189.00 less 35.00 leaves 154.00.
    EXPECT_DOUBLE_EQ(preview.value(QLatin1String("amount_due")).toDouble(), 189.0 - 35.0);
    r = d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/change-subscription/preview"),
              QJsonObject{{QStringLiteral("client_id"), QStringLiteral("m-101")}, {QStringLiteral("plan_id"), QStringLiteral("p-annuale")}});
    // Asking again with another plan shows that the preview follows the plan id in the request and
    // is not one fixed answer.
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value(QLatin1String("new_plan_name")).toString(), QStringLiteral("Annuale Premium"));
    // The change takes the same member and plan as the preview and adds how it is paid.
    QJsonObject change = quarter;
    change.insert(QStringLiteral("payment_method"), QStringLiteral("cash"));
    EXPECT_EQ(d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/change-subscription"), change).status, 200);
    // In the desk's record the plan is plain text, not the object that the client's own
    // subscription carries.
    EXPECT_EQ(d.read("paolo.reception", QStringLiteral("/api/staff/member/m-101")).toObject()
                  .value(QLatin1String("subscription")).toObject().value(QLatin1String("plan")).toString(),
              QStringLiteral("Trimestrale"));
    // A plan id that does not exist is answered 404, even though the member does exist.
    EXPECT_EQ(d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/change-subscription/preview"),
                    QJsonObject{{QStringLiteral("client_id"), QStringLiteral("m-101")}, {QStringLiteral("plan_id"), QStringLiteral("99")}})
                  .status,
              404);

    // The owner's renewal: the plan chosen and its end, the member out of the expiring list.
    const auto idsIn = [](const QJsonArray& list) {
        QStringList ids;
        for (const QJsonValue& v : list)
            ids << v.toObject().value(QLatin1String("id")).toString();
        return ids;
    };
    // The member has to be in the expiring list beforehand, or finding him gone after the renewal
    // would prove nothing; hence the fatal check.
    QJsonObject bundle = d.read("laura.titolare", QStringLiteral("/api/owner/crm/bundle")).toObject();
    ASSERT_TRUE(idsIn(bundle.value(QLatin1String("subscription_buckets")).toObject().value(QLatin1String("expiring")).toArray())
                    .contains(QStringLiteral("m-105")));
    r = d.ask("laura.titolare", "POST", QStringLiteral("/api/owner/subscription/renew"),
              QJsonObject{{QStringLiteral("client_id"), QStringLiteral("m-105")}, {QStringLiteral("plan_id"), QStringLiteral("p-trimestrale")},
                          {QStringLiteral("payment_method"), QStringLiteral("cash")}});
    ASSERT_EQ(r.status, 200);
    const QJsonObject renewed = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(renewed.value(QLatin1String("plan_name")).toString(), QStringLiteral("Trimestrale"));
    // The new period runs from today, not from the old end. The time is turned to local before its
    // date is taken, as near midnight the UTC day can differ. addMonths keeps to the month's last
    // day: 15 January gives 15 April, while 30 November gives the last day of February.
    EXPECT_EQ(QDateTime::fromString(renewed.value(QLatin1String("current_period_end")).toString(), Qt::ISODate)
                  .toLocalTime().date(),
              QDate::currentDate().addMonths(3));
    // Read again, because the bundle fetched before the renewal is a copy that does not follow the
    // backend.
    bundle = d.read("laura.titolare", QStringLiteral("/api/owner/crm/bundle")).toObject();
    const QJsonObject buckets = bundle.value(QLatin1String("subscription_buckets")).toObject();
    // The renewal has to move the member consistently: out of the expiring bucket, out of the
    // attention list and into the bucket for three-month plans.
    EXPECT_FALSE(idsIn(buckets.value(QLatin1String("expiring")).toArray()).contains(QStringLiteral("m-105")));
    EXPECT_FALSE(idsIn(bundle.value(QLatin1String("subscription_attention")).toArray()).contains(QStringLiteral("m-105")));
    EXPECT_TRUE(idsIn(buckets.value(QLatin1String("trimester")).toArray()).contains(QStringLiteral("m-105")));
    // The pipeline's figure and the bucket's list are separate parts of the reply, so the figure
    // is held against the list's length.
    EXPECT_EQ(bundle.value(QLatin1String("subscription_pipeline")).toObject().value(QLatin1String("expiring")).toInt(),
              int(buckets.value(QLatin1String("expiring")).toArray().size()));

    // Check-in: today's count and list, and the member's own record.
    const int before = d.read("paolo.reception", QStringLiteral("/api/staff/checkins/today")).toObject().value(QLatin1String("count")).toInt();
    EXPECT_EQ(d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/checkin"),
                    QJsonObject{{QStringLiteral("member_id"), QStringLiteral("m-101")}}).status, 200);
    const QJsonObject today = d.read("paolo.reception", QStringLiteral("/api/staff/checkins/today")).toObject();
    EXPECT_EQ(today.value(QLatin1String("count")).toInt(), before + 1);
    // The newest check-in comes first in the list, and it carries the member's name although the
    // request sent only an id.
    EXPECT_EQ(today.value(QLatin1String("recent")).toArray().first().toObject().value(QLatin1String("member_name")).toString(),
              QStringLiteral("Giulia Rossi"));
    EXPECT_TRUE(d.read("paolo.reception", QStringLiteral("/api/staff/member/m-101")).toObject().value(QLatin1String("checked_in_today")).toBool());

    // Approval: the transfer leaves the pending list; approving it again is not found.
    const int pending = d.read("paolo.reception", QStringLiteral("/api/staff/pending-transfers")).toArray().size();
    EXPECT_EQ(d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/approve-transfer/tr-41")).status, 200);
    EXPECT_EQ(d.read("paolo.reception", QStringLiteral("/api/staff/pending-transfers")).toArray().size(), pending - 1);
    // The transfer is gone after the first approval, so approving twice cannot count it twice.
    EXPECT_EQ(d.ask("paolo.reception", "POST", QStringLiteral("/api/staff/approve-transfer/tr-41")).status, 404);

    // A trainer's note: first in the client's notes, gone once deleted.
    r = d.ask("marco.trainer", "POST", QStringLiteral("/api/trainer/client/c-101/notes"),
              QJsonObject{{QStringLiteral("title"), QStringLiteral("Nota")}, {QStringLiteral("content"), QStringLiteral("Più stretching")}});
    ASSERT_EQ(r.status, 200);
    // The id comes from the reply, since the delete path below is built with it.
    const QString noteId = QJsonDocument::fromJson(r.body).object().value(QLatin1String("id")).toString();
    EXPECT_FALSE(noteId.isEmpty());
    // This list already includes the new note, so after the deletion one fewer is expected: with
    // three here, two remain.
    QJsonArray notes = d.read("marco.trainer", QStringLiteral("/api/trainer/client/c-101/notes")).toArray();
    EXPECT_EQ(notes.first().toObject().value(QLatin1String("content")).toString(), QStringLiteral("Più stretching"));
    EXPECT_EQ(d.ask("marco.trainer", "DELETE", QStringLiteral("/api/trainer/notes/") + noteId).status, 200);
    EXPECT_EQ(d.read("marco.trainer", QStringLiteral("/api/trainer/client/c-101/notes")).toArray().size(), notes.size() - 1);

    // The client's record: the reader's own notes only are his; a note written, edited and
    // deleted from the record follows there.
    const QString record = QStringLiteral("/api/clients/c-101/full-details");
    // Folds a record's notes into their titles, in order, with a star on those the reader wrote.
    // One comparison then covers the order, the titles and the ownership.
    auto recordNotes = [&](const char* user) {
        QStringList out;
        for (const QJsonValue& v : d.read(user, record).toObject().value(QLatin1String("notes")).toArray())
            out << v.toObject().value(QLatin1String("title")).toString() + (v.toObject().value(QLatin1String("is_own")).toBool() ? "*" : "");
        return out;
    };
    // The same record read by two accounts: the titles stay and the star moves, so ownership
    // depends on who asks and is not fixed in the note.
    EXPECT_EQ(recordNotes("marco.trainer"), (QStringList{"Spalla destra*", "Telefonata"}));
    EXPECT_EQ(recordNotes("laura.titolare"), (QStringList{"Spalla destra", "Telefonata*"}));
    r = d.ask("marco.trainer", "POST", QStringLiteral("/api/trainer/client/c-101/notes"),
              QJsonObject{{QStringLiteral("title"), QStringLiteral("Orari")}, {QStringLiteral("content"), QString()}});
    // A note with a title and empty content is accepted.
    ASSERT_EQ(r.status, 200);
    const QString recordNote = QJsonDocument::fromJson(r.body).object().value(QLatin1String("id")).toString();
    // The new note goes to the front of the record, and it was written through the trainer's own
    // path, so both views share one set of notes.
    EXPECT_EQ(recordNotes("marco.trainer"), (QStringList{"Orari*", "Spalla destra*", "Telefonata"}));
    r = d.ask("marco.trainer", "PUT", QStringLiteral("/api/trainer/notes/") + recordNote,
              QJsonObject{{QStringLiteral("title"), QStringLiteral("Orari serali")}, {QStringLiteral("content"), QStringLiteral("Dopo le 19")}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value(QLatin1String("title")).toString(), QStringLiteral("Orari serali"));
    // Editing changes the title in place: the note stays first and still belongs to its writer.
    EXPECT_EQ(recordNotes("marco.trainer").first(), QStringLiteral("Orari serali*"));
    EXPECT_EQ(d.ask("marco.trainer", "DELETE", QStringLiteral("/api/trainer/notes/") + recordNote).status, 200);
    EXPECT_EQ(recordNotes("marco.trainer"), (QStringList{"Spalla destra*", "Telefonata"}));
    // The deleted note answers 404 to an edit as well. The empty object means that no body goes
    // with the request.
    EXPECT_EQ(d.ask("marco.trainer", "PUT", QStringLiteral("/api/trainer/notes/") + recordNote, QJsonObject{}).status, 404);

    // A meal logged now shows in today's diary and in the day's figures; taken off, it leaves both.
    const QString dayPath = QStringLiteral("/api/client/diet-log/") + QDate::currentDate().toString(Qt::ISODate);
    // Reads the client's data anew on each call and takes the day's current figure for one macro.
    // A missing step in the path gives zero.
    const auto todays = [&](const char* macro) {
        return d.read("giulia.cliente", QStringLiteral("/api/client/data")).toObject().value(QLatin1String("progress"))
            .toObject().value(QLatin1String("macros")).toObject().value(QLatin1String(macro)).toObject()
            .value(QLatin1String("current")).toInt();
    };
    // The starting figures are kept so that the checks below are on differences and do not depend
    // on the demo's meals.
    const int kcal = todays("calories");
    const int protein = todays("protein");
    const int meals = d.read("giulia.cliente", dayPath).toObject().value(QLatin1String("meals")).toArray().size();
    r = d.ask("giulia.cliente", "POST", QStringLiteral("/api/client/diet/log"),
              QJsonObject{{QStringLiteral("name"), QStringLiteral("Mela")}, {QStringLiteral("meal_type"), QStringLiteral("spuntino")},
                          {QStringLiteral("cals"), 80}, {QStringLiteral("protein"), 1}});
    ASSERT_EQ(r.status, 200);
    // The log id is a number, unlike the note ids above, and goes into the delete path below.
    const int logId = QJsonDocument::fromJson(r.body).object().value(QLatin1String("log_id")).toInt();
    const QJsonArray after = d.read("giulia.cliente", dayPath).toObject().value(QLatin1String("meals")).toArray();
    // Fatal, because the next line takes the last element. Meals are added at the end, so the last
    // one is the one just logged.
    ASSERT_EQ(after.size(), meals + 1);
    EXPECT_EQ(after.last().toObject().value(QLatin1String("meal_name")).toString(), QStringLiteral("Mela"));
    // The meal's 80 calories and 1 of protein are added to the day: a day at 1200 calories would
    // read 1280.
    EXPECT_EQ(todays("calories"), kcal + 80);
    EXPECT_EQ(todays("protein"), protein + 1);
    EXPECT_EQ(d.ask("giulia.cliente", "DELETE", QStringLiteral("/api/client/diet/log/%1").arg(logId)).status, 200);
    EXPECT_EQ(d.read("giulia.cliente", dayPath).toObject().value(QLatin1String("meals")).toArray().size(), meals);
    EXPECT_EQ(todays("calories"), kcal);
    // Taking the same entry off twice is answered 404.
    EXPECT_EQ(d.ask("giulia.cliente", "DELETE", QStringLiteral("/api/client/diet/log/%1").arg(logId)).status, 404);
    // An answered appointment request leaves the trainer's pending list; a declined card payment is refunded.
    const QString pendingPath = QStringLiteral("/api/trainer/appointments/pending");
    const qsizetype pendingBefore = d.read("marco.trainer", pendingPath).toArray().size();
    // Two requests are answered below, one accepted and one declined, so at least two must be
    // waiting.
    ASSERT_GE(pendingBefore, 2);
    EXPECT_EQ(d.ask("marco.trainer", "POST", QStringLiteral("/api/trainer/appointments/ap-2/accept")).status, 200);
    r = d.ask("marco.trainer", "POST", QStringLiteral("/api/trainer/appointments/ap-1/decline"));
    // Declining reports the refund in its own reply, so it is checked there and not by a further
    // read.
    EXPECT_TRUE(QJsonDocument::fromJson(r.body).object().value(QLatin1String("refunded")).toBool());
    EXPECT_EQ(d.read("marco.trainer", pendingPath).toArray().size(), pendingBefore - 2);
    // A request that has been declined can no longer be accepted.
    EXPECT_EQ(d.ask("marco.trainer", "POST", QStringLiteral("/api/trainer/appointments/ap-1/accept")).status, 404);

    // A message sent shows in its conversation and as the list's last message.
    EXPECT_EQ(d.ask("laura.titolare", "POST", QStringLiteral("/api/messages/send"),
                    QJsonObject{{QStringLiteral("receiver_id"), QStringLiteral("01543c84-4f13-436f-a947-f8d2f0021f05")},
                                {QStringLiteral("content"), QStringLiteral("Ottimo lavoro!")}}).status, 200);
    // The conversation written to last has to be at the top of the list, which is why the first
    // row is the one checked.
    const QJsonObject chatRow = d.read("laura.titolare", QStringLiteral("/api/messages/conversations")).toArray().first().toObject();
    EXPECT_EQ(chatRow.value(QLatin1String("last_message_preview")).toString(), QStringLiteral("Ottimo lavoro!"));
    const QJsonArray sent =
        d.read("laura.titolare", QStringLiteral("/api/messages/conversation/demo-chat-5"))
            .toObject()
            .value(QLatin1String("messages"))
            .toArray();
    // Inside a conversation the order is the opposite of the list's: the newest message comes
    // last.
    EXPECT_EQ(sent.last().toObject().value(QLatin1String("content")).toString(), QStringLiteral("Ottimo lavoro!"));

    // A refused gym invitation leaves the client's list.
    const auto invites = [&] {
        // The number of invitations as the client sees them now, read anew on each call.
        return d.read("giulia.cliente", QStringLiteral("/api/client/gym-invites")).toObject().value(QLatin1String("invites")).toArray().size();
    };
    const qsizetype invitesBefore = invites();
    ASSERT_GT(invitesBefore, 0);
    // The refusal may carry a reason. The second attempt below sends none and is still answered
    // 404, because the invitation is gone.
    EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/client/gym-invite/inv-demo-1/reject"),
                    QJsonObject{{QStringLiteral("reason"), QStringLiteral("Ho già un abbonamento")}}).status, 200);
    EXPECT_EQ(invites(), invitesBefore - 1);
    EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/client/gym-invite/inv-demo-1/reject")).status, 404);
    // Another run starts from the files again.
    DemoAsker fresh;
    // This backend was loaded after the approval above, yet shows the transfer as pending: writes
    // stay in the memory of the backend that took them and do not touch the demo files.
    EXPECT_EQ(fresh.read("paolo.reception", QStringLiteral("/api/staff/pending-transfers")).toArray().size(), pending);
}

// Ticking a daily quest and following someone change what the client reads next.
TEST(DemoData, QuestTogglesAndFollowsChangeTheNextRead)
{
    DemoAsker d;
    const QString data = QStringLiteral("/api/client/data");
    const QJsonObject before = d.read("giulia.cliente", data).toObject();
    const QJsonArray quests = before.value(QLatin1String("daily_quests")).toArray();
    ASSERT_GE(quests.size(), 2);
    // The quest under test has to start unticked, otherwise the first step would change nothing
    // and the gems expected below would be wrong.
    ASSERT_FALSE(quests.at(1).toObject().value(QLatin1String("completed")).toBool());
    // The quest's xp is the amount by which the gems rise when it is ticked.
    const int xp = quests.at(1).toObject().value(QLatin1String("xp")).toInt();
    const int gems = before.value(QLatin1String("gems")).toInt();
    // One request, the status it must get, and the quest and gems that must be read afterwards.
    struct Step {
        QJsonObject body;
        int status;
        bool completed;
        int gems;
    };
    // The steps run on one backend, each from the state the last one left. With 100 gems and a
    // quest worth 20, the gems read 120, 120, 100, 100 and 100: ticking twice pays once, and
    // unticking takes the reward back. The last two are refused with 422, for an index beyond the
    // list and for a text where a boolean belongs, and leave everything as it was.
    for (const Step& step : {Step{{{"quest_index", 1}, {"completed", true}}, 200, true, gems + xp},
                             Step{{{"quest_index", 1}, {"completed", true}}, 200, true, gems + xp},
                             Step{{{"quest_index", 1}, {"completed", false}}, 200, false, gems},
                             Step{{{"quest_index", 99}, {"completed", true}}, 422, false, gems},
                             Step{{{"quest_index", 1}, {"completed", "true"}}, 422, false, gems}}) {
        SCOPED_TRACE(QJsonDocument(step.body).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/client/quest/toggle"), step.body).status, step.status);
        const QJsonObject now = d.read("giulia.cliente", data).toObject();
        // The quest at index 1 is the one read after each step, also after the step that named
        // index 99.
        EXPECT_EQ(now.value(QLatin1String("daily_quests")).toArray().at(1).toObject().value(QLatin1String("completed")).toBool(),
                  step.completed);
        EXPECT_EQ(now.value(QLatin1String("gems")).toInt(), step.gems);
    }

    // Anna shows in Marco's followers, not followed yet.
    const QString marco = QStringLiteral("1fd46016-01f9-4a27-a5c0-3b59d08d6aea");
    const QString anna = QStringLiteral("5b8e2a61-7c3d-4f0e-9a14-2d6f8e3b1c07");
    // Looks for one follower in the list and gives her is_following flag. A list without her gives
    // an empty optional, which equals neither true nor false, so her absence cannot pass for not
    // being followed.
    auto annaFollowed = [&] {
        const QJsonArray items = d.read("giulia.cliente", QStringLiteral("/api/users/%1/followers").arg(marco))
                                     .toObject().value(QLatin1String("items")).toArray();
        for (const QJsonValue& v : items)
            if (v.toObject().value(QLatin1String("id")).toString() == anna)
                return std::optional<bool>(v.toObject().value(QLatin1String("is_following")).toBool());
        return std::optional<bool>();
    };
    ASSERT_EQ(annaFollowed(), std::optional<bool>(false));
    const QString annaProfile = QStringLiteral("/api/users/%1/profile").arg(anna);
    // Her follower count is read from her own profile, so the follow has to show in two places:
    // the flag in the list and the number here.
    const int annaFollowers = d.read("giulia.cliente", annaProfile).toObject().value(QLatin1String("follower_count")).toInt();
    EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/users/%1/follow").arg(anna)).status, 200);
    EXPECT_EQ(annaFollowed(), std::optional<bool>(true));
    EXPECT_EQ(d.read("giulia.cliente", annaProfile).toObject().value(QLatin1String("follower_count")).toInt(), annaFollowers + 1);
    // The same path with DELETE undoes the follow, and both places must return to where they
    // began.
    EXPECT_EQ(d.ask("giulia.cliente", "DELETE", QStringLiteral("/api/users/%1/follow").arg(anna)).status, 200);
    EXPECT_EQ(annaFollowed(), std::optional<bool>(false));
    EXPECT_EQ(d.read("giulia.cliente", annaProfile).toObject().value(QLatin1String("follower_count")).toInt(), annaFollowers);
}

// A sign-up from the registration page is taken and awaits approval; a name in use is refused.
TEST(DemoData, ASignUpIsTakenOnceAndAwaitsApproval)
{
    DemoAsker d;
    // Builds its request by hand and does not go through ask(), because someone signing up has no
    // account and so no token to send.
    const auto signUp = [&](const QString& username, const QString& role, const QString& password) {
        standin::RecordedRequest r;
        r.method = QStringLiteral("POST");
        r.path = QStringLiteral("/api/auth/register");
        r.body = QJsonDocument(QJsonObject{{QStringLiteral("username"), username},
                                           {QStringLiteral("password"), password},
                                           {QStringLiteral("role"), role},
                                           {QStringLiteral("gym_code"), QStringLiteral("G1")}})
                     .toJson(QJsonDocument::Compact);
        return d.demo.answer(r);
    };
    standin::Reply r = signUp(QStringLiteral("nuovo.trainer"), QStringLiteral("trainer"), QStringLiteral("password123"));
    ASSERT_EQ(r.status, 200);
    // The default is true, so a reply that lacks is_approved fails here and does not pass for an
    // account awaiting approval.
    EXPECT_FALSE(QJsonDocument::fromJson(r.body).object().value(QLatin1String("is_approved")).toBool(true));
    // The same name in other capitals and for another role is still taken: names are compared
    // without regard to case, across roles.
    EXPECT_EQ(signUp(QStringLiteral("Nuovo.Trainer"), QStringLiteral("client"), QStringLiteral("x")).status, 409);
    // The accounts that come with the demo block their names just as a new sign-up does.
    EXPECT_EQ(signUp(QStringLiteral("giulia.cliente"), QStringLiteral("client"), QStringLiteral("x")).status, 409);
    // Both 422 cases use a name nobody has, so the refusal comes from the empty password in the
    // first and from the owner role in the second, not from a clash of names.
    EXPECT_EQ(signUp(QStringLiteral("altro"), QStringLiteral("client"), QString()).status, 422);
    EXPECT_EQ(signUp(QStringLiteral("altro"), QStringLiteral("owner"), QStringLiteral("x")).status, 422);
}

// The badges' counts follow what the user reads: a conversation, a notification, all of them.
TEST(DemoData, ReadingConversationsAndNotificationsLowersTheirCounts)
{
    DemoAsker d;
    // A reply without unread_count gives -1, which cannot equal a count added up from a list.
    const auto count = [&](const char* path) {
        return d.read("giulia.cliente", QString::fromLatin1(path)).toObject().value(QLatin1String("unread_count")).toInt(-1);
    };
    const QJsonArray conversations = d.read("giulia.cliente", QStringLiteral("/api/messages/conversations")).toArray();
    int unreadMessages = 0;
    QString unreadConversation;
    // Adds up the unread messages of the client's conversations and remembers the first
    // conversation that has some, to be marked as read below.
    for (const QJsonValue& v : conversations) {
        const int n = v.toObject().value(QLatin1String("unread_count")).toInt();
        unreadMessages += n;
        // The id is turned to text through a variant, so a number works as well as a string.
        if (n > 0 && unreadConversation.isEmpty())
            unreadConversation = v.toObject().value(QLatin1String("id")).toVariant().toString();
    }
    ASSERT_FALSE(unreadConversation.isEmpty());
    EXPECT_EQ(count("/api/messages/unread-count"), unreadMessages);
    EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/messages/conversation/%1/read").arg(unreadConversation)).status, 200);
    // Only a drop is required here, as other conversations may still hold unread messages.
    EXPECT_LT(count("/api/messages/unread-count"), unreadMessages);

    const QJsonArray notifications = d.read("giulia.cliente", QStringLiteral("/api/notifications")).toArray();
    int unread = 0;
    QString first;
    // Counts the unread notifications and keeps the id of the first, the one that is marked as
    // read on its own.
    for (const QJsonValue& v : notifications)
        if (!v.toObject().value(QLatin1String("read")).toBool()) {
            ++unread;
            if (first.isEmpty())
                first = v.toObject().value(QLatin1String("id")).toString();
        }
    // Two are needed to tell the steps apart: with two, reading one leaves 1, and reading all then
    // takes the count to 0. With a single one, the last step would have nothing left to do.
    ASSERT_GE(unread, 2);
    EXPECT_EQ(count("/api/notifications/unread-count"), unread);
    EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/notifications/%1/read").arg(first)).status, 200);
    EXPECT_EQ(count("/api/notifications/unread-count"), unread - 1);
    EXPECT_EQ(d.ask("giulia.cliente", "POST", QStringLiteral("/api/notifications/read-all")).status, 200);
    EXPECT_EQ(count("/api/notifications/unread-count"), 0);
}

// Pages show persons' names: every account's sign-in and profile carry the first and last name,
// and the desk's record of the trainer names the trainer's account.
TEST(DemoData, EveryAccountCarriesItsPersonsName)
{
    DemoAsker d;
    // Goes over the accounts the demo loaded, so one added to its data is checked here without a
    // change to the test.
    for (const standin::DemoAccount& account : d.demo.accounts()) {
        SCOPED_TRACE(account.username().toStdString());
        // The Latin-1 copy of the name is a temporary that lives until the end of this statement,
        // long enough for the pointer handed to read().
        const QJsonObject me = d.read(account.username().toLatin1().constData(), QStringLiteral("/api/auth/me")).toObject();
        EXPECT_FALSE(me.value(QLatin1String("first_name")).toString().isEmpty());
        EXPECT_FALSE(me.value(QLatin1String("last_name")).toString().isEmpty());
        // The account's user data and its profile are two sources for one name. The checks above
        // rule out that they agree only by both being empty.
        EXPECT_EQ(account.user.value(QLatin1String("first_name")), me.value(QLatin1String("first_name")));
        EXPECT_EQ(account.user.value(QLatin1String("last_name")), me.value(QLatin1String("last_name")));
    }
    EXPECT_EQ(d.read("paolo.reception", QStringLiteral("/api/staff/member/m-101")).toObject().value(QLatin1String("trainer_name")).toString(),
              QStringLiteral("Marco Bianchi"));
}

// The trainer's charts end by today: their dates are relative to it.
TEST(DemoData, TheTrainersChartsEndByToday)
{
    DemoAsker d;
    // ISO dates put the year first and pad with zeros, so sorting and comparing them as text is
    // the same as by date.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QStringList dates;
    // Gathers the dates of three charts for two clients. Each reply has its own shape: weight
    // under data, strength under data within each category, and the workout log as a bare list.
    for (const char* client : {"c-101", "c-102"}) {
        const QString base = QStringLiteral("/api/trainer/client/%1/").arg(QLatin1String(client));
        for (const QJsonValue& v : d.read("marco.trainer", base + QStringLiteral("weight-history")).toObject().value(QLatin1String("data")).toArray())
            dates << v.toObject().value(QLatin1String("date")).toString();
        for (const QJsonValue& c : d.read("marco.trainer", base + QStringLiteral("strength-progress")).toObject().value(QLatin1String("categories")).toObject())
            for (const QJsonValue& v : c.toObject().value(QLatin1String("data")).toArray())
                dates << v.toObject().value(QLatin1String("date")).toString();
        for (const QJsonValue& v : d.read("marco.trainer", base + QStringLiteral("workout-log")).toArray())
            dates << v.toObject().value(QLatin1String("date")).toString();
    }
    // Makes sure that the charts held points, so the last element below exists and the comparison
    // has something to judge.
    ASSERT_GT(dates.size(), 20);
    std::sort(dates.begin(), dates.end());
    // The newest date must lie within the last seven days, today included: on the 20th, from the
    // 13th to the 20th. A fixed date in the demo's files would drop out of this range as time
    // passes, and one set too far ahead would pass today.
    EXPECT_LE(dates.last(), today);
    EXPECT_GE(dates.last(), QDate::currentDate().addDays(-7).toString(Qt::ISODate));
}

// Every member the owner's lists name opens a record of that member (the lists use the desk's
// member ids as well as the CRM's).
TEST(DemoData, EveryMemberTheOwnersListsNameHasARecord)
{
    DemoAsker d;
    // Collects the pairs first and checks them in one loop, since the two lists name the same
    // things differently: id and name in the first, client_id and client_name in the second.
    QList<QPair<QString, QString>> named; // id, name
    for (const QJsonValue& v : d.read("laura.titolare", QStringLiteral("/api/staff/members/tesseramento"))
                                   .toObject().value(QLatin1String("members")).toArray())
        named.append({v.toObject().value(QLatin1String("id")).toString(), v.toObject().value(QLatin1String("name")).toString()});
    for (const QJsonValue& v : d.read("laura.titolare", QStringLiteral("/api/owner/renewals-due"))
                                   .toObject().value(QLatin1String("renewals")).toArray())
        named.append({v.toObject().value(QLatin1String("client_id")).toString(),
                      v.toObject().value(QLatin1String("client_name")).toString()});
    // Guards against lists that came back empty, with which the loop below would check nothing.
    ASSERT_GT(named.size(), 5);
    // Both the record and the name must fit: an id that opens somebody else's record fails on the
    // display name. The id in the message tells which entry it was.
    for (const auto& [id, name] : named) {
        const QJsonObject record = d.read("laura.titolare", QStringLiteral("/api/clients/%1/full-details").arg(id)).toObject();
        EXPECT_EQ(record.value(QLatin1String("identity")).toObject().value(QLatin1String("display_name")).toString(), name)
            << id.toStdString();
    }
}

// A conversation's unread count in each account's list is the number of the other person's
// messages in it not read yet, and the badge's count is their sum.
TEST(DemoData, EachConversationsUnreadCountIsItsUnreadMessages)
{
    DemoAsker d;
    for (const char* account :
         {"giulia.cliente", "marco.trainer", "laura.titolare", "paolo.reception", "sara.nutrizionista"}) {
        SCOPED_TRACE(account);
        const QJsonArray conversations = d.read(account, QStringLiteral("/api/messages/conversations")).toArray();
        // An account without conversations would pass the rest unchecked, so each of the five must
        // have at least one.
        ASSERT_FALSE(conversations.isEmpty());
        int total = 0;
        for (const QJsonValue& v : conversations) {
            const QJsonObject c = v.toObject();
            // Ids are compared as text, which lets one side of the data hold a number and the
            // other a string.
            const QString id = c.value(QLatin1String("id")).toVariant().toString();
            const QString other = c.value(QLatin1String("other_user_id")).toVariant().toString();
            const QJsonValue read = d.read(account, QStringLiteral("/api/messages/conversation/") + id);
            // A conversation may come as a bare list or as an object with a messages list; both
            // are read the same way from here on.
            const QJsonArray messages = read.isArray()
                                            ? read.toArray()
                                            : read.toObject().value(QLatin1String("messages")).toArray();
            int unread = 0;
            // Counts only what the other person sent and the reader has not read. The reader's own
            // messages are left out, and a message without is_read counts as unread.
            for (const QJsonValue& m : messages)
                if (m.toObject().value(QLatin1String("sender_id")).toVariant().toString() == other &&
                    !m.toObject().value(QLatin1String("is_read")).toBool())
                    ++unread;
            EXPECT_EQ(c.value(QLatin1String("unread_count")).toInt(), unread) << id.toStdString();
            // The sum is taken from the counts in the list, so the badge is compared with what the
            // conversations page shows: counts of 2, 0 and 1 need a badge of 3.
            total += c.value(QLatin1String("unread_count")).toInt();
        }
        EXPECT_EQ(d.read(account, QStringLiteral("/api/messages/unread-count"))
                      .toObject()
                      .value(QLatin1String("unread_count"))
                      .toInt(-1),
                  total);
    }
}
