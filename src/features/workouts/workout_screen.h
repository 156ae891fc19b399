#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QJsonObject>

#include <optional>

// The workout page: the client's (with an optional co-op partner) or the trainer's run of a
// given workout.
class WorkoutScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    struct Args {
        std::optional<QString> partnerId;
        std::optional<QString> partnerName;
        std::optional<QString> partnerPicture;
        bool trainerMode = false;
        std::optional<QJsonObject> todaysWorkout;
    };
    explicit WorkoutScreen(Args args, QWidget* parent = nullptr);
    const Args& args() const { return m_args; }

private:
    Args m_args;
};
