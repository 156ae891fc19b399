/*
 * Keeps one workspace entry per role and picks the entry for a given role. forRole tries the asked
 * role, then the client's entry, then a fixed placeholder, so callers need no null check.
 */
#include "core/state/workspace_registry.h"

#include "core/platform/router.h"

void WorkspaceRegistry::add(WorkspaceEntry entry)
{
    for (WorkspaceEntry& e : m_entries) {
        if (e.role == entry.role) {
            e = std::move(entry);
            return;
        }
    }
    // Growing the vector can move its entries, so a pointer or reference from find or forRole must
    // not be kept across an add.
    m_entries.push_back(std::move(entry));
}

const WorkspaceEntry* WorkspaceRegistry::find(Role role) const
{
    for (const WorkspaceEntry& e : m_entries)
        if (e.role == role)
            return &e;
    return nullptr;
}

const WorkspaceEntry& WorkspaceRegistry::forRole(std::optional<Role> role) const
{
    if (role)
        if (const WorkspaceEntry* e = find(*role))
            return *e;
    if (const WorkspaceEntry* client = find(Role::client))
        return *client;
    // Only a container nobody registered with gets here (a test of a lower layer).
    static const WorkspaceEntry kNone{Role::client, QStringLiteral("/home"), {}, {}, {}, {}, false, {}};
    return kNone;
}

const Provider<WorkspaceRegistry> workspaceRegistryProvider{
    QStringLiteral("workspaceRegistryProvider"),
    [](ProviderContainer&) { return std::make_shared<WorkspaceRegistry>(); }};
