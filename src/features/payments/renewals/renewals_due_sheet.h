#pragma once

#include "core/net/write_once.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class RenewalDeskOps;

// The rows of the renewals-due list; a row registering shows its spinner, the others stay usable.
class RenewalsDueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, TagRole, LineRole, ColorRole, BusyRole, RowRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setRows(const QJsonArray& rows);
    QJsonObject rowAt(int row) const;
    // A row is known by its member and plan; the flag outlives a reload of the list.
    void setBusy(const QString& key, bool busy);
    bool isBusy(const QString& key) const { return m_busy.contains(key); }
    static QString keyOf(const QJsonObject& row);

    static QString bucketLabel(const QString& bucket);
    static QColor bucketColor(const QString& bucket);
    // "Piano · €49,90 · scade 5 mar 2025".
    static QString lineOf(const QJsonObject& row);

private:
    QJsonArray m_rows;
    QSet<QString> m_busy;
};

// Paints one row: the bucket's bar, name and tag, the plan line, the "Registra" button.
class RenewalsDueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 68;
    static constexpr int kGap = 8;
    // Where the row's button is drawn (and taken) inside the row's rectangle.
    static QRect buttonRect(const QRect& item);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The memberships that ran out or run out within 14 days, with their counts, each registered at
// the desk after the operator picked how it was paid and confirmed the money came in.
class RenewalsDueSheet : public QWidget {
    Q_OBJECT
public:
    explicit RenewalsDueSheet(ProviderContainer& ref, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error.value_or(QString()); }
    RenewalsDueModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    // What the body shows: "spinner", "error", "empty" or "list".
    QString bodyState() const;
    QSize sizeHint() const override;

    QCoro::Task<> load();
    QCoro::Task<> registerRow(int row);

private:
    void refreshView();

    std::shared_ptr<RenewalDeskOps> m_ops;
    // The rows' renewals by intent: a retry after an unanswered one sends its key.
    WriteIntents m_intents;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_answer;
    RenewalsDueModel* m_model;
    QListView* m_list;
    QStackedWidget* m_body;
    QLabel* m_errorLabel;
    QToolButton* m_reload;
    QLabel* m_chips[3];
};

QCoro::Task<> showRenewalsDueSheet(QWidget* context, ProviderContainer& ref);

// "Come è stato pagato?": the picked method key, nothing for "Annulla" or a dismissal.
QCoro::Task<std::optional<QString>> pickRenewalPaymentMethod(QWidget* context);
// "cash" "Contanti", "pos" "POS bancario", "bank" "Bonifico", "card" "Carta (manuale)".
QString renewalDueMethodLabel(const QString& key);
