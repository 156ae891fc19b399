#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class AppSettings;

// The texts the payments, terminal and e-mail cards build from the backend's answers.
namespace ownerpayments {

// A requirement key of the payment provider in Italian; a key the table lacks reads as its
// words ("person.verification" -> "Person › verification").
QString humanizeStripeRequirement(const QString& key);

// An address for the provider: not blank, with "@" and a "." after the last "@".
bool isValidStripeEmail(const QString& trimmed);

// A maintenance run's message; no background: the snackbar's own.
struct RunSummary {
    QString text;
    std::optional<QColor> background;
};
RunSummary brandingSummary(const QJsonObject& answer);
RunSummary taxRateSummary(const QJsonObject& answer);
RunSummary customerEmailSummary(const QJsonObject& answer);
RunSummary refundSummary(const QJsonObject& answer);

// The SMTP dialog's presets, in order; the hosts are settings of the application.
struct SmtpPreset {
    QString name;
    QString host;
    int port = 587;
    QString hint;
};
QList<SmtpPreset> smtpPresets(const AppSettings& settings);
// The first preset whose host is host; "Personalizzato" for an empty or unknown one.
QString presetForHost(const QList<SmtpPreset>& presets, const QString& host);
// "Google", "Microsoft", else nothing.
std::optional<QString> smtpProviderLabel(const std::optional<QString>& provider);
// The port field as a whole number, 587 when it is not one.
int smtpPortFrom(const QString& text);

} // namespace ownerpayments
