/*
 * Defines two cached reads of the gym's member lists, both fetched through RecordsOps. Each ties
 * an endpoint to the call that answers it and to a mapper for the body's shape: an object for the
 * membership cards, an array for the documents.
 */
#include "features/records/member_documents_provider.h"

#include "core/state/cached_read.h"
#include "features/records/member_documents_endpoints.h"
#include "features/records/records_ops.h"

using namespace cachedread;

const AsyncProvider<QJsonObject> staffMembersTesseramentoProvider = make<RecordsOps, QJsonObject>(
    QStringLiteral("staffMembersTesseramentoProvider"), kStaffMembersTesseramento, &recordsOpsProvider,
    [](auto& s) { return s.getMembersTesseramento(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> staffMembersDocumentsProvider = make<RecordsOps, QJsonArray>(
    QStringLiteral("staffMembersDocumentsProvider"), kStaffMembersDocuments, &recordsOpsProvider,
    [](auto& s) { return s.getMembersWithDocuments(); }, mapListBody, kShort);
