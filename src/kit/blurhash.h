#pragma once

#include <QImage>
#include <QString>

// Decoding of BlurHash strings: a compact text form of an image's blurred colours, shown as a
// placeholder while the real image loads.
namespace BlurHash {

// Largest side decode() accepts; placeholders are decoded small and stretched.
inline constexpr int maxDecodeSide = 1024;

// True when the text has a valid component count, only base83 characters and the length that
// count implies.
bool isValid(const QString& hash);

// The image the hash describes at width x height (opaque RGB32). punch > 1 strengthens the
// colour variations (0 or less counts as 1). An invalid hash or a size outside 1..maxDecodeSide
// gives a null image.
QImage decode(const QString& hash, int width, int height, double punch = 1.0);

} // namespace BlurHash
