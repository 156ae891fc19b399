#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// Reads a timestamp of the backend ("2024-03-01T10:00:00", with an optional fraction of any
// length and optional "Z" or offset "+01:00"/"+0100"). A time without zone is UTC. Returns
// local time, or nothing for an empty or unreadable text.
std::optional<QDateTime> parseServerTime(const QString& text);

// Writes a time for the backend: UTC with milliseconds and "Z" ("2024-03-01T10:00:00.000Z").
// Throws std::invalid_argument for an invalid date-time.
QString toServerTime(const QDateTime& time);

// The day key "yyyy-MM-dd". Throws std::invalid_argument for an invalid date.
QString dayKey(const QDate& date);
