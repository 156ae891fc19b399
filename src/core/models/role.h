#pragma once

#include <QString>

#include <optional>

// The five roles of the service. The backend's role text is parsed here and nowhere else.
enum class Role { client, trainer, owner, staff, nutritionist };

// nullopt for a text that names no role.
std::optional<Role> parseRole(const QString& text);
// The backend's text for a role ("client", "trainer", …).
QString roleName(Role role);
// Everyone but the client works for a gym.
inline bool isProfessional(Role role) { return role != Role::client; }
