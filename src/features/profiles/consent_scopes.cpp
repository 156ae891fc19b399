/*
 * Holds the fixed Italian texts around a client's consent to share personal data: the scopes on
 * offer, what each is used for, which are suggested for a role, and the notice read before
 * confirming. Scope keys such as "diet" tie it together: the display table, the purpose table and
 * the role suggestions repeat the same strings, so a key added or renamed in one has to follow in
 * the others. The notice takes two contact values from ConsentNoticeContacts, which a caller can
 * fill from the settings first. Nothing here stores or checks a consent.
 */
#include "features/profiles/consent_scopes.h"

#include "core/config/app_settings.h"
#include "core/utils/display_labels.h"

#include <QHash>
#include <QSettings>

const QList<ConsentScope>& consentScopes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The list keeps its entries in the order written, which a QHash like the one for the
    // purposes would not.
    static const QList<ConsentScope> scopes{
        {QStringLiteral("weight"), QStringLiteral("Peso corporeo"), QStringLiteral("weighing-scale2"),
         QStringLiteral("Peso, massa grassa, massa magra, storico peso")},
        {QStringLiteral("body_composition"), QStringLiteral("Composizione corporea"), QStringLiteral("profile"),
         QStringLiteral("Altezza, genere, composizione corporea")},
        {QStringLiteral("diet"), QStringLiteral("Dieta e alimentazione"), QStringLiteral("utensils"),
         QStringLiteral("Piano alimentare, log pasti, macro, idratazione")},
        {QStringLiteral("health_data"), QStringLiteral("Dati sulla salute"), QStringLiteral("security-user"),
         QStringLiteral("Allergie, condizioni mediche, integratori, sonno")},
        {QStringLiteral("medical_cert"), QStringLiteral("Certificato medico"), QStringLiteral("document"),
         QStringLiteral("File del certificato medico sportivo")},
        {QStringLiteral("physique_photos"), QStringLiteral("Foto fisico"), QStringLiteral("camera"),
         QStringLiteral("Foto di progresso fisico")},
        {QStringLiteral("training_data"), QStringLiteral("Dati allenamento"), QStringLiteral("dumbbell"),
         QStringLiteral("Log esercizi, progressi forza, storico workout")},
    };
    return scopes;
}

QString consentScopePurpose(const QString& key)
{
    // A scope added to the display table but not here still has its label, while its purpose comes
    // back empty.
    static const QHash<QString, QString> purposes{
        {QStringLiteral("weight"),
         QStringLiteral("Permette al trainer di calibrare carichi e progressione del programma.")},
        {QStringLiteral("body_composition"),
         QStringLiteral("Massa grassa, massa magra e idratazione — usate dal nutrizionista per la "
                        "pianificazione dietetica.")},
        {QStringLiteral("diet"),
         QStringLiteral("Pasti, preferenze, intolleranze — il nutrizionista costruisce il piano su questi dati.")},
        {QStringLiteral("health_data"),
         QStringLiteral("Condizioni, patologie e farmaci che possono influenzare allenamento o dieta.")},
        {QStringLiteral("medical_cert"),
         QStringLiteral("Certificato di idoneità sportiva — sicurezza in allenamento.")},
        {QStringLiteral("physique_photos"),
         QStringLiteral("Foto di progresso — il trainer le usa per valutare i risultati visivi.")},
        {QStringLiteral("training_data"),
         QStringLiteral("Schede, serie, ripetizioni, carichi e note — necessari per costruire e aggiornare "
                        "il programma.")},
    };
    return purposes.value(key);
}

// Walks the display table and stops at the first exact match, so "diet" gives "Dieta e
// alimentazione" while "Diet" matches nothing.
QString consentScopeLabel(const QString& key)
{
    for (const ConsentScope& s : consentScopes())
        if (s.key == key)
            return s.label;
    return QStringLiteral("Altri dati");
}

// Tests only for the exact role "nutritionist". The second list answers for "trainer" and equally
// for "both", an empty role or one not known here, so a caller gets four keys in each case.
// "weight" is the one key in both lists.
QStringList defaultScopesForRole(const QString& role)
{
    if (role == QLatin1String("nutritionist"))
        return {QStringLiteral("weight"), QStringLiteral("body_composition"), QStringLiteral("diet"),
                QStringLiteral("health_data")};
    return {QStringLiteral("weight"), QStringLiteral("training_data"), QStringLiteral("physique_photos"),
            QStringLiteral("medical_cert")};
}

QString consentRoleLabel(const QString& role)
{
    if (role == QLatin1String("nutritionist"))
        return QStringLiteral("Nutrizionista");
    if (role == QLatin1String("trainer"))
        return QStringLiteral("Trainer");
    if (role == QLatin1String("both"))
        return QStringLiteral("Trainer / Nutrizionista");
    // The comparisons above are case-sensitive, so "Trainer" with a capital also ends up at this
    // general helper.
    return labels::role(role);
}

ConsentNoticeContacts ConsentNoticeContacts::fromSettings(const AppSettings& settings)
{
    // Starts with the defaults of the member initialisers; the settings below can replace a value
    // but not blank it.
    ConsentNoticeContacts c;
    // An absent key gives an empty text, and a value of spaces becomes one through trimmed(). The
    // tests below treat both alike and leave the default standing, for each field separately.
    const QString email = settings.prefs().value(QStringLiteral("privacy/contact_email")).toString().trimmed();
    const QString authority = settings.prefs().value(QStringLiteral("privacy/authority_url")).toString().trimmed();
    if (!email.isEmpty())
        c.email = email;
    if (!authority.isEmpty())
        c.authorityUrl = authority;
    return c;
}

// Two sections contain a "%1", and each gets its own arg() before the join. On the joined text a
// single arg() would fill both places with the same value, because it replaces every occurrence of
// the lowest-numbered marker. A new section with a value needs its own arg() in the same way.
QString consentInformationText(const ConsentNoticeContacts& contacts)
{
    // The last section spells out the version as plain text, while kConsentTextVersion is a
    // separate constant, so a new version has to be entered in both. The retention periods are
    // prose too: nothing in this function acts on them.
    const QStringList parts{
        QStringLiteral("Stai per consentire a un professionista (trainer o nutrizionista) di accedere a dati "
                       "che riguardano la tua salute e il tuo allenamento. Leggi questa informativa prima di "
                       "confermare."),
        QStringLiteral("CHI TRATTA I TUOI DATI\n"
                       "- Corvanta, gestore della piattaforma, come fornitore tecnico.\n"
                       "- Il professionista che scegli, contitolare del trattamento per le finalità "
                       "professionali.\n"
                       "- La tua palestra, se ne hai una: può vedere i dati dell'iscrizione e i registri degli "
                       "accessi, mai i dati sensibili (peso, composizione corporea, foto, dieta, certificato)."),
        QStringLiteral("QUALI DATI\n"
                       "Solo gli ambiti che attivi qui sotto. Puoi disattivarli in qualsiasi momento da "
                       "Impostazioni → Gestione Consensi."),
        QStringLiteral("PERCHÉ\n"
                       "- Pianificare e adattare l'allenamento, la dieta o entrambi.\n"
                       "- Monitorare i progressi e la sicurezza dell'attività.\n"
                       "- Comunicare con te all'interno dell'applicazione.\n"
                       "I dati non sono usati per profilazione pubblicitaria né venduti a terzi."),
        QStringLiteral("PER QUANTO TEMPO\n"
                       "Il professionista mantiene l'accesso finché non revochi il consenso o non annulli "
                       "definitivamente l'iscrizione al professionista; alla revoca lo perde subito.\n"
                       "- Liberatoria firmata: 10 anni dalla firma.\n"
                       "- Certificato medico di idoneità: 10 anni dalla scadenza.\n"
                       "- Ricevute e dati di pagamento: 10 anni.\n"
                       "- Registri degli accessi ai tornelli della palestra: 12 mesi.\n"
                       "- Dati di allenamento, dieta, peso, composizione corporea, foto del fisico e salute: "
                       "finché l'iscrizione al professionista è attiva, cancellati entro 30 giorni dalla sua "
                       "fine o dalla revoca del consenso (backup tecnici entro 90 giorni).\n"
                       "- Registri dei consensi e degli accessi dei professionisti ai dati sensibili: 10 anni "
                       "dall'ultimo evento.\n"
                       "- Storico dei messaggi: finché l'account è attivo.\n"
                       "Su tua richiesta esplicita cancelliamo prima i dati senza obbligo legale di "
                       "conservazione; liberatoria, certificato e ricevute restano conservati fino alla fine "
                       "dei loro termini."),
        QStringLiteral("I TUOI DIRITTI (GDPR Art. 15-22)\n"
                       "Accesso, rettifica, cancellazione, portabilità, opposizione, revoca in qualsiasi "
                       "momento e reclamo al Garante per la protezione dei dati personali (%1).")
            .arg(contacts.authorityUrl),
        QStringLiteral("DOVE SONO CONSERVATI\n"
                       "Su server fisicamente nell'Unione Europea (Francoforte), presso i fornitori del "
                       "database e dell'hosting. Pagamenti e notifiche possono comportare trasferimenti fuori "
                       "dall'UE sulla base delle clausole contrattuali standard."),
        QStringLiteral("CONTATTI\n"
                       "Per esercitare i tuoi diritti scrivi a %1.")
            .arg(contacts.email),
        QStringLiteral("BASE GIURIDICA\n"
                       "Consenso esplicito ai sensi dell'art. 9(2)(a) GDPR per i dati relativi alla salute."),
        QStringLiteral("Confermando dichiari di aver letto l'informativa nella versione v2 del 15/05/2026."),
    };
    return parts.join(QStringLiteral("\n\n"));
}
