#pragma once

#include "features/workouts/list/workouts_host.h"

#include <QJsonObject>
#include <QWidget>

#include <optional>

class ProviderContainer;

// The workout page: without a workout, the client's workout list (a co-op partner given by
// the query changes nothing in it); with one, the run of that workout.
class WorkoutScreen : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<QString> partnerId;
        std::optional<QString> partnerName;
        std::optional<QString> partnerPicture;
        bool trainerMode = false;
        std::optional<QJsonObject> todaysWorkout;
    };
    WorkoutScreen(ProviderContainer& container, WorkoutsHost host, Args args,
                  QWidget* parent = nullptr);
    // Without the role's reads: only the run of a given workout.
    explicit WorkoutScreen(Args args, QWidget* parent = nullptr);
    const Args& args() const { return m_args; }
    // The list, when it is what this screen shows.
    class WorkoutListView* listView() const { return m_list; }

private:
    Args m_args;
    class WorkoutListView* m_list = nullptr;
};
