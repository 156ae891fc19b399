/*
 * Turns loosely typed JSON and the wizard's choices into listing decisions, prices, request bodies
 * and error texts, without keeping state. Values are first read through small helpers that map a
 * wrong type to an empty text or no number, so the rules above them need no type checks of their
 * own. Pricing builds up in steps: the hourly rate gives the session price, the offer lowers it,
 * and the discount test compares the two. Both request bodies start from one shared helper, which
 * keeps their first five keys and their order the same.
 */
#include "workspaces/client/booking_rules.h"

#include "core/net/api_client.h"
#include "core/utils/exception_text.h"
#include "core/utils/money_format.h"

#include <QJsonArray>

#include <cmath>

namespace {

QString bookingText(const QJsonValue& v)
{
    // Numbers keep up to 15 significant digits, so 12.5 reads "12.5" and 42 reads "42". Booleans,
    // null, arrays and objects give "".
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return {};
}

QString bookingIdText(const QJsonValue& v)
{
    // Going through qint64 keeps long ids free of an exponent, so they can match the texts in the
    // offer's id set.
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return bookingText(v);
}

bool bookingWhole(double v)
{
    // The tolerance lets a value such as 20.0000000001 count as whole despite rounding noise.
    return std::abs(v - std::round(v)) < 1e-9;
}

void bookingSetFirstFive(OJson& body, const BookingRequest& r)
{
    // The professional's id goes under one of two keys, never both. Empty notes are sent as null,
    // not as an empty string.
    body.set(r.nutritionist ? QStringLiteral("nutritionist_id") : QStringLiteral("trainer_id"), r.professionalId);
    body.set(QStringLiteral("date"), bookingDayKey(r.day));
    body.set(QStringLiteral("start_time"), r.startTime);
    body.set(QStringLiteral("duration"), r.durationMinutes);
    body.set(QStringLiteral("notes"), r.notes.isEmpty() ? OJson() : OJson(r.notes));
}

} // namespace

std::optional<double> bookingNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

bool bookingListsProfessional(const QJsonObject& professional, const std::optional<QString>& sessionType,
                              const QSet<QString>& offerProfessionalIds)
{
    // An empty set means no restriction, not that nobody is allowed.
    if (!offerProfessionalIds.isEmpty() &&
        !offerProfessionalIds.contains(bookingIdText(professional.value(QLatin1String("id")))))
        return false;
    const QString role = bookingText(professional.value(QLatin1String("role")));
    const QString subRole = bookingText(professional.value(QLatin1String("sub_role")));
    // A trainer whose sub_role is nutritionist moves from the training list to the nutrition list.
    const bool nutritionSub = subRole == QLatin1String("nutritionist");
    if (sessionType == QLatin1String("training"))
        return role == QLatin1String("trainer") && !nutritionSub;
    if (sessionType == QLatin1String("nutrition"))
        return role == QLatin1String("nutritionist") || nutritionSub;
    // Reached for "course" and for no type, since an empty optional equals neither text above.
    // Here sub_role is not considered.
    return role == QLatin1String("trainer");
}

QString bookingListRateText(const QJsonValue& sessionRate)
{
    const std::optional<double> rate = bookingNumber(sessionRate);
    if (!rate || !(*rate > 0))
        return QStringLiteral("Disponibile");
    QString figure = formatMoney(*rate, MoneyStyle::euroPointAdaptive);
    // The sign is taken out of the formatted amount so that it can follow the figure.
    figure.remove(QChar(0x20AC));
    return figure + QStringLiteral("€/ora");
}

bool BookingPricing::isFreeSession() const
{
    // An unknown rate counts as free too, so callers that must tell the two apart have to look at
    // rate itself.
    return !rate || *rate == 0;
}

double BookingPricing::sessionPrice() const
{
    if (isFreeSession())
        return 0;
    // The rate is a double, so nothing is lost to integer division: 50 per hour for 90 minutes is
    // 75.
    return *rate * durationMinutes / 60.0;
}

double BookingPricing::discountedSessionPrice() const
{
    const double price = sessionPrice();
    if (!offer || !(price > 0))
        return price;
    const double value = bookingNumber(offer->value(QLatin1String("discount_value"))).value_or(0);
    // A missing, non-numeric, zero or negative discount leaves the price as it is.
    if (!(value > 0))
        return price;
    const QString type = bookingText(offer->value(QLatin1String("discount_type"))).toLower();
    double out = price;
    if (type == QLatin1String("percent"))
        out = price * (1 - value / 100.0);
    else if (type == QLatin1String("fixed"))
        out = price - value;
    // For a price of 40, 20 percent gives 32, while a fixed 50 gives -10 and is raised to 0. An
    // unknown discount type keeps the full price.
    return out < 0 ? 0 : out;
}

bool BookingPricing::hasOfferDiscount() const
{
    // The strict comparison makes this false for a free session, where both prices are 0.
    return offer && discountedSessionPrice() < sessionPrice();
}

QString bookingDiscountChip(const QJsonObject& offer)
{
    const double value = bookingNumber(offer.value(QLatin1String("discount_value"))).value_or(0);
    if (!(value > 0))
        return {};
    const QString type = bookingText(offer.value(QLatin1String("discount_type"))).toLower();
    if (type == QLatin1String("percent"))
        return QStringLiteral("-") + QString::number(value, 'f', bookingWhole(value) ? 0 : 1) + QStringLiteral("%");
    if (type == QLatin1String("fixed"))
        return QStringLiteral("-") + formatMoney(value, MoneyStyle::euroPoint);
    return {};
}

QString bookingDayKey(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString bookingDayText(const QDate& day)
{
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

OJson bookingBody(const BookingRequest& r)
{
    OJson body = OJson::object();
    bookingSetFirstFive(body, r);
    // The key is set in either case; a payment method chosen earlier is sent as null when the rate
    // is unknown or 0.
    const bool priced = r.rate && *r.rate != 0;
    body.set(QStringLiteral("payment_method"), priced && r.paymentMethod ? OJson(*r.paymentMethod) : OJson());
    return body;
}

OJson bookingCheckoutBody(const BookingRequest& r)
{
    OJson body = OJson::object();
    bookingSetFirstFive(body, r);
    if (!r.offerId.isEmpty() && !r.nutritionist)
        body.set(QStringLiteral("offer_id"), r.offerId);
    return body;
}

QString bookingErrorMessage(const std::exception_ptr& error)
{
    // Rethrowing is how the stored exception's type is found out, so error must hold one.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const std::optional<ApiResponse>& response = e.response();
        if (response && response->data.isObject()) {
            const QJsonObject body = response->data.toObject();
            const QJsonValue detail = body.value(QLatin1String("detail"));
            // A list of field errors is read by its first entry: loc ["body", "date"] with msg "x"
            // gives: Campo "date" non valido: x. With fewer than two loc entries the message
            // stands alone.
            if (detail.isArray() && !detail.toArray().isEmpty() && detail.toArray().first().isObject()) {
                const QJsonObject first = detail.toArray().first().toObject();
                const QJsonValue msgValue = first.value(QLatin1String("msg"));
                const QString msg = msgValue.isUndefined() || msgValue.isNull() ? QStringLiteral("campo non valido")
                                                                                : msgValue.toVariant().toString();
                const QJsonValue loc = first.value(QLatin1String("loc"));
                // The last loc entry may be a number, such as a list index; toVariant turns it
                // into text where QJsonValue::toString would give "".
                if (loc.isArray() && loc.toArray().size() >= 2)
                    return QStringLiteral("Campo \"") + loc.toArray().last().toVariant().toString() +
                           QStringLiteral("\" non valido: ") + msg;
                return msg;
            }
            // The first key holding a non-blank string wins, in this order.
            for (const char* key : {"detail", "message", "error"}) {
                const QJsonValue v = body.value(QLatin1String(key));
                if (v.isString() && !v.toString().trimmed().isEmpty())
                    return v.toString();
            }
        }
        if (!response || response->statusCode == 0)
            return QStringLiteral("connessione assente o lenta");
        // Reached when the server answered but its body held no usable text.
        return QStringLiteral("errore %1 dal server").arg(response->statusCode);
    } catch (...) {
    }
    return exceptionText(error);
}
