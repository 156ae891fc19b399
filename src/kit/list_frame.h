#pragma once

#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractItemModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// The roles the list frame's default delegate paints.
namespace ListRoles {
inline constexpr int subtitle = Qt::UserRole + 1;
inline constexpr int trailing = Qt::UserRole + 2; // text at the row's right end
} // namespace ListRoles

// Paints a row: the display text over the subtitle, the trailing text on the right, a thin
// divider; every row the same height, so the view lays out 20 000 rows without asking each.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list over a model: a filter box (case-insensitive, on every role listed in
// setFilterRoles), an optional sort choice, an empty state, rows painted by a delegate (no
// widget per row).
class ListFrame : public QWidget {
    Q_OBJECT
public:
    struct SortChoice {
        QString label;
        int role;
        Qt::SortOrder order;
    };

    explicit ListFrame(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    void setDelegate(QAbstractItemDelegate* delegate);
    void setFilterPlaceholder(const QString& text);
    void setEmptyText(const QString& noRows, const QString& noMatches);
    // Sorting offered in a choice box; none hides the box and keeps the model's order.
    void setSortChoices(const QList<SortChoice>& choices);

    QLineEdit* filterBox() const { return m_filter; }
    QComboBox* sortBox() const { return m_sort; }
    QListView* view() const { return m_view; }
    QSortFilterProxyModel* proxy() const { return m_proxy; }
    QLabel* emptyLabel() const { return m_empty; }
    bool isShowingEmpty() const;
    // The source row of a visible row.
    int sourceRow(int visibleRow) const;

    void setFilterText(const QString& text);

Q_SIGNALS:
    void activated(int sourceRow);

private:
    void applySort(int choice);
    void updateEmpty();

    QLineEdit* m_filter;
    QComboBox* m_sort;
    QListView* m_view;
    QLabel* m_empty;
    QStackedWidget* m_stack;
    QSortFilterProxyModel* m_proxy;
    QList<SortChoice> m_choices;
    QString m_noRows = QStringLiteral("Nessun elemento");
    QString m_noMatches = QStringLiteral("Nessun risultato");
};
