#pragma once

#include "workspaces/trainer/workouts/workout_builder_rules.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppSheet;
class BusyButton;
class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The mobile sheet that creates a workout from a title, a duration and a difficulty.
class WorkoutCreateSheet : public QWidget {
    Q_OBJECT
public:
    WorkoutCreateSheet(ProviderContainer& container, QWidget* parent = nullptr);
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* durationField() const { return m_duration; }
    QComboBox* difficultyBox() const { return m_difficulty; }
    BusyButton* createButton() const { return m_create; }

private:
    QCoro::Task<> create();

    ProviderContainer& m_container;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_duration = nullptr;
    QComboBox* m_difficulty = nullptr;
    BusyButton* m_create = nullptr;
};

// The mobile sheet that edits a workout's fields and the sets, reps and rest of its exercises.
class WorkoutEditSheet : public QWidget {
    Q_OBJECT
public:
    WorkoutEditSheet(ProviderContainer& container, const QJsonObject& workout, std::function<void()> saved,
                     QWidget* parent = nullptr);
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* durationField() const { return m_duration; }
    QComboBox* difficultyBox() const { return m_difficulty; }
    BusyButton* saveButton() const { return m_save; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }
    const QList<trainerworkouts::EditExercise>& rows() const { return m_rows; }
    // The row's inputs: sets, reps (none when the reps are a text), rest; and its remove icon.
    QList<QLineEdit*> rowInputs(int row) const;
    QPushButton* rowRemove(int row) const;

private:
    void rebuildRows();
    QCoro::Task<> save();

    ProviderContainer& m_container;
    QString m_id;
    std::function<void()> m_saved;
    QList<trainerworkouts::EditExercise> m_rows;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_duration = nullptr;
    QComboBox* m_difficulty = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_rowBox = nullptr;
    class QScrollArea* m_rowScroll = nullptr;
    QList<QWidget*> m_rowWidgets;
    BusyButton* m_save = nullptr;
};

// The seven day rows of the split forms, each opening the workout picker.
class SplitDayRows : public QWidget {
    Q_OBJECT
public:
    SplitDayRows(bool fitnessIcons, QWidget* parent = nullptr);
    trainerworkouts::DayMap& days() { return m_days; }
    const trainerworkouts::DayMap& days() const { return m_days; }
    void setDays(const trainerworkouts::DayMap& days);
    void setWorkouts(const QList<QJsonObject>& workouts);
    QPushButton* dayBox(int day) const;
    QString dayText(int day) const;
    // Opens the picker for the day; its answer changes the day.
    AppSheet* pickWorkout(int day);

private:
    void refresh();

    bool m_fitness = false;
    trainerworkouts::DayMap m_days;
    QList<QJsonObject> m_workouts;
    QList<QPushButton*> m_boxes;
};

// The form that creates a split.
class SplitCreateForm : public QWidget {
    Q_OBJECT
public:
    SplitCreateForm(ProviderContainer& container, const QList<QJsonObject>& workouts, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_desc; }
    SplitDayRows* dayRows() const { return m_days; }
    BusyButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QCoro::Task<> create();

    ProviderContainer& m_container;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_desc = nullptr;
    SplitDayRows* m_days = nullptr;
    BusyButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The sheet that edits a split: its name, description and the workout of each day.
class SplitEditSheet : public QWidget {
    Q_OBJECT
public:
    SplitEditSheet(ProviderContainer& container, const QJsonObject& split, std::function<void()> saved,
                   QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_desc; }
    SplitDayRows* dayRows() const { return m_days; }
    BusyButton* saveButton() const { return m_save; }
    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<> loadWorkouts();
    QCoro::Task<> save();

    ProviderContainer& m_container;
    QString m_id;
    std::function<void()> m_saved;
    bool m_loading = true;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_desc = nullptr;
    QWidget* m_spinner = nullptr;
    SplitDayRows* m_days = nullptr;
    BusyButton* m_save = nullptr;
};

// The workout picker of a day: closes with the workout's id, "__rest__", or nothing.
class WorkoutPickerSheet : public QWidget {
    Q_OBJECT
public:
    WorkoutPickerSheet(const QList<QJsonObject>& workouts, const std::optional<QString>& current, bool fitnessIcons,
                       QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QPushButton* restTile() const { return m_rest; }
    QList<QPushButton*> tiles() const { return m_tiles; }
    QLabel* emptyLabel() const { return m_empty; }

private:
    void filter(const QString& text);

    QList<QJsonObject> m_workouts;
    QLineEdit* m_search = nullptr;
    QPushButton* m_rest = nullptr;
    QList<QPushButton*> m_tiles;
    QLabel* m_empty = nullptr;
};

// Each opens its sheet over anchor's window; nullptr when there is no overlay.
WorkoutCreateSheet* showCreateWorkoutModal(QWidget* anchor, ProviderContainer& container);
WorkoutEditSheet* showEditWorkoutSheet(QWidget* anchor, ProviderContainer& container, const QJsonObject& workout,
                                       std::function<void()> saved);
SplitCreateForm* showCreateSplitForm(QWidget* anchor, ProviderContainer& container, const QList<QJsonObject>& workouts);
SplitEditSheet* showEditSplitSheet(QWidget* anchor, ProviderContainer& container, const QJsonObject& split,
                                   std::function<void()> saved);
AppSheet* showWorkoutPicker(QWidget* anchor, const QList<QJsonObject>& workouts, const std::optional<QString>& current,
                            bool fitnessIcons);
