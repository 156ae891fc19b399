#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <functional>
#include <optional>

// A section a workspace adds under the profile of the user with this id; nullptr for none.
using UserProfileExtra = std::function<QWidget*(const QString& userId, QWidget* parent)>;

// Public profiles and the leaderboard.
class GymProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit GymProfileScreen(QString ownerId, QWidget* parent = nullptr);
    QString ownerId() const { return m_ownerId; }

private:
    QString m_ownerId;
};

class UserProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit UserProfileScreen(QString userId, QWidget* parent = nullptr,
                               const UserProfileExtra& extra = {});
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};

