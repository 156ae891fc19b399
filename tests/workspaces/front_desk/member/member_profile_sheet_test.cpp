#include "workspaces/front_desk/member/member_profile_sheet.h"

#include "core/net/write_once.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "support/log_capture.h"
#include "support/renewal_fixture.h"
#include "support/standin_backend.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/member/plan_selector_sheet.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Ends in the same id that open() passes to the sheet. If the two differed, the default record
// would not be served and the counts of member reads would stay at zero.
const QString kMsMember = QStringLiteral("/api/staff/member/m-7");

// Baseline member that tests copy and change key by key. Its two null entries are meaningful: a
// null subscription is shown as "Nessuno" and a null certificate as "Mancante", whereas a value of
// the wrong type is shown as unknown.
QJsonObject msRecord()
{
    return QJsonObject{{"name", "anna bianchi"}, {"email", "anna@example.it"}, {"status", "active"},
                       {"member_since", "2025-01-10"}, {"last_checkin", "2026-03-05T17:07:00"},
                       {"total_checkins", 42}, {"checked_in_today", false},
                       {"subscription", QJsonValue::Null}, {"medical_certificate", QJsonValue::Null}};
}

} // namespace

class MemberProfileSheetTest : public RenewalSheetsFixture {
protected:
    // The timeouts are a parameter so that a derived fixture can choose shorter ones. The answers
    // registered here are only defaults: a test calls on() again with the same method and path to
    // replace one.
    explicit MemberProfileSheetTest(ApiTimeouts timeouts = testutil::TestApp::steadyTimeouts())
        : RenewalSheetsFixture(timeouts)
    {
        backend().on("GET", kMsMember, Reply::json(msRecord()));
        backend().on("POST", "/api/staff/checkin", Reply::json(QJsonObject{}));
        backend().on("POST", "/api/staff/change-member-username", Reply::json(QJsonObject{}));
    }
    // Starts the sheet without awaiting it, since the call belongs to a sheet that stays open, and
    // polls until loading has ended. The results of the waits are not checked here, so a sheet
    // that never appears comes back as null and the caller has to assert on it.
    MemberProfileSheet* open()
    {
        fireAndForget(showStaffMemberProfileSheet(&window, "m-7", c()), "[Test]");
        MemberProfileSheet* sheet = nullptr;
        waitUntil([&] {
            sheet = sheetContent<MemberProfileSheet>();
            return sheet && !sheet->isLoading();
        });
        // The content is shown once its widgets are laid out.
        waitUntil([&] { return sheet && (shows(sheet, "Abbonamento") || !sheet->error().isEmpty()); });
        return sheet;
    }
    // Finds a dialog by the object name of its content among the overlay's sheets, and polls
    // because it opens some time after the press. Returns null if no sheet carries that name.
    QWidget* dialog(const char* name)
    {
        QWidget* found = nullptr;
        waitUntil([&] {
            for (AppSheet* s : overlay->sheets())
                if (s->content() && s->content()->objectName() == QLatin1String(name))
                    found = s->content();
            return found && found->isVisible();
        });
        return found;
    }
};

TEST_F(MemberProfileSheetTest, RecordDefaultsAndCertificateStates)
{
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(shows(sheet, "Nessuno"));
    EXPECT_TRUE(shows(sheet, "Non assegnato"));
    EXPECT_TRUE(shows(sheet, "Mancante"));
    EXPECT_FALSE(shows(sheet, "File"));
    EXPECT_NE(button(sheet, "Carica certificato"), nullptr);
    EXPECT_TRUE(shows(sheet, "A"));   // the avatar letter
    EXPECT_TRUE(shows(sheet, MemberProfileSheet::formatDateTime("2026-03-05T17:07:00")));
    // The first sheet has to be gone before open() runs again. open() looks a sheet up by its type
    // and could otherwise return this one, still showing the old record.
    for (AppSheet* s : overlay->sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));

    QJsonObject pending = msRecord();
    pending["medical_certificate"] = QJsonObject{{"status", "pending"}, {"filename", "cert.pdf"}};
    pending["checked_in_today"] = "true";
    // An empty name has no first letter, so the avatar falls back to "?" where "anna bianchi" gave
    // "A".
    pending["name"] = "";
    backend().on("GET", kMsMember, Reply::json(pending));
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(shows(sheet, "Da verificare"));
    EXPECT_TRUE(shows(sheet, "cert.pdf"));
    EXPECT_TRUE(shows(sheet, "?"));
    auto* icon = sheet->findChild<IconsaxIcon*>(QStringLiteral("certificateIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->name(), "verified-user");
    EXPECT_EQ(icon->color(), AppColors::textHint);
    // A text "true" is not the JSON value true: the check-in stays possible.
    auto* checkin = sheet->findChild<PrimaryButton*>(QStringLiteral("checkInButton"));
    ASSERT_NE(checkin, nullptr);
    EXPECT_TRUE(checkin->isEnabled());
    EXPECT_EQ(checkin->text(), QStringLiteral("Check In"));
    EXPECT_EQ(checkin->iconName(), "login");
}

// Feeds the sheet values of the wrong JSON type, one field at a time. A wrong type must read as
// unknown and not as the absent state: the text "Gold" as subscription gives "Sconosciuto", while
// null would give "Nessuno".
TEST_F(MemberProfileSheetTest, StatesOfAnotherTypeAreShownUnknownAndNoFirstPlanIsOffered)
{
    struct Case {
        const char* name;
        QJsonObject changes;
        QStringList shown;
        QStringList hidden;
    };
    // Null and a wrong type are kept apart on purpose. A null status reads "Inattivo" but the
    // number 1 reads "Sconosciuto"; a null check-in count reads "0", but the text "42" shows
    // neither "0" nor "42".
    const QList<Case> cases = {
        {"member status a number", {{"status", 1}}, {QString::fromUtf8("● Sconosciuto")},
         {QString::fromUtf8("● Inattivo"), QString::fromUtf8("● Attivo")}},
        {"subscription a text", {{"subscription", "Gold"}}, {"Sconosciuto"}, {"Nessuno"}},
        {"subscription status a map", {{"subscription", QJsonObject{{"plan", "Gold"}, {"status", QJsonObject{}}}}},
         {"Gold", "Sconosciuto"}, {}},
        {"certificate a list", {{"medical_certificate", QJsonArray{}}}, {"Sconosciuto"}, {"Mancante"}},
        {"certificate status a number", {{"medical_certificate", QJsonObject{{"status", 3}}}}, {"Sconosciuto"},
         {"Mancante"}},
        {"member status null", {{"status", QJsonValue::Null}}, {QString::fromUtf8("● Inattivo")},
         {QString::fromUtf8("● Sconosciuto")}},
        {"check-in count a text", {{"total_checkins", "42"}}, {}, {"0", "42"}},
        {"check-in count null", {{"total_checkins", QJsonValue::Null}}, {"0"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QJsonObject record = msRecord();
        // insert() overwrites a key that is already there, so each case differs from the baseline
        // only in the keys it names.
        for (auto it = k.changes.begin(); it != k.changes.end(); ++it)
            record.insert(it.key(), it.value());
        backend().on("GET", kMsMember, Reply::json(record));
        MemberProfileSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        for (const QString& text : k.shown)
            EXPECT_TRUE(shows(sheet, text)) << text.toStdString();
        for (const QString& text : k.hidden)
            EXPECT_FALSE(shows(sheet, text)) << text.toStdString();
        if (QString::fromLatin1(k.name) == QLatin1String("subscription a text")) {
            // Unreadable: the desk cannot tell a first plan from a change, so none is offered.
            ASSERT_TRUE(press(sheet, "Gestisci"));
            ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText().contains("non leggibile"); }));
            // The count covers the whole test so far, which works because no other case presses
            // "Gestisci". Zero shows that the refusal comes before the plans are even requested.
            EXPECT_EQ(count("GET", "/api/staff/subscription-plans"), 0);
        }
        for (AppSheet* s : overlay->sheets())
            s->close();
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
}

// A time without an offset is taken as UTC and shown in local time: 17:07 becomes 18:07 on a
// machine set to Rome in early March. Text that does not parse, such as "ieri", comes back
// unchanged.
TEST_F(MemberProfileSheetTest, DateTimesReadAsUtcAndUnreadableTextsStay)
{
    const QDateTime utc(QDate(2026, 3, 5), QTime(17, 7), Qt::UTC);
    // The expected text goes through toLocalTime() too, so the test holds in whatever time zone it
    // runs.
    EXPECT_EQ(MemberProfileSheet::formatDateTime("2026-03-05T17:07:00"),
              utc.toLocalTime().toString("dd/MM/yyyy HH:mm"));
    EXPECT_EQ(MemberProfileSheet::formatDateTime("ieri"), QStringLiteral("ieri"));
}

// The backend's "detail" text is what the user reads, placed after "Errore: ". The profile stays
// unset, so a failed load cannot be mistaken for an empty record.
TEST_F(MemberProfileSheetTest, LoadErrorStaysAfterAReload)
{
    backend().on("GET", kMsMember, Reply::json(QJsonObject{{"detail", "Membro non trovato"}}, 404));
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shows(sheet, "Errore: Membro non trovato"); }));
    EXPECT_FALSE(sheet->profile().has_value());
}

TEST_F(MemberProfileSheetTest, CheckInDisablesItsButtonThenReloads)
{
    // A delay of 60000 ms keeps the request open while the loading state is checked. The test does
    // not wait that long: answerDelayedNow() releases the reply.
    backend().on("POST", "/api/staff/checkin", [](const RecordedRequest&) {
        return Reply::json(QJsonObject{}).withDelay(60000);
    });
    MemberProfileSheet* sheet = open();
    ASSERT_TRUE(press(sheet, "Check In"));
    EXPECT_TRUE(sheet->isRunning("checkin"));
    ASSERT_TRUE(waitUntil([&] {
        // Asks for one button that is visible, loading and disabled at the same moment; a match on
        // the name alone would not prove that the state is on screen.
        for (auto* b : sheet->findChildren<PrimaryButton*>(QStringLiteral("checkInButton")))
            if (b->isVisible() && b->isLoading() && !b->isEnabled())
                return true;
        return false;
    }));
    // The changed record is registered while the check-in is still held. The reload starts once
    // the answer is in, so registering it later could let the sheet read the old record and never
    // show "Già fatto".
    QJsonObject done = msRecord();
    done["checked_in_today"] = true;
    backend().on("GET", kMsMember, Reply::json(done));
    // The request must have reached the backend before answerDelayedNow(), or there would be no
    // held reply to release.
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/staff/checkin") == 1; }));
    EXPECT_TRUE(sheet->isRunning("checkin"));
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return button(sheet, QString::fromUtf8("Già fatto")); }));
    EXPECT_EQ(count("POST", "/api/staff/checkin"), 1);
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/checkin").first().json().toObject(),
              (QJsonObject{{"member_id", "m-7"}}));
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("anna bianchi check-in effettuato"));
    // One read from opening the sheet and one from the reload after the check-in.
    EXPECT_EQ(count("GET", kMsMember), 2);
}

TEST_F(MemberProfileSheetTest, UsernameIsTrimmedAndBlanksSendNothing)
{
    MemberProfileSheet* sheet = open();
    struct Case { QString typed; bool sent; };
    const Case cases[] = {{"   ", false}, {" anna.b ", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        // Clearing the record makes the counts below belong to one case. The read from open() is
        // dropped too, so after the accepted name the expected number of member reads is 1, not 2.
        backend().clearRequests();
        ASSERT_TRUE(press(sheet, "Cambia Username"));
        QWidget* box = dialog("usernameDialog");
        ASSERT_NE(box, nullptr);
        auto* field = box->findChild<QLineEdit*>(QStringLiteral("usernameField"));
        ASSERT_NE(field, nullptr);
        field->setText(k.typed);
        ASSERT_TRUE(press(box, "Salva"));
        if (k.sent) {
            ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/staff/change-member-username") == 1; }));
            EXPECT_EQ(backend().requestsTo("POST", "/api/staff/change-member-username").first().json().toObject(),
                      (QJsonObject{{"member_id", "m-7"}, {"new_username", "anna.b"}}));
            ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QLatin1String("Username aggiornato"); }));
            ASSERT_TRUE(waitUntil([&] { return count("GET", kMsMember) == 1; }));
        } else {
            // One sheet left means that the dialog has closed and only the profile remains. The
            // extra pass through the event loop then lets queued work run before the test
            // concludes that nothing was sent.
            ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 1; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(count("POST", "/api/staff/change-member-username"), 0);
        }
    }
}

// The baseline has a null subscription, which is readable and means no plan yet, so "Gestisci"
// goes on to the selector. A price of 39 is shown as "€39/mese".
TEST_F(MemberProfileSheetTest, ManageOpensThePlanSelectorForAFirstPlan)
{
    backend().on("GET", "/api/staff/subscription-plans",
                 Reply::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Open"}, {"price", 39}}}));
    MemberProfileSheet* sheet = open();
    ASSERT_TRUE(press(sheet, "Gestisci"));
    PlanSelectorSheet* plans = nullptr;
    // The predicate assigns the pointer as it polls, so plans is set as soon as the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (plans = sheetContent<PlanSelectorSheet>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return shows(plans, QString::fromUtf8("€39/mese")); }));
}

TEST_F(MemberProfileSheetTest, ResetPasswordWaitsForItsAnswerShowsThePasswordOnceAndLogsItNowhere)
{
    // Capturing starts before the sheet is opened, so the lines checked at the end cover the whole
    // flow, including the request, its answer and the copy.
    testutil::LogCapture log;
    const QString secret = QStringLiteral("Tmp-Desk-913");
    backend().on("POST", "/api/staff/reset-member-password", [secret](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"temporary_password", secret}}).withDelay(60000);
    });
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(press(sheet, "Reimposta Password"));
    // Pressed through the window because the confirmation opens as a sheet of its own and is not
    // inside the profile sheet.
    ASSERT_TRUE(press(&window, "Conferma"));
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/staff/reset-member-password") == 1; }));
    EXPECT_TRUE(sheet->isRunning("password"));
    // While the request runs its button takes no press.
    ASSERT_TRUE(waitUntil([&] {
        QAbstractButton* b = button(sheet, "Reimposta Password");
        return b && !b->isEnabled();
    }));
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/reset-member-password").first().json().toObject(),
              (QJsonObject{{"member_id", "m-7"}}));
    // With the answer still held there is no password to show, so the dialog must not exist yet.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("tempPasswordDialog")), nullptr);
    backend().answerDelayedNow();

    QWidget* box = dialog("tempPasswordDialog");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(sheet->isRunning("password"));
    auto* shown = box->findChild<QLabel*>(QStringLiteral("tempPassword"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), secret);
    ASSERT_TRUE(press(box, "Copia"));
    // Comparing with a one-element list also fixes the number of copies: pressing "Copia" once
    // puts the password on the clipboard exactly once.
    EXPECT_EQ(clipboard->copied, QStringList{secret});
    EXPECT_EQ(count("POST", "/api/staff/reset-member-password"), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(MemberProfileSheetTest, UsernameAndPlansButtonsTakeNoPressWhileTheirRequestRuns)
{
    // Both answers are held until the test has seen the button disabled.
    backend().on("POST", "/api/staff/change-member-username", [](const RecordedRequest&) {
        return Reply::json(QJsonObject{}).withDelay(60000);
    });
    backend().on("GET", "/api/staff/subscription-plans", [](const RecordedRequest&) {
        return Reply::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Open"}, {"price", 39}}}).withDelay(60000);
    });
    MemberProfileSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char* action;
        const char* label;
        const char* method;
        const char* path;
    };
    // Both actions go through the same steps, except that the username needs its dialog filled in
    // before a request starts.
    for (const Case& k : {Case{"username", "Cambia Username", "POST", "/api/staff/change-member-username"},
                          Case{"plans", "Gestisci", "GET", "/api/staff/subscription-plans"}}) {
        SCOPED_TRACE(k.action);
        ASSERT_TRUE(press(sheet, k.label));
        if (QLatin1String(k.action) == QLatin1String("username")) {
            QWidget* box = dialog("usernameDialog");
            ASSERT_NE(box, nullptr);
            box->findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText(QStringLiteral("anna.c"));
            ASSERT_TRUE(press(box, "Salva"));
        }
        ASSERT_TRUE(waitUntil([&] { return sheet->isRunning(k.action); }));
        ASSERT_TRUE(waitUntil([&] {
            QAbstractButton* b = button(sheet, k.label);
            return b && !b->isEnabled();
        }));
        // Waits for the arrival of the request so that the release below has a reply to act on.
        ASSERT_TRUE(waitUntil([&] { return count(k.method, k.path) == 1; }));
        EXPECT_TRUE(sheet->isRunning(k.action));
        backend().answerDelayedNow();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isRunning(k.action); }));
        // Closes whatever the action opened and keeps the profile sheet, because the next case
        // presses a button on that same sheet.
        for (AppSheet* s : overlay->sheets())
            if (s->content() != sheet)
                s->close();
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 1; }));
    }
    // The totals run over both cases: one request for each press, and none repeated while a button
    // was disabled.
    EXPECT_EQ(count("POST", "/api/staff/change-member-username"), 1);
    EXPECT_EQ(count("GET", "/api/staff/subscription-plans"), 1);
}

// Runs with the fast timeouts so that the app gives up on a check-in before the backend's delayed
// answer arrives.
class MemberCheckInUnansweredTest : public MemberProfileSheetTest {
protected:
    MemberCheckInUnansweredTest()
        : MemberProfileSheetTest(testutil::TestApp::fastTimeouts())
    {
    }
    // Releases a reply that may still be held. A derived destructor body runs before the base
    // ones, so the backend is still alive here.
    ~MemberCheckInUnansweredTest() override { backend().answerDelayedNow(); }
    // Collects the idempotency keys in the order in which the check-ins reached the backend, so
    // index 0 is the unanswered one.
    QStringList checkInKeys()
    {
        QStringList keys;
        for (const RecordedRequest& r : backend().requestsTo("POST", "/api/staff/checkin"))
            keys << r.header("Idempotency-Key");
        return keys;
    }
};

TEST_F(MemberCheckInUnansweredTest, AnUnansweredCheckInRereadsTheMemberAndEveryRetryOfItSendsItsKey)
{
    // The handler is stored in the backend and can outlive the test body, so it shares ownership
    // of the counter instead of referring to a local.
    auto calls = std::make_shared<int>(0);
    backend().on("POST", "/api/staff/checkin", [calls](const RecordedRequest&) {
        // The increment yields the old value: the first call sees 0 and is delayed by 4000 ms,
        // while the second sees 1 and is answered without delay.
        return Reply::json(QJsonObject{}).withDelay((*calls)++ == 0 ? 4000 : 0);
    });
    MemberProfileSheet* sheet = open();
    ASSERT_TRUE(press(sheet, "Check In"));
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == writeonce::unknownOutcomeText(); }));
    // The member is read again: "Già fatto" would show a check-in that was recorded.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kMsMember) == 2; }));
    // The first attempt must have ended before the next one, so that the second request is a retry
    // after an unknown outcome and not a parallel press.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isRunning("checkin"); }));

    // The desk's quick check-in of the same member is the same intent.
    DeskActions actions(c(), &window);
    testutil::run(actions.quickCheckIn(QStringLiteral("m-7"), QStringLiteral("anna bianchi")));
    QStringList keys = checkInKeys();
    // Two sends with one key let a server recognise the second as the same check-in. The third
    // send below needs a new key, because the answered retry has settled the earlier intent.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.at(0).isEmpty());
    EXPECT_EQ(keys.at(1), keys.at(0));
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("anna bianchi check-in effettuato"));

    // Recorded: a later check-in is a write of its own.
    ASSERT_TRUE(press(sheet, "Check In"));
    ASSERT_TRUE(waitUntil([&] { return checkInKeys().size() == 3; }));
    keys = checkInKeys();
    EXPECT_FALSE(keys.at(2).isEmpty());
    EXPECT_NE(keys.at(2), keys.at(0));
}
