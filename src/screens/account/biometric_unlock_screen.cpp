/*
 * Passes the unlock page's fixed name and title to PlaceholderScreen.
 */
#include "screens/account/biometric_unlock_screen.h"

BiometricUnlockScreen::BiometricUnlockScreen(ProviderContainer&, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("BiometricUnlockScreen"), QStringLiteral("Sblocca"), parent)
{
}
