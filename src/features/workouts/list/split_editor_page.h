#pragma once

#include "features/workouts/list/workout_list_logic.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;

// Creates or edits a weekly split: a name and, for each day, a workout or rest.
class SplitEditorPage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QList<QJsonObject> workouts;          // the client's workouts, the days' options
        std::optional<QJsonObject> existing;  // edit mode when present
        std::function<void()> onSaved;        // after a successful save (closes the page)
        std::function<void()> close;          // back without saving
    };
    static constexpr int kSnackMs = 4000;

    SplitEditorPage(ProviderContainer& container, Args args, QWidget* parent = nullptr);

    bool isEditing() const { return m_args.existing.has_value(); }
    bool isSaving() const { return m_saving; }
    const workoutlist::DaySchedule& schedule() const { return m_schedule; }
    void setCloseAction(std::function<void()> close) { m_args.close = std::move(close); }
    void setSavedAction(std::function<void()> saved) { m_args.onSaved = std::move(saved); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void chooseDay(int day, int option);
    void refreshDay(int day);
    QCoro::Task<> save();

    ProviderContainer& m_container;
    Args m_args;
    workoutlist::DaySchedule m_schedule;
    bool m_saving = false;
    QLineEdit* m_name;
    QList<QLabel*> m_dayLabels;
    QList<QComboBox*> m_dayChoices;
    PrimaryButton* m_saveButton;
};
