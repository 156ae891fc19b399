/*
 * Gives three screens a name and a label and passes both to PlaceholderScreen, which does the
 * rest. The constructors add no content, signals or state of their own.
 */
#include "screens/nutritionist/nutritionist_screens.h"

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
