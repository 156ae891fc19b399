/*
 * Checks a sign-up form locally and reports the first rule it breaks, with a text ready to show.
 * validateRegistration first tests the user name and the password's presence, then follows either
 * the short invitation path or the full one. The single checks have no state and can be called on
 * their own.
 */
#include "features/session/validation/registration_validation.h"

#include <QRegularExpression>

namespace {

QString usernameRule()
{
    return QStringLiteral("Username non valido. Usa 3–30 caratteri minuscoli, "
                          "numeri, \"_\" o \".\" (no spazi né simboli).");
}

QString termsText()
{
    return QStringLiteral("Devi accettare i Termini e la Privacy Policy per continuare");
}

} // namespace

// Expects text already trimmed and lower-cased; a capital letter fails. "anna.b" passes, while
// ".anna", "anna.", "an..na" and the two-character "an" fail.
bool isValidUsername(const QString& username)
{
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9_.]{3,30}$"));
    return rule.match(username).hasMatch() && !username.startsWith(QLatin1Char('.')) &&
           !username.endsWith(QLatin1Char('.')) && !username.contains(QLatin1String(".."));
}

// Checks only the rough shape: one "@" with text before it, and at least one point in the domain
// with something on both sides. It does not show that the mailbox exists.
bool isValidEmail(const QString& email)
{
    static const QRegularExpression rule(QStringLiteral("^[\\w.+-]+@[\\w-]+\\.[\\w.-]+$"));
    return rule.match(email).hasMatch();
}

// The difference of the years is one too high until the birthday has come. For someone born on 15
// June fourteen calendar years ago, 14 June gives 14 - 1 = 13 and 15 June gives 14. A birth on 29
// February counts from 1 March in common years.
int ageInYears(const QDate& birth, const QDate& today)
{
    int age = today.year() - birth.year();
    if (today.month() < birth.month() ||
        (today.month() == birth.month() && today.day() < birth.day()))
        --age;
    return age;
}

QString passwordTooShortText()
{
    return QStringLiteral("La password deve avere almeno 8 caratteri");
}

QString passwordsDifferText()
{
    return QStringLiteral("Le password non corrispondono");
}

std::optional<SignupProblem> validateRegistration(const SignupForm& form)
{
    // The cleaned copies serve the checks only and the form stays as typed, so the caller has to
    // normalise the values again before sending them.
    const QString username = form.username.trimmed().toLower();
    const QString email = form.email.trimmed();
    if (username.isEmpty() || form.password.isEmpty())
        return SignupProblem{QStringLiteral("Username e password sono obbligatori"), true};
    if (!isValidUsername(username))
        return SignupProblem{usernameRule(), true};

    // A code of blanks only counts as none. This path skips the e-mail's shape, the health consent
    // and the date of birth.
    if (!form.inviteCode.trimmed().isEmpty()) {
        // An invitation sets the gym and the role; the backend checks the rest.
        if (email.isEmpty())
            return SignupProblem{QStringLiteral("Inserisci un'email per la verifica account")};
        if (form.password != form.confirmation)
            return SignupProblem{passwordsDifferText()};
        if (form.password.size() < kMinimumPasswordLength)
            return SignupProblem{passwordTooShortText()};
        if (!form.termsAccepted)
            return SignupProblem{termsText()};
        return std::nullopt;
    }

    if (email.isEmpty())
        return SignupProblem{
            QStringLiteral("Inserisci un'email valida per la verifica account")};
    if (!isValidEmail(email))
        return SignupProblem{QStringLiteral("Email non valida")};
    if (!form.termsAccepted)
        return SignupProblem{termsText()};
    if (!form.healthConsent)
        return SignupProblem{QStringLiteral(
            "Devi acconsentire al trattamento dei dati sanitari per usare le funzioni fitness")};
    if (form.password != form.confirmation)
        return SignupProblem{passwordsDifferText()};
    if (form.password.size() < kMinimumPasswordLength)
        return SignupProblem{passwordTooShortText()};
    // Must come before the age check, which dereferences the optional and would compute with year
    // 0 for an invalid date.
    if (!form.dateOfBirth || !form.dateOfBirth->isValid())
        return SignupProblem{QStringLiteral("Inserisci la tua data di nascita")};
    // The birthday itself is enough: an age of exactly 14 passes.
    if (ageInYears(*form.dateOfBirth, form.today) < kMinimumRegistrationAge)
        return SignupProblem{
            QStringLiteral("Devi avere almeno 14 anni per registrarti. Per gli utenti più "
                           "giovani è richiesto il consenso di un genitore — contattaci.")};
    return std::nullopt;
}
