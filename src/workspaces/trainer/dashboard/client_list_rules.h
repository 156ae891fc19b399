#pragma once

#include "core/models/trainer_models.h"

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QString>

// One entry of the clients list: the client and whether he hired the trainer directly.
struct ClientListEntry {
    TrainerClient client;
    bool isDirect = false;
};

struct ClientChipCounts {
    int total = 0;
    int active = 0;
    int inactive = 0;
    int direct = 0;
};

namespace clientlist {

// The trainer's clients in order (marked direct when a row names them), then each row naming
// no client of his as a new entry; rows with an empty client_id are dropped.
QList<ClientListEntry> unifiedEntries(const QList<TrainerClient>& clients, const QJsonArray& directRows);
ClientChipCounts chipCounts(const QList<ClientListEntry>& entries);
// search is already lower-cased; key one of "all", "active", "inactive", "direct", "with_plan".
bool keepsEntry(const ClientListEntry& entry, const QString& search, const QString& key);
QList<ClientListEntry> filterUnified(const QList<ClientListEntry>& entries, const QString& search,
                                     const QString& key);
// The wide list: the data set's clients only; "direct" keeps every client.
QList<ClientListEntry> filterClients(const QList<TrainerClient>& clients, const QString& search,
                                     const QString& key);
bool hasPlan(const TrainerClient& client);
QColor statusColor(const QString& status);
// "A Rischio" for "at_risk" and "inactive", else "Attivo".
QString dialogStatusLabel(const QString& status);
// "Nessun risultato" with a search text, else "Nessun cliente".
QString emptyText(const QString& search);

} // namespace clientlist
