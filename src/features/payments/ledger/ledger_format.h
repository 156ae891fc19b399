#pragma once

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the payments ledger, its receipt sheet and the receipt PDF compute from the payouts
// answer and its transaction rows. No widgets here.
namespace ledger {

// A row value in its text form: texts as they are, whole numbers without decimals, other
// numbers as Qt writes them, truth values "true"/"false"; "" for a missing or null value.
QString valueText(const QJsonValue& value);
// A number, or 0 when missing or not a number.
double numberOr0(const QJsonValue& value);

// An ISO-8601 date or date and time. A zone or offset is turned into UTC; a text without one
// is taken as written. Nothing when it does not parse.
std::optional<QDateTime> parseStamp(const QString& text);
// "5 mar" / "5 mar 2024" of the stamp's UTC day (as written without a zone); "" when unreadable.
QString formatDate(const QString& stamp);
QString formatFullDate(const QString& stamp);
// "7 mar 2025 alle 09:05"; a text that does not parse comes back unchanged.
QString formatFiscalDate(const QString& text);
QString monthAbbreviation(int month);

// "asd" or "ssd" in any letter case.
bool isRicevutaSportivaRegime(const std::optional<QString>& regime);

// "12.50", "-3.00": two decimals with a point, halves away from zero.
QString pointAmount(double euros);
// "12,50" from cents.
QString commaCents(qint64 cents);
// Euros to cents, halves away from zero; 0 for what is not finite.
qint64 roundCents(double euros);

QString localizedStatus(const QString& status);

enum class SourceIcon { undo, banknotes, pointOfSale, bank, card, receipt };
struct SourceChip {
    QString label;
    QColor color;
    SourceIcon icon;
};
SourceChip sourceChipInfo(const QString& source, bool storno);

// Text and colour of a fiscal chip or of an AdE pill; an empty text shows nothing.
struct TintedLabel {
    QString text;
    QColor color;
};
TintedLabel fiscalChip(const QString& fiscalStatus, const QString& receiptNumber);
TintedLabel adeStatusPill(const QString& status);

// One transaction row as the ledger shows it.
struct LedgerRow {
    QJsonObject map;
    QString id;
    QString description;
    QString source;
    QString status;
    QString fiscalStatus;
    QString fiscalNumber;
    QString receiptUrl;
    QString dateText;      // the short date, then " · " and the status label when not completed
    double amount = 0;
    bool completed = false;
    bool storno = false;
    bool refunded = false;
    bool canRefund = false;
    bool canRefiscalize = false;
    bool canPrintLocal = false;

    QString amountText() const;   // "+€12.50", "-€50.00"
    QColor amountColor() const;
    bool hasActions() const { return canRefund || canRefiscalize || canPrintLocal; }
};

// The non-empty refund_of_payment_id of every row.
QSet<QString> refundedIds(const QList<QJsonObject>& rows);
LedgerRow describeRow(const QJsonObject& row, const QSet<QString>& refunded, bool ownerMode);

// One receipt as the sheet and the PDF show it.
struct ReceiptFigures {
    bool sportiva = false;
    QString code;
    QString issuerName;
    QString vatNumber;
    QString address;
    QString date;          // the full date, or "—"
    QString client;
    QString description;
    QString category;
    QString source;
    QString paymentMethod;
    std::optional<int> rate;
    QString disclosure;
    QString id;
    qint64 taxableCents = 0;
    qint64 vatCents = 0;   // the total less the rounded taxable: the three always add up
    qint64 totalCents = 0;

    QString title(bool capitals) const;   // "Ricevuta sportiva · RC-1", "RICEVUTA"
    QString pdfMethod() const;             // "Stripe (card)", "CASH"
    QString sheetMethodSuffix() const;     // "(card)" or ""
};
ReceiptFigures receiptFigures(const QJsonObject& row, const QJsonObject& payouts);

// "ricevuta_RC_2024_001_20240305.pdf", "ricevuta_receipt.pdf".
QString receiptFileName(const QJsonObject& row);

} // namespace ledger
