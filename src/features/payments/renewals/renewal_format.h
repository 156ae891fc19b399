#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

// The texts of the desk renewal wizard, the renewals-due list and the member sheet.
namespace renewalfmt {

// "€50", "€49.90", "USD 50": whole amounts without decimals, others with two and a point; a
// missing amount is 0.
QString priceLabel(const QJsonValue& amount, const QJsonValue& currency);
// "" for none; 1 "Mensile", otherwise n " mesi".
QString durationLabel(const QJsonValue& months);
// "05/03/2025" in local time (a time without zone is UTC); "-" for none or empty; an unreadable
// text unchanged.
QString localDate(const QJsonValue& timestamp);
// "cash" "Contanti", "card" "Carta", "qr" "QR", "terminal" "POS"; another key unchanged.
QString paymentMethodLabel(const QString& method);
// What a failure of the wizard says: the body's detail (text, or detail.message), the body
// itself as text, "Errore del server (HTTP n)", else the error's text form.
QString stripeErrorMessage(const std::exception_ptr& error);
// The hint under an error text: the card terminal's, the payment account's, or "".
QString errorHint(const QString& errorText);
// "€49,90": two decimals with a comma.
QString commaAmount(const QJsonValue& amount);
// "5 mar 2025", the date as written (no conversion); "—" when missing or unreadable.
QString shortDueDate(const QJsonValue& value);
// The failure's text form: "Exception: " and the message for the wizard's own failures, the
// Italian sentence of its kind for the others.
QString failureText(const std::exception_ptr& error);

} // namespace renewalfmt

// A failure the wizard raises itself; its text form is "Exception: " and the message.
class RenewalFailure : public std::exception {
public:
    explicit RenewalFailure(QString message);
    const char* what() const noexcept override { return m_what.constData(); }
    QString message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_what;
};
