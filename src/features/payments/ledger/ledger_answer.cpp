#include "features/payments/ledger/ledger_answer.h"

#include "core/net/api_client.h"
#include "features/payments/ledger/ledger_format.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ledger {

namespace {

// Deeper than this the whole parse decides (it refuses past 1024).
constexpr int kScanMaxDepth = 1000;
// A longer number, or one with an exponent, may be out of a double's range: the whole parse
// decides those too.
constexpr qsizetype kScanMaxNumber = 15;

// The bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[size_t(c)] = c != '"' && c != '\\';
    return t;
}();

// Past the plain bytes of a string: sixteen at a time with SSE2, else eight at a time, to the
// first byte that is not plain.
#if defined(__SSE2__)
// A bit for each of the sixteen bytes at p that is not plain.
inline unsigned specialBytes(const char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, one below 0x20 or from 0x80 up is below the space.
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return unsigned(_mm_movemask_epi8(special));
}
#endif

const char* skipPlainBytes(const char* p, const char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (const unsigned mask = specialBytes(p))
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        const quint64 quote = w ^ (ones * '"');
        const quint64 backslash = w ^ (ones * '\\');
        // Each test's lowest mark is a true one (a borrow only marks bytes above it).
        const quint64 special = (((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) |
                                 ((backslash - ones) & ~backslash) | w) & highs;
        if (special) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            return p + std::countr_zero(special) / 8;
#else
            break;
#endif
        }
        p += 8;
    }
    while (p < end && kPlainStringBytes[uchar(*p)])
        ++p;
    return p;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One JSON value of a short text (a key or a value with escapes), as the parser reads it.
std::optional<QJsonValue> decodeFragment(const char* begin, qsizetype length)
{
    QByteArray wrapped;
    wrapped.reserve(length + 2);
    wrapped.append('[').append(begin, length).append(']');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

} // namespace

// A checking pass over the body that decodes nothing but the summary: it finds where each
// transfer starts and ends and reads each one's refund_of_payment_id. It vouches only for plain
// JSON (RFC 8259, numbers without exponents, nesting up to 1000); anything else, well-formed or
// not, makes it give up and the caller parses the body whole, so an answer it accepts is one
// the parser accepts too.
class PayoutsScan {
public:
    PayoutsScan(const QByteArray& body, PayoutsAnswer& out)
        : m_begin(body.constData()), m_p(m_begin), m_end(m_begin + body.size()), m_out(out)
    {
    }

    bool run()
    {
        skipSpace();
        if (at('{')) {
            if (!topObject())
                return false;
        } else if (!value(0)) {
            return false;
        }
        skipSpace();
        return m_p == m_end;
    }

private:
    struct Text {
        const char* begin;   // the opening quote
        const char* end;     // past the closing quote
        bool escaped = false;
    };

    bool at(char c) const { return m_p < m_end && *m_p == c; }
    bool take(char c)
    {
        if (!at(c))
            return false;
        ++m_p;
        return true;
    }
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // skipSpace, then one of the two; the separator sets more.
    bool next(char separator, char close, bool& more)
    {
        skipSpace();
        if (take(separator)) {
            skipSpace();
            more = true;
            return true;
        }
        more = false;
        return take(close);
    }

    bool isKey(const Text& key, QLatin1StringView name) const
    {
        if (!key.escaped)
            return QLatin1StringView(key.begin + 1, key.end - key.begin - 2) == name;
        const std::optional<QJsonValue> decoded = decodeFragment(key.begin, key.end - key.begin);
        return decoded && decoded->toString() == name;
    }

    bool string(Text& text)
    {
        text.begin = m_p;
        if (!take('"'))
            return false;
#if defined(__SSE2__)
        // Most texts end within their first sixteen bytes with nothing in them to check.
        if (m_end - m_p >= 16) {
            if (const unsigned mask = specialBytes(m_p)) {
                const char* stop = m_p + std::countr_zero(mask);
                if (*stop == '"') {
                    m_p = stop + 1;
                    text.end = m_p;
                    return true;
                }
            }
        }
#endif
        return stringRest(text);
    }

    // The rest of a text past its opening quote.
    Q_NEVER_INLINE bool stringRest(Text& text)
    {
        for (;;) {
            m_p = skipPlainBytes(m_p, m_end);
            if (m_p >= m_end)
                return false;
            const uchar c = uchar(*m_p);
            if (c == '"') {
                ++m_p;
                text.end = m_p;
                return true;
            }
            if (c == '\\') {
                text.escaped = true;
                if (++m_p >= m_end)
                    return false;
                switch (*m_p) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    ++m_p;
                    break;
                case 'u':
                    if (m_end - m_p < 5 || !isHexDigit(m_p[1]) || !isHexDigit(m_p[2]) || !isHexDigit(m_p[3]) ||
                        !isHexDigit(m_p[4]))
                        return false;
                    m_p += 5;
                    break;
                default:
                    return false;
                }
                continue;
            }
            if (c < 0x20 || !utf8Sequence())
                return false;
        }
    }

    // A well-formed UTF-8 sequence of two to four bytes (no overlong form, no surrogate, nothing
    // past U+10FFFF).
    bool utf8Sequence()
    {
        const uchar c = uchar(*m_p);
        int more = 0;
        uchar low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            const uchar b = uchar(m_p[i]);
            if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
                return false;
        }
        m_p += more + 1;
        return true;
    }

    bool number()
    {
        const char* start = m_p;
        take('-');
        if (take('0')) {
        } else if (m_p < m_end && *m_p >= '1' && *m_p <= '9') {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        } else {
            return false;
        }
        if (take('.')) {
            if (m_p >= m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (at('e') || at('E'))
            return false;
        return m_p - start <= kScanMaxNumber;
    }

    bool word(QLatin1StringView w)
    {
        if (m_end - m_p < w.size() || QLatin1StringView(m_p, w.size()) != w)
            return false;
        m_p += w.size();
        return true;
    }

    // An object at m_p: each member's key read, then its value by member(key), with m_p at it.
    template <typename Member>
    bool members(Member&& member)
    {
        ++m_p;
        skipSpace();
        if (take('}'))
            return true;
        for (bool more = true; more;) {
            Text key;
            if (!string(key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (!member(key) || !next(',', '}', more))
                return false;
        }
        return true;
    }

    bool value(int depth)
    {
        if (depth > kScanMaxDepth || m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{':
            return members([this, depth](const Text&) { return value(depth + 1); });
        case '[': {
            ++m_p;
            skipSpace();
            if (take(']'))
                return true;
            for (bool more = true; more;)
                if (!value(depth + 1) || !next(',', ']', more))
                    return false;
            return true;
        }
        case '"': {
            Text text;
            return string(text);
        }
        case 't':
            return word(QLatin1StringView("true"));
        case 'f':
            return word(QLatin1StringView("false"));
        case 'n':
            return word(QLatin1StringView("null"));
        default:
            return number();
        }
    }

    // The body's object: each member but "transfers" is kept as its text for the summary.
    bool topObject()
    {
        QByteArray summary("{");
        const bool read = members([this, &summary](const Text& key) {
            if (isKey(key, QLatin1StringView("transfers"))) {
                // The last one counts, as in a parsed object.
                m_out.m_spans.clear();
                m_out.m_refunded.clear();
                return at('[') ? transfers() : value(1);
            }
            if (!value(1))
                return false;
            if (summary.size() > 1)
                summary.append(',');
            summary.append(key.begin, m_p - key.begin);
            return true;
        });
        if (!read)
            return false;
        summary.append('}');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(summary, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return false;
        m_out.m_summary = doc.object();
        return true;
    }

    bool transfers()
    {
        ++m_p;
        skipSpace();
        if (take(']'))
            return true;
        for (bool more = true; more;) {
            const char* start = m_p;
            if (at('{') ? !transfer() : !value(2))
                return false;
            m_out.m_spans.emplace_back(start - m_begin, m_p - start);
            if (!next(',', ']', more))
                return false;
        }
        return true;
    }

    // One row: its members checked, its refund_of_payment_id read.
    bool transfer()
    {
        const char* refundOf = nullptr;
        const char* refundOfEnd = nullptr;
        const bool read = members([this, &refundOf, &refundOfEnd](const Text& key) {
            const char* start = m_p;
            if (!value(3))
                return false;
            if (isKey(key, QLatin1StringView("refund_of_payment_id"))) {
                refundOf = start;
                refundOfEnd = m_p;
            }
            return true;
        });
        if (!read)
            return false;
        if (refundOf) {
            QString id;
            if (*refundOf == '"' && !std::any_of(refundOf, refundOfEnd, [](char c) { return c == '\\'; })) {
                id = QString::fromUtf8(refundOf + 1, refundOfEnd - refundOf - 2);
            } else {
                const std::optional<QJsonValue> v = decodeFragment(refundOf, refundOfEnd - refundOf);
                if (!v)
                    return false;
                id = valueText(*v);
            }
            if (!id.isEmpty())
                m_out.m_refunded.insert(id);
        }
        return true;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    PayoutsAnswer& m_out;
};

QJsonObject PayoutsAnswer::row(int index) const
{
    if (!m_decoded.isEmpty())
        return m_decoded.at(index);
    const auto [start, length] = m_spans.at(size_t(index));
    if (m_body.at(start) != '{')
        return {};
    return QJsonDocument::fromJson(QByteArray::fromRawData(m_body.constData() + start, length)).object();
}

std::optional<PayoutsAnswer> PayoutsAnswer::read(const QByteArray& body)
{
    PayoutsAnswer answer;
    answer.m_body = body;
    if (PayoutsScan(answer.m_body, answer).run())
        return answer;
    // Not plain JSON to the scan: the parser decides, and then holds every row decoded.
    const std::optional<QJsonValue> value = decodeJsonBody(body);
    if (!value)
        return std::nullopt;
    return fromValue(*value);
}

PayoutsAnswer PayoutsAnswer::fromValue(const QJsonValue& value)
{
    PayoutsAnswer answer;
    if (!value.isObject())
        return answer;
    QJsonObject summary = value.toObject();
    const QJsonValue transfers = summary.take(QLatin1String("transfers"));
    answer.m_summary = summary;
    if (transfers.isArray()) {
        const QJsonArray list = transfers.toArray();
        answer.m_decoded.reserve(list.size());
        for (const QJsonValue& v : list)
            answer.m_decoded.append(v.toObject());
        answer.m_refunded = ledger::refundedIds(answer.m_decoded);
    }
    return answer;
}

} // namespace ledger
