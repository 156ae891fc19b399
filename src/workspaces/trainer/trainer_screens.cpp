#include "workspaces/trainer/trainer_screens.h"

TrainerCoursesScreen::TrainerCoursesScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerCoursesScreen"), QStringLiteral("Corsi"), parent)
{
}
