#pragma once

#include "core/platform/provider_decl.h"
#include "kit/draggable_sheet_frame.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class ArmedTimer;
class TimerSource;
class ProgressRing;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// The former members found: one row per record, with its picture once loaded.
class FormerMemberModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { recordRole = Qt::UserRole + 1, usernameRole, emailRole, pictureRole };
    using QAbstractListModel::QAbstractListModel;

    void setRecords(const QJsonArray& records);
    QJsonObject record(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_records;
    QHash<QString, QImage> m_pictures;
};

// Paints a former member's row: avatar (radius 22), username in bold, e-mail under it, and the
// chip "Riattiva" at the end, in a box with corners rounded by 12.
class FormerMemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kRowGap = 8;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The search of the gym's former members, opened from the registration wizard: a pause of
// 400 ms after typing sends one search; only the answer for the text in the field fills the
// list. A tap on a row asks to reactivate that member; a reactivation closes the sheet and
// runs onReactivated.
class ReactivateSearchSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 400;

    ReactivateSearchSheet(ProviderContainer& ref, std::function<void()> onReactivated, QWidget* parent = nullptr);
    ~ReactivateSearchSheet() override;

    static QCoro::Task<> open(QWidget* context, ProviderContainer& ref, std::function<void()> onReactivated);

    QLineEdit* searchField() const { return m_field; }
    QListView* list() const { return m_list; }
    FormerMemberModel* results() const { return m_model; }
    bool isSearching() const { return m_searching; }
    bool hasPendingSearch() const { return bool(m_debounce); }
    // The grey text shown with no results.
    QString emptyText() const;

    void onSearchChanged(const QString& text);
    QCoro::Task<> search(QString text);
    QCoro::Task<> reactivate(QJsonObject record);

private:
    void refresh();

    ProviderContainer& m_ref;
    std::function<void()> m_onReactivated;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_debounce;
    // Each search sent takes the next number; an answer counts only if it is the newest one
    // and its text is still the field's.
    quint64 m_sent = 0;
    bool m_searching = false;
    bool m_reactivating = false;

    QLineEdit* m_field;
    ProgressRing* m_ring;
    QStackedWidget* m_body;
    QLabel* m_empty;
    QListView* m_list;
    FormerMemberModel* m_model;
};
