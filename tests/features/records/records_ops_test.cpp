/*
 * Pins down the HTTP request behind each RecordsOps call listed here and what the caller gets
 * back. The first two tests are tables: a row pairs a call with the expected method, path and
 * body, then with the backend's answer and the expected result. The third table pairs a call with
 * an answer and the kind of error that must come out. The runners take recordsOpsProvider and the
 * finished table, so a new case is normally just a new row.
 */
#include "features/records/records_ops.h"

#include "support/service_table.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <vector>

using servicetable::Expect;
using servicetable::kIgnored;
using servicetable::kNothing;
using servicetable::resultOf;

namespace {

using OpsRow = servicetable::Row<RecordsOps>;
// Used both as the answer and as the expected result, which shows that the map reaches the caller
// unchanged.
const QJsonObject kOpsMap{{"id", "n1"}, {"title", "Spalla"}};

} // namespace

TEST(RecordsOpsTest, NotesCardsAndPersonalDataRequests)
{
    // Its list is empty, which still counts as a valid answer: the map is passed on whole.
    const QJsonObject registry{{"registry", QJsonArray{}}, {"default_eps_code", "CSEN"}};
    // Ids are encoded as one path segment, so "n/1" becomes n%2F1 and its slash cannot split the
    // path. An empty note content is still sent as "". The documents list keeps its maps and drops
    // the rest: of map, 3, map two entries remain. For the delete the answer's content plays no
    // part.
    const std::vector<OpsRow> rows{
        {"addClientNote", [](RecordsOps& s) { return resultOf(s.addClientNote("c1", "Spalla", "")); }, "POST",
         "/api/trainer/client/c1/notes", "", R"({"title":"Spalla","content":""})", kOpsMap, kOpsMap},
        {"updateNote, id percent-encoded",
         [](RecordsOps& s) { return resultOf(s.updateNote("n/1", "Spalla", "Meno carichi")); }, "PUT",
         "/api/trainer/notes/n%2F1", "", R"({"title":"Spalla","content":"Meno carichi"})", kOpsMap, kOpsMap},
        {"deleteNote", [](RecordsOps& s) { return resultOf(s.deleteNote("n1")); }, "DELETE", "/api/trainer/notes/n1",
         "", "", kIgnored, kNothing},
        {"getMembersWithDocuments, an entry that is no map skipped",
         [](RecordsOps& s) { return resultOf(s.getMembersWithDocuments()); }, "GET", "/api/staff/members/documents",
         "", "", QJsonArray{kOpsMap, 3, kOpsMap}, QJsonArray{kOpsMap, kOpsMap}},
        {"getMembersTesseramento", [](RecordsOps& s) { return resultOf(s.getMembersTesseramento()); }, "GET",
         "/api/staff/members/tesseramento", "", "", registry, registry},
        {"getEpsRegistry", [](RecordsOps& s) { return resultOf(s.getEpsRegistry()); }, "GET", "/api/staff/eps-registry",
         "", "", registry, registry},
        {"emitTessera, keys as the sheet built them",
         [](RecordsOps& s) {
             // The body is compared as text, and OJson keeps the keys in the order given here. A
             // QJsonObject would sort them and put season before tessera_number.
             OJson card = OJson::object({{"eps_code", "CSEN"},
                                         {"user_id", "u1"},
                                         {"tessera_number", "T-9"},
                                         {"season", "2025/2026"},
                                         {"status", "Attiva"}});
             return resultOf(s.emitTessera(card));
         },
         "POST", "/api/staff/tessera", "",
         R"({"eps_code":"CSEN","user_id":"u1","tessera_number":"T-9","season":"2025/2026","status":"Attiva"})",
         kOpsMap, kOpsMap},
        {"patchTessera",
         [](RecordsOps& s) {
             // Just the changed keys are sent, in this order, with status ahead of expiry_date.
             OJson changes = OJson::object({{"status", "Attiva"}, {"expiry_date", "2026-08-31"}});
             return resultOf(s.patchTessera("t/1", changes));
         },
         "PATCH", "/api/staff/tessera/t%2F1", "", R"({"status":"Attiva","expiry_date":"2026-08-31"})", kOpsMap,
         kOpsMap},
        {"updateClientAnagrafica",
         [](RecordsOps& s) {
             // The empty address must survive as "". Dropping blank values here would make it
             // impossible to clear a field.
             OJson changes = OJson::object({{"city", "Milano"}, {"address", ""}});
             return resultOf(s.updateClientAnagrafica("c1", changes));
         },
         "PATCH", "/api/staff/clients/c1/anagrafica", "", R"({"city":"Milano","address":""})", kOpsMap, kOpsMap},
    };
    servicetable::runRows(recordsOpsProvider, rows);
}

TEST(RecordsOpsTest, CertificateAndPhotoSessionRequests)
{
    // The lambdas below copy this text, so they do not depend on a reference when the runner calls
    // them later.
    const QString png = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    const QJsonObject cert{{"id", 7}, {"status", "valid"}};
    const QJsonObject session{{"token", "ps9"}, {"url", "https://x/p"}};
    // The expiry key appears when a date is given and is left out both when the argument is
    // missing and when it is blank, as with " ". File data goes out as it came, with or without
    // the data URL prefix. Upload, expiry change and delete take a client id such as m7, while
    // approve and reject take the certificate's number. Starting a photo session posts an empty
    // object "{}", whereas approving posts no body.
    const std::vector<OpsRow> rows{
        {"uploadCertificate with expiry",
         [png](RecordsOps& s) { return resultOf(s.uploadCertificate("m1", png, "cert.png", QString("2026-03-31"))); },
         "POST", "/api/staff/upload-certificate/m1", "",
         R"({"file_data":"data:image/png;base64,iVBORw0KGgo=","filename":"cert.png","expiration_date":"2026-03-31"})",
         cert, cert},
        {"uploadCertificate without expiry",
         [png](RecordsOps& s) { return resultOf(s.uploadCertificate("m1", png, "cert.png")); }, "POST",
         "/api/staff/upload-certificate/m1", "", R"({"file_data":"data:image/png;base64,iVBORw0KGgo=","filename":"cert.png"})",
         cert, cert},
        {"uploadCertificate, a blank expiry is not given",
         [png](RecordsOps& s) { return resultOf(s.uploadCertificate("m 2", png, "c.png", QString(" "))); }, "POST",
         "/api/staff/upload-certificate/m%202", "", R"({"file_data":"data:image/png;base64,iVBORw0KGgo=","filename":"c.png"})",
         cert, cert},
        {"uploadCertificate, a phone's photo data as it came",
         [](RecordsOps& s) { return resultOf(s.uploadCertificate("m1", "iVBORw0=", "certificato_medico_ada.jpg")); },
         "POST", "/api/staff/upload-certificate/m1", "", R"({"file_data":"iVBORw0=","filename":"certificato_medico_ada.jpg"})",
         cert, cert},
        {"updateCertificateExpiry addresses the client",
         [](RecordsOps& s) { return resultOf(s.updateCertificateExpiry("m7", "2025-12-31")); }, "PUT",
         "/api/staff/update-certificate/m7", "", R"({"expiration_date":"2025-12-31"})", cert, cert},
        {"approveCertificate, numeric id in decimal", [](RecordsOps& s) { return resultOf(s.approveCertificate(1024)); },
         "POST", "/api/staff/approve-certificate/1024", "", "", kIgnored, kNothing},
        {"rejectCertificate", [](RecordsOps& s) { return resultOf(s.rejectCertificate(42, "Illeggibile")); }, "POST",
         "/api/staff/reject-certificate/42", "", R"({"reason":"Illeggibile"})", kIgnored, kNothing},
        {"deleteCertificate addresses the client", [](RecordsOps& s) { return resultOf(s.deleteCertificate("m7")); },
         "DELETE", "/api/staff/delete-certificate/m7", "", "", kIgnored, kNothing},
        {"createPhotoSnapSession", [](RecordsOps& s) { return resultOf(s.createPhotoSnapSession()); }, "POST",
         "/api/staff/photo-snap-session", "", "{}", session, session},
        {"pollPhotoSnapSession", [](RecordsOps& s) { return resultOf(s.pollPhotoSnapSession("ps9")); }, "GET",
         "/api/staff/photo-snap-session/ps9/status", "", "", QJsonObject{{"status", "uploaded"}},
         QJsonObject{{"status", "uploaded"}}},
    };
    servicetable::runRows(recordsOpsProvider, rows);
}

// Separates the kinds of failure. Argument means a value was refused, path an id that cannot form
// a path, shape an answer of the wrong JSON type, and api an error status from the backend.
TEST(RecordsOpsTest, BadBodiesAndAnswersFail)
{
    // A good answer, used where the call itself must fail, so the error cannot be blamed on the
    // backend.
    const standin::Reply ok = standin::Reply::json(QJsonObject{{"id", "t1"}});
    // Blank file data is an error, although a blank expiry is merely left out. A date must be in
    // year-month-day order and must exist: 31/12/2025 fails on its form, 2025-02-30 on the
    // calendar. An empty id is refused because the path would lose its last segment and point at
    // the collection. The list [1] fails because a saved note has to be a map. The 500 must arrive
    // with both its status and its detail "boom".
    const std::vector<servicetable::ErrorRow<RecordsOps>> cases{
        {"card body a text", [](RecordsOps& s) { return resultOf(s.emitTessera(OJson("x"))); }, ok, Expect::argument},
        {"saved note a list", [](RecordsOps& s) { return resultOf(s.addClientNote("c1", "T", "")); }, standin::Reply::json(QJsonArray{1}),
         Expect::shape},
        {"note without id", [](RecordsOps& s) { return resultOf(s.deleteNote("")); }, ok, Expect::path},
        {"certificate without file data", [](RecordsOps& s) { return resultOf(s.uploadCertificate("m1", " ", "c.jpg")); },
         ok, Expect::argument},
        {"certificate expiry in Italian order",
         [](RecordsOps& s) { return resultOf(s.uploadCertificate("m1", "data:image/png;base64,iVBORw0=", "c.png", QString("31/12/2025"))); },
         ok, Expect::argument},
        {"expiry on a day that does not exist",
         [](RecordsOps& s) { return resultOf(s.updateCertificateExpiry("m1", "2025-02-30")); }, ok, Expect::argument},
        {"a failed approval reaches the caller", [](RecordsOps& s) { return resultOf(s.approveCertificate(3)); },
         standin::Reply::json(QJsonObject{{"detail", "boom"}}, 500), Expect::api, 500, "boom"},
        {"no client to delete for", [](RecordsOps& s) { return resultOf(s.deleteCertificate("")); }, ok, Expect::path},
    };
    servicetable::runErrors(recordsOpsProvider, cases);
}
