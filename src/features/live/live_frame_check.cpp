/*
 * Checks a received live frame against a table of rules keyed by its "type" and returns it,
 * perhaps without its picture, or nothing. checkedLiveFrame finds the rule, tests the fields in
 * table order, then the need for a text to show, and last the picture address. The first failed
 * field or text test ends the check with a log line. The table is constant, so a call depends only
 * on its arguments.
 */
#include "features/live/live_frame_check.h"

#include "core/models/json_read.h"
#include "core/utils/image_urls.h"
#include "features/live/live_providers.h"

#include <QDebug>
#include <QJsonValue>

#include <vector>

namespace {

enum class LiveField { id, text, map, textOrMap };

// A required field must be present and not blank; an optional one may be absent, but when present
// it must have the right kind.
struct LiveFieldRule {
    const char* key;
    LiveField kind;
    bool required = false;
};

struct LiveFrameRule {
    const char* type;
    std::vector<LiveFieldRule> fields;
    const char* picture = nullptr; // the field holding a picture address
    bool needsText = false;        // title, message or body must give a text to show
};

constexpr bool kRequired = true;

// What the pop-ups, sheets and notifications of each type read. A field the rule leaves
// optional keeps its screen's own default when absent ("Cliente", "Amico", ...).
const std::vector<LiveFrameRule>& liveFrameRules()
{
    using F = LiveField;
    // Built on the first call and kept for the whole run, so the pointer checkedLiveFrame takes
    // into it stays valid.
    static const std::vector<LiveFrameRule> rules = {
        {"new_message",
         {{"message", F::map},
          {"conversation_id", F::id},
          {"sender_name", F::text},
          {"text", F::textOrMap}}},
        // The invitation's dialog names its sender and answers to his id.
        {"coop_invite",
         {{"from_id", F::id, kRequired},
          {"from_name", F::text, kRequired},
          {"from_picture", F::text}},
         "from_picture"},
        // The co-op workout opens with the partner's id.
        {"coop_accepted",
         {{"partner_id", F::id, kRequired},
          {"partner_name", F::text},
          {"partner_picture", F::text}},
         "partner_picture"},
        {"coop_declined", {{"partner_name", F::text}}},
        {"coop_invite_failed", {{"reason", F::text}}},
        // "access" is granted only when it is true: any other value is a refusal.
        {"gate_result", {{"reason", F::text}, {"member_name", F::text}}},
        {"gym_invite.status_changed",
         {{"invite_id", F::id, kRequired},
          {"status", F::text, kRequired},
          {"paperwork_signed_at", F::text},
          {"reason", F::text}}},
        {"client_checkin",
         {{"username", F::text}, {"profile_picture", F::text}},
         "profile_picture"},
        {"client_denied", {{"username", F::text}, {"reason", F::text}}},
        {"notification",
         {{"title", F::text}, {"message", F::textOrMap}, {"body", F::textOrMap}},
         nullptr,
         true},
        {"automated_message",
         {{"title", F::text}, {"message", F::textOrMap}, {"body", F::textOrMap}},
         nullptr,
         true},
    };
    return rules;
}

bool hasKind(const QJsonValue& v, LiveField kind)
{
    switch (kind) {
    case LiveField::id:
        // An id may come as a text or as a number that wholeNumber can read.
        return v.isString() || jsonread::wholeNumber(v).has_value();
    case LiveField::text:
        return v.isString();
    case LiveField::map:
        return v.isObject();
    case LiveField::textOrMap:
        return v.isString() || v.isObject();
    }
    return false;
}

// The words complete the log line after " is not ", as in "username is not a text".
const char* kindName(LiveField kind)
{
    switch (kind) {
    case LiveField::id:
        return "an id";
    case LiveField::text:
        return "a text";
    case LiveField::map:
        return "a map";
    case LiveField::textOrMap:
        return "a text or a map";
    }
    return "";
}

// A text of spaces only counts as missing, so a coop_invite with from_name "  " is dropped. Values
// of other kinds are not blank and are left to hasKind.
bool isBlank(const QJsonValue& v)
{
    return jsonread::isAbsent(v) || (v.isString() && v.toString().trimmed().isEmpty());
}

void logDropped(const QString& type, const QString& why)
{
    qDebug().noquote() << QStringLiteral("[WS] %1 frame dropped: %2").arg(type, why);
}

bool givesText(const QJsonObject& frame)
{
    // One usable text among the three is enough; a value extractText gets nothing from counts as
    // empty.
    for (const char* key : {"title", "message", "body"})
        if (!extractText(frame.value(QLatin1String(key))).value_or(QString()).trimmed().isEmpty())
            return true;
    return false;
}

} // namespace

std::optional<QJsonObject> checkedLiveFrame(const QJsonObject& frame, const QString& storageBaseUrl)
{
    // A frame without a text in "type" gives an empty type, which matches no rule and passes
    // unchanged.
    const QString type = frame.value(QLatin1String("type")).toString();
    const LiveFrameRule* rule = nullptr;
    // Each type stands once in the table, so at most one rule matches.
    for (const LiveFrameRule& r : liveFrameRules())
        if (type == QLatin1String(r.type))
            rule = &r;
    if (!rule)
        return frame;
    for (const LiveFieldRule& field : rule->fields) {
        const QString key = QString::fromLatin1(field.key);
        const QJsonValue v = frame.value(key);
        // Blank is tested before kind, so a required field sent as null or "" is logged as missing
        // rather than as the wrong kind.
        if (field.required && isBlank(v)) {
            logDropped(type, key + QStringLiteral(" missing"));
            return std::nullopt;
        }
        // A client_checkin with the number 5 as username stops here; without any username it goes
        // on.
        if (!jsonread::isAbsent(v) && !hasKind(v, field.kind)) {
            logDropped(type,
                       key + QStringLiteral(" is not ") + QLatin1String(kindName(field.kind)));
            return std::nullopt;
        }
    }
    if (rule->needsText && !givesText(frame)) {
        logDropped(type, QStringLiteral("nothing to show"));
        return std::nullopt;
    }
    // The picture is taken out of a copy, as the received frame is const.
    QJsonObject checked = frame;
    if (rule->picture) {
        // Each picture field is also listed as a text in its rule, so here it is a text or absent;
        // absent reads as empty and skips the host check.
        const QString key = QString::fromLatin1(rule->picture);
        const QString picture = frame.value(key).toString();
        // The address is not logged: a signed link carries its own token.
        if (!picture.isEmpty() && !isTrustedImageUrl(picture, storageBaseUrl)) {
            qDebug().noquote() << QStringLiteral("[WS] %1: %2 not on an image host of the client, "
                                                 "not loaded")
                                      .arg(type, key);
            checked.remove(key);
        }
    }
    return checked;
}
