/*
 * Builds a calendar entry from its JSON record through the jsonread readers, one key at a time, so
 * the first badly typed value throws before any entry is returned.
 */
#include "core/models/calendar_event.h"

#include "core/models/json_read.h"

using namespace Qt::Literals::StringLiterals;

CalendarEvent CalendarEvent::fromJson(const QJsonObject& json)
{
    constexpr const char* model = "CalendarEvent";
    CalendarEvent e;
    e.id = jsonread::optWhole(json, "id"_L1, model);
    e.date = jsonread::dayKeyOf(jsonread::text(json, "date"_L1, QString(), model), model,
                                "date"_L1);
    // The member's own default serves as the fallback, so a missing title keeps it.
    e.title = jsonread::text(json, "title"_L1, e.title, model);
    e.type = jsonread::text(json, "type"_L1, e.type, model);
    e.completed = jsonread::flag(json, "completed"_L1, model);
    e.details = jsonread::optText(json, "details"_L1, model);
    e.appointmentId = jsonread::optText(json, "appointment_id"_L1, model);
    return e;
}
