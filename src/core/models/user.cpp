/*
 * Turns user and gym JSON into typed values and back. The two user readers share one builder and
 * differ only in the keys they take the id and token from, so a sign-in answer and a stored user
 * come out alike. Apart from ids, which take any JSON type, a value of the wrong type throws
 * ModelError. Writing builds an ordered JSON object first, and both the QJsonObject and the text
 * form are made from it, so each list of keys stands in one place.
 */
#include "core/models/user.h"

#include "core/models/json_read.h"
#include "core/models/model_error.h"
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The value's text form whatever its JSON type (numeric ids arrive as numbers).
QString textForm(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        // Whole numbers in range as integers (checked: 1e20 is not cast), others as decimals.
        return *jsonread::idText(v);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // An absent id therefore reads as the text "null": it neither throws nor comes out empty.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    // Only lists and objects get here, and come back as compact JSON text.
    default:
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    }
}

// An absent key yields Undefined, which is not a string, so absent, null and mistyped values all
// throw; an empty string passes.
QString requiredText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        throw ModelError(std::string("User: missing or non-text \"") + key + "\"");
    return v.toString();
}

// Absent and null both give nullopt. The writer stores an empty optional as null, so a round trip
// keeps it empty.
std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw ModelError(std::string("User: non-text \"") + key + "\"");
    return v.toString();
}

// Absent or null counts as false, but 1 or "true" throws: numbers and text are not converted.
bool flag(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return false;
    if (!v.isBool())
        throw ModelError(std::string("User: non-flag \"") + key + "\"");
    return v.toBool();
}

QList<GymInfo> gymsOf(const QJsonObject& json)
{
    QList<GymInfo> out;
    const QJsonValue v = json.value(QLatin1String("gyms"));
    if (v.isNull() || v.isUndefined())
        return out;
    if (!v.isArray())
        throw ModelError("User: \"gyms\" is not a list");
    // One bad entry fails the whole user; no gym is skipped.
    for (const QJsonValue& g : v.toArray()) {
        if (!g.isObject())
            throw ModelError("User: a gym is not a map");
        out << GymInfo::fromJson(g.toObject());
    }
    return out;
}

// A field that fails throws before u is returned, so callers never hold a half-read user.
User build(const QJsonObject& json, const char* idKey, const char* tokenKey)
{
    User u;
    u.id = textForm(json.value(QLatin1String(idKey)));
    u.username = requiredText(json, "username");
    u.email = optionalText(json, "email");
    u.role = requiredText(json, "role");
    u.profilePicture = optionalText(json, "profile_picture");
    u.token = requiredText(json, tokenKey);
    u.supabaseToken = optionalText(json, "supabase_token");
    u.gyms = gymsOf(json);
    u.mustChangePassword = flag(json, "must_change_password");
    u.emailVerified = flag(json, "email_verified");
    return u;
}

OJson optional(const std::optional<QString>& v)
{
    return v ? OJson(*v) : OJson(nullptr);
}

OJson gymToOJson(const GymInfo& g)
{
    return OJson::object({{QStringLiteral("id"), g.id},
                          {QStringLiteral("name"), g.name},
                          {QStringLiteral("logo"), optional(g.logo)}});
}

// These key names must match the ones fromJson passes to build and its readers: a key renamed here
// alone makes a required text throw on the next read, and an optional one come back empty.
OJson userToOJson(const User& u)
{
    OJson gyms = OJson::array();
    for (const GymInfo& g : u.gyms)
        gyms.append(gymToOJson(g));
    return OJson::object({{QStringLiteral("id"), u.id},
                          {QStringLiteral("username"), u.username},
                          {QStringLiteral("email"), optional(u.email)},
                          {QStringLiteral("role"), u.role},
                          {QStringLiteral("profile_picture"), optional(u.profilePicture)},
                          {QStringLiteral("token"), u.token},
                          {QStringLiteral("supabase_token"), optional(u.supabaseToken)},
                          {QStringLiteral("gyms"), gyms},
                          {QStringLiteral("must_change_password"), u.mustChangePassword},
                          {QStringLiteral("email_verified"), u.emailVerified}});
}

} // namespace

// An absent or null name keeps the struct's default, while an empty text replaces it.
GymInfo GymInfo::fromJson(const QJsonObject& json)
{
    GymInfo g;
    g.id = textForm(json.value(QLatin1String("id")));
    const QJsonValue name = json.value(QLatin1String("name"));
    if (name.isString())
        g.name = name.toString();
    else if (!name.isNull() && !name.isUndefined())
        throw ModelError("GymInfo: non-text \"name\"");
    const QJsonValue logo = json.value(QLatin1String("logo"));
    if (logo.isString())
        g.logo = logo.toString();
    else if (!logo.isNull() && !logo.isUndefined())
        throw ModelError("GymInfo: non-text \"logo\"");
    return g;
}

QJsonObject GymInfo::toJson() const
{
    return gymToOJson(*this).toJsonValue().toObject();
}

User User::fromJson(const QJsonObject& json)
{
    return build(json, "id", "token");
}

User User::fromLoginResponse(const QJsonObject& json)
{
    return build(json, "user_id", "access_token");
}

QJsonObject User::toJson() const
{
    return userToOJson(*this).toJsonValue().toObject();
}

// Written straight from the ordered object: QJsonObject sorts its keys, so going through toJson()
// would lose the stored order.
QByteArray User::toJsonText() const
{
    return userToOJson(*this).toJson();
}

// An unset change keeps the present value, so an email can be replaced here but not cleared. An
// empty gyms list is a set value and does remove the gyms.
User User::copyWith(const Changes& c) const
{
    User u = *this;
    if (c.email)
        u.email = c.email;
    if (c.emailVerified)
        u.emailVerified = *c.emailVerified;
    if (c.gyms)
        u.gyms = *c.gyms;
    if (c.mustChangePassword)
        u.mustChangePassword = *c.mustChangePassword;
    return u;
}
