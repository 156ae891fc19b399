#pragma once

#include "features/payments/ledger/ledger_format.h"
#include "features/payments/ledger/ledger_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AppSheet;
class ArmedTimer;
class FiscalPrintRegistry;
class ProgressRing;
class ProviderContainer;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

// The rows of "Transazioni recenti". The refunded ids come with the answer (gathered once per
// load); a row is decoded and described when it is first asked for (painted, clicked), so a
// long answer's first frame decodes only the rows it shows.
class LedgerRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::shared_ptr<const ledger::PayoutsAnswer> answer, bool ownerMode);
    const ledger::LedgerRow& rowAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const ledger::PayoutsAnswer> m_answer;
    bool m_owner = false;
    mutable std::vector<std::unique_ptr<ledger::LedgerRow>> m_described;
};

// One painted row: source square, description, the chips line, the amount and the menu button
// (or the small open-in-new marker).
class LedgerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kLedgerRowHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;
    // Where the "Azioni" button sits in a row's rectangle.
    static QRect menuButtonRect(const QRect& rowRect);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The payments ledger of a gym owner or of a professional who collects payments himself: the
// month and total tiles, then the recent transactions with their receipt sheet and, for the
// owner, the row actions (refund, re-fiscalisation, local print).
class LumoraDataSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMaxHeight = 260;

    static LumoraDataSummary* owner(ProviderContainer& ref, QWidget* parent = nullptr);
    static LumoraDataSummary* professional(ProviderContainer& ref, QWidget* parent = nullptr);

    ~LumoraDataSummary() override;

    LedgerMode mode() const { return m_mode; }
    QCoro::Task<> load();

    bool isLoading() const { return m_loading; }
    // The loaded answer's members but its rows (see transfers()).
    const std::optional<QJsonObject>& payouts() const;
    std::optional<QString> errorDetail() const { return m_error; }
    QList<QJsonObject> transfers() const;
    double amount(const char* key) const;
    // "loading", "error" or "content".
    QString areaState() const;

    QListView* listView() const { return m_list; }
    LedgerRowsModel* model() const { return m_model; }
    QLabel* errorLabel() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* emptyLabel() const { return m_empty; }
    // Title, amount and split line of each tile.
    QStringList monthTileTexts() const;
    QStringList totalTileTexts() const;

    struct MenuItem {
        QString value;   // "receipt", "print_local", "refund", "retry_fiscal"
        QString text;
        QColor color;
        bool enabled = true;
    };
    QList<MenuItem> menuItems(int row) const;
    // Pops the "Azioni" menu of a row up (not modal); nullptr when the row offers none.
    QMenu* openActionsMenu(int row, const QPoint& globalPos = {});
    void runMenuAction(int row, const QString& value);

    AppSheet* openReceiptSheet(int row);
    AppSheet* showRefundDialog(int row);
    QCoro::Task<> retryFiscalize(QString paymentId);
    QCoro::Task<> printLocalReceipt(QString paymentId, QJsonObject row);
    QCoro::Task<> downloadReceiptPdf(QJsonObject row);
    // https only; anything else, or a failed open, shows "Impossibile aprire la ricevuta".
    void openReceipt(const QString& address);
    bool isRowBusy(const QString& paymentId) const { return m_busyIds.contains(paymentId); }

Q_SIGNALS:
    void loadFinished();
    void actionFinished(const QString& paymentId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LumoraDataSummary(LedgerMode mode, ProviderContainer& ref, QWidget* parent);
    void showState();
    void fillContent();
    void snack(const QString& text, const QColor& background);
    std::shared_ptr<FiscalPrintRegistry> registry() const;
    void setRowBusy(const QString& paymentId, bool busy);

    LedgerMode m_mode;
    ProviderContainer& m_ref;
    std::shared_ptr<LedgerService> m_service;
    bool m_loading = true;
    // Each load's number: only the latest one's answer is shown.
    quint64 m_loadSerial = 0;
    std::shared_ptr<const ledger::PayoutsAnswer> m_answer;
    std::optional<QString> m_error;
    QSet<QString> m_busyIds;
    std::unique_ptr<ArmedTimer> m_reloadTimer;

    QStackedWidget* m_stack;
    ProgressRing* m_spinner;
    QLabel* m_errorText;
    QPushButton* m_retry;
    QWidget* m_monthTile;
    QWidget* m_totalTile;
    QLabel* m_empty;
    QListView* m_list;
    LedgerRowsModel* m_model;
};
