#include "workspaces/owner/owner_screens.h"

OwnerProfileScreen::OwnerProfileScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("OwnerProfileScreen"), QStringLiteral("Profilo"), parent)
{
}

OwnerSettingsScreen::OwnerSettingsScreen(std::optional<QString> section, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("OwnerSettingsScreen"), QStringLiteral("Impostazioni"), parent)
    , m_section(section)
{
}
