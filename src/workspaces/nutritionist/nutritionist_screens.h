#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The nutritionist's pages still to come.
class NutritionistScheduleScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit NutritionistScheduleScreen(QWidget* parent = nullptr);
};

class NutritionistSettingsScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit NutritionistSettingsScreen(QWidget* parent = nullptr);
};

