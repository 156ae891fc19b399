#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Asks the operator whether a payment taken at the desk really came in. The sheet cannot be
// tapped away. True for "Sì, pagamento ricevuto", false for "No, annulla operazione", nothing
// when closed another way: callers record the payment only on true.
QCoro::Task<std::optional<bool>> showManualPaymentConfirmation(
    QWidget* context, double amount, QString method, QString description,
    std::optional<QString> clientName = {});

// "€45,00", "€1234,50".
QString manualConfirmationAmount(double amount);
