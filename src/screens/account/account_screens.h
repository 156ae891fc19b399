/*
 * Declares four account pages as thin subclasses of PlaceholderScreen, adding no state or
 * behaviour beyond their constructors. Each has Q_OBJECT, so Qt's meta-object reports its own
 * class name instead of the base's.
 */
#pragma once

#include "screens/placeholder_screen.h"

#include <QString>

#include <optional>

// The account pages not built yet (the sign-in page is login_screen).
class RegisterScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit RegisterScreen(QWidget* parent = nullptr);
};

class SocialSignupScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit SocialSignupScreen(QWidget* parent = nullptr);
};

class BiometricUnlockScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit BiometricUnlockScreen(QWidget* parent = nullptr);
};

class ChangePasswordScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(QWidget* parent = nullptr);
};
