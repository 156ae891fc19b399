#pragma once

#include <QFont>
#include <QFontMetrics>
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

// The frame's filter: each source row's filter text (the filter roles joined) is folded to
// lower case once, when rows arrive or change, so a keystroke compares plain strings.
class ListFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ListFilterProxy(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* model) override;
    void setFilterRoles(const QList<int>& roles);
    void setFilterText(const QString& text);
    QString filterText() const { return m_needle; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void rebuildKeys();
    void updateKeys(int first, int last);

    QList<int> m_roles{Qt::DisplayRole};
    QStringList m_keys;
    QString m_needle;
};

// Paints a row: the display text over the subtitle, the trailing text on the right, a thin
// divider; every row the same height, so the view lays out 20 000 rows without asking each.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    explicit ListRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Made once: a row's paint only draws.
    QFont m_titleFont;
    QFont m_subtitleFont;
    QFont m_trailingFont;
    QFontMetrics m_titleMetrics;
    QFontMetrics m_subtitleMetrics;
    QFontMetrics m_trailingMetrics;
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
    // Sorting offered in a choice box (made with the first choices); none hides the box and
    // keeps the model's order.
    void setSortChoices(const QList<SortChoice>& choices);

    QLineEdit* filterBox() const { return m_filter; }
    // Null until sort choices are set.
    QComboBox* sortBox() const { return m_sort; }
    QListView* view() const { return m_view; }
    ListFilterProxy* proxy() const { return m_proxy; }
    // The roles the filter box searches (the display text unless told).
    void setFilterRoles(const QList<int>& roles);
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
    QComboBox* m_sort = nullptr;
    class QHBoxLayout* m_bar;
    QListView* m_view;
    QLabel* m_empty;
    QStackedWidget* m_stack;
    ListFilterProxy* m_proxy;
    QList<SortChoice> m_choices;
    QString m_noRows = QStringLiteral("Nessun elemento");
    QString m_noMatches = QStringLiteral("Nessun risultato");
};
