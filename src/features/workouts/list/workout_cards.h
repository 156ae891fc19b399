#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

// The workouts tab's rows: one card per workout, today's marked.
class WorkoutCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        titleRole = Qt::DisplayRole,      // "title", or "Allenamento"
        todayRole = Qt::UserRole + 1,     // bool: the card shows "OGGI"
        difficultyRole,                   // text, "" for no pill
        durationRole,                     // the duration label
        exercisesRole,                    // "N esercizi"
        workoutRole,                      // the workout map (QJsonObject)
    };
    using QAbstractListModel::QAbstractListModel;

    void setWorkouts(QList<QJsonObject> workouts, std::optional<QString> todayId);
    const QList<QJsonObject>& workouts() const { return m_workouts; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_workouts;
    std::optional<QString> m_todayId;
};

// Paints a workout card; a click on the dots asks for the menu, anywhere else for the preview.
class WorkoutCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 84;
    static constexpr int kGap = 10;
    explicit WorkoutCardDelegate(QObject* parent = nullptr);
    // The dots' area inside a row's rectangle.
    static QRect menuRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void cardClicked(int row);
    void menuRequested(int row, const QPoint& globalPos);

private:
    QFont m_title;
    QFont m_small;
    QFont m_badge;
};

// The Split tab's rows: one card per split.
class SplitCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        nameRole = Qt::DisplayRole,       // "name", or "Split"
        daysRole = Qt::UserRole + 1,      // "N g/sett"
        typeRole,                         // "Push/Pull/Legs", ... "Custom"
        activeDaysRole,                   // QList<bool> of seven, Monday first (as QVariantList)
        splitRole,                        // the split map
    };
    using QAbstractListModel::QAbstractListModel;

    void setSplits(QList<QJsonObject> splits, QList<QJsonObject> workouts);
    const QList<QJsonObject>& splits() const { return m_splits; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_splits;
    QList<QJsonObject> m_workouts;
};

class SplitCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 132;
    static constexpr int kGap = 10;
    explicit SplitCardDelegate(QObject* parent = nullptr);
    static QRect menuRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void cardClicked(int row);
    void menuRequested(int row, const QPoint& globalPos);

private:
    QFont m_title;
    QFont m_small;
};
