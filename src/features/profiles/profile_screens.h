#pragma once

#include "features/profiles/user_profile_screen.h"
#include "features/session/widgets/placeholder_screen.h"

#include <QString>

// Public profiles and the leaderboard.
class GymProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit GymProfileScreen(QString ownerId, QWidget* parent = nullptr);
    QString ownerId() const { return m_ownerId; }

private:
    QString m_ownerId;
};

class LeaderboardScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit LeaderboardScreen(QWidget* parent = nullptr);
};
