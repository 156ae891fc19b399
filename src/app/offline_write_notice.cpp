/*
 * Collects the offline writes that the sync queue reports as rejected and shows them together in
 * one error snack when the queue's drain finishes. Each rejection becomes one finished Italian
 * line: writeName picks the wording from the item's path and body, and lineFor adds the reason.
 * The lines wait in m_lines between the two signals, and show empties that list, so the lines of
 * one drain are not repeated after the next.
 */
#include "app/offline_write_notice.h"

#include "core/net/cache_scope.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/sync_queue.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// The reason of a refusal without a readable detail from the backend.
QString refusalReason(int status)
{
    switch (status) {
    case 400:
    case 422:
        return QStringLiteral("richiesta non valida");
    case 403:
        return QStringLiteral("operazione non consentita");
    case 404:
    case 410:
        return QStringLiteral("contenuto non più disponibile");
    case 409:
        return QStringLiteral("in conflitto con dati già registrati");
    default:
        return QStringLiteral("richiesta rifiutata dal server");
    }
}

// The start of what the user wrote, in quotes: "" when there is nothing.
QString quotedExcerpt(const QJsonObject& body, const char* field)
{
    constexpr int kExcerptChars = 40;
    // simplified() also folds line breaks into spaces, so a multi-line text keeps to its one line
    // in the notice.
    QString text = body.value(QLatin1String(field)).toString().simplified();
    if (text.isEmpty())
        return {};
    if (text.size() > kExcerptChars) {
        // Cut between words when a word boundary is not too far back.
        qsizetype cut = text.lastIndexOf(QLatin1Char(' '), kExcerptChars);
        // With no space found the index is -1 and also lands here. A last space at 37 cuts at 37;
        // one at 12 is below 20, so the text is cut inside a word at 40.
        if (cut < kExcerptChars / 2)
            cut = kExcerptChars;
        text = text.left(cut).trimmed() + QChar(0x2026);
    }
    return QStringLiteral(" \"") + text + QLatin1Char('"');
}

} // namespace

OfflineWriteNotice::OfflineWriteNotice(ProviderContainer& container) : m_container(&container)
{
    const std::shared_ptr<SyncQueue> queue = container.read(syncQueueProvider);
    // Without a queue nothing is connected and the notice stays silent.
    if (!queue)
        return;
    // Held weakly so that the connection does not keep the scope alive. Once the scope is gone the
    // write's user can't be compared, and the rejection is dropped.
    std::weak_ptr<CacheScope> scope = container.read(cacheScopeProvider);
    connect(queue.get(), &SyncQueue::itemRejected, this,
            [this, scope](const QJsonObject& item, int status, const QString& detail) {
                // Only the user who made the write is told (a pass may end after a sign-out).
                const auto s = scope.lock();
                const auto user = s ? s->user() : std::nullopt;
                if (!user || *user != item.value(QLatin1String("userId")).toString())
                    return;
                m_lines << lineFor(item, status, detail);
            });
    connect(queue.get(), &SyncQueue::drainFinished, this, [this] { show(); });
}

QString OfflineWriteNotice::writeName(const QJsonObject& item)
{
    // The middle part matches exactly one path segment and both ends are anchored, so a longer
    // path falls through to the general wording at the end.
    static const QRegularExpression like(QStringLiteral("^/api/community/posts/[^/]+/like$"));
    static const QRegularExpression comment(QStringLiteral("^/api/community/posts/[^/]+/comments$"));
    const QString path = item.value(QLatin1String("path")).toString();
    const QJsonObject body = item.value(QLatin1String("body")).toObject();
    // A body without a boolean "liked" counts as a like.
    if (like.match(path).hasMatch())
        return body.value(QLatin1String("liked")).toBool(true)
                   ? QStringLiteral("il \"Mi piace\"")
                   : QStringLiteral("la rimozione del \"Mi piace\"");
    if (comment.match(path).hasMatch())
        return QStringLiteral("il commento") + quotedExcerpt(body, "content");
    if (path == QLatin1String("/api/messages/send"))
        return QStringLiteral("il messaggio") + quotedExcerpt(body, "content");
    if (path == QLatin1String("/api/client/schedule/complete")) {
        // A missing or unreadable date only leaves out the " del ..." part.
        const QDate day = QDate::fromString(body.value(QLatin1String("date")).toString(), Qt::ISODate);
        return QStringLiteral("il completamento dell'allenamento") +
               (day.isValid() ? QStringLiteral(" del ") + day.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    }
    return QStringLiteral("una modifica fatta offline");
}

QString OfflineWriteNotice::lineFor(const QJsonObject& item, int status, const QString& detail)
{
    // The backend's own words when it gave a sentence; a list of field errors is not one.
    QString why = detail.trimmed();
    // A detail of exactly 200 characters is still shown. With an empty detail and status 409, the
    // comment "Forza!" gives: Impossibile inviare il commento "Forza!": in conflitto con dati già
    // registrati.
    if (why.isEmpty() || why.startsWith(QLatin1Char('[')) || why.startsWith(QLatin1Char('{')) ||
        why.size() > 200)
        why = refusalReason(status);
    QString line = QStringLiteral("Impossibile inviare ") + writeName(item) + QStringLiteral(": ") + why;
    if (!line.endsWith(QLatin1Char('.')) && !line.endsWith(QLatin1Char('!')) &&
        !line.endsWith(QLatin1Char('?')))
        line += QLatin1Char('.');
    return line;
}

void OfflineWriteNotice::show()
{
    if (m_lines.isEmpty() || !m_container)
        return;
    QStringList lines = std::exchange(m_lines, {});
    if (lines.size() > kMaxLines) {
        const int more = int(lines.size()) - (kMaxLines - 1);
        lines = lines.mid(0, kMaxLines - 1);
        lines << QStringLiteral("Non è stato possibile inviare altre %1 modifiche fatte offline.").arg(more);
    }
    m_container->read(appNavigatorProvider)->showSnack(lines.join(QLatin1Char('\n')), kSnackMs, true);
}

const Provider<OfflineWriteNotice> offlineWriteNoticeProvider{
    QStringLiteral("offlineWriteNoticeProvider"),
    [](ProviderContainer& c) { return std::make_shared<OfflineWriteNotice>(c); }};
