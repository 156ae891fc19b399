#pragma once

#include "core/net/api_client.h"
#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The full details of one client, and the order in which the answer lists the consents
// imported from the previous management software (QJsonObject sorts its keys).
struct ClientFullDetailsAnswer {
    QJsonObject details;
    QStringList migrationConsentOrder;
};

// The client record's reads and edits: the whole record of one client, one signed waiver, the
// internal notes, the personal data and the membership cards. The workspaces that open the
// record share these; the feature needs no workspace's service.
class RecordsOps {
public:
    explicit RecordsOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    // A body that is no JSON object fails as a shape error.
    // Handed over by pointer: GCC 12 mis-builds a coroutine result of this struct's shape.
    QCoro::Task<std::shared_ptr<const ClientFullDetailsAnswer>> getClientFullDetails(QString clientId);
    QCoro::Task<QJsonObject> getWaiver(QString waiverId);

    // Internal notes, the same paths for every role; title and content are sent as given.
    QCoro::Task<QJsonObject> addClientNote(QString clientId, QString title, QString content);
    QCoro::Task<QJsonObject> updateNote(QString noteId, QString title, QString content);
    QCoro::Task<> deleteNote(QString noteId);

    // The gym's members with their certificate and waiver (a list of maps; an entry that is
    // not a map is skipped), and with their membership cards (a map).
    QCoro::Task<QJsonArray> getMembersWithDocuments();
    QCoro::Task<QJsonObject> getMembersTesseramento();

    // Membership cards and personal data (the maps are sent as built).
    // registry, default_eps_code, current_season.
    QCoro::Task<QJsonObject> getEpsRegistry();
    QCoro::Task<QJsonObject> emitTessera(OJson card);
    QCoro::Task<QJsonObject> patchTessera(QString cardId, OJson changes);
    // Only the changed personal-data fields.
    QCoro::Task<QJsonObject> updateClientAnagrafica(QString clientId, OJson changes);

    // Medical certificates. Upload, expiry and deletion address the client, approval and
    // rejection the certificate's own id. Days are "YYYY-MM-DD"; a blank expirationDate counts
    // as not given. fileData is a data URL or a phone's photo data, sent as it comes (not empty).
    QCoro::Task<QJsonObject> uploadCertificate(QString clientId, QString fileData, QString fileName,
                                               std::optional<QString> expirationDate = std::nullopt);
    // The answer may carry the certificate's new "status".
    QCoro::Task<QJsonObject> updateCertificateExpiry(QString clientId, QString expiryDay);
    QCoro::Task<> approveCertificate(qint64 certificateId);
    QCoro::Task<> rejectCertificate(qint64 certificateId, QString reason);
    QCoro::Task<> deleteCertificate(QString clientId);

    // A photo taken on a phone: the session's token and url, then its status ("uploaded" when
    // done, with photo_data).
    QCoro::Task<QJsonObject> createPhotoSnapSession();
    QCoro::Task<QJsonObject> pollPhotoSnapSession(QString sessionId);

private:
    std::shared_ptr<ApiClient> m_api;
};

extern const Provider<RecordsOps> recordsOpsProvider;
