/*
 * Remembers which payments of one gym are being printed, which are printed but unconfirmed, and
 * which are done. The constructor reads the gym's JSON file, and each recorded change rewrites it
 * whole; ids in flight stay in memory, so a restart forgets them. A caller claims an id with
 * tryBegin(), records the print and then the confirmation, and releases the claim with end().
 */
#include "features/payments/fiscal/fiscal_print_registry.h"

#include "core/config/private_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// Bounds the confirmed ids kept in memory and on disk. When the 5001st is recorded the oldest is
// dropped, and tryBegin() would accept that one again.
constexpr int kFiscalRegistryConfirmedCap = 5000;

// Letters, digits, "-" and "_" stay; anything else makes the name hex.
QString fiscalRegistryFileName(const QString& gymId)
{
    // isLetterOrNumber() also accepts letters such as "é", so the test against 128 limits it to
    // ASCII. An empty id is not plain either.
    bool plain = !gymId.isEmpty();
    for (QChar c : gymId)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            plain = false;
    // "a/b" becomes "x612f62", so a separator in an id cannot lead out of the folder.
    const QString stem = plain ? gymId : QStringLiteral("x") + QString::fromLatin1(gymId.toUtf8().toHex());
    return QStringLiteral("fiscal-prints-") + stem + QStringLiteral(".json");
}

} // namespace

FiscalPrintRegistry::FiscalPrintRegistry(QString folder, QString gymId)
    : m_path(QDir(folder).filePath(fiscalRegistryFileName(gymId)))
{
    // The receipts' numbers are the owner's alone, as the rest of the data folder.
    privatefiles::makeOwnFolder(folder);
    // Covers a file left by an earlier run; save() does the same for each file it writes.
    privatefiles::restrictFile(m_path);
    load();
}

bool FiscalPrintRegistry::tryBegin(const QString& id)
{
    // An unconfirmed id is not refused: it has to get through so that its known number can be
    // confirmed without a second print.
    if (m_inFlight.contains(id) || m_confirmed.contains(id))
        return false;
    m_inFlight.insert(id);
    return true;
}

void FiscalPrintRegistry::end(const QString& id) { m_inFlight.remove(id); }

std::optional<FiscalPrintRegistry::Unconfirmed>
FiscalPrintRegistry::unconfirmed(const QString& id) const
{
    const auto it = m_unconfirmed.constFind(id);
    if (it == m_unconfirmed.cend())
        return std::nullopt;
    return *it;
}

void FiscalPrintRegistry::recordPrinted(const QString& id, const Unconfirmed& receipt)
{
    // Saved at once, before the caller asks the backend to confirm, so that the number survives if
    // the process ends in between.
    m_unconfirmed.insert(id, receipt);
    save();
}

void FiscalPrintRegistry::recordConfirmed(const QString& id)
{
    m_unconfirmed.remove(id);
    // The set answers lookups and the list keeps the age order; both must hold the same ids.
    // Without this test a repeated call would list an id twice, and dropping the older entry would
    // remove it from the set too early.
    if (!m_confirmed.contains(id)) {
        m_confirmed.insert(id);
        m_confirmedOrder.append(id);
        while (m_confirmedOrder.size() > kFiscalRegistryConfirmedCap)
            m_confirmed.remove(m_confirmedOrder.takeFirst());
    }
    save();
}

void FiscalPrintRegistry::load()
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Unreadable JSON yields an empty object, so the registry then starts with nothing recorded.
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue v : root.value(QLatin1String("confirmed")).toArray()) {
        const QString id = v.toString();
        if (!id.isEmpty() && !m_confirmed.contains(id)) {
            m_confirmed.insert(id);
            m_confirmedOrder.append(id);
        }
    }
    const QJsonObject pending = root.value(QLatin1String("unconfirmed")).toObject();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString number = o.value(QLatin1String("receipt_number")).toString();
        // Without a number there is nothing to confirm, so the entry is left out.
        if (number.isEmpty())
            continue;
        Unconfirmed u{number, o.value(QLatin1String("emitted_at")).toString(), std::nullopt};
        if (o.value(QLatin1String("raw_response")).isObject())
            u.rawResponse = o.value(QLatin1String("raw_response")).toObject();
        m_unconfirmed.insert(it.key(), u);
    }
}

void FiscalPrintRegistry::save() const
{
    QJsonObject pending;
    for (auto it = m_unconfirmed.cbegin(); it != m_unconfirmed.cend(); ++it) {
        QJsonObject o{{QStringLiteral("receipt_number"), it->receiptNumber},
                      {QStringLiteral("emitted_at"), it->emittedAt}};
        if (it->rawResponse)
            o.insert(QStringLiteral("raw_response"), *it->rawResponse);
        pending.insert(it.key(), o);
    }
    // The confirmed ids are written from the ordered list, not the set, so that "oldest first"
    // still holds after a reload.
    const QJsonObject root{{QStringLiteral("confirmed"), QJsonArray::fromStringList(m_confirmedOrder)},
                           {QStringLiteral("unconfirmed"), pending}};
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failed write
    // leaves the previous record intact.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // A new file takes the umask's mode.
    if (f.commit())
        privatefiles::restrictFile(m_path);
}
