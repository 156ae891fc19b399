/*
 * Constructs four account placeholders. Each hands PlaceholderScreen a fixed name equal to its
 * class name and an Italian title, and takes nothing but the parent widget, which owns it in the
 * usual Qt way.
 */
#include "screens/account/account_screens.h"

RegisterScreen::RegisterScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("RegisterScreen"), QStringLiteral("Registrati"), parent)
{
}

SocialSignupScreen::SocialSignupScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("SocialSignupScreen"), QStringLiteral("Completa la registrazione"), parent)
{
}

BiometricUnlockScreen::BiometricUnlockScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("BiometricUnlockScreen"), QStringLiteral("Sblocca"), parent)
{
}

ChangePasswordScreen::ChangePasswordScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("ChangePasswordScreen"), QStringLiteral("Cambia password"), parent)
{
}
