/*
 * Classifies each member by the medical certificate or membership card in its JSON, then derives
 * sort order, counts, colours, filters and row texts from that class or from the same maps. The
 * free functions hold no state and read the JSON afresh on each call. Index does the class work
 * once in reset and keeps the rows, their classes and the exact-valid flags in one shared order,
 * so that position i is the same member in all three; filter relies on that and on the tab stored
 * beside them. The grouping of classes under a filter key has to match the one used for counting,
 * or a chip's number and its rows drift apart.
 */
#include "workspaces/owner/crm/owner_crm_documents.h"

#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/records/certificate_detail_sheet.h"

#include <algorithm>

namespace crmdocs {

namespace {

QString docText(const QJsonObject& map, const char* key)
{
    // A number, a bool or null under the key reads as an empty string, the same as an absent key,
    // so the status comparisons below fall through to their default.
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The class order of each tab doubles as its sort priority.
template <typename Class, typename Classify>
QList<QJsonObject> sortedByClass(const QList<QJsonObject>& members, Classify classify)
{
    // The class is worked out once per member and kept beside it, so the sort compares enum values
    // instead of reading JSON at each comparison.
    QList<std::pair<Class, QJsonObject>> keyed;
    keyed.reserve(members.size());
    for (const QJsonObject& m : members)
        keyed.append({classify(m), m});
    // Only the class is compared, and stably: members of one class keep the order they arrived in.
    // Certificates classed valid, pending, valid come out as pending, first valid, second valid.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.append(k.second);
    return out;
}

// "missing" takes rejected certificates too, as certCounts does, so the chip's number equals the
// rows it leaves.
bool certClassPasses(CertClass c, const QString& filter)
{
    if (filter == QLatin1String("pending"))
        return c == CertClass::pending;
    if (filter == QLatin1String("missing"))
        return c == CertClass::missing || c == CertClass::rejected;
    if (filter == QLatin1String("valid"))
        return c == CertClass::valid;
    if (filter == QLatin1String("expiring"))
        return c == CertClass::expiring;
    if (filter == QLatin1String("expired"))
        return c == CertClass::expired;
    // An unknown key keeps nobody, just as Counts::of gives 0 for it.
    return false;
}

// The class alone cannot settle "valid", because cardClass also files unrecognised statuses under
// CardClass::valid; exactValid carries the answer of isExactValidCard. The other keys depend on
// the class only.
bool cardClassPasses(CardClass c, bool exactValid, const QString& filter)
{
    if (filter == QLatin1String("missing"))
        return c == CardClass::missing;
    if (filter == QLatin1String("valid"))
        return exactValid;
    if (filter == QLatin1String("pending"))
        return c == CardClass::pending;
    if (filter == QLatin1String("expiring"))
        return c == CardClass::expiring;
    if (filter == QLatin1String("expired"))
        return c == CardClass::expired;
    return false;
}

bool isExactValidCard(const QJsonObject& member)
{
    const std::optional<QJsonObject> card = mapOf(member, "tessera");
    return card && docText(*card, "status") == QLatin1String("valid");
}

} // namespace

// An empty map still counts as present: a member whose "medical_certificate" is {} is classed
// valid, not missing.
std::optional<QJsonObject> mapOf(const QJsonObject& member, const char* key)
{
    const QJsonValue v = member.value(QLatin1String(key));
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QString displayName(const QJsonObject& member)
{
    const QString name = docText(member, "name");
    if (!name.isEmpty())
        return name;
    const QString username = docText(member, "username");
    return username.isEmpty() ? QStringLiteral("?") : username;
}

// The approval is tested before the expiry, so a certificate with approval "pending" and status
// "expired" is pending. Only when the approval is neither pending nor rejected does the status
// decide.
CertClass certClass(const QJsonObject& member)
{
    const std::optional<QJsonObject> cert = mapOf(member, "medical_certificate");
    if (!cert)
        return CertClass::missing;
    const QString approval = docText(*cert, "approval_status");
    if (approval == QLatin1String("pending"))
        return CertClass::pending;
    if (approval == QLatin1String("rejected"))
        return CertClass::rejected;
    const QString status = docText(*cert, "status");
    if (status == QLatin1String("expired"))
        return CertClass::expired;
    if (status == QLatin1String("expiring"))
        return CertClass::expiring;
    // The default for a certificate that exists: an absent or unrecognised status ends here as
    // valid.
    return CertClass::valid;
}

QColor certAccent(CertClass c)
{
    switch (c) {
    case CertClass::pending:
    case CertClass::expiring:
        return CrmPalette::docsAmber;
    case CertClass::rejected:
    case CertClass::expired:
        return CrmPalette::docsError;
    case CertClass::missing:
        return CrmPalette::docsMissing;
    // valid leaves the switch for the return below. There is no default label, so a compiler that
    // checks enum switches can point out a class added later without a colour.
    case CertClass::valid:
        break;
    }
    return CrmPalette::stageNew;
}

CardClass cardClass(const QJsonObject& member)
{
    const std::optional<QJsonObject> card = mapOf(member, "tessera");
    if (!card)
        return CardClass::missing;
    const QString status = docText(*card, "status");
    if (status == QLatin1String("expired"))
        return CardClass::expired;
    if (status == QLatin1String("expiring"))
        return CardClass::expiring;
    if (status == QLatin1String("pending"))
        return CardClass::pending;
    // A card map that itself says "missing" is treated like no map at all.
    if (status == QLatin1String("missing"))
        return CardClass::missing;
    // An empty or unrecognised status also lands here, which is why isExactValidCard exists for
    // the "valid" filter.
    return CardClass::valid;
}

QColor cardAccent(CardClass c)
{
    switch (c) {
    case CardClass::expired:
        return CrmPalette::docsError;
    case CardClass::expiring:
        return CrmPalette::docsAmber;
    case CardClass::pending:
        return CrmPalette::stageActive;
    case CardClass::missing:
        return CrmPalette::docsMissing;
    case CardClass::valid:
        break;
    }
    return CrmPalette::stageNew;
}

int Counts::of(const QString& key) const
{
    if (key == QLatin1String("valid"))
        return valid;
    if (key == QLatin1String("expiring"))
        return expiring;
    if (key == QLatin1String("expired"))
        return expired;
    if (key == QLatin1String("missing"))
        return missing;
    if (key == QLatin1String("pending"))
        return pending;
    return 0;
}

Counts certCounts(const QList<QJsonObject>& members)
{
    Counts n;
    for (const QJsonObject& m : members) {
        switch (certClass(m)) {
        case CertClass::pending: ++n.pending; break;
        // rejected falls through to missing. Every class adds to one counter, so the five fields
        // add up to the number of members.
        case CertClass::rejected:
        case CertClass::missing: ++n.missing; break;
        case CertClass::expired: ++n.expired; break;
        case CertClass::expiring: ++n.expiring; break;
        case CertClass::valid: ++n.valid; break;
        }
    }
    return n;
}

Counts cardCounts(const QList<QJsonObject>& members)
{
    Counts n;
    for (const QJsonObject& m : members) {
        switch (cardClass(m)) {
        case CardClass::pending: ++n.pending; break;
        case CardClass::missing: ++n.missing; break;
        case CardClass::expired: ++n.expired; break;
        case CardClass::expiring: ++n.expiring; break;
        case CardClass::valid: ++n.valid; break;
        }
    }
    return n;
}

bool certPasses(const QJsonObject& member, const QString& filter)
{
    return certClassPasses(certClass(member), filter);
}

bool cardPasses(const QJsonObject& member, const QString& filter)
{
    return cardClassPasses(cardClass(member), isExactValidCard(member), filter);
}

// Sorts the whole list on every call and then filters, so the kept members stay in class order.
// Index gives the same order without repeating the sort for each filter change.
QList<QJsonObject> filterMembersByCert(const QList<QJsonObject>& members, const std::optional<QString>& filter)
{
    QList<QJsonObject> sorted = sortedByClass<CertClass>(members, certClass);
    if (!filter)
        return sorted;
    QList<QJsonObject> out;
    // as_const keeps the range loop from detaching the shared list, which would copy it.
    for (const QJsonObject& m : std::as_const(sorted))
        if (certPasses(m, *filter))
            out.append(m);
    return out;
}

QList<QJsonObject> filterMembers(const QList<QJsonObject>& members, const std::optional<QString>& filter)
{
    QList<QJsonObject> sorted = sortedByClass<CardClass>(members, cardClass);
    if (!filter)
        return sorted;
    QList<QJsonObject> out;
    for (const QJsonObject& m : std::as_const(sorted))
        if (cardPasses(m, *filter))
            out.append(m);
    return out;
}

const QStringList& searchKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList keys = {QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("email"),
                                     QStringLiteral("trainer_name"), QStringLiteral("plan_name")};
    return keys;
}

void Index::reset(Tab tab, const QList<QJsonObject>& members)
{
    m_tab = tab;
    QList<std::pair<int, QJsonObject>> keyed;
    keyed.reserve(members.size());
    // Both enums are stored as int, so one sort serves both tabs; their numeric order is the sort
    // order, and reordering the enumerators reorders the rows.
    for (const QJsonObject& m : members)
        keyed.append({tab == Tab::certificates ? int(certClass(m)) : int(cardClass(m)), m});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> rows;
    rows.reserve(keyed.size());
    // reset runs again whenever new data arrives, so the flags of the previous members must go
    // before the new ones are pushed.
    m_class.clear();
    m_exactValid.clear();
    m_class.reserve(size_t(keyed.size()));
    m_exactValid.reserve(size_t(keyed.size()));
    for (const auto& k : keyed) {
        rows.append(k.second);
        // The class values run from 0 to 5 at most, so a byte holds them. filter casts them back
        // to the enum of m_tab, so a byte means something only together with the tab it was stored
        // under.
        m_class.push_back(static_cast<unsigned char>(k.first));
        // On the certificates tab the flag is false for each row and is not read; it is still
        // pushed so that the vectors stay equally long.
        m_exactValid.push_back(tab == Tab::cards && isExactValidCard(k.second));
    }
    m_search.reset(std::move(rows), searchKeys());
}

QList<QJsonObject> Index::filter(const std::optional<QString>& key, const QString& query) const
{
    // Without a key no mask is needed and only the query narrows the rows.
    if (!key)
        return m_search.filter(query);
    // The mask is indexed like the rows handed to m_search in reset. It is built from the stored
    // classes, so no JSON is read here.
    std::vector<bool> keep(m_class.size());
    for (size_t i = 0; i < m_class.size(); ++i)
        keep[i] = m_tab == Tab::certificates ? certClassPasses(CertClass(m_class[i]), *key)
                                             : cardClassPasses(CardClass(m_class[i]), m_exactValid[i], *key);
    return m_search.filter(query, keep);
}

QString certSecondLine(const QJsonObject& member)
{
    const std::optional<QJsonObject> cert = mapOf(member, "medical_certificate");
    if (!cert)
        return QStringLiteral("Nessun certificato");
    const QString expiry = docText(*cert, "expiration_date");
    // The date is shown as stored, whereas cardExpiryLine passes its date through shownDate.
    if (!expiry.isEmpty())
        return QStringLiteral("Scadenza: ") + expiry;
    const QString file = docText(*cert, "filename");
    return file.isEmpty() ? QStringLiteral("Certificato") : file;
}

// Tests the approval before the status, in the same order as certClass, so the pill's text agrees
// with the row's accent colour and sort place.
Pill certPill(const QJsonObject& member)
{
    const std::optional<QJsonObject> cert = mapOf(member, "medical_certificate");
    if (!cert)
        return {QStringLiteral("Carica"), AppColors::primary, Pill::upload};
    const QString approval = docText(*cert, "approval_status");
    if (approval == QLatin1String("pending"))
        return {QStringLiteral("Da verificare"), CrmPalette::docsAmber};
    if (approval == QLatin1String("rejected"))
        return {QStringLiteral("Rifiutato"), CrmPalette::docsError};
    const CertStatusLook look = certStatusLook(docText(*cert, "status"));
    return {look.text, look.colour};
}

QString shortEps(const QString& name)
{
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    // indexOf gives -1 without a space and 0 for a leading one, and both return the whole text.
    // "CSEN Roma" has its space at 4, so left(4) gives "CSEN".
    return space <= 0 ? name : name.left(space);
}

QString cardLine(const QJsonObject& member)
{
    const std::optional<QJsonObject> card = mapOf(member, "tessera");
    if (!card)
        return QStringLiteral("Nessuna tessera");
    // eps_code steps in only when eps_name is absent or null. An eps_name that is present but
    // empty is still chosen, and the line then simply has no EPS part.
    const QJsonValue epsName = card->value(QLatin1String("eps_name"));
    const QString eps = shortEps(epsName.isUndefined() || epsName.isNull() ? docText(*card, "eps_code")
                                                                            : docText(*card, "eps_name"));
    QStringList parts;
    for (const QString& part : {eps, docText(*card, "season"), docText(*card, "discipline")})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

QString cardExpiryLine(const QJsonObject& member)
{
    const std::optional<QJsonObject> card = mapOf(member, "tessera");
    const QString expiry = card ? docText(*card, "expiry_date") : QString();
    return expiry.isEmpty() ? QString() : QStringLiteral("Scade il ") + shownDate(expiry);
}

QString cardExtraLine(const QJsonObject& member)
{
    const int count = crmInt(member, "tessera_count");
    if (count <= 1)
        return {};
    // tessera_count includes the card the row already shows, hence the minus one: a count of 2
    // gives "+1" with the singular, 3 gives "+2" with the plural.
    return QLatin1Char('+') + QString::number(count - 1) +
           (count == 2 ? QStringLiteral(" altra disciplina") : QStringLiteral(" altre discipline"));
}

Pill cardPill(const QJsonObject& member)
{
    const std::optional<QJsonObject> card = mapOf(member, "tessera");
    if (!card)
        return {QStringLiteral("Nessuna"), CrmPalette::docsMissing};
    const QString status = docText(*card, "status");
    // A card still to be issued shows that first, whatever its insurance says. After that an
    // insurance problem outranks the card's own status, so a card with status "valid" and
    // insurance "expired" reads "Polizza scaduta" while cardClass still files it as valid.
    if (status == QLatin1String("pending"))
        return {QStringLiteral("Da emettere"), CrmPalette::stageActive, Pill::hourglass};
    const QString insurance = docText(*card, "insurance_status");
    if (insurance == QLatin1String("expired"))
        return {QStringLiteral("Polizza scaduta"), CrmPalette::docsError};
    if (insurance == QLatin1String("missing"))
        return {QStringLiteral("Polizza mancante"), CrmPalette::docsError};
    const CertStatusLook look = certStatusLook(status);
    return {look.text, look.colour};
}

QString pendingBannerText(int count)
{
    // Only 1 takes the singular; 0 would take the plural, but the section hides its banner at 0.
    return count == 1 ? QStringLiteral("1 certificato medico in attesa di approvazione.")
                      : QString::number(count) + QStringLiteral(" certificati medici in attesa di approvazione.");
}

} // namespace crmdocs
