/*
 * Declares the unlock placeholder, constructed with the container and an optional parent.
 */
#pragma once

#include "screens/placeholder_screen.h"

class ProviderContainer;

class BiometricUnlockScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit BiometricUnlockScreen(ProviderContainer& container, QWidget* parent = nullptr);
};
