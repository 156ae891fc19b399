#pragma once

#include <QString>

// Numbers and the words beside them, agreeing.

// "1 settimana", "3 settimane", "0 settimane".
QString quantityText(qint64 n, const QString& one, const QString& many);
// A duration in minutes as the backend gives it (a number, "60" or already "60 min"), followed
// by one "min": "60 min". Empty for an empty text.
QString minutesText(const QString& duration);
// How long ago, in short: "adesso" under a minute, then "5m fa", "3h fa", "2g fa".
QString shortAgoText(qint64 seconds);
