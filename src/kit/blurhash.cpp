/*
 * Turns a BlurHash string into a small picture by summing cosine waves. parse() checks the text
 * and reads it into a grid of colour weights; isValid() only asks whether that worked, while
 * decode() goes on to evaluate the grid at each pixel. The sums are made in linear light and
 * converted to sRGB only when a pixel is written. A malformed hash travels up as an empty optional
 * and ends as false or a null image.
 */
#include "kit/blurhash.h"

#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace {

constexpr char kBase83[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#$%*+,-.:;=?@[]^_{|}~";

int base83Digit(QChar c)
{
    if (c.unicode() > 127)
        return -1;
    const char* at = std::strchr(kBase83, c.toLatin1());
    // strchr also matches the terminating NUL, so a NUL character in the hash would otherwise
    // count as digit 83.
    return at && *at ? int(at - kBase83) : -1;
}

// The number written by hash[from, to) in base 83, or nothing for a foreign character.
std::optional<int> decode83(const QString& hash, int from, int to)
{
    int value = 0;
    for (int i = from; i < to; ++i) {
        const int digit = base83Digit(hash.at(i));
        if (digit < 0)
            return std::nullopt;
        // parse() reads four digits at most, and 83^4 - 1 = 47458320 fits an int.
        value = value * 83 + digit;
    }
    return value;
}

double srgbToLinear(int value)
{
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

int linearToSrgb(double value)
{
    const double v = std::clamp(value, 0.0, 1.0);
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    // Adding 0.5 before the cast rounds to the nearest level instead of down.
    return std::clamp(int(s * 255.0 + 0.5), 0, 255);
}

double signedSquare(double v)
{
    // Squares the size but keeps the sign: -0.5 becomes -0.25.
    return std::copysign(v * v, v);
}

struct Components {
    int countX = 0;
    int countY = 0;
    QVector<std::array<double, 3>> colours; // row-major, [0] is the average colour
};

std::optional<Components> parse(const QString& hash, double punch)
{
    if (hash.size() < 6)
        return std::nullopt;
    const std::optional<int> sizeFlag = decode83(hash, 0, 1);
    if (!sizeFlag)
        return std::nullopt;
    Components c;
    // One digit holds both counts: "L" is 21, so 21 % 9 + 1 = 4 across and 21 / 9 + 1 = 3 down,
    // and the hash must be 4 + 2 * 12 = 28 characters long.
    c.countX = *sizeFlag % 9 + 1;
    c.countY = *sizeFlag / 9 + 1;
    // The exact length keeps every later read of the hash in range.
    if (hash.size() != 4 + 2 * c.countX * c.countY)
        return std::nullopt;
    const std::optional<int> quantisedMax = decode83(hash, 1, 2);
    const std::optional<int> dc = decode83(hash, 2, 6);
    if (!quantisedMax || !dc)
        return std::nullopt;
    const double maxValue = (*quantisedMax + 1) / 166.0 * punch;
    c.colours.reserve(c.countX * c.countY);
    c.colours.append(
        {srgbToLinear(*dc >> 16), srgbToLinear((*dc >> 8) & 255), srgbToLinear(*dc & 255)});
    for (int i = 1; i < c.countX * c.countY; ++i) {
        const std::optional<int> ac = decode83(hash, 4 + i * 2, 6 + i * 2);
        if (!ac)
            return std::nullopt;
        // Three base 19 digits share one number, and 9 means no variation: 3429 = 9 * 361 + 9 * 19
        // + 9 gives zero in all channels. Two base 83 digits reach 6888, and 6888 / 361 = 19,
        // hence the check on r.
        const int r = *ac / (19 * 19);
        const int g = (*ac / 19) % 19;
        const int b = *ac % 19;
        // A digit above 18 cannot come from an encoder; it would push colours out of range.
        if (r > 18)
            return std::nullopt;
        c.colours.append({signedSquare((r - 9) / 9.0) * maxValue,
                          signedSquare((g - 9) / 9.0) * maxValue,
                          signedSquare((b - 9) / 9.0) * maxValue});
    }
    return c;
}

// cos(pi * pos * k / length) for every position and component index.
QVector<double> cosineTable(int length, int count)
{
    // Computed once per axis, so the pixel loop only multiplies. Component 0 is always cos(0) = 1,
    // which spreads the average colour evenly.
    QVector<double> table(length * count);
    for (int pos = 0; pos < length; ++pos)
        for (int k = 0; k < count; ++k)
            table[pos * count + k] = std::cos(std::numbers::pi * pos * k / length);
    return table;
}

} // namespace

namespace BlurHash {

bool isValid(const QString& hash)
{
    return parse(hash, 1.0).has_value();
}

QImage decode(const QString& hash, int width, int height, double punch)
{
    if (width < 1 || height < 1 || width > maxDecodeSide || height > maxDecodeSide)
        return {};
    const std::optional<Components> c = parse(hash, punch > 0 ? punch : 1.0);
    if (!c)
        return {};
    const QVector<double> cosX = cosineTable(width, c->countX);
    const QVector<double> cosY = cosineTable(height, c->countY);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            std::array<double, 3> sum{0, 0, 0};
            for (int j = 0; j < c->countY; ++j) {
                for (int i = 0; i < c->countX; ++i) {
                    const double basis = cosX[x * c->countX + i] * cosY[y * c->countY + j];
                    const auto& colour = c->colours[j * c->countX + i];
                    sum[0] += colour[0] * basis;
                    sum[1] += colour[1] * basis;
                    sum[2] += colour[2] * basis;
                }
            }
            line[x] = qRgb(linearToSrgb(sum[0]), linearToSrgb(sum[1]), linearToSrgb(sum[2]));
        }
    }
    return image;
}

} // namespace BlurHash
