#include "workspaces/trainer/trainer_screens.h"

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

TrainerHomeScreen::TrainerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleTabShellScreen(QStringLiteral("TrainerHomeScreen"), container, shell,
                         {QStringLiteral("Clienti"), QStringLiteral("Schede"),
                          QStringLiteral("Corsi"), QStringLiteral("Agenda"),
                          QStringLiteral("Community"), QStringLiteral("Profilo")},
                         parent)
{
}
