#include "features/profiles/profile_screens.h"

#include <QBoxLayout>

GymProfileScreen::GymProfileScreen(QString ownerId, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("GymProfileScreen"), QStringLiteral("Palestra"), parent)
    , m_ownerId(ownerId)
{
}

UserProfileScreen::UserProfileScreen(QString userId, QWidget* parent, const UserProfileExtra& extra)
    : PlaceholderScreen(QStringLiteral("UserProfileScreen"), QStringLiteral("Profilo utente"), parent)
    , m_userId(userId)
{
    if (!extra)
        return;
    if (QWidget* section = extra(m_userId, this)) {
        // Above the closing stretch of the page's column.
        auto* column = static_cast<QBoxLayout*>(layout());
        column->insertWidget(column->count() - 1, section);
    }
}
