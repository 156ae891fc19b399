/*
 * Reads community posts straight from their JSON maps and turns them into what a card shows or
 * does: plain field values, a short age, a list of pictures and the copying of a link. The field
 * readers do not fail on a missing key or a wrong type but give a fallback. Ages go from the raw
 * text through parseServerTime into whole units, and sharing ends in a snack shown by the overlay
 * host found from the given widget.
 */
#include "features/community/community_post.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/utils/count_text.h"
#include "core/utils/server_time.h"
#include "kit/app_overlay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

namespace communitypost {

QString text(const QJsonObject& post, const QString& key, const QString& fallback)
{
    // An id sent as the number 42 reads as "42". Null, booleans, lists and maps give the fallback,
    // but an empty text is returned as it is.
    const QJsonValue v = post.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return fallback;
}

qint64 integer(const QJsonObject& post, const QString& key, qint64 fallback)
{
    // Only a JSON number counts: the text "12" gives the fallback, and 3.9 is cut to 3.
    const QJsonValue v = post.value(key);
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

bool flag(const QJsonObject& post, const QString& key)
{
    return post.value(key).toBool(false);
}

std::optional<qint64> maxParticipants(const QJsonObject& post)
{
    // A maximum of 0 comes back as 0 and stays distinct from no maximum.
    const QJsonValue v = post.value(QStringLiteral("max_participants"));
    if (!v.isDouble())
        return std::nullopt;
    return qint64(v.toDouble());
}

} // namespace communitypost

namespace {

// Whether a timestamp names its zone ("Z" or an offset after the time).
bool postTimeHasZone(const QString& text)
{
    static const QRegularExpression zone(QStringLiteral(R"((?:[Zz]|[+-]\d{2}:?\d{2})\s*$)"));
    // The search starts at the first T or space, so the dashes of the date are not taken for an
    // offset. A text without a time part counts as having no zone.
    const int t = text.indexOf(QRegularExpression(QStringLiteral("[Tt ]")));
    return t >= 0 && zone.match(text.mid(t)).hasMatch();
}

} // namespace

QString relativeTime(const QJsonValue& createdAt, const QDateTime& nowUtc)
{
    if (!createdAt.isString())
        return {};
    QString raw = createdAt.toString();
    // Without a zone the time is UTC to the whole second: its fraction is dropped, not rounded.
    if (!postTimeHasZone(raw))
        raw.remove(QRegularExpression(QStringLiteral(R"([.,]\d+\s*$)")));
    const std::optional<QDateTime> at = parseServerTime(raw);
    if (!at)
        return {};
    const QDateTime when = at->toUTC();
    const qint64 ageUs = when.msecsTo(nowUtc) * 1000;
    // A post dated ahead of this clock reads as new rather than getting a negative age.
    if (ageUs < 0)
        return QStringLiteral("ora");
    // Each unit is a whole division that drops the rest: 200 minutes give "3h", 13 days "1 sett"
    // and 59 days one month.
    const qint64 minutes = ageUs / 60'000'000;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 1)
        return QStringLiteral("ora");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("min");
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h");
    if (days < 7)
        return QString::number(days) + QStringLiteral("g");
    if (days < 30)
        return QString::number(days / 7) + QStringLiteral(" sett");
    return quantityText(days / 30, QStringLiteral("mese"), QStringLiteral("mesi"));
}

QString relativeTime(const QJsonValue& createdAt, ProviderContainer& ref)
{
    return relativeTime(createdAt, ref.read(clockProvider)->nowUtc());
}

QList<PostImage> imagesFromPost(const QJsonObject& post)
{
    QList<PostImage> out;
    // A missing or non-text hash leaves the picture in the list, just without a blur.
    const auto blurOf = [](const QJsonValue& v) -> std::optional<QString> {
        if (v.isString())
            return v.toString();
        return std::nullopt;
    };
    const QJsonValue first = post.value(QStringLiteral("image_url"));
    if (first.isString() && !first.toString().isEmpty())
        out.append({first.toString(), blurOf(post.value(QStringLiteral("image_url_blurhash")))});
    const QJsonValue more = post.value(QStringLiteral("additional_image_urls"));
    if (!more.isArray())
        return out;
    for (const QJsonValue& e : more.toArray()) {
        if (!e.isObject())
            continue;
        const QJsonObject m = e.toObject();
        const QJsonValue url = m.value(QStringLiteral("url"));
        if (url.isString() && !url.toString().isEmpty())
            out.append({url.toString(), blurOf(m.value(QStringLiteral("blurhash")))});
    }
    return out;
}

void communitySnack(QWidget* context, const QString& message, int durationMs)
{
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(message, false, durationMs);
    else
        OverlayHost::reportMissing(context, "snack");
}

void sharePost(QWidget* context, const QJsonObject& post)
{
    // A link of spaces alone counts as missing, and the clipboard is then left untouched.
    const QString link = communitypost::text(post, QStringLiteral("share_url")).trimmed();
    if (link.isEmpty()) {
        communitySnack(context, QStringLiteral("Link non disponibile"));
        return;
    }
    QGuiApplication::clipboard()->setText(link);
    QPointer<QWidget> view = context;
    if (view)
        communitySnack(view, QStringLiteral("Link copiato"));
}
