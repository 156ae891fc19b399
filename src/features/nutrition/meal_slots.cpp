/*
 * Pure functions that turn meal type keys and plan or diary JSON into labels, colours, times, keys
 * and groups. Apart from constant tables they share no state, so no order of calls is needed. The
 * plan's JSON goes through groupPlanDay, which sorts a day into slots and alternatives, and
 * through ticksFromDiary, which pairs the same meals with diary entries. Both read fields through
 * textOf, which turns a value of the wrong type into empty text instead of failing.
 */
#include "features/nutrition/meal_slots.h"

#include "core/theme/meal_palette.h"

#include <algorithm>
#include <cmath>

namespace mealslots {

namespace {

struct MealSlotName {
    const char* key;
    const char* label;
};

// Keys are matched exactly, case included. A key missing here is shown as it stands, since
// labelFor returns its input when nothing matches.
constexpr MealSlotName kMealSlotNames[] = {
    {"colazione", "Colazione"},     {"spuntino_mattina", "Spuntino Mattina"},
    {"pre_pranzo", "Pre Pranzo"},   {"pranzo", "Pranzo"},
    {"pre_merenda", "Pre Merenda"}, {"spuntino_pomeriggio", "Merenda"},
    {"cena", "Cena"},               {"spuntino_sera", "Spuntino Sera"},
};

// Monday first, to fit QDate's dayOfWeek() less one.
const char* const kMealSlotWeekdays[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
const char* const kMealSlotMonths[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                       "lug", "ago", "set", "ott", "nov", "dic"};

// The plan card's order of the slots; any other type after them.
const QStringList& mealSlotPlanOrder()
{
    static const QStringList order = {"colazione", "spuntino_mattina", "pranzo",
                                      "spuntino_pomeriggio", "cena"};
    return order;
}

// Takes its label from labelFor and not mealLabel, so "pre_pranzo" becomes "Pre Pranzo" here
// instead of staying a raw key.
MealSlot mealSlotOf(const char* key)
{
    const QString k = QString::fromLatin1(key);
    return MealSlot{k, labelFor(k)};
}

} // namespace

// Gives 5 when the text is absent or not a whole number: " 4 " gives 4, "tre" gives 5. The range
// isn't checked, so "0" or "12" comes back unchanged and slotsForFrequency has to cope with it.
int mealsPerDay(const std::optional<QString>& mealFrequency)
{
    if (!mealFrequency)
        return 5;
    bool ok = false;
    const int n = mealFrequency->trimmed().toInt(&ok);
    return ok ? n : 5;
}

// The sets don't simply grow with n: 6 has "spuntino_sera", 7 drops it for the two "pre_" slots,
// and 8 has both. Five and every number outside 1 to 8 take the default, so the result is never
// empty.
QList<MealSlot> slotsForFrequency(int n)
{
    QList<const char*> keys;
    switch (n) {
    case 1:
        keys = {"cena"};
        break;
    case 2:
        keys = {"colazione", "cena"};
        break;
    case 3:
        keys = {"colazione", "pranzo", "cena"};
        break;
    case 4:
        keys = {"colazione", "pranzo", "spuntino_pomeriggio", "cena"};
        break;
    case 6:
        keys = {"colazione", "spuntino_mattina", "pranzo", "spuntino_pomeriggio", "cena",
                "spuntino_sera"};
        break;
    case 7:
        keys = {"colazione", "spuntino_mattina", "pre_pranzo", "pranzo", "pre_merenda",
                "spuntino_pomeriggio", "cena"};
        break;
    case 8:
        keys = {"colazione", "spuntino_mattina", "pre_pranzo", "pranzo", "pre_merenda",
                "spuntino_pomeriggio", "cena", "spuntino_sera"};
        break;
    default:
        keys = {"colazione", "spuntino_mattina", "pranzo", "spuntino_pomeriggio", "cena"};
        break;
    }
    QList<MealSlot> out;
    for (const char* k : keys)
        out.append(mealSlotOf(k));
    return out;
}

QString labelFor(const QString& mealType)
{
    for (const MealSlotName& n : kMealSlotNames)
        if (mealType == QLatin1String(n.key))
            return QString::fromLatin1(n.label);
    return mealType;
}

QString mealLabel(const QString& mealType)
{
    if (mealType == QLatin1String("pre_pranzo") || mealType == QLatin1String("pre_merenda") ||
        mealType == QLatin1String("spuntino_sera"))
        return mealType; // the slot card knows five types only
    return labelFor(mealType);
}

QColor mealColor(const QString& t)
{
    if (t == QLatin1String("colazione"))
        return MealPalette::breakfast;
    if (t == QLatin1String("spuntino_mattina"))
        return MealPalette::morningSnack;
    if (t == QLatin1String("pranzo"))
        return MealPalette::lunch;
    if (t == QLatin1String("spuntino_pomeriggio"))
        return MealPalette::afternoonSnack;
    if (t == QLatin1String("cena"))
        return MealPalette::dinner;
    return MealPalette::otherMeal;
}

QString mealEmoji(const QString& t)
{
    if (t == QLatin1String("colazione"))
        return QStringLiteral("🌅");
    if (t == QLatin1String("spuntino_mattina"))
        return QStringLiteral("🍎");
    if (t == QLatin1String("pranzo"))
        return QStringLiteral("🍝");
    if (t == QLatin1String("spuntino_pomeriggio"))
        return QStringLiteral("🥤");
    if (t == QLatin1String("cena"))
        return QStringLiteral("🌙");
    // The character lies beyond 16 bits, so it takes two QChars, a surrogate pair that must stay
    // in this order.
    return QString(QChar(0xD83C)) + QChar(0xDF7D); // the plate, no variation selector
}

// Names the three types that mealLabel would return as raw keys, plus "Snack", the type
// ticksFromDiary gives to entries without one.
QString extraGroupLabel(const QString& t)
{
    if (t == QLatin1String("pre_pranzo"))
        return QStringLiteral("Pre Pranzo");
    if (t == QLatin1String("pre_merenda"))
        return QStringLiteral("Pre Merenda");
    if (t == QLatin1String("spuntino_sera"))
        return QStringLiteral("Spuntino Sera");
    if (t == QLatin1String("Snack"))
        return QStringLiteral("Spuntino");
    return mealLabel(t);
}

// An unlisted type, "altro" for instance, gives an empty string, so callers must allow for no
// time.
QString defaultSlotTime(const QString& t)
{
    static const QHash<QString, QString> times = {
        {"colazione", "07:00"},   {"spuntino_mattina", "10:00"},    {"pre_pranzo", "12:00"},
        {"pranzo", "13:00"},      {"pre_merenda", "15:00"},         {"spuntino_pomeriggio", "16:00"},
        {"cena", "19:30"},        {"spuntino_sera", "21:30"}};
    return times.value(t);
}

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. Anything but a JSON number gives 0, even the
// string "3".
int wholePart(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d))
        return 0;
    // The clamp must come before the cast, because converting a double outside int's range is
    // undefined behaviour.
    return int(std::clamp(d, -2147483647.0, 2147483647.0));
}

QString textOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// Joins type, name and id, as in "pranzo_Pasta_12". A numeric 12 and the string "12" give the same
// key; a missing or empty id counts as "0". Ticks are stored under this key, so a change of format
// must reach everything that compares keys.
QString mealKey(const QString& mealType, const QJsonObject& meal)
{
    const QJsonValue id = meal.value(QLatin1String("id"));
    QString idText = QStringLiteral("0");
    if (id.isDouble())
        idText = QString::number(qint64(std::trunc(id.toDouble())));
    else if (id.isString() && !id.toString().isEmpty())
        idText = id.toString();
    return mealType + QLatin1Char('_') + textOf(meal.value(QLatin1String("meal_name"))) +
           QLatin1Char('_') + idText;
}

// Out-of-range indexes are pulled to the nearest end: -1 gives "Lun", 9 gives "Dom".
QString weekdayShort(int index)
{
    return QString::fromLatin1(kMealSlotWeekdays[std::clamp(index, 0, 6)]);
}

QString formatItalianShortDate(const QDate& date)
{
    // An invalid date has day and month 0, which would index the month table at -1.
    if (!date.isValid())
        return QString();
    return weekdayShort(date.dayOfWeek() - 1) + QLatin1Char(' ') + QString::number(date.day()) +
           QLatin1Char(' ') + QString::fromLatin1(kMealSlotMonths[date.month() - 1]);
}

// Meals keep their input order within an alternative, and a missing alternative_index puts a meal
// in alternative 0.
QList<PlanSlot> groupPlanDay(const QJsonArray& day)
{
    QList<PlanSlot> slotList;
    for (const QJsonValue& v : day) {
        if (!v.isObject())
            continue;
        const QJsonObject meal = v.toObject();
        QString type = textOf(meal.value(QLatin1String("meal_type")));
        if (type.isEmpty())
            type = QStringLiteral("altro");
        auto it = std::find_if(slotList.begin(), slotList.end(),
                               [&](const PlanSlot& s) { return s.type == type; });
        if (it == slotList.end()) {
            slotList.append(PlanSlot{type, {}});
            // The append may move the list's storage, so the iterator is taken afresh.
            it = slotList.end() - 1;
        }
        it->alternatives[wholePart(meal.value(QLatin1String("alternative_index")))].append(meal);
    }
    const auto rank = [](const QString& type) {
        const qsizetype i = mealSlotPlanOrder().indexOf(type);
        // 99 lies past every index of the plan order, so unlisted types go last. The sort is
        // stable, so they keep their order of appearance: pre_pranzo, cena, colazione becomes
        // colazione, cena, pre_pranzo.
        return i < 0 ? 99 : int(i);
    };
    std::stable_sort(slotList.begin(), slotList.end(),
                     [&](const PlanSlot& a, const PlanSlot& b) { return rank(a.type) < rank(b.type); });
    return slotList;
}

// A plan meal is ticked when a diary entry has the same type and exactly the same name; ids play
// no part in the match. Entries aren't used up, so one can tick several plan meals.
DiaryTicks ticksFromDiary(const QJsonArray& todaysPlan, const QJsonArray& diary)
{
    QHash<QString, QList<QJsonObject>> byType;
    for (const QJsonValue& v : diary) {
        if (!v.isObject())
            continue;
        const QJsonObject entry = v.toObject();
        QString type = textOf(entry.value(QLatin1String("meal_type")));
        // Both tests are needed: a missing field reads as undefined, which isNull() doesn't
        // report.
        if (!entry.contains(QLatin1String("meal_type")) || entry.value(QLatin1String("meal_type")).isNull())
            type = QStringLiteral("Snack");
        byType[type].append(entry);
    }
    DiaryTicks out;
    for (const QJsonValue& v : todaysPlan) {
        if (!v.isObject())
            continue;
        const QJsonObject meal = v.toObject();
        QString type = textOf(meal.value(QLatin1String("meal_type")));
        // The same fallback as in groupPlanDay, so keys built from its slot types agree with
        // these.
        if (type.isEmpty())
            type = QStringLiteral("altro");
        const QString name = textOf(meal.value(QLatin1String("meal_name")));
        for (const QJsonObject& entry : byType.value(type)) {
            if (textOf(entry.value(QLatin1String("meal_name"))) != name)
                continue;
            const QString key = mealKey(type, meal);
            out.keys.insert(key);
            const QJsonValue id = entry.value(QLatin1String("id"));
            // Without a numeric id the meal is still ticked, but has no entry in logIds.
            if (id.isDouble() && std::isfinite(id.toDouble()))
                out.logIds.insert(key, qint64(std::trunc(id.toDouble())));
            // The first match decides; later entries of the same name aren't looked at.
            break;
        }
    }
    return out;
}

} // namespace mealslots
