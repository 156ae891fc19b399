#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class TintButton;
class WorkoutBuilderPage;
class ProgressRing;

// The library as the step shows it: filtered and ranked items.
class BuilderLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ItemRole = Qt::UserRole + 1, SelectedRole, ExpandedRole };
    explicit BuilderLibraryModel(WorkoutBuilderPage* page, QObject* parent = nullptr);
    void setItems(QList<QJsonObject> items);
    const QList<QJsonObject>& items() const { return m_items; }
    void setExpandedName(std::optional<QString> name);
    std::optional<QString> expandedName() const { return m_expanded; }
    void refreshLook();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    WorkoutBuilderPage* m_page;
    QList<QJsonObject> m_items;
    std::optional<QString> m_expanded;
};

// A painted library card: thumbnail (or the video when expanded), name, meta line, select
// button.
class BuilderLibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kCollapsedHeight = 76;
    static constexpr int kGap = 8;
    // The select circle inside a card's rectangle.
    static QRect selectButtonRect(const QRect& card);
    static QString videoUrlOf(const QJsonObject& item);
    static QString metaLineOf(const QJsonObject& item);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Step 2: heading, count badge, search, the two filters and the library list.
class BuilderLibraryStep : public QWidget {
    Q_OBJECT
public:
    explicit BuilderLibraryStep(WorkoutBuilderPage* page, QWidget* parent = nullptr);

    // Rebuilds what depends on the page's state (library, filters, search, selection, error).
    void refresh();
    // Only what the selection changes: heading, error line, badge, the cards' look.
    void refreshSelection();
    QLineEdit* searchField() const { return m_search; }
    QString muscleFilter() const { return m_muscleFilter; }
    QString typeFilter() const { return m_typeFilter; }
    void setMuscleFilter(const QString& value);
    void setTypeFilter(const QString& value);
    QStringList muscleFilters() const;
    QStringList typeFilters() const;
    BuilderLibraryModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    // Clicks a card at a row: on its select button or on the card.
    void activate(int row, bool onSelectButton);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openFilterMenu(TintButton* anchor, bool muscle);
    void styleFilter(TintButton* button, const QStringList& options, const QString& value);

    WorkoutBuilderPage* m_page;
    QString m_muscleFilter;
    QString m_typeFilter;
    QLabel* m_heading;
    QLabel* m_error;
    QLabel* m_badge;
    QLineEdit* m_search;
    TintButton* m_muscleButton;
    TintButton* m_typeButton;
    ProgressRing* m_spinner;
    QLabel* m_empty;
    QListView* m_list;
    BuilderLibraryModel* m_model;
};
