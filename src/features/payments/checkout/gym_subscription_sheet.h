#pragma once

#include "core/net/write_once.h"

#include "core/platform/provider_decl.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class ClientMessagingOps;
class PrimaryButton;
class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;

// The client's membership at his gym: plan, status and dates, the cancellation at the end of
// the paid period, the payment history and, without a membership, the gym's plans with an
// online renewal. afterChange runs after a successful cancellation. Ends when the sheet closes.
QCoro::Task<> showGymSubscriptionSheet(QWidget* context, ProviderContainer& ref, QString gymId,
                                       std::function<void()> afterChange);

class GymSubscriptionSheet : public QWidget {
    Q_OBJECT
public:
    GymSubscriptionSheet(ProviderContainer& ref, QString gymId, std::function<void()> afterChange,
                         QWidget* parent = nullptr);

    QCoro::Task<> loadMembership();
    QCoro::Task<> loadPlans();
    QCoro::Task<> renew(QString planId);
    QCoro::Task<> cancelMembership();
    QCoro::Task<> openHistory();

    bool isLoading() const { return m_loading; }
    const std::optional<QJsonObject>& membership() const { return m_membership; }
    const QJsonArray& plans() const { return m_plans; }
    std::optional<QString> renewingPlan() const { return m_renewing; }
    // "spinner", "empty" or "body".
    QString areaState() const;

Q_SIGNALS:
    void membershipLoaded();
    void plansLoaded();
    void renewFinished();
    void cancelFinished(bool ok);

private:
    void rebuild();
    QWidget* buildBody();
    QWidget* buildEmpty();
    QWidget* buildPlanCard(const QJsonObject& plan, QWidget* parent);

    ProviderContainer& m_ref;
    std::shared_ptr<ClientMessagingOps> m_ops;
    QString m_gymId;
    std::function<void()> m_afterChange;
    bool m_loading = true;
    bool m_cancelling = false;
    std::optional<QJsonObject> m_membership;
    QJsonArray m_plans;
    std::optional<QString> m_renewing;
    // The online renewal's key: asked again after an unanswered request, it is sent again.
    WriteIntent m_renewIntent;
    QVBoxLayout* m_area = nullptr;
    QPointer<QWidget> m_current;
};

// The rows of the payment history: one payment map each.
class PaymentHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { amountRole = Qt::UserRole + 1, dateRole, statusRole, paidRole };
    using QAbstractListModel::QAbstractListModel;
    void setPayments(const QJsonArray& payments);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "€49.00", "CHF 20.00", "—".
    static QString amountText(const QJsonObject& payment);
    // From paid_at, else created_at: "05/03/2025", the raw text, or "—".
    static QString dateText(const QJsonObject& payment);
    static bool isPaid(const QJsonObject& payment);

private:
    QJsonArray m_payments;
};

class PaymentHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPaymentRowHeight = 60;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class PaymentHistorySheet : public QWidget {
    Q_OBJECT
public:
    PaymentHistorySheet(ProviderContainer& ref, QString gymId, QWidget* parent = nullptr);
    QCoro::Task<> load();
    // "spinner", "error", "empty" or "list".
    QString areaState() const { return m_state; }
    QListView* listView() const { return m_list; }
    PaymentHistoryModel* model() const { return m_model; }

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showState(const QString& state);
    void fitList();

    std::shared_ptr<ClientMessagingOps> m_ops;
    QString m_gymId;
    QString m_state = QStringLiteral("spinner");
    QLabel* m_message;
    QWidget* m_spinner;
    QListView* m_list;
    PaymentHistoryModel* m_model;
};
