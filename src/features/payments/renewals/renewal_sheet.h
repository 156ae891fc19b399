#pragma once

#include "core/net/write_once.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RenewalDeskOps;
class TerminalPoller;
class TextClipboard;

enum class RenewStep { plan, summary, posWaiting, qrWaiting, processing, success, error };

// The desk renewal of one member: pick a plan, see the summary, pay in cash, at the card
// terminal or by an online checkout shown as a QR code, then the outcome. onDone runs after a
// recorded renewal (also when the wizard has been closed meanwhile) and after a paid checkout.
class RenewalSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTerminalPollMs = 2000;
    static constexpr int kCheckoutPollMs = 3000;
    static constexpr int kQrSide = 200;

    RenewalSheet(ProviderContainer& ref, QString clientId, QString clientName,
                 std::optional<QString> currentPlanId, std::function<void()> onDone,
                 QWidget* parent = nullptr);
    ~RenewalSheet() override;

    RenewStep step() const { return m_step; }
    QString method() const { return m_method; }
    QString paymentMode() const { return m_paymentMode; }
    bool plansLoading() const { return m_plansLoading; }
    // The gym settings' answer (or failure) has been taken in.
    bool paymentModeLoaded() const { return m_paymentModeLoaded; }
    std::optional<QJsonObject> selectedPlan() const { return m_selected; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    QString checkoutUrl() const { return m_checkoutUrl; }
    QString terminalPaymentId() const { return m_terminalId; }
    bool terminalTestMode() const { return m_terminalTestMode; }
    std::shared_ptr<TerminalPoller> terminalPoller() const { return m_terminalPoll; }
    std::shared_ptr<TerminalPoller> checkoutPoller() const { return m_checkoutPoll; }

    QSize sizeHint() const override;

private:
    QCoro::Task<> loadPlans();
    QCoro::Task<> loadPaymentMode();
    QCoro::Task<> submitRenewal();
    QCoro::Task<> finalizeRenewal(QJsonObject plan, std::optional<QString> intentId);
    QCoro::Task<> startPosPayment(QJsonObject plan);
    QCoro::Task<> startQrCheckout(QJsonObject plan);
    void cancelPosPayment();
    QCoro::Task<> cancelFollowedPayment();
    void cancelQrCheckout();
    void retry();
    void closeSheet();
    void goTo(RenewStep step);
    void fail(const QString& text);

    void rebuild();
    void buildHeader();
    QWidget* buildStepBody();
    void buildFooter();
    QWidget* buildPlanStep();
    QWidget* buildSummaryStep();
    QWidget* buildPosStep();
    QWidget* buildQrStep();
    QWidget* buildProcessingStep();
    QWidget* buildSuccessStep();
    QWidget* buildErrorStep();

    ProviderContainer& m_ref;
    std::shared_ptr<RenewalDeskOps> m_ops;
    std::shared_ptr<TextClipboard> m_clipboard;
    QString m_clientId;
    QString m_clientName;
    std::optional<QString> m_currentPlanId;
    std::function<void()> m_onDone;

    QJsonArray m_plans;
    bool m_plansLoading = true;
    std::optional<QString> m_planError;
    std::optional<QJsonObject> m_selected;
    QString m_method = QStringLiteral("cash");
    QString m_paymentMode = QStringLiteral("stripe");
    bool m_paymentModeLoaded = false;
    RenewStep m_step = RenewStep::plan;
    std::optional<QJsonObject> m_result;
    std::optional<QString> m_errorText;

    std::shared_ptr<TerminalPoller> m_terminalPoll;
    std::shared_ptr<TerminalPoller> m_checkoutPoll;
    QString m_terminalId;
    bool m_terminalTestMode = false;
    QString m_checkoutUrl;
    QString m_checkoutSession;
    // A terminal payment taken whose renewal failed: "Riprova" records it again, never a second
    // charge.
    std::optional<QString> m_paidIntentId;
    std::optional<QJsonObject> m_paidPlan;
    // The keys of the renewal, the terminal charge and the checkout: a retry of the same intent
    // ("Riprova" then "Conferma") sends the same one.
    WriteIntent m_renewIntent;
    WriteIntent m_startIntent;
    WriteIntent m_checkoutIntent;

    QLabel* m_accentBar = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_footer = nullptr;
    QVBoxLayout* m_column = nullptr;
};

// Shows the wizard as a bottom sheet; ends when it is closed (the caller need not wait).
QCoro::Task<> showRenewalSheet(QWidget* context, ProviderContainer& ref, QString clientId,
                               QString clientName, std::optional<QString> currentPlanId,
                               std::function<void()> onDone);
