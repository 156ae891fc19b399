#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The nutritionist's pages.
class NutritionistDashboardScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit NutritionistDashboardScreen(QWidget* parent = nullptr);
};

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

// The tab shell of the role, built by the router with its tab shell.
class NutritionistHomeScreen : public RoleTabShellScreen {
    Q_OBJECT
public:
    NutritionistHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
};
