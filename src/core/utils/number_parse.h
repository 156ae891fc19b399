#pragma once

#include <QString>
#include <optional>

// Reads a number a user typed (amounts, weights, grams). Accepts the Italian decimal comma and
// the point ("12,5", "12.5"), thousands points with a decimal comma (" 1.234,50 "), a leading
// sign and surrounding blanks. A single point is a decimal point; several points are thousands
// separators only in groups of three ("1.234.567"). Refuses an empty text, letters, exponents,
// NaN and infinities, more than one decimal separator ("1,2,3") and badly grouped thousands:
// a bad entry is nothing, never 0.
std::optional<double> parseDecimal(const QString& text);

// Reads a whole number a user typed: surrounding blanks and a leading sign are accepted;
// anything else (a decimal part, separators, letters, an empty text, more than 15 digits) is
// nothing.
std::optional<qint64> parseWhole(const QString& text);
