/*
 * Holds the fixed tables behind the automation builder and the pure functions that turn stored
 * keys and numbers into Italian text. The tables are function-local statics, built on the first
 * call and handed out by const reference, so pointers and references into them stay valid until
 * the program ends. The string keys tie the tables together: a recipe names its trigger by type,
 * and a delivery method's key is looked up again for its phrase. The remaining functions read
 * loosely typed record data and fall back to a default when a value can't be read.
 */
#include "workspaces/owner/automation/owner_automation_catalog.h"

#include "core/theme/automation_palette.h"
#include "core/utils/count_text.h"

#include <QHash>

#include <cmath>

namespace {

// Decodes as UTF-8 because the texts hold accents, dashes and emoji; read as Latin-1, "à" would
// come out as two characters. Plain ASCII keys are compared through QLatin1String instead.
QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

// Keeps the order of the items. The message step lays out its chips in that order.
QStringList u8List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

// Shared by the "days_inactive" trigger and the first recipe, so an edit here changes both
// starting texts.
const char* const kInactiveTemplate = "Ciao {client_name}, ci manchi! Sono passati {days_inactive} giorni dal tuo "
                                      "ultimo allenamento. Ti aspettiamo alla {gym_name}! \U0001F4AA";

} // namespace

// Entries are filled by position, so their values must follow the field order of
// AutomationTrigger. Several neighbouring fields are strings, and swapping two of them would still
// compile.
const QList<AutomationTrigger>& automationTriggers()
{
    using namespace AutomationPalette;
    // The last three values go together: whether a threshold is asked for, its question, and its
    // starting value. A trigger with no threshold has an empty question and keeps 5. The number
    // counts days except for "upcoming_appointment", where 24 means hours and inHours() raises the
    // limit from 30 to 72.
    static const QList<AutomationTrigger> all = {
        {u8("days_inactive"), u8("Cliente Inattivo"), u8("Quando un cliente non si allena da un certo numero di giorni"),
         u8("\u23F1"), inactive, u8(kInactiveTemplate),
         u8List({"{client_name}", "{days_inactive}", "{last_workout_date}", "{trainer_name}", "{gym_name}"}), true,
         u8("Dopo quanti giorni di inattività?"), 5},
        {u8("missed_workout"), u8("Allenamento Mancato"), u8("Quando un cliente salta un allenamento programmato"),
         u8("\u2742"), missed,
         u8("Ciao {client_name}, abbiamo notato che hai saltato \"{workout_title}\". Nessun problema, ti aspettiamo "
            "al prossimo! \U0001F3CB\uFE0F"),
         u8List({"{client_name}", "{workout_title}", "{date}", "{trainer_name}", "{gym_name}"}), false, {}, 5},
        {u8("no_show_appointment"), u8("Appuntamento Mancato"), u8("Quando un cliente non si presenta a un appuntamento"),
         u8("\u2298"), noShow,
         u8("Ciao {client_name}, abbiamo notato che non sei riuscito a venire all'appuntamento con {trainer_name}. "
            "Vuoi riprogrammare?"),
         u8List({"{client_name}", "{trainer_name}", "{appointment_date}", "{appointment_time}", "{gym_name}"}), false,
         {}, 5},
        {u8("subscription_canceled"), u8("Abbonamento Cancellato"), u8("Quando un cliente cancella il proprio abbonamento"),
         u8("\u2715"), canceled,
         u8("Ciao {client_name}, ci dispiace vederti andare! Usa il codice {coupon_code} per "
            "{discount_value}{discount_symbol} di sconto. Ti aspettiamo alla {gym_name}!"),
         u8List({"{client_name}", "{plan_name}", "{days_since_cancellation}", "{trainer_name}", "{gym_name}"}), true,
         u8("Entro quanti giorni dalla cancellazione?"), 7},
        {u8("payment_failed"), u8("Pagamento Fallito"), u8("Quando il pagamento di un abbonamento fallisce (Stripe)"),
         u8("\u20AC"), failed,
         u8("Ciao {client_name}, il pagamento per il tuo abbonamento \"{plan_name}\" non è andato a buon fine. "
            "Aggiorna il metodo di pagamento per continuare ad allenarti!"),
         u8List({"{client_name}", "{plan_name}", "{amount}", "{currency}", "{trainer_name}", "{gym_name}"}), true,
         u8("Entro quanti giorni dal pagamento fallito?"), 3},
        {u8("upcoming_appointment"), u8("Promemoria Appuntamento"), u8("Ricorda al cliente un appuntamento in arrivo"),
         u8("\u23F0"), reminder,
         u8("Ciao {client_name}, ricordati del tuo appuntamento con {trainer_name} il {appointment_date} alle "
            "{appointment_time}. Ti aspettiamo! \U0001F4C5"),
         u8List({"{client_name}", "{trainer_name}", "{appointment_date}", "{appointment_time}", "{gym_name}"}), true,
         u8("Quante ore prima dell'appuntamento?"), 24},
        {u8("subscription_expiring"), u8("Abbonamento in Scadenza"), u8("Quando un abbonamento sta per scadere o rinnovarsi"),
         u8("\u21BB"), expiring,
         u8("Ciao {client_name}, il tuo abbonamento \"{plan_name}\" scade il {expiration_date}. Vuoi rinnovarlo? Ti "
            "aspettiamo alla {gym_name}! \U0001F4AA"),
         u8List({"{client_name}", "{plan_name}", "{expiration_date}", "{days_until_expiry}", "{trainer_name}",
                 "{gym_name}"}),
         true, u8("Quanti giorni prima della scadenza?"), 7},
    };
    return all;
}

// Each triggerType here has to equal a type in automationTriggers(), or automationTriggerOf()
// gives null for it.
const QList<AutomationRecipe>& automationRecipes()
{
    using namespace AutomationPalette;
    // The threshold is nullopt for the two recipes whose trigger asks for none, "missed_workout"
    // and "no_show_appointment". Otherwise it is in the trigger's own unit, so the 24 of the
    // appointment reminder is hours while the 7 of "Riattiva Inattivi" is days.
    static const QList<AutomationRecipe> all = {
        {u8("Riattiva Inattivi"), u8("Contatta chi non viene da 7 giorni"), u8("days_inactive"), 7,
         u8(kInactiveTemplate), u8("\u21BA"), inactive},
        {u8("Promemoria Allenamento"), u8("Quando salta una sessione programmata"), u8("missed_workout"), std::nullopt,
         u8("Ciao {client_name}, hai saltato \"{workout_title}\" — ti aspettiamo alla prossima sessione! "
            "\U0001F3CB\uFE0F"),
         u8("\u2742"), missed},
        {u8("Recupera Ex-Clienti"), u8("Dopo la cancellazione dell'abbonamento"), u8("subscription_canceled"), 7,
         u8("Ciao {client_name}, ci dispiace vederti andare! Usa il codice {coupon_code} per "
            "{discount_value}{discount_symbol} di sconto. Ti aspettiamo!"),
         u8("\u2740"), canceled},
        {u8("No-Show Appuntamento"), u8("Quando manca un appuntamento col trainer"), u8("no_show_appointment"),
         std::nullopt,
         u8("Ciao {client_name}, non sei riuscito a venire all'appuntamento con {trainer_name}. Vuoi riprogrammare? "
            "\U0001F4C5"),
         u8("\u2298"), noShow},
        {u8("Pagamento Fallito"), u8("Quando il pagamento Stripe non va a buon fine"), u8("payment_failed"), 3,
         u8("Ciao {client_name}, il pagamento per \"{plan_name}\" non è andato a buon fine. Aggiorna il tuo metodo di "
            "pagamento per non perdere l'accesso! \U0001F4B3"),
         u8("\u20AC"), failed},
        {u8("Promemoria 24h Prima"), u8("Ricorda l'appuntamento il giorno prima"), u8("upcoming_appointment"), 24,
         u8("Ciao {client_name}, domani hai un appuntamento con {trainer_name} alle {appointment_time}. Non "
            "dimenticare! \U0001F4C5"),
         u8("\u23F0"), reminder},
    };
    return all;
}

// Exact, case-sensitive search. The result points into the static list: callers must not delete
// it, and must handle null for an unknown type.
const AutomationTrigger* automationTriggerOf(const QString& type)
{
    // The loop variable has to stay a reference. With a copy, the returned address would be that
    // of a local that is gone after the return.
    for (const AutomationTrigger& t : automationTriggers())
        if (t.type == type)
            return &t;
    return nullptr;
}

// The braces are part of the lookup key, so "client_name" without them finds no label and comes
// back unchanged.
QString automationPlaceholderLabel(const QString& placeholder)
{
    static const QHash<QString, QString> labels = {
        {u8("{client_name}"), u8("Nome Cliente")},
        {u8("{days_inactive}"), u8("Giorni Inattivo")},
        {u8("{workout_title}"), u8("Nome Allenamento")},
        {u8("{trainer_name}"), u8("Nome Trainer")},
        {u8("{date}"), u8("Data")},
        {u8("{last_workout_date}"), u8("Ultimo Allenamento")},
        {u8("{appointment_date}"), u8("Data Appuntamento")},
        {u8("{appointment_time}"), u8("Ora Appuntamento")},
        {u8("{plan_name}"), u8("Nome Piano")},
        {u8("{days_since_cancellation}"), u8("Giorni da Cancellazione")},
        {u8("{gym_name}"), u8("Nome Palestra")},
        {u8("{offer_title}"), u8("Titolo Offerta")},
        {u8("{discount_value}"), u8("Valore Sconto")},
        {u8("{discount_symbol}"), u8("Simbolo (% / €)")},
        {u8("{coupon_code}"), u8("Codice Coupon")},
        {u8("{offer_expires}"), u8("Scadenza Offerta")},
        {u8("{checkout_link}"), u8("Link Pagamento")},
        {u8("{amount}"), u8("Importo")},
        {u8("{currency}"), u8("Valuta")},
    };
    return labels.value(placeholder, placeholder);
}

// Kept apart from the triggers' own variables because these are offered only while an offer is
// linked, whichever trigger is chosen.
QStringList automationOfferPlaceholders()
{
    return u8List({"{offer_title}", "{discount_value}", "{discount_symbol}", "{coupon_code}", "{offer_expires}",
                   "{checkout_link}"});
}

// The keys are what the builder keeps in its list of chosen methods. A method added here also
// needs an entry in automationDeliveryPhrase(), or the phrase shows its raw key.
const QList<AutomationDeliveryMethod>& automationDeliveryMethods()
{
    static const QList<AutomationDeliveryMethod> all = {
        {u8("in_app"), u8("Notifica In-App"), u8("Inviata direttamente nell'app"), u8("\U0001F514")},
        {u8("email"), u8("Email"), u8("Inviata via SMTP (configura in Impostazioni)"), u8("\u2709")},
        {u8("whatsapp"), u8("WhatsApp"), u8("Genera link wa.me · il proprietario invia manualmente"), u8("\U0001F4AC")},
    };
    return all;
}

// Returns only the condition, without subject or final stop, so it can be set inside a longer
// sentence. The threshold is ignored for triggers that have none.
QString automationTriggerPhrase(const QString& type, int threshold)
{
    const QString days = quantityText(threshold, u8("giorno"), u8("giorni"));
    if (type == QLatin1String("days_inactive"))
        return u8("non si allena da ") + days;
    if (type == QLatin1String("missed_workout"))
        return u8("salta un allenamento programmato");
    if (type == QLatin1String("no_show_appointment"))
        return u8("non si presenta a un appuntamento");
    if (type == QLatin1String("subscription_canceled"))
        return u8("cancella l'abbonamento (entro ") + days + u8(")");
    if (type == QLatin1String("payment_failed"))
        return u8("ha un pagamento Stripe fallito (entro ") + days + u8(")");
    // One hour needs its own wording because "nelle prossime" is plural: 1 gives "nella prossima
    // ora", 24 gives "nelle prossime 24 ore".
    if (type == QLatin1String("upcoming_appointment"))
        return threshold == 1 ? u8("ha un appuntamento nella prossima ora")
                              : u8("ha un appuntamento nelle prossime ") +
                                    quantityText(threshold, u8("ora"), u8("ore"));
    if (type == QLatin1String("subscription_expiring"))
        return u8("ha l'abbonamento in scadenza tra ") + days;
    // An unknown type still yields a phrase that reads well in a sentence.
    return u8("soddisfa la condizione scelta");
}

// Follows the order of the given list, not that of automationDeliveryMethods(). An unknown key is
// used as its own name.
QString automationDeliveryPhrase(const QStringList& methods)
{
    static const QHash<QString, QString> names = {
        {u8("in_app"), u8("una notifica in-app")},
        {u8("email"), u8("un'email")},
        {u8("whatsapp"), u8("un messaggio WhatsApp")},
    };
    QStringList parts;
    for (const QString& m : methods)
        parts << names.value(m, m);
    // An empty list reads as the in-app notification, so the sentence is never left without an
    // object.
    if (parts.isEmpty())
        return names.value(u8("in_app"));
    if (parts.size() == 1)
        return parts.first();
    // Taking the last part off first lets the rest be joined by commas. With in_app, email and
    // whatsapp the result is "una notifica in-app, un'email e un messaggio WhatsApp"; with two
    // parts no comma appears.
    const QString last = parts.takeLast();
    return parts.join(u8(", ")) + u8(" e ") + last;
}

QString automationOfferBadge(const QVariantMap& offer)
{
    const double value = offer.value(u8("discount_value")).toDouble();
    // Truncation keeps a percentage from being overstated: 12.9 shows as "12%".
    if (offer.value(u8("discount_type")).toString() == QLatin1String("percent"))
        return QString::number(qint64(std::trunc(value))) + u8("%");
    // Any type other than "percent" is treated as an amount in euro, rounded with halves away from
    // zero: 39.5 gives "€40". A missing value counts as 0.
    return u8("€") + QString::number(qint64(std::llround(value)));
}

int automationRecordThreshold(const QVariantMap& record)
{
    const QVariant config = record.value(u8("trigger_config"));
    // Only a real map is read. A missing config, or one held as text, gives 5.
    if (config.typeId() != QMetaType::QVariantMap)
        return 5;
    const QVariantMap map = config.toMap();
    // The hours key is tried first, so it wins when a record holds both.
    for (const char* key : {"hours_before", "days_threshold"}) {
        bool ok = false;
        const double v = map.value(QLatin1String(key)).toDouble(&ok);
        // A value that can't be read as a number doesn't end the search: "hours_before" of "abc"
        // with "days_threshold" of 7.8 gives 7. The result isn't limited to the trigger's range.
        if (map.contains(QLatin1String(key)) && ok)
            return int(std::trunc(v));
    }
    return 5;
}

AutomationClock automationPickerStart(const QString& sendHour)
{
    AutomationClock c;
    const QStringList parts = sendHour.split(QLatin1Char(':'));
    bool ok = false;
    const int h = parts.value(0).trimmed().toInt(&ok);
    // Without a usable hour the minute is dropped too: "25:15" gives 10:00, not 10:15.
    if (!ok || h < 0 || h > 23)
        return c;
    c.hour = h;
    // value(1) is an empty string when there is no colon, which fails to parse and leaves minute
    // 0, so "9" gives 9:00. Seconds are ignored: "08:30:00" gives 8:30.
    const int m = parts.value(1).trimmed().toInt(&ok);
    c.minute = ok && m >= 0 && m <= 59 ? m : 0;
    return c;
}
