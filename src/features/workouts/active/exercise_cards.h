#pragma once

#include <QAbstractListModel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class WorkoutRun;

// A set's small input: a new value from the state replaces the text only when it differs from
// the previous value and from what is typed, so typing is never overwritten by its own echo.
class SetInput : public QLineEdit {
    Q_OBJECT
public:
    SetInput(const QString& value, const QString& hint, QWidget* parent = nullptr);
    void applyValue(const QString& value);

private:
    QString m_value;
};

// The exercise list's rows: one per exercise of the shown list, then a 100 high blank that
// keeps the last card clear of the floating action button.
class ExerciseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ExerciseListModel(WorkoutRun* run, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    WorkoutRun* run() const { return m_run; }
    void reset();
    void touch();

private:
    WorkoutRun* m_run;
};

// Paints the collapsed cards; the current card is a widget of its own over its row.
class ExerciseCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 72;
    static constexpr int kGap = 10;
    static constexpr int kBlankHeight = 100;

    explicit ExerciseCardDelegate(WorkoutRun* run, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a collapsed card's swap button sits in its row.
    static QRect swapButtonRect(const QRect& row);
    // Whether the card of exercise p shows a swap button.
    static bool showsSwap(const WorkoutRun& run, int p);
    void setExpandedHeight(int h) { m_expandedHeight = h; }

private:
    WorkoutRun* m_run;
    int m_expandedHeight = 0;
};

// The current exercise's card: header, column headings and one row per set.
class CurrentExerciseCard : public QWidget {
    Q_OBJECT
public:
    CurrentExerciseCard(WorkoutRun* run, int position, std::function<void(int)> swap,
                        QWidget* parent = nullptr);
    int position() const { return m_position; }
    // Takes the state's values into the labels and inputs.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct SetRowWidgets {
        QLabel* lead = nullptr;
        SetInput* first = nullptr;
        SetInput* second = nullptr;
        QToolButton* circle = nullptr;
        QWidget* row = nullptr;
    };
    WorkoutRun* m_run;
    int m_position;
    bool m_cardio = false;
    QLabel* m_badge = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_line = nullptr;
    QToolButton* m_swap = nullptr;
    QLabel* m_status = nullptr;
    QList<SetRowWidgets> m_rows;
};

// Duration and distance of the current set of a cardio exercise, above the progress heading.
class CardioBlock : public QWidget {
    Q_OBJECT
public:
    explicit CardioBlock(WorkoutRun* run, QWidget* parent = nullptr);
    void refresh();

private:
    WorkoutRun* m_run;
    QLineEdit* m_duration;
    QLineEdit* m_distance;
    QString m_shownDuration;
    QString m_shownDistance;
};
