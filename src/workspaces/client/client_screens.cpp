#include "workspaces/client/client_screens.h"

ProfileScreen::ProfileScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("ProfileScreen"), QStringLiteral("Profilo"), parent)
{
}
