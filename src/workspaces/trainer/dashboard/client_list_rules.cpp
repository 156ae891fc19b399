/*
 * Turns the trainer's client data into what the dashboard lists show, keeping no state: each
 * function works from its arguments alone. unifiedEntries merges clients with direct-hire rows,
 * chipCounts tallies the merged entries, and the two filter functions share keepsEntry as their
 * test for search text and key. The other functions derive a colour, a label or a yes/no from a
 * client or a search text.
 */
#include "workspaces/trainer/dashboard/client_list_rules.h"

#include "core/theme/theme.h"

#include <QJsonObject>
#include <QSet>

namespace clientlist {

namespace {

// A missing key and a value that is not a string both come back empty, so a numeric client_id is
// treated like an absent one.
QString directRowText(const QJsonObject& row, const char* key)
{
    return row.value(QLatin1String(key)).toString();
}

} // namespace

QList<ClientListEntry> unifiedEntries(const QList<TrainerClient>& clients, const QJsonArray& directRows)
{
    // The ids are gathered first so the client loop can mark each client as it goes. With clients
    // A and B and rows for B and C, the result is A (not direct), B (direct), C (direct).
    QSet<QString> directIds;
    for (const QJsonValue& v : directRows)
        directIds.insert(directRowText(v.toObject(), "client_id"));
    QList<ClientListEntry> out;
    out.reserve(clients.size() + directRows.size());
    QSet<QString> own;
    for (const TrainerClient& c : clients) {
        out.append({c, directIds.contains(c.id)});
        own.insert(c.id);
    }
    for (const QJsonValue& v : directRows) {
        const QJsonObject row = v.toObject();
        const QString id = directRowText(row, "client_id");
        if (id.isEmpty() || own.contains(id))
            continue;
        const QString username = directRowText(row, "client_username");
        std::optional<QString> picture;
        if (row.value(QLatin1String("client_picture")).isString())
            picture = directRowText(row, "client_picture");
        // The new entry gets the status "active", so chipCounts adds it to active as well as to
        // direct. An empty username falls back to a fixed label.
        TrainerClient c(id, username.isEmpty() ? QStringLiteral("Cliente") : username,
                        QStringLiteral("active"), directRowText(row, "offering_title"), false, 0,
                        picture);
        out.append({c, true});
    }
    return out;
}

ClientChipCounts chipCounts(const QList<ClientListEntry>& entries)
{
    ClientChipCounts n;
    n.total = int(entries.size());
    for (const ClientListEntry& e : entries) {
        if (e.client.status == QLatin1String("active"))
            ++n.active;
        if (e.isDirect)
            ++n.direct;
    }
    // Whatever is not active counts as inactive, as in keepsEntry: 5 entries with 3 active, 1
    // at_risk and 1 inactive give 2.
    n.inactive = n.total - n.active;
    return n;
}

bool hasPlan(const TrainerClient& client)
{
    return !client.plan.isEmpty() && client.plan != QLatin1String("Nessuna scheda");
}

bool keepsEntry(const ClientListEntry& entry, const QString& search, const QString& key)
{
    if (!search.isEmpty() && !entry.client.name.toLower().contains(search))
        return false;
    if (key == QLatin1String("active"))
        return entry.client.status == QLatin1String("active");
    if (key == QLatin1String("inactive"))
        return entry.client.status != QLatin1String("active");
    if (key == QLatin1String("direct"))
        return entry.isDirect;
    if (key == QLatin1String("with_plan"))
        return hasPlan(entry.client);
    // "all" and any key not tested above keep the entry once it has passed the search.
    return true;
}

QList<ClientListEntry> filterUnified(const QList<ClientListEntry>& entries, const QString& search,
                                     const QString& key)
{
    QList<ClientListEntry> out;
    for (const ClientListEntry& e : entries)
        if (keepsEntry(e, search, key))
            out.append(e);
    return out;
}

QList<ClientListEntry> filterClients(const QList<TrainerClient>& clients, const QString& search,
                                     const QString& key)
{
    // The entries below are built with isDirect false, so the key "direct" would empty the list;
    // "all" takes its place.
    const QString wideKey = key == QLatin1String("direct") ? QStringLiteral("all") : key;
    QList<ClientListEntry> out;
    for (const TrainerClient& c : clients) {
        ClientListEntry e{c, false};
        if (keepsEntry(e, search, wideKey))
            out.append(std::move(e));
    }
    return out;
}

QColor statusColor(const QString& status)
{
    if (status == QLatin1String("active"))
        return AppColors::success;
    if (status == QLatin1String("inactive"))
        return AppColors::error;
    return AppColors::grey500;
}

QString dialogStatusLabel(const QString& status)
{
    return status == QLatin1String("at_risk") || status == QLatin1String("inactive")
               ? QStringLiteral("A Rischio")
               : QStringLiteral("Attivo");
}

QString emptyText(const QString& search)
{
    return search.isEmpty() ? QStringLiteral("Nessun cliente") : QStringLiteral("Nessun risultato");
}

} // namespace clientlist
