#pragma once

#include "features/payments/fiscal/local_printer_service.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class HostedDbClient;
class RealtimeChannel;
class FiscalPrintRegistry;

struct FiscalAutoPrintEvent {
    QString paymentId;
    bool success = false;
    std::optional<QString> receiptNumber;
    std::optional<QString> errorMessage;
};

// Prints, once, every payment of the signed-in user's gym that the backend marks
// "pending_local", as its row changes on the realtime channel "fiscal-auto-print".
class FiscalAutoPrintService : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<QJsonObject>()>;
    using Printer = std::function<QCoro::Task<LocalPrintResult>(QString paymentId, QJsonObject row,
                                                                QString printerIp,
                                                                QString printerModel)>;
    using OnEvent = std::function<void(const FiscalAutoPrintEvent&)>;

    // Where it listens: the hosted database (may be uninitialised), the gym whose rows it
    // prints, and that gym's print registry.
    struct Scope {
        std::shared_ptr<HostedDbClient> hostedDb;
        QString gymId;
        std::shared_ptr<FiscalPrintRegistry> registry;
    };

    FiscalAutoPrintService(std::shared_ptr<FiscalBackend> backend, OnEvent onEvent, Scope scope,
                           RtDriverOptions driverOptions = {}, QObject* parent = nullptr);
    static std::unique_ptr<FiscalAutoPrintService>
    withDelegates(Loader loader, OnEvent onEvent, Printer printer, Scope scope);
    ~FiscalAutoPrintService() override;

    // True when listening, false when dormant; at most once until stop().
    QCoro::Task<bool> start();
    QCoro::Task<> stop();
    void handlePaymentEvent(const QJsonObject& record);

    bool isListening() const { return !m_channel.isNull(); }

private:
    FiscalAutoPrintService(Loader loader, OnEvent onEvent, Printer printer, Scope scope,
                           QObject* parent);
    QCoro::Task<> drivePrint(QString paymentId, QJsonObject row);

    Loader m_loader;
    Printer m_printer;
    OnEvent m_onEvent;
    Scope m_scope;
    QPointer<RealtimeChannel> m_channel;
    QString m_printerIp;
    QString m_printerModel;
    bool m_started = false;
};
