#pragma once

#include "features/profiles/user_profile_screen.h"
#include "features/session/widgets/placeholder_screen.h"

#include <QString>

// The gym's public profile.
class GymProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit GymProfileScreen(QString ownerId, QWidget* parent = nullptr);
    QString ownerId() const { return m_ownerId; }

private:
    QString m_ownerId;
};

