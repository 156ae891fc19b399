/*
 * Checks the plain functions behind the facilities page, with no widget or backend involved. Most
 * tests run a table of inputs and expected outputs. Typed time text goes through a rule applied
 * while typing and another that completes it on leaving the field. Stored slots are turned into a
 * week of hours, and that week is turned back into the list to save. The last test turns the four
 * texts of a facility form into either a request body or a refusal naming the field.
 */
#include "workspaces/owner/facilities/owner_facilities_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace facilities;

TEST(FacilitiesRules, TheTimeInputRuleKeepsHoursAndMinutesInRange)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The rule takes the digits and cuts them two by two, adding the colon once there is a third.
    // Hours are held to 23 only from that point on: "99" stays as typed, while "930" reads as hour
    // 93 with a minute digit 0 and becomes "23:0". Minutes are held to 59, so "2460" gives
    // "23:59".
    const Case cases[] = {
        {"", ""},       {"0", "0"},         {"09", "09"},         {"093", "09:3"},  {"0930", "09:30"},
        {"2460", "23:59"}, {"930", "23:0"}, {"12:", "12"},        {"12:3", "12:3"}, {"12:34:56", "12:34"},
        {"ab", ""},     {"1a2b3", "12:3"},  {"08:00:00", "08:00"}, {"99", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(timeInputRule(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown));
    }
}

TEST(FacilitiesRules, LeavingAFieldCompletesItsTime)
{
    struct Case {
        const char* text;
        std::optional<QString> done;
    };
    // A lone minute digit is padded on the left, so "12:3" means 12:03 and not 12:30. A missing
    // hour counts as 00. Text without digits has no time to complete and gives nullopt.
    const Case cases[] = {
        {"9", QStringLiteral("09:00")},     {"93", QStringLiteral("23:00")},   {"12:3", QStringLiteral("12:03")},
        {"12:", QStringLiteral("12:00")},   {"08:00:00", QStringLiteral("08:00")}, {"23:0", QStringLiteral("23:00")},
        {":45", QStringLiteral("00:45")},   {"12:99", QStringLiteral("12:59")}, {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(completeTime(QString::fromUtf8(c.text)), c.done);
    }
}

TEST(FacilitiesRules, IdsSummariesAndBookingLinesReadTheRecord)
{
    EXPECT_EQ(idText(QJsonValue(7)), "7");
    // A number and its text form must give the same id text, so that 7 and "7" can be matched.
    EXPECT_EQ(idText(QJsonValue(QStringLiteral("7"))), "7");
    EXPECT_EQ(idText(QJsonValue(7.5)), "7.5");
    EXPECT_EQ(idText(QJsonValue()), "");

    struct Case {
        QJsonObject facility;
        const char* summary;
    };
    // A value of the wrong type counts as absent: the text "5" is no price, and "x" falls back to
    // 60 minutes. Fractions of a minute are cut off, not rounded, so 45.9 shows 45. Without a
    // capacity its part is left out.
    const QList<Case> cases = {
        {QJsonObject{{"slot_duration", 90}, {"price_per_slot", 12.5}, {"max_participants", 4}}, "90min · €12.50 · Max 4"},
        {QJsonObject{{"name", "Campo"}}, "60min · Gratuito"},
        {QJsonObject{{"slot_duration", 45.9}, {"price_per_slot", 0}}, "45min · Gratuito"},
        {QJsonObject{{"slot_duration", "x"}, {"price_per_slot", "5"}}, "60min · Gratuito"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(facilitySummary(c.facility), QString::fromUtf8(c.summary));
    EXPECT_EQ(slotMinutes(QJsonObject{}), 60);

    EXPECT_EQ(bookingLine(QJsonObject{{"date", "2026-12-17"},
                                      {"start_time", "18:00"},
                                      {"end_time", "19:00"},
                                      {"client_name", "Giulia Rossi"}}),
              "17 dic 2026 18:00 - 19:00 · Giulia Rossi");
    // Missing fields read as empty text while the separators stay.
    EXPECT_EQ(bookingLine(QJsonObject{}), "  -  · ");

    // A missing list is empty; a list with a non-map, or no list, is nothing.
    EXPECT_EQ(mapsOf(QJsonObject{}, "bookings")->size(), 0);
    EXPECT_EQ(mapsOf(QJsonObject{{"bookings", QJsonArray{QJsonObject{}, QJsonObject{}}}}, "bookings")->size(), 2);
    EXPECT_FALSE(mapsOf(QJsonObject{{"bookings", QJsonArray{QJsonObject{}, 3}}}, "bookings"));
    EXPECT_FALSE(mapsOf(QJsonObject{{"bookings", "none"}}, "bookings"));
}

TEST(FacilitiesRules, TheWeekReadKeepsTheLaterSlotAndTheSaveOnlyCompleteDays)
{
    // A day holds one pair of times, so the second Monday slot replaces the first and 08:00 to
    // 12:00 is lost. The text entry is skipped, and Friday keeps an empty closing time.
    const QJsonArray read{QJsonObject{{"day_of_week", "monday"}, {"start_time", "08:00"}, {"end_time", "12:00"}},
                          QJsonObject{{"day_of_week", "monday"}, {"start_time", "14:00"}, {"end_time", "20:00"}},
                          QStringLiteral("not a slot"),
                          QJsonObject{{"day_of_week", "friday"}, {"start_time", "09:00:00"}}};
    const WeekHours week = hoursFromSlots(read);
    EXPECT_EQ(week.value("monday"), (DayHours{"14:00", "20:00"}));
    EXPECT_EQ(week.value("friday"), (DayHours{"09:00:00", ""}));
    EXPECT_EQ(week.size(), 2);

    WeekHours typed = week;
    typed.insert("sunday", DayHours{" 10:00 ", "13:00 "});
    // Friday is dropped because it has no closing time, and Sunday's times are trimmed. The
    // comparison is on exact bytes, so the order of the keys counts too.
    EXPECT_EQ(slotsToSave(typed).toJson(),
              R"([{"day_of_week":"monday","start_time":"14:00","end_time":"20:00"},)"
              R"({"day_of_week":"sunday","start_time":"10:00","end_time":"13:00"}])");
    EXPECT_EQ(slotsToSave(WeekHours{{"tuesday", DayHours{"9", ""}}}).toJson(), "[]");
    EXPECT_EQ(hoursOfSaved(slotsToSave(typed)).value("sunday"), (DayHours{"10:00", "13:00"}));
}

TEST(FacilitiesRules, TheFacilityBodyReadsTypedNumbersAndRefusesTheOnesThatDoNot)
{
    struct Case {
        FacilityForm form;
        const char* body;    // "" when refused
        const char* refused; // the field
    };
    // Empty texts have defaults: 60 minutes, price 0, and no "max_participants" key at all. An
    // empty name is accepted. Slot and capacity must be whole numbers, so "60,5" and "2,5" are
    // refused, whereas the price takes a comma or a point. A slot of 0 and a price of -3 are
    // refused as well.
    const QList<Case> cases = {
        {{"Campo 1", "90", "12,50", "4"},
         R"({"name":"Campo 1","slot_duration":90,"price_per_slot":12.5,"activity_type_id":"7","max_participants":4})", ""},
        {{"Campo 2", "", "", ""}, R"({"name":"Campo 2","slot_duration":60,"price_per_slot":0,"activity_type_id":"7"})", ""},
        {{"", " 45 ", "8.5", ""}, R"({"name":"","slot_duration":45,"price_per_slot":8.5,"activity_type_id":"7"})", ""},
        {{"Sala", "60", "12,50", "abc"}, "", "capacity"},
        {{"Sala", "sessanta", "", ""}, "", "slot"},
        {{"Sala", "60,5", "", ""}, "", "slot"},
        {{"Sala", "0", "", ""}, "", "slot"},
        {{"Sala", "60", "dieci", ""}, "", "price"},
        {{"Sala", "60", "-3", ""}, "", "price"},
        {{"Sala", "60", "", "2,5"}, "", "capacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.slot.toStdString() + "|" + c.form.price.toStdString() + "|" + c.form.capacity.toStdString());
        const FacilityBody b = facilityBody(c.form, "7");
        // An empty expected body marks a refusal: no body comes back, but the field name and a
        // message do.
        if (QByteArray(c.body).isEmpty()) {
            EXPECT_FALSE(b.body);
            EXPECT_EQ(b.refusedField, QString::fromUtf8(c.refused));
            EXPECT_FALSE(b.message.isEmpty());
        } else {
            ASSERT_TRUE(b.body);
            EXPECT_EQ(b.body->toJson(), QByteArray(c.body));
        }
    }
}
