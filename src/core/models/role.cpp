/*
 * Converts roles to and from the backend's text through one table, so both directions agree.
 */
#include "core/models/role.h"

#include <array>
#include <utility>

namespace {

// A new role needs a row here; without one roleName falls back to "client".
constexpr std::array<std::pair<Role, const char*>, 5> kRoles{{
    {Role::client, "client"},
    {Role::trainer, "trainer"},
    {Role::owner, "owner"},
    {Role::staff, "staff"},
    {Role::nutritionist, "nutritionist"},
}};

} // namespace

std::optional<Role> parseRole(const QString& text)
{
    // The match is exact and case-sensitive: "Trainer" gives nullopt.
    for (const auto& [role, name] : kRoles)
        if (text == QLatin1String(name))
            return role;
    return std::nullopt;
}

QString roleName(Role role)
{
    for (const auto& [r, name] : kRoles)
        if (r == role)
            return QString::fromLatin1(name);
    return QStringLiteral("client");
}
