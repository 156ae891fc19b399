#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>

#include <optional>
#include <utility>

class ClientAccountOps;
class QVBoxLayout;

namespace consentmanagement {
// "7/3/2025" for a grant given on that day (its UTC day when the time carries a zone, the day as
// written otherwise); "" when missing or unreadable.
QString grantDate(const QJsonValue& grantedAt);
} // namespace consentmanagement

// "Gestione Consensi": the client's grants to trainers and nutritionists, waiting ("Da
// confermare"), active (one switch per scope) and revoked. Each grant's scope changes go one
// request at a time, each built from the scopes the previous answer left, so quick flips lose
// nothing.
class ConsentManagementSheet : public QWidget {
    Q_OBJECT
public:
    explicit ConsentManagementSheet(std::shared_ptr<ClientAccountOps> service, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QStringList sectionTitles() const;
    // The held scopes of a grant, by its id.
    QStringList scopesOf(qint64 id) const;
    bool isBusy(qint64 id, const QString& key) const;

    void toggleScope(qint64 id, const QString& key, bool on);
    QCoro::Task<> revokeConsent(qint64 id);
    QCoro::Task<> completePendingConsent(qint64 id);
    QCoro::Task<> loadConsents();

Q_SIGNALS:
    void consentsLoaded();
    void grantSettled(qint64 id);
    void revokeEnded(bool revoked);
    void completeEnded(bool granted);

private:
    QCoro::Task<> sendScopes(qint64 id);
    std::optional<QJsonObject> grant(qint64 id) const;
    void setScopes(qint64 id, const QStringList& scopes);
    void redraw();
    QWidget* pendingTile(const QJsonObject& g, QWidget* parent);
    QWidget* grantTile(const QJsonObject& g, bool active, QWidget* parent);

    std::shared_ptr<ClientAccountOps> m_service;
    bool m_loading = true;
    std::optional<QJsonArray> m_grants;
    QString m_error;
    QSet<QString> m_busy;
    // Flips waiting behind a grant's request in flight, in the order made.
    QMap<qint64, QList<std::pair<QString, bool>>> m_queued;
    QSet<qint64> m_sending;
    QVBoxLayout* m_body = nullptr;
    QList<QWidget*> m_sectionHeaders;
};

// Opens the sheet over context (the settings' "Gestione Consensi").
QCoro::Task<> showConsentManagement(QWidget* context, class ProviderContainer& ref);
