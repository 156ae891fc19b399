#include "workspaces/nutritionist/nutritionist_screens.h"

NutritionistDashboardScreen::NutritionistDashboardScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("NutritionistDashboardScreen"), QStringLiteral("Dashboard"), parent)
{
}

NutritionistScheduleScreen::NutritionistScheduleScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("NutritionistScheduleScreen"), QStringLiteral("Agenda"), parent)
{
}

NutritionistSettingsScreen::NutritionistSettingsScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("NutritionistSettingsScreen"), QStringLiteral("Impostazioni"), parent)
{
}

NutritionistHomeScreen::NutritionistHomeScreen(ProviderContainer& container, TabShell& shell,
                                               QWidget* parent)
    : RoleTabShellScreen(QStringLiteral("NutritionistHomeScreen"), container, shell,
                         {QStringLiteral("Dashboard"), QStringLiteral("Agenda"),
                          QStringLiteral("Community"), QStringLiteral("Impostazioni")},
                         parent)
{
}
