#include "features/profiles/profile_screens.h"

GymProfileScreen::GymProfileScreen(QString ownerId, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("GymProfileScreen"), QStringLiteral("Palestra"), parent)
    , m_ownerId(ownerId)
{
}
