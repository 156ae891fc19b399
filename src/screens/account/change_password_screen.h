/*
 * Declares the password-change placeholder, constructed with the container and optional parent.
 */
#pragma once

#include "screens/placeholder_screen.h"

class ProviderContainer;

class ChangePasswordScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(ProviderContainer& container, QWidget* parent = nullptr);
};
