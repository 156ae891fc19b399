#pragma once

#include "core/models/client_profile.h"
#include "core/models/onboarding_answers.h"
#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ApiClient;

// The strength answer, with the keys of its "categories" in the order the backend sent them.
struct StrengthProgressAnswer {
    QJsonObject data;
    QStringList categoryOrder;
};
// The keys of the object under a top-level member of a JSON text, as written; empty when the
// text holds no such object.
QStringList jsonMemberKeyOrder(const QByteArray& json, const QString& member);

// Client operations: account, profile, progress, privacy, consents, certificate, support and
// credential recovery.
class ClientAccountOps {
public:
    explicit ClientAccountOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    // Account, profile and progress
    QCoro::Task<ClientProfile> getClientData();
    QCoro::Task<> updateProfile(OJson fields);
    QCoro::Task<QJsonObject> uploadProfilePicture(QByteArray bytes, QString fileName);
    QCoro::Task<> completeOnboarding(OnboardingAnswers answers = {});
    QCoro::Task<QJsonObject> setWeightGoal(double weightKg);
    QCoro::Task<QJsonObject> logWeight(double weightKg);
    QCoro::Task<QJsonObject> getWeightHistory(QString period);
    QCoro::Task<QJsonObject> getStrengthProgress(QString period);
    QCoro::Task<StrengthProgressAnswer> getStrengthProgressInOrder(QString period);
    QCoro::Task<QJsonObject> getPhysiquePhotos();
    QCoro::Task<QJsonObject> uploadPhysiquePhotoBytes(QByteArray bytes, QString fileName,
                                                      QString photoDate,
                                                      std::optional<QString> title = {});
    QCoro::Task<bool> toggleFavoritePhysiquePhoto(qint64 photoId);
    QCoro::Task<> deletePhysiquePhoto(qint64 photoId);
    QCoro::Task<QJsonObject> setQuestCompletion(qint64 questIndex, bool completed);
    QCoro::Task<QJsonObject> generateAccessToken();

    // Privacy, consent, certificate and account
    QCoro::Task<QString> getPrivacyMode();
    QCoro::Task<> setPrivacyMode(QString mode);
    QCoro::Task<QJsonArray> getConsents();
    QCoro::Task<QJsonObject> grantConsent(QString professionalId, QStringList scopes,
                                          std::optional<QString> consentTextVersion = {});
    QCoro::Task<QJsonObject> revokeConsent(qint64 consentId);
    QCoro::Task<QJsonObject> checkConsent(QString professionalId);
    QCoro::Task<QJsonObject> getMyCertificate();
    QCoro::Task<QJsonObject> uploadCertificate(QByteArray bytes, QString fileName,
                                               QString expirationDate);
    QCoro::Task<QJsonObject> exportMyData();
    QCoro::Task<QJsonObject> leaveGym();

protected:
    std::shared_ptr<ApiClient> m_api;
};
