/*
 * Turns the target address of a banner into a place in the application and opens it.
 * resolveBannerCta only reads the address and the gym's map and returns a route; routeBannerCta
 * acts on that route, pushing a page through the navigator or calling a sheet from
 * intentSheetsProvider. A target that cannot be used ends as Kind::none, which routeBannerCta
 * reports as false.
 */
#include "features/live/banner_cta.h"

#include "core/platform/app_navigator.h"
#include "core/platform/page_transitions.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"

#include <QDebug>
#include <QUrl>

namespace {

QStringList segmentsOf(const QUrl& url)
{
    QStringList out;
    // The path is split while still encoded and each part decoded afterwards: "/a%2Fb/book" gives
    // "a/b" and "book", where decoding first would give three parts.
    const QStringList raw =
        url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& s : raw)
        out << QUrl::fromPercentEncoding(s.toUtf8());
    return out;
}

QString gymOwnerId(const std::optional<QVariantMap>& gym)
{
    if (!gym)
        return {};
    // A missing key gives an invalid QVariant, which counts as null, so no owner comes back as an
    // empty text.
    const QVariant owner = gym->value(QStringLiteral("owner_id"));
    return owner.isNull() ? QString() : owner.toString();
}

void missingSheet(const char* name)
{
    qDebug().noquote() << "[BannerCta] no" << name << "sheet installed";
}

} // namespace

QString checkoutHintText()
{
    return QStringLiteral("Tocca il codice per copiarlo e usarlo al checkout");
}

BannerCtaRoute resolveBannerCta(const std::optional<QVariantMap>& gym,
                                const std::optional<QString>& target)
{
    BannerCtaRoute route;
    if (!target || target->trimmed().isEmpty())
        return route;
    // StrictMode rejects a malformed address instead of repairing it.
    const QUrl url(target->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("corvanta"))
        return route;
    const QString host = url.host().toLower();
    const QStringList segments = segmentsOf(url);
    if (host == QLatin1String("gym") || host == QLatin1String("offers")) {
        // "gym/12" leads to owner "12"; "gym", "gym/me" and "offers" all become "me", replaced
        // below by the owner of the gym showing the banner.
        QString owner = host == QLatin1String("gym") && !segments.isEmpty() ? segments.first()
                                                                            : QStringLiteral("me");
        if (owner == QLatin1String("me"))
            owner = gymOwnerId(gym);
        if (owner.isEmpty())
            return route;
        route.kind = BannerCtaRoute::Kind::gymProfile;
        route.ownerId = owner;
    } else if (host == QLatin1String("offer")) {
        // value() gives an empty text for a part that is not there, so short paths need no length
        // check.
        const QString offer = segments.value(0);
        const QString action = segments.value(1);
        // "offer/7/book" books offer 7, while "offer/self/book" and "offer/7" open the promotion's
        // detail; "offer/7/checkout" does too, with the hint.
        if (action == QLatin1String("book") && !offer.isEmpty() && offer != QLatin1String("self")) {
            route.kind = BannerCtaRoute::Kind::bookOffer;
            route.offerId = offer;
        } else {
            route.kind = BannerCtaRoute::Kind::promoDetail;
            route.checkoutHint = action == QLatin1String("checkout");
        }
    } else if (host == QLatin1String("event")) {
        route.kind = BannerCtaRoute::Kind::eventDetail;
    }
    return route;
}

bool routeBannerCta(QWidget* context, const std::optional<QVariantMap>& gym,
                    const QVariantMap& item, ProviderContainer& ref,
                    const std::optional<QString>& target)
{
    const BannerCtaRoute route = resolveBannerCta(gym, target);
    const auto sheets = ref.read(intentSheetsProvider);
    switch (route.kind) {
    case BannerCtaRoute::Kind::none:
        return false;
    case BannerCtaRoute::Kind::gymProfile:
        // segmentsOf decoded the id, so it is encoded again: a slash inside it would otherwise
        // split the page's path.
        ref.read(appNavigatorProvider)
            ->push(QStringLiteral("/gym/") +
                       QString::fromUtf8(QUrl::toPercentEncoding(route.ownerId)),
                   {}, PageTransition::slideUp);
        return true;
    // For the sheet kinds true means the target was recognised: a sheet not installed is logged
    // and the result stays true.
    case BannerCtaRoute::Kind::bookOffer:
        if (sheets->bookAppointment)
            sheets->bookAppointment(context, ref, route.offerId);
        else
            missingSheet("booking");
        return true;
    case BannerCtaRoute::Kind::promoDetail:
        if (sheets->promoDetail)
            sheets->promoDetail(context, item);
        else
            missingSheet("promotion");
        if (route.checkoutHint) {
            // The hint goes to the overlay around context, or through the navigator when there is
            // no context or no overlay.
            if (OverlayHost* host = context ? OverlayHost::of(context) : nullptr)
                host->showSnack(checkoutHintText(), false, kCheckoutHintMs);
            else
                ref.read(appNavigatorProvider)->showSnack(checkoutHintText(), kCheckoutHintMs);
        }
        return true;
    case BannerCtaRoute::Kind::eventDetail:
        if (sheets->eventDetail)
            sheets->eventDetail(context, item);
        else
            missingSheet("event");
        return true;
    }
    return false;
}
