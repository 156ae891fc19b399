/*
 * Builds JSON values in memory and writes them as compact text with object members in the order
 * they were added. An object is held as two parallel lists, keys and values, where the same index
 * belongs to the same member; an array uses the value list alone. Values come from the
 * constructors, from a recursive copy of a QJsonValue, or from set and append, which also turn a
 * null into a container. Writing recurses through the children and appends to one shared buffer.
 */
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <stdexcept>

OJson::OJson(bool value)
    : m_type(Type::Bool)
    , m_bool(value) {}

OJson::OJson(int value)
    : m_type(Type::Integer)
    , m_integer(value) {}

OJson::OJson(qint64 value)
    : m_type(Type::Integer)
    , m_integer(value) {}

OJson::OJson(double value)
    : m_type(Type::Double)
    , m_double(value) {}

OJson::OJson(const QString& value)
    : m_type(Type::String)
    , m_string(value) {}

// A null pointer becomes JSON null; fromUtf8 gives an empty string for it, so the initializer can
// run in both cases.
OJson::OJson(const char* utf8)
    : m_type(utf8 ? Type::String : Type::Null)
    , m_string(QString::fromUtf8(utf8)) {}

OJson::OJson(const QStringList& strings)
    : m_type(Type::Array) {
    m_items.reserve(strings.size());
    for (const QString& s : strings)
        m_items.emplace_back(s);
}

// Starts out as null from the member defaults. Scalars are assigned over it, while arrays and
// objects are filled in place, with each child going through this constructor again. Undefined
// stays null.
OJson::OJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        *this = OJson(value.toBool());
        break;
    case QJsonValue::Double:
        // QJsonValue keeps integers apart from doubles; its variant tells them apart.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            *this = OJson(value.toInteger());
        else
            *this = OJson(value.toDouble());
        break;
    case QJsonValue::String:
        *this = OJson(value.toString());
        break;
    case QJsonValue::Array: {
        m_type = Type::Array;
        const QJsonArray array = value.toArray();
        m_items.reserve(array.size());
        for (const auto& item : array)
            m_items.emplace_back(QJsonValue(item));
        break;
    }
    case QJsonValue::Object: {
        m_type = Type::Object;
        const QJsonObject object = value.toObject();
        m_items.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Key and value are appended together, since lookups and writing pair them by index.
            m_keys.append(it.key());
            m_items.emplace_back(QJsonValue(it.value()));
        }
        break;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
}

OJson OJson::object(std::initializer_list<std::pair<QString, OJson>> members) {
    OJson result;
    result.m_type = Type::Object;
    // Going through set means a repeated key keeps its first place and takes its last value: a=1,
    // b=2, a=3 gives {"a":3,"b":2}. The type is set beforehand so that an empty list yields {} and
    // not null.
    for (const auto& [key, value] : members)
        result.set(key, value);
    return result;
}

OJson OJson::array(std::initializer_list<OJson> items) {
    OJson result;
    result.m_type = Type::Array;
    result.m_items.assign(items.begin(), items.end());
    return result;
}

OJson& OJson::set(const QString& key, OJson value) {
    if (m_type == Type::Null)
        m_type = Type::Object;
    if (m_type != Type::Object)
        throw std::logic_error("OJson::set on a value that is not an object");
    // A linear search over the keys: the cost of adding a member grows with the number already
    // there.
    const qsizetype at = m_keys.indexOf(key);
    if (at >= 0) {
        m_items[static_cast<size_t>(at)] = std::move(value);
    } else {
        m_keys.append(key);
        m_items.push_back(std::move(value));
    }
    return *this;
}

OJson& OJson::append(OJson value) {
    if (m_type == Type::Null)
        m_type = Type::Array;
    if (m_type != Type::Array)
        throw std::logic_error("OJson::append on a value that is not an array");
    m_items.push_back(std::move(value));
    return *this;
}

bool OJson::contains(const QString& key) const {
    return m_type == Type::Object && m_keys.contains(key);
}

qsizetype OJson::size() const {
    return (m_type == Type::Object || m_type == Type::Array) ? qsizetype(m_items.size()) : 0;
}

// Returns a copy, so changing the result does not change this object; it has to be put back with
// set. An absent key and a stored null look the same here, and contains tells them apart.
OJson OJson::value(const QString& key) const {
    if (m_type != Type::Object)
        return {};
    const qsizetype at = m_keys.indexOf(key);
    return at >= 0 ? m_items[static_cast<size_t>(at)] : OJson();
}

// Types must match first, so the integer 1 and the double 1.0 differ although both are written as
// 1. Objects compare their keys in order, which makes the same members in another order unequal.
// For arrays both key lists are empty and the items decide.
bool OJson::operator==(const OJson& other) const {
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Integer:
        return m_integer == other.m_integer;
    case Type::Double:
        return m_double == other.m_double;
    case Type::String:
        return m_string == other.m_string;
    case Type::Array:
    case Type::Object:
        return m_keys == other.m_keys && m_items == other.m_items;
    }
    return false;
}

namespace {

void writeString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    // Works on UTF-8 bytes. Those of a multi-byte character are all 0x80 or above, so they match
    // no escape and pass through unchanged.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out.append("\\u00");
                out.append(hex[(c >> 4) & 0xF]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void writeDouble(QByteArray& out, double value) {
    // JSON has no NaN or infinity.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The shortest text that reads back as the same double needs at most 24 characters, such as
    // -1.7976931348623157e+308, so the buffer always suffices and the error code is not examined.
    // A whole value such as 2.0 comes out as 2.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace

void OJson::write(QByteArray& out) const {
    switch (m_type) {
    case Type::Null:
        out.append("null");
        break;
    case Type::Bool:
        out.append(m_bool ? "true" : "false");
        break;
    case Type::Integer:
        out.append(QByteArray::number(m_integer));
        break;
    case Type::Double:
        writeDouble(out, m_double);
        break;
    case Type::String:
        writeString(out, m_string);
        break;
    case Type::Array:
        out.append('[');
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                out.append(',');
            m_items[i].write(out);
        }
        out.append(']');
        break;
    case Type::Object:
        out.append('{');
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                out.append(',');
            writeString(out, m_keys[qsizetype(i)]);
            out.append(':');
            m_items[i].write(out);
        }
        out.append('}');
        break;
    }
}

QByteArray OJson::toJson() const {
    QByteArray out;
    write(out);
    return out;
}

// Converts recursively, but QJsonObject sorts its keys, so the insertion order is lost on this
// path; toJson is the one that keeps it.
QJsonValue OJson::toJsonValue() const {
    switch (m_type) {
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Bool:
        return m_bool;
    case Type::Integer:
        return m_integer;
    case Type::Double:
        // The same rule as in writeDouble, so both outputs show null for NaN and infinity.
        return std::isfinite(m_double) ? QJsonValue(m_double) : QJsonValue(QJsonValue::Null);
    case Type::String:
        return m_string;
    case Type::Array: {
        QJsonArray array;
        for (const OJson& item : m_items)
            array.append(item.toJsonValue());
        return array;
    }
    case Type::Object: {
        QJsonObject object;
        for (size_t i = 0; i < m_items.size(); ++i)
            object.insert(m_keys[qsizetype(i)], m_items[i].toJsonValue());
        return object;
    }
    }
    return {};
}
