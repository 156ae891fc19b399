/*
 * Declares the social sign-up placeholder, constructed with container and optional parent.
 */
#pragma once

#include "screens/placeholder_screen.h"

class ProviderContainer;

class SocialSignupScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit SocialSignupScreen(ProviderContainer& container, QWidget* parent = nullptr);
};
