#pragma once

#include "screens/placeholder_screen.h"

// The tab shells of the professional roles, each built by the router with its tab shell.
class OwnerHomeScreen : public RoleTabShellScreen {
    Q_OBJECT
public:
    OwnerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
};

class StaffHomeScreen : public RoleTabShellScreen {
    Q_OBJECT
public:
    StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
};

class TrainerHomeScreen : public RoleTabShellScreen {
    Q_OBJECT
public:
    TrainerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
};

class NutritionistHomeScreen : public RoleTabShellScreen {
    Q_OBJECT
public:
    NutritionistHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
};
