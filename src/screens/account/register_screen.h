/*
 * Declares the registration placeholder, constructed with the container and optional parent.
 */
#pragma once

#include "screens/placeholder_screen.h"

class ProviderContainer;

class RegisterScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit RegisterScreen(ProviderContainer& container, QWidget* parent = nullptr);
};
