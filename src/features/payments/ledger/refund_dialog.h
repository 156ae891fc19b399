#pragma once

#include "core/net/write_once.h"

#include "features/payments/ledger/ledger_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ProgressRing;

// "Rimborsa pagamento": a full or partial refund of one ledger row, with its reason. It closes
// with true after a refund, false on "Annulla".
class RefundDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefundDialogWidth = 380;
    RefundDialog(QJsonObject row, std::shared_ptr<LedgerService> service, QWidget* parent = nullptr);

    QCoro::Task<> submit();
    QSize sizeHint() const override;

    bool isPartial() const { return m_partial; }
    void setPartial(bool partial);
    QString reason() const { return m_reason; }
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> error() const { return m_error; }
    double maxAmount() const { return m_maxAmount; }

    QPushButton* totalChip() const { return m_totalChip; }
    QPushButton* partialChip() const { return m_partialChip; }
    QLineEdit* amountField() const { return m_amountCtrl; }
    QComboBox* reasonBox() const { return m_reasonBox; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* errorLabel() const { return m_errorLabel; }

private:
    void refresh();
    void setError(std::optional<QString> error);

    std::shared_ptr<LedgerService> m_service;
    // The refund's key: a retry after an unanswered one sends it again, whatever the amount, so
    // the backend never refunds twice.
    WriteIntent m_refundIntent;
    bool m_partial = false;
    QString m_reason = QStringLiteral("requested_by_customer");
    bool m_submitting = false;
    std::optional<QString> m_error;
    double m_maxAmount = 0;
    QString m_paymentId;
    QString m_description;
    QString m_clientLabel;

    QPushButton* m_totalChip;
    QPushButton* m_partialChip;
    QWidget* m_amountBox;
    QLineEdit* m_amountCtrl;
    QComboBox* m_reasonBox;
    QLabel* m_errorLabel;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    ProgressRing* m_ring;
};
