#pragma once

#include <QString>

// What the user reads for a value the backend sends as a key. One table per kind of value, shared
// by every screen; the key itself is never shown. Keys are matched without regard to case, and
// "personal training", "personal-training" and "personal_training" are one key. An empty or
// unknown key reads as the kind's neutral label (given beside each function).
namespace labels {

// "active" → "Attivo", "pending" → "In attesa", "past_due" → "Pagamento in ritardo".
// Unknown: "Sconosciuto".
QString status(const QString& key);
// "consultation" → "Consulenza", "personal_training" → "Personal training". Unknown: "Sessione".
QString sessionType(const QString& key);
// "cash" → "Contanti", "card" → "Carta", "bank_transfer" → "Bonifico". Unknown: "Altro metodo".
QString paymentMethod(const QString& key);
// "owner" → "Titolare", "nutritionist" → "Nutrizionista". Unknown: "Utente".
QString role(const QString& key);
// A league tier's name: "Silver" → "Argento". Unknown: "Lega".
QString leagueTier(const QString& key);
// The league's title: "Silver" → "Lega Argento"; unknown: "Lega".
QString leagueTitle(const QString& key);
// A billing period after "/": "month" and "monthly" → "mese", "year" → "anno". Unknown: "periodo".
QString interval(const QString& key);

} // namespace labels
