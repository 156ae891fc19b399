/*
 * Passes the placeholder base its name string and Italian title.
 */
#include "features/profiles/profile_screens.h"

LeaderboardScreen::LeaderboardScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("LeaderboardScreen"), QStringLiteral("Classifica"), parent)
{
}
