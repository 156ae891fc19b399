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
const QJsonObject kOpsMap{{"id", "n1"}, {"title", "Spalla"}};

} // namespace

TEST(RecordsOpsTest, NotesCardsAndPersonalDataRequests)
{
    const QJsonObject registry{{"registry", QJsonArray{}}, {"default_eps_code", "CSEN"}};
    const std::vector<OpsRow> rows{
        {"addClientNote", [](RecordsOps& s) { return resultOf(s.addClientNote("c1", "Spalla", "")); }, "POST",
         "/api/trainer/client/c1/notes", "", R"({"title":"Spalla","content":""})", kOpsMap, kOpsMap},
        {"updateNote, id percent-encoded",
         [](RecordsOps& s) { return resultOf(s.updateNote("n/1", "Spalla", "Meno carichi")); }, "PUT",
         "/api/trainer/notes/n%2F1", "", R"({"title":"Spalla","content":"Meno carichi"})", kOpsMap, kOpsMap},
        {"deleteNote", [](RecordsOps& s) { return resultOf(s.deleteNote("n1")); }, "DELETE", "/api/trainer/notes/n1",
         "", "", kIgnored, kNothing},
        {"getEpsRegistry", [](RecordsOps& s) { return resultOf(s.getEpsRegistry()); }, "GET", "/api/staff/eps-registry",
         "", "", registry, registry},
        {"emitTessera, keys as the sheet built them",
         [](RecordsOps& s) {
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
             OJson changes = OJson::object({{"status", "Attiva"}, {"expiry_date", "2026-08-31"}});
             return resultOf(s.patchTessera("t/1", changes));
         },
         "PATCH", "/api/staff/tessera/t%2F1", "", R"({"status":"Attiva","expiry_date":"2026-08-31"})", kOpsMap,
         kOpsMap},
        {"updateClientAnagrafica",
         [](RecordsOps& s) {
             OJson changes = OJson::object({{"city", "Milano"}, {"address", ""}});
             return resultOf(s.updateClientAnagrafica("c1", changes));
         },
         "PATCH", "/api/staff/clients/c1/anagrafica", "", R"({"city":"Milano","address":""})", kOpsMap, kOpsMap},
    };
    servicetable::runRows(recordsOpsProvider, rows);
}

TEST(RecordsOpsTest, BadBodiesAndAnswersFail)
{
    const standin::Reply ok = standin::Reply::json(QJsonObject{{"id", "t1"}});
    const std::vector<servicetable::ErrorRow<RecordsOps>> cases{
        {"card body a text", [](RecordsOps& s) { return resultOf(s.emitTessera(OJson("x"))); }, ok, Expect::argument},
        {"saved note a list", [](RecordsOps& s) { return resultOf(s.addClientNote("c1", "T", "")); }, standin::Reply::json(QJsonArray{1}),
         Expect::shape},
        {"note without id", [](RecordsOps& s) { return resultOf(s.deleteNote("")); }, ok, Expect::path},
    };
    servicetable::runErrors(recordsOpsProvider, cases);
}
