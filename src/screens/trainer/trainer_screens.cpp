/*
 * Gives five screens their name and label through the PlaceholderScreen constructor and adds
 * nothing of its own. A label need not echo its class name: TrainerDashboardScreen is labelled
 * "Clienti", which is also the first tab label of TrainerHomeScreen.
 */
#include "screens/trainer/trainer_screens.h"

TrainerDashboardScreen::TrainerDashboardScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerDashboardScreen"), QStringLiteral("Clienti"), parent)
{
}

TrainerWorkoutsScreen::TrainerWorkoutsScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerWorkoutsScreen"), QStringLiteral("Schede"), parent)
{
}

TrainerCoursesScreen::TrainerCoursesScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerCoursesScreen"), QStringLiteral("Corsi"), parent)
{
}

TrainerScheduleScreen::TrainerScheduleScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerScheduleScreen"), QStringLiteral("Agenda"), parent)
{
}

TrainerProfileScreen::TrainerProfileScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("TrainerProfileScreen"), QStringLiteral("Profilo"), parent)
{
}
