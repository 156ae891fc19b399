#include "features/workouts/workout_screen.h"

WorkoutScreen::WorkoutScreen(Args args, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("WorkoutScreen"), QStringLiteral("Allenamento"), parent)
    , m_args(std::move(args))
{
}
