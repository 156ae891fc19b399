/*
 * Reads the loosely typed JSON of facilities, slots and bookings into ids, lists, texts and weekly
 * hours, and turns typed text back into what is sent. A value of the wrong type becomes a default,
 * an empty text or nullopt, so callers branch on results instead of catching errors. The week
 * makes a round trip: hoursFromSlots reads it, slotsToSave writes it, and hoursOfSaved reads the
 * written form through the same path. The only state is the two constant weekday lists.
 */
#include "workspaces/owner/facilities/owner_facilities_rules.h"

#include "core/utils/date_format.h"
#include "core/utils/number_parse.h"

#include <algorithm>
#include <cmath>

namespace facilities {

// 7.0 gives "7" and 7.5 gives "7.5"; null, a bool or an object gives "", which callers take as
// having no id.
QString idText(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    if (id.isDouble()) {
        const double d = id.toDouble();
        // The finite test comes before the cast, which has no defined result for infinity. Below
        // 1e15 a double holds whole numbers exactly, so the cast loses nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return {};
}

std::optional<QList<QJsonObject>> mapsOf(const QJsonArray& list)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    // One element that is no object rejects the whole list, so a caller can tell a malformed
    // answer from an empty one.
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            return std::nullopt;
        out.append(v.toObject());
    }
    return out;
}

std::optional<QList<QJsonObject>> mapsOf(const QJsonObject& bundle, const QString& key)
{
    const QJsonValue v = bundle.value(key);
    if (v.isUndefined() || v.isNull())
        return QList<QJsonObject>();
    if (!v.isArray())
        return std::nullopt;
    return mapsOf(v.toArray());
}

int slotMinutes(const QJsonObject& facility)
{
    const QJsonValue v = facility.value(QLatin1String("slot_duration"));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 60;
    return int(std::trunc(v.toDouble()));
}

QString facilitySummary(const QJsonObject& facility)
{
    const QJsonValue price = facility.value(QLatin1String("price_per_slot"));
    // A price that came as text counts as 0 and so reads "Gratuito", as a negative one does.
    const double euros = price.isDouble() && std::isfinite(price.toDouble()) ? price.toDouble() : 0.0;
    QString out = QString::number(slotMinutes(facility)) + QStringLiteral("min · ");
    out += euros > 0 ? QStringLiteral("€") + QString::number(euros, 'f', 2) : QStringLiteral("Gratuito");
    const QJsonValue max = facility.value(QLatin1String("max_participants"));
    if (max.isDouble() && std::isfinite(max.toDouble()))
        out += QStringLiteral(" · Max ") + QString::number(qint64(std::trunc(max.toDouble())));
    return out;
}

QString bookingLine(const QJsonObject& booking)
{
    const auto text = [&booking](const char* key) { return booking.value(QLatin1String(key)).toString(); };
    return shownDate(text("date")) + QLatin1Char(' ') + text("start_time") + QStringLiteral(" - ") +
           text("end_time") + QStringLiteral(" · ") + text("client_name");
}

QString timeInputRule(const QString& text)
{
    // A colon already in the text is dropped and put back, so the rule leaves its own output
    // unchanged. "2575" gives hours 25 cut to 23 and minutes 75 cut to 59: "23:59".
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 4)
            digits.append(c);
    // No colon yet, and no cap: "99" stays as typed until a third digit arrives.
    if (digits.size() <= 2)
        return digits;
    const int hours = std::min(digits.left(2).toInt(), 23);
    QString rest = digits.mid(2);
    // A single minute digit is still being typed and is left alone: "12:7" stays, "12:75" becomes
    // "12:59".
    if (rest.size() == 2)
        rest = QStringLiteral("%1").arg(std::min(rest.toInt(), 59), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0')) + rest;
}

std::optional<QString> completeTime(const QString& text)
{
    QString kept;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':'))
            kept.append(c);
    kept = kept.trimmed();
    if (kept.isEmpty())
        return std::nullopt;
    // toInt fails on an empty part or one too long for an int, and such a part counts as 0, not as
    // max. A lone ":" therefore becomes "00:00".
    const auto whole = [](const QString& part, int max) {
        bool ok = false;
        const int n = part.toInt(&ok);
        return std::clamp(ok ? n : 0, 0, max);
    };
    const QStringList parts = kept.split(QLatin1Char(':'));
    const int hours = whole(parts.value(0), 23);
    // Parts after the second are ignored: "10:20:30" gives "10:20".
    const int minutes = parts.size() > 1 ? whole(parts.value(1), 59) : 0;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

const QStringList& weekdayKeys()
{
    static const QStringList keys = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    return keys;
}

// Same order as weekdayKeys, so one index fits both lists.
const QStringList& weekdayLabels()
{
    static const QStringList labels = {QStringLiteral("Lunedì"),  QStringLiteral("Martedì"), QStringLiteral("Mercoledì"),
                                       QStringLiteral("Giovedì"), QStringLiteral("Venerdì"), QStringLiteral("Sabato"),
                                       QStringLiteral("Domenica")};
    return labels;
}

WeekHours hoursFromSlots(const QJsonArray& week)
{
    WeekHours out;
    for (const QJsonValue& v : week) {
        if (!v.isObject())
            continue;
        const QJsonObject slot = v.toObject();
        // A slot without a weekday lands under the key "", which slotsToSave does not look up.
        out.insert(slot.value(QLatin1String("day_of_week")).toString(),
                   DayHours{slot.value(QLatin1String("start_time")).toString(),
                            slot.value(QLatin1String("end_time")).toString()});
    }
    return out;
}

OJson slotsToSave(const WeekHours& hours)
{
    OJson week = OJson::array();
    // Walks the keys and not the map, because QMap sorts its keys and would put "friday" first. A
    // day absent from the map yields empty times and is skipped.
    for (const QString& key : weekdayKeys()) {
        const DayHours day = hours.value(key);
        const QString open = day.open.trimmed();
        const QString close = day.close.trimmed();
        if (open.isEmpty() || close.isEmpty())
            continue;
        week.append(OJson::object({{QStringLiteral("day_of_week"), key},
                                    {QStringLiteral("start_time"), open},
                                    {QStringLiteral("end_time"), close}}));
    }
    return week;
}

WeekHours hoursOfSaved(const OJson& week)
{
    return hoursFromSlots(week.toJsonValue().toArray());
}

// Checks slot, price and capacity in that order and stops at the first refusal, with body still
// unset. The name and the type id are copied in unchecked.
FacilityBody facilityBody(const FacilityForm& form, const QString& activityTypeId)
{
    FacilityBody out;
    qint64 slot = 60;
    if (!form.slot.trimmed().isEmpty()) {
        const std::optional<qint64> typed = parseWhole(form.slot);
        if (!typed || *typed < 1) {
            out.refusedField = QStringLiteral("slot");
            out.message = QStringLiteral("La durata dello slot è un numero intero di minuti.");
            return out;
        }
        slot = *typed;
    }
    double price = 0.0;
    if (!form.price.trimmed().isEmpty()) {
        const std::optional<double> typed = parseDecimal(form.price);
        // Unlike the other two numbers, a typed 0 passes here.
        if (!typed || *typed < 0) {
            out.refusedField = QStringLiteral("price");
            out.message = QStringLiteral("Il prezzo è un importo in euro, ad esempio 12,50.");
            return out;
        }
        price = *typed;
    }
    std::optional<qint64> capacity;
    if (!form.capacity.trimmed().isEmpty()) {
        capacity = parseWhole(form.capacity);
        if (!capacity || *capacity < 1) {
            out.refusedField = QStringLiteral("capacity");
            out.message = QStringLiteral("Il numero massimo di partecipanti è un numero intero.");
            return out;
        }
    }
    OJson body = OJson::object({{QStringLiteral("name"), form.name},
                                {QStringLiteral("slot_duration"), slot},
                                {QStringLiteral("price_per_slot"), price},
                                {QStringLiteral("activity_type_id"), activityTypeId}});
    // The key is added only for a typed capacity, so an empty field sends no max_participants
    // instead of a zero.
    if (capacity)
        body.set(QStringLiteral("max_participants"), *capacity);
    out.body = std::move(body);
    return out;
}

} // namespace facilities
