/*
 * Passes the password page's fixed name and title to PlaceholderScreen.
 */
#include "screens/account/change_password_screen.h"

ChangePasswordScreen::ChangePasswordScreen(ProviderContainer&, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("ChangePasswordScreen"), QStringLiteral("Cambia password"), parent)
{
}
