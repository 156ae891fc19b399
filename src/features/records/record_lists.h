#pragma once

#include "features/records/record_format.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace clientrecord {

// One painted card of a record's list: a subscription, an appointment, a lesson, a note.
struct RecordListItem {
    enum Kind { subscriptionCard, visitCard, noteCard };
    Kind kind = visitCard;
    // subscription: title, price (right), period, badge; expanded: the key-value lines.
    // visit: left (date, time), middle (name, type), badge, right (price, payment), note.
    // note: title (left1), the content (note), the author line (left2); a pencil and a bin when
    // actions is set.
    QString left1, left2, mid1, mid2, right1, right2, note;
    std::optional<RecordBadge> badge;
    RecordRows lines;
    bool tinted = false;
    bool expanded = false;
    bool actions = false;
};

class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TextRole = Qt::UserRole + 1, BadgeRole, BadgeColorRole, ExpandedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setItems(QList<RecordListItem> items);
    const RecordListItem& item(int row) const { return m_items.at(row); }
    // Flips a subscription card; the list lays itself out again.
    void toggle(int row);

private:
    QList<RecordListItem> m_items;
};

class RecordListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The parts of a card a click can land on.
    enum Part { noPart, editPart, removePart };
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kGap = 6;
    static int heightOf(const RecordListItem& item);
    // Where a note card's pencil or bin is drawn, in the item's rect.
    static QRect partRect(const QRect& itemRect, Part part);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void partClicked(int row, clientrecord::RecordListDelegate::Part part);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// A list that takes the height of all its rows (the record's column scrolls, not the list);
// only visible rows are painted. A click on a subscription card flips it.
class RecordListView : public QListView {
    Q_OBJECT
public:
    RecordListView(QList<RecordListItem> items, QWidget* parent = nullptr);
    RecordListModel* recordModel() const { return m_model; }
    void fitHeight();
    // Expanded cards by row, kept across reloads under key.
    void keepExpanded(std::shared_ptr<QHash<QString, bool>> flags, const QString& key);

Q_SIGNALS:
    // A click on a card's pencil or bin.
    void partClicked(int row, clientrecord::RecordListDelegate::Part part);

protected:
    // Only the rows in sight are painted (the list is as tall as all its rows).
    void paintEvent(QPaintEvent* e) override;

private:
    RecordListModel* m_model;
    std::shared_ptr<QHash<QString, bool>> m_flags;
    QString m_key;
};

} // namespace clientrecord
