#include "workspaces/nutritionist/nutritionist_screens.h"

NutritionistScheduleScreen::NutritionistScheduleScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("NutritionistScheduleScreen"), QStringLiteral("Agenda"), parent)
{
}

NutritionistSettingsScreen::NutritionistSettingsScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("NutritionistSettingsScreen"), QStringLiteral("Impostazioni"), parent)
{
}

