#include "workspaces/owner/owner_screens.h"

OwnerCrmScreen::OwnerCrmScreen(bool startTour, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("OwnerCrmScreen"), QStringLiteral("Clienti"), parent)
    , m_startTour(startTour)
{
}

OwnerProfileScreen::OwnerProfileScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("OwnerProfileScreen"), QStringLiteral("Profilo"), parent)
{
}
