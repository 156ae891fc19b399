/*
 * Passes the registration page's fixed name and title to PlaceholderScreen.
 */
#include "screens/account/register_screen.h"

RegisterScreen::RegisterScreen(ProviderContainer&, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("RegisterScreen"), QStringLiteral("Registrati"), parent)
{
}
