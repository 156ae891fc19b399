#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

// A JSON value whose objects keep their keys in insertion order, for request bodies
// (QJsonObject sorts its keys).
class OJson {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    OJson() = default;
    OJson(std::nullptr_t) {}
    OJson(bool value);
    OJson(int value);
    OJson(qint64 value);
    // Any other integer type (long, qsizetype, uint, ...), so none of them is ambiguous.
    template <std::integral T>
    requires(!std::same_as<T, bool>) OJson(T value)
        : OJson(static_cast<qint64>(value)) {}
    OJson(double value);
    OJson(const QString& value);
    OJson(const char* utf8);
    OJson(const QStringList& strings);
    // Objects are converted recursively, in QJsonObject's (sorted) key order.
    OJson(const QJsonValue& value);
    // A stray pointer would otherwise become a bool.
    OJson(const void*) = delete;

    static OJson object(std::initializer_list<std::pair<QString, OJson>> members = {});
    static OJson array(std::initializer_list<OJson> items = {});

    // Appends the member, or replaces its value in place when the key exists. A null becomes
    // an object first; any other non-object throws std::logic_error.
    OJson& set(const QString& key, OJson value);
    // Appends an item. A null becomes an array first; any other non-array throws std::logic_error.
    OJson& append(OJson value);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isObject() const { return m_type == Type::Object; }
    bool isArray() const { return m_type == Type::Array; }
    bool contains(const QString& key) const;
    // Items of an array or members of an object; 0 for anything else.
    qsizetype size() const;
    // The member's value; null when absent or when this is not an object.
    OJson value(const QString& key) const;
    // Keys of an object in their order.
    QStringList keys() const { return m_keys; }

    // Compact JSON text, UTF-8.
    QByteArray toJson() const;
    QJsonValue toJsonValue() const;

    bool operator==(const OJson& other) const;

private:
    void write(QByteArray& out) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_double = 0.0;
    QString m_string;
    // Array items, or object values in the order of m_keys.
    std::vector<OJson> m_items;
    QStringList m_keys;
};
