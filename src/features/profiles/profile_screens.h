/*
 * Declares a leaderboard page that is only a placeholder, and brings in both profile screens.
 */
#pragma once

#include "features/profiles/gym_profile_screen.h"
#include "features/profiles/user_profile_screen.h"
#include "features/session/widgets/placeholder_screen.h"

#include <QString>

class LeaderboardScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit LeaderboardScreen(QWidget* parent = nullptr);
};
