#include "workspaces/client/client_screens.h"

DashboardScreen::DashboardScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("DashboardScreen"), QStringLiteral("Home"), parent)
{
}

ProfileScreen::ProfileScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("ProfileScreen"), QStringLiteral("Profilo"), parent)
{
}
