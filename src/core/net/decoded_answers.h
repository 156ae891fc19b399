#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>

// The JSON value of the last answer read for each request path, taken again when the same
// bytes come back (a page asked again, a refresh that brings nothing new): comparing the bytes
// costs a small part of decoding them. Bounded in bytes; emptied when a session ends.
class DecodedAnswers {
public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    static constexpr qsizetype kMaxTotalBytes = 256 * 1024;

    // The JSON value of body (none when it does not parse): the one kept for path when the
    // bytes are the same, else decoded, and kept for path when keep is set.
    std::optional<QJsonValue> decode(const QString& path, const QByteArray& body, bool keep);
    void clear();
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QByteArray body;
        QJsonValue value;
    };
    QHash<QString, Entry> m_entries;
    qsizetype m_bytes = 0;
};
