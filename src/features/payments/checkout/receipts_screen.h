#pragma once

#include "features/payments/checkout/memberships_host.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QListView>
#include <QStyledItemDelegate>

class ClientMessagingOps;
class QStackedWidget;
class QScrollArea;
class ProgressRing;

// The rows of "Ricevute": one receipt map each, in the backend's order.
class ReceiptsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { subtitleRole = Qt::UserRole + 1, amountRole, sportivaRole, urlRole };
    using QAbstractListModel::QAbstractListModel;
    void setReceipts(const QJsonArray& receipts);
    const QJsonArray& receipts() const { return m_receipts; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static QString titleText(const QJsonObject& receipt);
    // "R-12  ·  5 mar 2025", the date alone without a code.
    static QString subtitleText(const QJsonObject& receipt);
    // "€19.99", "GBP 5.00"; "" when amount_cents is no whole number.
    static QString amountText(const QJsonObject& receipt);

private:
    QJsonArray m_receipts;
};

class ReceiptDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kReceiptRowHeight = 68;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Ricevute": the client's receipts, each opening the hosted receipt page in the browser;
// pulled down past its top (a mouse drag or the wheel) it loads again.
class ReceiptsScreen : public CheckoutPage {
    Q_OBJECT
public:
    static constexpr int kPullThreshold = 80;

    explicit ReceiptsScreen(ProviderContainer& ref, QWidget* parent = nullptr);

    QCoro::Task<> load();
    void openReceipt(int row);

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    // "spinner", "empty" or "list".
    QString areaState() const;
    QListView* listView() const { return m_list; }
    QScrollArea* emptyArea() const { return m_empty; }
    ReceiptsModel* model() const { return m_model; }

Q_SIGNALS:
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showArea();
    void pulled(int distance);

    ProviderContainer& m_ref;
    std::shared_ptr<ClientMessagingOps> m_ops;
    bool m_loading = true;
    bool m_refreshing = false;
    QStackedWidget* m_stack;
    ProgressRing* m_spinner;
    ProgressRing* m_pullIndicator;
    QScrollArea* m_empty;
    QListView* m_list;
    ReceiptsModel* m_model;
    bool m_pressed = false;
    int m_pressY = 0;
    int m_wheelPull = 0;
};

// Pushes "Ricevute" over the window of context and ends when it closes.
QCoro::Task<> openReceiptsScreen(QWidget* context, ProviderContainer& ref);
