/*
 * Passes the social sign-up page's fixed name and title to PlaceholderScreen.
 */
#include "screens/account/social_signup_screen.h"

SocialSignupScreen::SocialSignupScreen(ProviderContainer&, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("SocialSignupScreen"), QStringLiteral("Completa la registrazione"), parent)
{
}
