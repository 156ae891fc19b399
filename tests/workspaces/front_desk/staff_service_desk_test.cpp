/*
 * Checks the front-desk calls of StaffService: lists, check-in, registration, member accounts,
 * transfers and invitations. A row names a call, the method, path, query and body it must put on
 * the wire, the answer the backend gives and the value the caller must receive;
 * servicetable::runRows works through the rows with the service from staffServiceProvider. Path
 * and query are written in encoded form, so the rows also fix how ids and search words are
 * escaped. The last test builds its own app, because it looks at the log as well as the result.
 */
#include "support/log_capture.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using servicetable::kIgnored;
using servicetable::kNothing;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

using servicetable::resultOf;

using DeskRow = servicetable::Row<StaffService>;

// Stands in for answers that must pass through unchanged, so rows use it as both answer and
// expected value. It holds a text and a number, and its keys need not resemble what an endpoint
// really sends.
const QJsonObject kDeskMap{{"id", "m1"}, {"n", 3}};
// Two entries rather than one, so a result that loses an entry or changes the order does not
// match.
const QJsonArray kMaps{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}};

} // namespace

TEST(StaffServiceDeskTest, DeskListRequests)
{
    // The bad entries sit between the good ones, so the reader has to carry on past them: [a, 7,
    // "x", b] must come out as [a, b], which equals kMaps.
    const QJsonArray withBadEntry{QJsonObject{{"id", "a"}}, 7, "x", QJsonObject{{"id", "b"}}};
    // Invites arrive wrapped in a map, and the call must return only the inner list. An empty
    // inner list is a valid result, whereas the billing tests expect a shape error when the key is
    // absent.
    const QJsonObject invites{{"invites", kMaps}};
    // getSubscriptionPlans and getGymSubscriptionPlans send the same request but treat a wrong
    // answer differently. Given {} or the text "busy", the second returns an empty list; the first
    // reports a shape error for {}, as the billing tests show. Merging the two would change what
    // one group of callers sees.
    const std::vector<DeskRow> rows{
        {"getMembers", [](StaffService& s) { return resultOf(s.getMembers()); }, "GET",
         "/api/staff/members", "", "", kMaps, kMaps},
        {"getMembers, a malformed entry is skipped",
         [](StaffService& s) { return resultOf(s.getMembers()); }, "GET", "/api/staff/members", "",
         "", withBadEntry, kMaps},
        {"getTrainers", [](StaffService& s) { return resultOf(s.getTrainers()); }, "GET",
         "/api/staff/trainers", "", "", kMaps, kMaps},
        {"getAppointmentsToday", [](StaffService& s) { return resultOf(s.getAppointmentsToday()); },
         "GET", "/api/staff/appointments/today", "", "", QJsonArray{}, QJsonArray{}},
        {"getCheckinsToday", [](StaffService& s) { return resultOf(s.getCheckinsToday()); }, "GET",
         "/api/staff/checkins/today", "", "", kDeskMap, kDeskMap},
        {"getGymInfo", [](StaffService& s) { return resultOf(s.getGymInfo()); }, "GET",
         "/api/staff/gym-info", "", "", QJsonObject{{"gym_code", "G1"}},
         QJsonObject{{"gym_code", "G1"}}},
        {"getSubscriptionPlans", [](StaffService& s) { return resultOf(s.getSubscriptionPlans()); },
         "GET", "/api/staff/subscription-plans", "", "", kMaps, kMaps},
        {"getGymSubscriptionPlans",
         [](StaffService& s) { return resultOf(s.getGymSubscriptionPlans()); }, "GET",
         "/api/staff/subscription-plans", "", "", withBadEntry, kMaps},
        {"getGymSubscriptionPlans, a map gives no plans",
         [](StaffService& s) { return resultOf(s.getGymSubscriptionPlans()); }, "GET",
         "/api/staff/subscription-plans", "", "", QJsonObject{}, QJsonArray{}},
        {"getGymSubscriptionPlans, a text gives no plans",
         [](StaffService& s) { return resultOf(s.getGymSubscriptionPlans()); }, "GET",
         "/api/staff/subscription-plans", "", "", QJsonValue("busy"), QJsonArray{}},
        {"getSubscriptionBuckets",
         [](StaffService& s) { return resultOf(s.getSubscriptionBuckets()); }, "GET",
         "/api/staff/subscription-buckets", "", "", kDeskMap, kDeskMap},
        {"getPendingTransfers", [](StaffService& s) { return resultOf(s.getPendingTransfers()); },
         "GET", "/api/staff/pending-transfers", "", "", kMaps, kMaps},
        {"getOutgoingGymInvites",
         [](StaffService& s) { return resultOf(s.getOutgoingGymInvites()); }, "GET",
         "/api/staff/gym-invites", "status=pending", "", invites, kMaps},
        {"getOutgoingGymInvites, none",
         [](StaffService& s) { return resultOf(s.getOutgoingGymInvites()); }, "GET",
         "/api/staff/gym-invites", "status=pending", "", QJsonObject{{"invites", QJsonArray{}}},
         QJsonArray{}},
    };
    servicetable::runRows(staffServiceProvider, rows);
}

// An id is treated according to where it travels. In a JSON body it stays as given, so checkIn
// sends "m 1/2" unchanged; in a path it is percent-encoded, so the session id "s/1?x" becomes
// s%2F1%3Fx and can neither add a segment nor start a query.
TEST(StaffServiceDeskTest, CheckInAndRegistrationRequests)
{
    const QJsonObject session{{"token", "t1"}, {"url", "https://x.it/s/t1"}};
    const std::vector<DeskRow> rows{
        {"checkIn", [](StaffService& s) { return resultOf(s.checkIn("m 1/2")); }, "POST",
         "/api/staff/checkin", "", R"({"member_id":"m 1/2"})", kDeskMap, kDeskMap},
        {"onboardClient, keys in the wizard's order",
         [](StaffService& s) {
             // OJson keeps the order in which keys are added, and the expected body depends on it;
             // sorted keys would put document_data first. The empty waiver_text must be sent as
             // "", not dropped.
             OJson client = OJson::object({{"first_name", "Ada"},
                                           {"last_name", "Lovelace"},
                                           {"plan_id", "p1"},
                                           {"document_type", "waiver"},
                                           {"waiver_text", ""},
                                           {"document_data", "signed_on_device"}});
             return resultOf(s.onboardClient(client));
         },
         "POST", "/api/staff/onboard-client", "",
         R"({"first_name":"Ada","last_name":"Lovelace","plan_id":"p1",)"
         R"("document_type":"waiver","waiver_text":"","document_data":"signed_on_device"})",
         kDeskMap, kDeskMap},
        {"getWaiverTemplate", [](StaffService& s) { return resultOf(s.getWaiverTemplate()); },
         "GET", "/api/staff/waiver-template", "", "", kDeskMap, kDeskMap},
        {"createSigningSession",
         [](StaffService& s) {
             return resultOf(s.createSigningSession("Ada L", "Io sottoscritto"));
         },
         "POST", "/api/staff/signing-session", "",
         R"({"client_name":"Ada L","waiver_text":"Io sottoscritto"})", session, session},
        {"pollSigningSession",
         [](StaffService& s) { return resultOf(s.pollSigningSession("s/1?x")); }, "GET",
         "/api/staff/signing-session/s%2F1%3Fx/status", "", "", QJsonObject{{"status", "signed"}},
         QJsonObject{{"status", "signed"}}},
    };
    servicetable::runRows(staffServiceProvider, rows);
}

// Where the member id goes differs by endpoint: getMember, updateMemberPhone and kickClientFromGym
// put it in the path, while the username, photo, password and reactivation calls send it as
// member_id in the body. Only the phone update is a PUT.
TEST(StaffServiceDeskTest, MemberAccountRequests)
{
    const QJsonObject link{{"link", "https://wa.me/x"}};
    // The search rows fix the query encoding. A blank becomes %20, an ampersand %26 so that it
    // does not start a new parameter, and a plus %2B because a bare one is often read as a blank.
    // Accented letters go out as UTF-8 bytes, so "+39 Niccolò" gives q=%2B39%20Niccol%C3%B2. In
    // the path, "../admin" is accepted because its slash is encoded; a bare ".." as an id is
    // refused in the billing tests.
    const std::vector<DeskRow> rows{
        {"getMember", [](StaffService& s) { return resultOf(s.getMember("m1")); }, "GET",
         "/api/staff/member/m1", "", "", kDeskMap, kDeskMap},
        {"getMember, an id with a slash stays one segment",
         [](StaffService& s) { return resultOf(s.getMember("../admin")); }, "GET",
         "/api/staff/member/..%2Fadmin", "", "", kDeskMap, kDeskMap},
        {"changeMemberUsername",
         [](StaffService& s) { return resultOf(s.changeMemberUsername("m1", "ada.l")); }, "POST",
         "/api/staff/change-member-username", "", R"({"member_id":"m1","new_username":"ada.l"})",
         kDeskMap, kDeskMap},
        {"updateMemberPhone",
         [](StaffService& s) { return resultOf(s.updateMemberPhone("m1", "+39 333")); }, "PUT",
         "/api/staff/member/m1/phone", "", R"({"phone":"+39 333"})", kDeskMap, kDeskMap},
        {"updateRegistrationPhoto",
         [](StaffService& s) {
             // The data URL is sent whole, prefix included, and the slashes in its payload must
             // not be escaped in the JSON text.
             return resultOf(s.updateRegistrationPhoto("m1", "data:image/jpeg;base64,/9j/"));
         },
         "POST", "/api/staff/update-registration-photo", "",
         R"({"member_id":"m1","photo_data":"data:image/jpeg;base64,/9j/"})",
         QJsonObject{{"registration_photo", "/p.jpg"}},
         QJsonObject{{"registration_photo", "/p.jpg"}}},
        {"resetMemberPassword",
         [](StaffService& s) { return resultOf(s.resetMemberPassword("m1")); }, "POST",
         "/api/staff/reset-member-password", "", R"({"member_id":"m1"})",
         QJsonObject{{"temporary_password", "Xy12"}}, QJsonObject{{"temporary_password", "Xy12"}}},
        {"sendCredentials, keys in the protocol's order",
         [](StaffService& s) {
             // The arguments run name, password, username, but the body has username,
             // temporary_password, name. They are passed as plain texts, so a swapped pair would
             // still compile; the distinct values here make a mix-up visible.
             return resultOf(s.sendCredentials("c1", "whatsapp", "Ada", "Xy12", "ada.l"));
         },
         "POST", "/api/staff/send-credentials", "",
         R"({"client_id":"c1","method":"whatsapp","username":"ada.l",)"
         R"("temporary_password":"Xy12","name":"Ada"})",
         link, link},
        {"kickClientFromGym", [](StaffService& s) { return resultOf(s.kickClientFromGym("m 1")); },
         "POST", "/api/staff/kick-client/m%201", "", "", kDeskMap, kDeskMap},
        {"searchFormerMembers, a plain word",
         [](StaffService& s) { return resultOf(s.searchFormerMembers("Rossi")); }, "GET",
         "/api/staff/search-former-members", "q=Rossi", "", kMaps, kMaps},
        {"searchFormerMembers, blank and ampersand",
         [](StaffService& s) { return resultOf(s.searchFormerMembers("Rossi & figli")); }, "GET",
         "/api/staff/search-former-members", "q=Rossi%20%26%20figli", "", kMaps, kMaps},
        {"searchFormerMembers, plus sign and accent",
         [](StaffService& s) { return resultOf(s.searchFormerMembers("+39 Niccolò")); }, "GET",
         "/api/staff/search-former-members", "q=%2B39%20Niccol%C3%B2", "", kMaps, kMaps},
        {"reactivateMember", [](StaffService& s) { return resultOf(s.reactivateMember("m1")); },
         "POST", "/api/staff/reactivate-member", "", R"({"member_id":"m1"})",
         QJsonObject{{"message", "ok"}}, QJsonObject{{"message", "ok"}}},
    };
    servicetable::runRows(staffServiceProvider, rows);
}

// approveTransfer, rejectTransfer and cancelGymInvite give the caller nothing back, so their rows
// check the request alone. Approving sends no body, while rejecting sends a note key even though
// the caller supplies no note.
TEST(StaffServiceDeskTest, TransferAndInvitationRequests)
{
    // The user search answers with a map, and searchUsersToInvite must hand back the list under
    // "results"; a value there that is not a list is a shape error in the billing tests.
    const QJsonObject results{{"results", kMaps}};
    // sendGymInvite takes the message before the plan, but the body puts plan_id first. An empty
    // message removes its key, unlike the empty note of rejectTransfer, which is sent. In
    // cancelGymInvite the id sits in the middle of the path, so "i 1" must be encoded as i%201
    // with /cancel still following as its own segment.
    const std::vector<DeskRow> rows{
        {"approveTransfer", [](StaffService& s) { return resultOf(s.approveTransfer("t1")); },
         "POST", "/api/staff/approve-transfer/t1", "", "", kIgnored, kNothing},
        {"rejectTransfer always sends an empty note",
         [](StaffService& s) { return resultOf(s.rejectTransfer("t1")); }, "POST",
         "/api/staff/reject-transfer/t1", "", R"({"note":""})", kIgnored, kNothing},
        {"searchUsersToInvite, blank and ampersand",
         [](StaffService& s) { return resultOf(s.searchUsersToInvite("Ada & Bob")); }, "GET",
         "/api/staff/search-users-to-invite", "q=Ada%20%26%20Bob", "", results, kMaps},
        {"searchUsersToInvite, a plain word",
         [](StaffService& s) { return resultOf(s.searchUsersToInvite("ada")); }, "GET",
         "/api/staff/search-users-to-invite", "q=ada", "", QJsonObject{{"results", QJsonArray{}}},
         QJsonArray{}},
        {"sendGymInvite with a message",
         [](StaffService& s) { return resultOf(s.sendGymInvite("u1", "Benvenuta!", "p1")); },
         "POST", "/api/staff/gym-invite", "",
         R"({"invitee_id":"u1","plan_id":"p1","message":"Benvenuta!"})",
         QJsonObject{{"invite_id", "i1"}}, QJsonObject{{"invite_id", "i1"}}},
        {"sendGymInvite, an empty message is left out",
         [](StaffService& s) { return resultOf(s.sendGymInvite("u1", "", "p1")); }, "POST",
         "/api/staff/gym-invite", "", R"({"invitee_id":"u1","plan_id":"p1"})",
         QJsonObject{{"invite_id", "i1"}}, QJsonObject{{"invite_id", "i1"}}},
        {"cancelGymInvite", [](StaffService& s) { return resultOf(s.cancelGymInvite("i 1")); },
         "POST", "/api/staff/gym-invite/i%201/cancel", "", "", kIgnored, kNothing},
        {"confirmGymInvitePaperwork",
         [](StaffService& s) { return resultOf(s.confirmGymInvitePaperwork("i1")); }, "POST",
         "/api/staff/gym-invite/i1/confirm-paperwork", "", "", kDeskMap, kDeskMap},
    };
    servicetable::runRows(staffServiceProvider, rows);
}

// Complements the getMembers row with malformed entries: skipping one must leave a trace in the
// log, or data would vanish from the list unnoticed.
TEST(StaffServiceDeskTest, MalformedListEntryIsLogged)
{
    TestApp app;
    StaffService service(app.api());
    // The answer has to be registered before the call is made. The default QJsonValue is a JSON
    // null, a kind of bad entry that the number and text in the table above do not cover.
    app.backend().on("GET", "/api/staff/members",
                     Reply::json(QJsonArray{QJsonObject{{"id", "a"}}, QJsonValue()}));
    // Has to exist before getMembers runs, so that the line logged while the answer is read is
    // captured.
    testutil::LogCapture log;
    const QJsonArray members = run(service.getMembers());
    // One of the two entries survives: the null is dropped, and the call still succeeds instead of
    // failing as a whole.
    EXPECT_EQ(members.size(), 1);
    // One bad entry gives exactly one line, so neither silence nor a line for the good entry
    // passes. On a mismatch the whole captured log is printed, which shows what was written
    // instead.
    EXPECT_EQ(log.linesStartingWith("[Models] skipped").size(), 1)
        << log.lines().join('\n').toStdString();
}
