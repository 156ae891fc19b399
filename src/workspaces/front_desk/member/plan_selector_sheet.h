#pragma once

#include "core/net/write_once.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class StaffService;
class TerminalPoller;
class TimerSource;
class QVBoxLayout;

// The front desk assigns a plan to a member, or changes it: a member without a subscription
// gets the plan at once; otherwise the change is priced, confirmed and paid in cash or on the
// card terminal, whose payment is followed until it succeeds and then finalised. One terminal
// payment is live at a time: cancelling, retrying, a late start answer and closing the sheet
// cancel the one left behind. Snackbars go to the screen that opened the sheet.
class PlanSelectorSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStatusInterval{2000};
    static constexpr std::chrono::minutes kMaxTerminalWait{5};

    PlanSelectorSheet(ProviderContainer& ref, QJsonArray plans, QString clientId,
                      bool hasSubscription, std::function<void()> onChanged,
                      QWidget* parentContext, QWidget* parent = nullptr);
    ~PlanSelectorSheet() override;
    QSize sizeHint() const override;

    // Opens the sheet over context; ends when it closes.
    static QCoro::Task<> open(ProviderContainer& ref, QWidget* context, QJsonArray plans,
                              QString clientId, bool hasSubscription,
                              std::function<void()> onChanged);

    // The state the views follow.
    std::optional<QJsonObject> selectedPlan() const { return m_selectedPlan; }
    QString paymentMethod() const { return m_paymentMethod; }
    QString posStatus() const { return m_posStatus; }
    QString posError() const { return m_posError; }
    QString paymentIntentId() const { return m_paymentIntentId; }
    bool isBusy() const { return m_busy; }
    bool isTestMode() const { return m_isTestMode; }
    std::shared_ptr<TerminalPoller> terminalPoller() const { return m_poller; }
    bool isStartInFlight() const { return m_startsInFlight > 0; }
    // A subscription or change got no answer: nothing more is sent until the member is checked.
    bool isOutcomeUnknown() const { return m_outcomeUnknown; }
    bool isChecking() const { return m_checking; }

    // The text on a plan card's right: "€29.90/mese", "€189/3 mesi".
    static QString planPriceLabel(const QJsonObject& plan);
    static QString planIdText(const QJsonObject& plan);

private:
    void rebuild();
    QWidget* buildPlanList();
    QWidget* buildConfirmation();
    QWidget* buildPosProcessing();

    QCoro::Task<> selectPlan(QJsonObject plan);
    void confirmChange();
    // An unanswered write: its outcome is said unknown, the member is checked before a retry.
    void showUnknownOutcome(const QJsonObject& plan, const QString& intent);
    QCoro::Task<> finalizeChange(QString method, QString paidIntentId);
    QCoro::Task<> startTerminalPayment(double amount);
    void cancelPosPayment();
    QCoro::Task<> cancelFollowedPayment();
    // Back to the payment choice, no terminal payment followed.
    void leavePosPayment();
    // The sheet goes (closed or deleted): its terminal payment is cancelled, or recorded when paid.
    void leaveOnClose();
    void retryPosPayment();
    QCoro::Task<> simulateCardTap();
    void backToList();
    // Re-reads the member: a write whose answer never came shows whether it was applied.
    QCoro::Task<> checkMember();
    bool checkFirst(const QString& intent, const QJsonObject& plan);
    QWidget* buildUnknownOutcome(QWidget* parent);
    double amountDue() const;
    void snack(const QString& message, bool isError);
    void closeSheet();

    std::shared_ptr<StaffService> m_service;
    std::shared_ptr<TerminalPoller> m_poller;
    QJsonArray m_plans;
    QString m_clientId;
    bool m_hasSubscription;
    std::function<void()> m_onChanged;
    QPointer<QWidget> m_parentContext;

    std::optional<QJsonObject> m_selectedPlan;
    bool m_left = false;
    std::optional<QJsonObject> m_preview;
    QString m_paymentMethod = QStringLiteral("cash");
    bool m_busy = false;
    QString m_posStatus;
    QString m_paymentIntentId;
    bool m_isTestMode = false;
    QString m_posError;
    // The card payment that paid the change, once it succeeded: a failed change is retried
    // with it, never charged again.
    QString m_paidIntentId;
    bool m_changeFailedAfterPayment = false;
    bool m_simulating = false;
    // Terminal starts whose answer has not come yet: at most one.
    int m_startsInFlight = 0;
    // The keys of the subscriptions, changes and terminal charges by intent, shared with the
    // desk's other sheets: a retry of the same intent sends the same one.
    std::shared_ptr<WriteIntents> m_intents;
    bool m_outcomeUnknown = false;
    bool m_checking = false;
    // The plan and the intent of the unanswered write.
    QJsonObject m_unknownPlan;
    QString m_unknownIntent;
    // Unanswered intents the member was checked for: the next try sends them.
    QSet<QString> m_checkedIntents;

    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_view;
};
