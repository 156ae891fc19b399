#pragma once

#include "features/records/record_widgets.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AuthNotifier;
class ProviderContainer;
class QLabel;
class QScrollArea;
class QStackedWidget;
class RecordsOps;

// The whole record of one client for the gym's professionals: identity, engagement, money,
// visits, appointments, waiver, personal and fiscal data, medical data, progress, program,
// cards, subscriptions, courses, consents, pipeline data and internal notes, from one read.
class ClientFullDetailsSheet : public QWidget {
    Q_OBJECT
public:
    ClientFullDetailsSheet(ProviderContainer& ref, QString clientId, QWidget* parent = nullptr);

    QString clientId() const { return m_clientId; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<QJsonObject>& details() const { return m_details; }
    // "spinner", "error" or "record".
    QString bodyState() const;
    // How many loads have stored their answer (or failure).
    int storedLoads() const { return m_storedLoads; }
    // How many loads have come back while the sheet was open, stored or not.
    int finishedLoads() const { return m_finishedLoads; }

    // Loads or reloads; only the newest of overlapping loads is stored. A reload keeps the
    // record shown until its answer arrives.
    QCoro::Task<> load();

    bool canEditTessere() const;
    bool canSeeInternalNotes() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A load's answer (or failure) was stored and shown.
    void loadFinished();

private:
    void render();
    QWidget* buildRecord();
    void openAnagraficaEditSheet();
    QCoro::Task<> editAnagrafica();

    ProviderContainer& m_ref;
    QString m_clientId;
    std::shared_ptr<RecordsOps> m_ops;
    std::shared_ptr<AuthNotifier> m_auth;
    std::optional<QJsonObject> m_details;
    QStringList m_consentOrder;
    std::optional<QString> m_error;
    bool m_loading = true;
    int m_generation = 0;
    int m_storedLoads = 0;
    int m_finishedLoads = 0;
    clientrecord::ExpandedFlags m_flags;
    QStackedWidget* m_body;
    QLabel* m_errorLabel;
    QScrollArea* m_scroll;
};

// Opens the record in a sheet over the window of context; ends when it closes.
QCoro::Task<> showClientFullDetailsSheet(QWidget* context, ProviderContainer& ref, QString clientId);
