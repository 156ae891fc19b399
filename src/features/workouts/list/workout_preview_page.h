#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;

// The exercise tiles of a preview: position, name, the detail line and, in a review, the sets
// done.
class ExercisePreviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        nameRole = Qt::DisplayRole,
        detailRole = Qt::UserRole + 1,
        setLinesRole,   // QStringList, one per performance record ("" for a non-map entry)
    };
    ExercisePreviewModel(const QJsonObject& workout, QObject* parent = nullptr);
    bool isCompletedReview() const { return m_review; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_exercises;
    bool m_review = false;
};

class ExercisePreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ExercisePreviewDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont m_name;
    QFont m_detail;
    QFont m_badge;
};

// A workout before it is done (its targets), or the review of one whose exercises carry what
// was done. Starting is reserved to the mobile app: the start bar says so.
class WorkoutPreviewPage : public QWidget {
    Q_OBJECT
public:
    explicit WorkoutPreviewPage(QJsonObject workout, QWidget* parent = nullptr);

    void setCloseAction(std::function<void()> close) { m_close = std::move(close); }
    // Run after the page has closed (the pencil).
    void setEditAction(std::function<void()> edit) { m_edit = std::move(edit); }
    bool isCompletedReview() const { return m_model->isCompletedReview(); }
    ExercisePreviewModel* model() const { return m_model; }
    QListView* list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_workout;
    std::function<void()> m_close;
    std::function<void()> m_edit;
    ExercisePreviewModel* m_model;
    QListView* m_list;
};
