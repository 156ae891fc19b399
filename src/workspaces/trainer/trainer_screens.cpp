#include "workspaces/trainer/trainer_screens.h"

TrainerWorkoutsScreen::TrainerWorkoutsScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerWorkoutsScreen"), QStringLiteral("Schede"), parent)
{
}

TrainerCoursesScreen::TrainerCoursesScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerCoursesScreen"), QStringLiteral("Corsi"), parent)
{
}
