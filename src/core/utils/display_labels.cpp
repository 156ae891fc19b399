/*
 * Translates backend keys into Italian labels through one hash table per kind of value. Each table
 * function passes its table, the raw key and a neutral fallback to lookUp, which normalises the
 * key before searching; leagueTitle builds on leagueTier instead of owning a table. The tables are
 * function-local statics, filled on the first call and only read afterwards. Their keys must be
 * written in normalised form, or no lookup can reach them.
 */
#include "core/utils/display_labels.h"

#include <QHash>

namespace {

using LabelTable = QHash<QString, QString>;

// Trimming comes first, so that outer blanks don't turn into underscores: " Personal-Training "
// becomes "personal_training". Inner characters are replaced one for one, so two blanks in a row
// give two underscores and match no single-underscore key.
QString normalisedKey(const QString& key)
{
    QString k = key.trimmed().toLower();
    k.replace(QLatin1Char(' '), QLatin1Char('_'));
    k.replace(QLatin1Char('-'), QLatin1Char('_'));
    return k;
}

// Only the incoming key is normalised, not the table's. value() returns the fallback for a missing
// key without inserting it, so the shared table stays unchanged.
QString lookUp(const LabelTable& table, const QString& key, const QString& unknown)
{
    return table.value(normalisedKey(key), unknown);
}

} // namespace

QString labels::status(const QString& key)
{
    // Several keys may share a label, as both spellings of "cancelled" do. A key listed twice
    // would keep only its later label.
    static const LabelTable table = {
        {"active", "Attivo"},
        {"inactive", "Inattivo"},
        {"pending", "In attesa"},
        {"confirmed", "Confermato"},
        {"completed", "Completato"},
        {"done", "Completato"},
        {"cancelled", "Annullato"},
        {"canceled", "Annullato"},
        {"expired", "Scaduto"},
        {"expiring", "In scadenza"},
        {"paused", "In pausa"},
        {"suspended", "Sospeso"},
        {"frozen", "Congelato"},
        {"trialing", "In prova"},
        {"trial", "In prova"},
        {"past_due", "Pagamento in ritardo"},
        {"unpaid", "Non pagato"},
        {"paid", "Pagato"},
        {"succeeded", "Riuscito"},
        {"failed", "Non riuscito"},
        {"refunded", "Rimborsato"},
        {"partially_refunded", "Rimborsato in parte"},
        {"processing", "In elaborazione"},
        {"requires_payment_method", "In attesa di pagamento"},
        {"requires_action", "In attesa di conferma"},
        {"incomplete", "Incompleto"},
        {"incomplete_expired", "Scaduto"},
        {"approved", "Approvato"},
        {"rejected", "Rifiutato"},
        {"declined", "Rifiutato"},
        {"accepted", "Accettato"},
        {"scheduled", "Programmato"},
        {"in_progress", "In corso"},
        {"no_show", "Assente"},
        {"attended", "Presente"},
        {"missed", "Saltato"},
        {"valid", "Valido"},
        {"invalid", "Non valido"},
        {"missing", "Mancante"},
        {"draft", "Bozza"},
        {"open", "Aperto"},
        {"closed", "Chiuso"},
        {"ended", "Terminato"},
        {"connected", "Collegato"},
        {"online", "Online"},
        {"offline", "Offline"},
        {"disconnected", "Scollegato"},
        {"sent", "Inviato"},
        {"delivered", "Consegnato"},
        {"read", "Letto"},
        {"at_risk", "A rischio"},
        {"churned", "Perso"},
        {"new", "Nuovo"},
    };
    // A status added by the backend reads as this until it gets a row above.
    return lookUp(table, key, QStringLiteral("Sconosciuto"));
}

// Kept apart from the status table because the same key can mean something else: "trial" is
// "Prova" here but "In prova" there, and "online" is "Sessione online" instead of "Online".
QString labels::sessionType(const QString& key)
{
    // Joined spellings need rows of their own, since normalising never inserts an underscore:
    // "Follow-Up" becomes "follow_up", but "FollowUp" becomes "followup".
    static const LabelTable table = {
        {"consultation", "Consulenza"},
        {"meal_planning", "Piano alimentare"},
        {"diet_review", "Revisione dieta"},
        {"follow_up", "Follow-up"},
        {"followup", "Follow-up"},
        {"personal_training", "Personal training"},
        {"personal", "Personal training"},
        {"pt", "Personal training"},
        {"training", "Allenamento"},
        {"workout", "Allenamento"},
        {"class", "Lezione di gruppo"},
        {"group_class", "Lezione di gruppo"},
        {"course", "Corso"},
        {"assessment", "Valutazione"},
        {"evaluation", "Valutazione"},
        {"nutrition", "Consulenza nutrizionale"},
        {"check_in", "Check-in"},
        {"checkin", "Check-in"},
        {"online", "Sessione online"},
        {"video_call", "Videochiamata"},
        {"trial", "Prova"},
    };
    return lookUp(table, key, QStringLiteral("Sessione"));
}

QString labels::paymentMethod(const QString& key)
{
    // Synonyms are folded here: "Bank Transfer" normalises to "bank_transfer" and reads
    // "Bonifico", just as "bank", "transfer" do.
    static const LabelTable table = {
        {"cash", "Contanti"},
        {"card", "Carta"},
        {"credit_card", "Carta di credito"},
        {"debit_card", "Carta di debito"},
        {"pos", "POS"},
        {"terminal", "POS"},
        {"stripe", "Carta online"},
        {"online", "Online"},
        {"qr", "QR"},
        {"bank", "Bonifico"},
        {"bank_transfer", "Bonifico"},
        {"transfer", "Bonifico"},
        {"sepa", "Addebito SEPA"},
        {"sepa_debit", "Addebito SEPA"},
        {"satispay", "Satispay"},
        {"paypal", "PayPal"},
        {"apple_pay", "Apple Pay"},
        {"google_pay", "Google Pay"},
        {"manual", "Manuale"},
        {"free", "Gratuito"},
        {"voucher", "Buono"},
    };
    return lookUp(table, key, QStringLiteral("Altro metodo"));
}

QString labels::role(const QString& key)
{
    static const LabelTable table = {
        {"client", "Cliente"}, {"trainer", "Trainer"},      {"owner", "Titolare"},
        {"staff", "Staff"},    {"reception", "Reception"},  {"nutritionist", "Nutrizionista"},
        {"coach", "Coach"},    {"admin", "Amministratore"}, {"gym", "Palestra"},
    };
    // An empty key also lands here, because no table has an empty entry.
    return lookUp(table, key, QStringLiteral("Utente"));
}

QString labels::leagueTier(const QString& key)
{
    // No tier may be labelled plain "Lega": leagueTitle recognises an unknown tier by that very
    // label.
    static const LabelTable table = {
        {"bronze", "Bronzo"},    {"silver", "Argento"},   {"gold", "Oro"},
        {"platinum", "Platino"}, {"diamond", "Diamante"}, {"master", "Master"},
        {"legend", "Leggenda"},  {"elite", "Élite"},
    };
    return lookUp(table, key, QStringLiteral("Lega"));
}

QString labels::leagueTitle(const QString& key)
{
    // Works on the label, not the key, so normalising and fallback stay in leagueTier. "gold"
    // gives "Oro" and then "Lega Oro"; an unknown key gives "Lega", which is returned without the
    // prefix to avoid "Lega Lega".
    const QString tier = leagueTier(key);
    // Asking with an empty key yields the fallback itself, so its wording is written in one place
    // only.
    static const QString unknown = leagueTier(QString());
    return tier == unknown ? unknown : QStringLiteral("Lega ") + tier;
}

QString labels::interval(const QString& key)
{
    // Labels are lower-case singular nouns, since they continue a price text. Adjective forms map
    // to the noun: "monthly" and "mensile" both give "mese". The Italian nouns need rows too, or
    // "mese" itself would read "periodo".
    static const LabelTable table = {
        {"day", "giorno"},
        {"daily", "giorno"},
        {"week", "settimana"},
        {"weekly", "settimana"},
        {"month", "mese"},
        {"monthly", "mese"},
        {"quarter", "trimestre"},
        {"quarterly", "trimestre"},
        {"trimester", "trimestre"},
        {"quadrimester", "quadrimestre"},
        {"semester", "semestre"},
        {"semiannual", "semestre"},
        {"year", "anno"},
        {"yearly", "anno"},
        {"annual", "anno"},
        // A period the backend already names in Italian.
        {"giorno", "giorno"},
        {"settimana", "settimana"},
        {"settimanale", "settimana"},
        {"mese", "mese"},
        {"mensile", "mese"},
        {"trimestre", "trimestre"},
        {"quadrimestre", "quadrimestre"},
        {"semestre", "semestre"},
        {"anno", "anno"},
        {"annuale", "anno"},
    };
    return lookUp(table, key, QStringLiteral("periodo"));
}
