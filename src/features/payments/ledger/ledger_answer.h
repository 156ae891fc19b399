#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ledger {

// A payouts answer as the ledger keeps it: the summary decoded, the transfers left as the
// bytes they came in, each one located, and decoded only when a row is asked for. A gym's
// years of payments are megabytes; the first frame needs five rows of them.
class PayoutsAnswer {
public:
    // The body's members but "transfers"; none when the body is not a JSON object.
    const std::optional<QJsonObject>& summary() const { return m_summary; }
    // The rows of "transfers" (none when it is not a list).
    int rowCount() const { return int(m_decoded.isEmpty() ? m_spans.size() : size_t(m_decoded.size())); }
    // A row as a map: an element that is not an object gives an empty one.
    QJsonObject row(int index) const;
    // The rows are still the answer's bytes (not decoded whole: the scan vouched for them).
    bool keptAsBytes() const { return !m_spans.empty(); }
    // The non-empty refund_of_payment_id of every row, in its text form.
    const QSet<QString>& refundedIds() const { return m_refunded; }

    // Reads a whole body; none when it is not JSON. Runs on any thread.
    static std::optional<PayoutsAnswer> read(const QByteArray& body);
    // An answer already decoded (an empty body's null, a test's value).
    static PayoutsAnswer fromValue(const QJsonValue& value);

private:
    friend class PayoutsScan;
    std::optional<QJsonObject> m_summary;
    QByteArray m_body;
    // Each element's first byte and length in m_body.
    std::vector<std::pair<qsizetype, qsizetype>> m_spans;
    // The rows of an answer that was decoded whole instead.
    QList<QJsonObject> m_decoded;
    QSet<QString> m_refunded;
};

} // namespace ledger
