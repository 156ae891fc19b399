/*
 * Reads invite and plan JSON leniently and derives display values from it, so a field of an
 * unexpected type gives empty text or a fallback, not an error. A record takes a missing status or
 * stage as pending, and the row label is decided from that record. The error helpers rethrow a
 * stored exception to tell an ApiError from the rest, and the price helpers give an empty string
 * when the plan has no numeric price.
 */
#include "features/gym_invites/gym_invite_record.h"

#include "core/net/api_client.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"

#include <cmath>

namespace gyminvite {

QString text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers print without a fraction, so 12.0 gives "12". The bound lies just under
        // 2^53, up to which a double holds every integer exactly, and keeps the cast in range.
        // Other numbers get 17 digits, enough to read the same double back.
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

GymInviteRecord GymInviteRecord::from(const QJsonObject& object)
{
    GymInviteRecord r;
    r.raw = object;
    r.status = text(object.value(QLatin1String("status")));
    if (r.status.isEmpty())
        r.status = QLatin1String(kPending);
    r.stage = text(object.value(QLatin1String("stage")));
    if (r.stage.isEmpty())
        r.stage = QLatin1String(kPending);
    r.paperworkSignedAt = text(object.value(QLatin1String("paperwork_signed_at")));
    return r;
}

// A closing status replaces the current stage, and an accepted one is split by whether a signing
// time exists. With any other status the current stage stands.
QString deskStage(const QString& current, const QString& status, const QString& signedAt)
{
    if (status == QLatin1String(kCancelled) || status == QLatin1String(kRejected)
        || status == QLatin1String(kCompleted))
        return status;
    if (status == QLatin1String(kAccepted))
        return signedAt.isEmpty() ? QStringLiteral("accepted") : QStringLiteral("paperwork_signed");
    return current;
}

RowLabel rowLabel(const QJsonObject& row)
{
    const GymInviteRecord r = GymInviteRecord::from(row);
    if (r.status != QLatin1String(kAccepted))
        return RowLabel::waiting;
    return r.isSigned() ? RowLabel::payment : RowLabel::paperwork;
}

QString detailOr(const std::exception_ptr& error, const QString& fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (!e.response() || !e.response()->data.isObject())
            return fallback;
        // A detail that is a list or an object counts as absent, as does blank text; both give the
        // fallback.
        const QJsonValue detail = e.response()->data.toObject().value(QLatin1String("detail"));
        const QString t = (detail.isString() || detail.isDouble()) ? text(detail).trimmed() : QString();
        return t.isEmpty() ? fallback : t;
    } catch (...) {
        return fallback;
    }
}

int statusOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.statusCode();
    } catch (...) {
        // 0 marks an exception that is not an ApiError.
        return 0;
    }
}

QString pictureUrl(const QString& value, const QString& apiBase)
{
    if (value.isEmpty() || value.startsWith(QLatin1String("http")))
        return value;
    // Slashes are stripped on both sides so that exactly one joins them: "base//" and "/a.png"
    // give "base/a.png".
    QString base = apiBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString path = value;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return base + QLatin1Char('/') + path;
}

QString pointPrice(const QJsonObject& plan)
{
    const QJsonValue price = plan.value(QLatin1String("price"));
    if (!price.isDouble())
        return {};
    QString line = formatMoney(price.toDouble(), MoneyStyle::euroPoint);
    const QString interval = text(plan.value(QLatin1String("billing_interval")));
    if (!interval.isEmpty())
        line += QStringLiteral(" / ") + labels::interval(interval);
    return line;
}

QString commaPriceWithPeriod(const QJsonObject& plan)
{
    const QJsonValue price = plan.value(QLatin1String("price"));
    if (!price.isDouble())
        return {};
    int months = 0;
    const QJsonValue duration = plan.value(QLatin1String("duration_months"));
    // A numeric duration loses its fraction and wins over the billing type. Without one, monthly
    // billing counts as 1 month and anything else as 12, which gets no suffix below.
    if (duration.isDouble())
        months = int(duration.toDouble());
    else
        months = plan.value(QLatin1String("billing_type")).toString() == QLatin1String("monthly") ? 1 : 12;
    QString suffix;
    if (months == 1)
        suffix = QStringLiteral("/mese");
    else if (months == 3 || months == 6)
        suffix = QStringLiteral(" / %1 mesi").arg(months);
    return formatMoney(price.toDouble(), MoneyStyle::euroComma) + suffix;
}

} // namespace gyminvite
