#pragma once

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class WorkoutBuilderPage;
struct ExerciseEntry;

// The accent of a muscle (Italian or English names), the primary colour otherwise.
QColor builderMuscleColor(const QString& muscle);

// A card's drag handle: a press and a release somewhere else move the card there.
class BuilderDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit BuilderDragHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void dropped(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// Step 3: one configuration card per chosen exercise, in workout order.
class BuilderConfigStep : public QWidget {
    Q_OBJECT
public:
    explicit BuilderConfigStep(WorkoutBuilderPage* page, QWidget* parent = nullptr);

    // Builds the cards again from the draft.
    void rebuild();
    QList<QWidget*> cards() const { return m_cards; }
    // How many fields hold a value that is refused (out of range); the save waits for none.
    int refusedCount() const;

    void openRepsSheet(int row);
    void openAlternativePicker(int row);
    // Where a card dropped at a point of this widget lands (0..count).
    int dropPosition(QPoint local) const;

private:
    QWidget* buildCard(int row);
    QWidget* buildNumberField(int row, const QString& caption, const QString& key,
                              const QString& suffix);
    QWidget* buildAlternativesRow(int row);

    WorkoutBuilderPage* m_page;
    QScrollArea* m_scroll;
    QWidget* m_listHost;
    QVBoxLayout* m_list;
    QLabel* m_empty;
    QList<QWidget*> m_cards;
};

// The repetitions presets sheet's content.
class RepsPresetSheet : public QWidget {
    Q_OBJECT
public:
    static const QStringList& presets();
    RepsPresetSheet(QString current, QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const QString& reps);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QString& text);

    QLineEdit* m_field;
    QLabel* m_error;
};

// The alternatives picker's content: same-muscle items first, then the others.
class AlternativePicker : public QWidget {
    Q_OBJECT
public:
    AlternativePicker(const ExerciseEntry& entry, const QList<QJsonObject>& library,
                      QWidget* parent = nullptr);
    // The rows shown now (after the query).
    QList<QJsonObject> shown() const;
    int sameMuscleShown() const;

Q_SIGNALS:
    void picked(const QJsonObject& item);

private:
    void refilter();

    QList<QJsonObject> m_same;
    QList<QJsonObject> m_others;
    QString m_query;
    class QListView* m_list;
    class AlternativePickerModel* m_model;
};
