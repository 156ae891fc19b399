#include "features/profiles/profile_screens.h"

GymProfileScreen::GymProfileScreen(QString ownerId, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("GymProfileScreen"), QStringLiteral("Palestra"), parent)
    , m_ownerId(ownerId)
{
}

UserProfileScreen::UserProfileScreen(QString userId, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("UserProfileScreen"), QStringLiteral("Profilo utente"), parent)
    , m_userId(userId)
{
}

LeaderboardScreen::LeaderboardScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("LeaderboardScreen"), QStringLiteral("Classifica"), parent)
{
}
