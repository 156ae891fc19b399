/*
 * Runs table-driven checks of validateRegistration and ageInYears. Each row alters a form that
 * would pass, then names the message of the check that must stop it, or nullptr when the form may
 * be sent. Rows that break several fields at once pin the order of the checks, which differs
 * between the ordinary path and the invitation path. The current day is a field of the form, so
 * the results don't depend on when the tests run.
 */
#include "features/session/validation/registration_validation.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

SignupForm valid()
{
    SignupForm f;
    // Outer spaces and capitals must not stop the form: the "valid" row leaves this name as it is.
    f.username = QStringLiteral("  Mario.Rossi ");
    f.email = QStringLiteral("mario@example.it");
    f.password = QStringLiteral("segreta123");
    f.confirmation = f.password;
    f.termsAccepted = true;
    f.healthConsent = true;
    f.dateOfBirth = QDate(2000, 5, 20);
    // The age rows count from this day: born 6 January 2012 gives 13 and is refused, born 5
    // January 2012 gives 14 and passes.
    f.today = QDate(2026, 1, 5);
    return f;
}

} // namespace

TEST(RegistrationValidation, ReturnsTheFirstFailingCheckInOrder)
{
    struct Case {
        const char* name;
        std::function<void(SignupForm&)> change;
        const char* expected; // nullptr: the form may be sent
        // Compared with SignupProblem::plain; true here for the missing-credentials and
        // bad-username rows only.
        bool plain = false;
    };
    const std::vector<Case> cases{
        {"valid", [](SignupForm&) {}, nullptr},
        {"no username", [](SignupForm& f) { f.username = QStringLiteral("  "); },
         "Username e password sono obbligatori", true},
        {"no password, everything else wrong too",
         [](SignupForm& f) {
             // The confirmation keeps its text, so the passwords differ as well, yet the missing
             // password is reported first.
             f.password.clear();
             f.email.clear();
             f.termsAccepted = false;
         },
         "Username e password sono obbligatori", true},
        {"bad username", [](SignupForm& f) { f.username = QStringLiteral("ma"); },
         "Username non valido. Usa 3–30 caratteri minuscoli, numeri, \"_\" o \".\" (no spazi né "
         "simboli).",
         true},
        {"double point", [](SignupForm& f) { f.username = QStringLiteral("a..b"); },
         "Username non valido. Usa 3–30 caratteri minuscoli, numeri, \"_\" o \".\" (no spazi né "
         "simboli).",
         true},
        {"no email, terms missing too",
         [](SignupForm& f) {
             // A blank email counts as missing, not as malformed, and is reported before the
             // terms.
             f.email = QStringLiteral(" ");
             f.termsAccepted = false;
         },
         "Inserisci un'email valida per la verifica account"},
        {"bad email", [](SignupForm& f) { f.email = QStringLiteral("mario@"); },
         "Email non valida"},
        {"terms before passwords",
         [](SignupForm& f) {
             f.termsAccepted = false;
             f.confirmation = QStringLiteral("altro");
         },
         "Devi accettare i Termini e la Privacy Policy per continuare"},
        {"health consent", [](SignupForm& f) { f.healthConsent = false; },
         "Devi acconsentire al trattamento dei dati sanitari per usare le funzioni fitness"},
        {"mismatch before length",
         [](SignupForm& f) {
             // Five characters, so the length check would fail too; the mismatch has to win.
             f.password = QStringLiteral("corta");
             f.confirmation = QStringLiteral("corto");
         },
         "Le password non corrispondono"},
        {"short password",
         [](SignupForm& f) { f.password = f.confirmation = QStringLiteral("1234567"); },
         "La password deve avere almeno 8 caratteri"},
        {"no birth date", [](SignupForm& f) { f.dateOfBirth.reset(); },
         "Inserisci la tua data di nascita"},
        {"invalid birth date", [](SignupForm& f) { f.dateOfBirth = QDate(); },
         "Inserisci la tua data di nascita"},
        {"13, the day before the birthday",
         [](SignupForm& f) { f.dateOfBirth = QDate(2012, 1, 6); },
         "Devi avere almeno 14 anni per registrarti. Per gli utenti più giovani è richiesto il "
         "consenso di un genitore — contattaci."},
        {"14 on the birthday", [](SignupForm& f) { f.dateOfBirth = QDate(2012, 1, 5); },
         nullptr},
        // The invitation path: its own order, no health consent or birth date asked.
        {"invite valid",
         [](SignupForm& f) {
             f.inviteCode = QStringLiteral("ab12cd34");
             f.healthConsent = false;
             f.dateOfBirth.reset();
             // With an invitation the email must be present, but its format is not checked.
             f.email = QStringLiteral("non-una-email");
         },
         nullptr},
        {"invite without email",
         [](SignupForm& f) {
             f.inviteCode = QStringLiteral("AB12CD34");
             f.email.clear();
         },
         "Inserisci un'email per la verifica account"},
        {"invite: passwords before terms",
         [](SignupForm& f) {
             // The same two faults as in "terms before passwords", with the opposite winner.
             f.inviteCode = QStringLiteral("AB12CD34");
             f.termsAccepted = false;
             f.confirmation = QStringLiteral("altro");
         },
         "Le password non corrispondono"},
        {"invite: terms",
         [](SignupForm& f) {
             f.inviteCode = QStringLiteral("AB12CD34");
             f.termsAccepted = false;
         },
         "Devi accettare i Termini e la Privacy Policy per continuare"},
        {"blank invite is no invite",
         [](SignupForm& f) {
             // Spaces alone keep the form on the ordinary path, where the health consent is
             // required.
             f.inviteCode = QStringLiteral("   ");
             f.healthConsent = false;
         },
         "Devi acconsentire al trattamento dei dati sanitari per usare le funzioni fitness"},
    };
    for (const Case& c : cases) {
        SignupForm form = valid();
        c.change(form);
        const std::optional<SignupProblem> problem = validateRegistration(form);
        if (!c.expected) {
            // The streamed text is evaluated only when the expectation fails, so an empty problem
            // is not dereferenced.
            EXPECT_FALSE(problem.has_value()) << c.name << ": " << problem->text.toStdString();
            continue;
        }
        // Ends the whole test on failure, because the lines below dereference problem.
        ASSERT_TRUE(problem.has_value()) << c.name;
        EXPECT_EQ(problem->text.toStdString(), c.expected) << c.name;
        EXPECT_EQ(problem->plain, c.plain) << c.name;
    }
}

TEST(RegistrationValidation, CountsWholeYears)
{
    // The years differ by 26, but on 28 February the birthday on the 29th has not come yet, so 25;
    // from 1 March it counts.
    EXPECT_EQ(ageInYears(QDate(2000, 2, 29), QDate(2026, 2, 28)), 25);
    EXPECT_EQ(ageInYears(QDate(2000, 2, 29), QDate(2026, 3, 1)), 26);
    EXPECT_EQ(ageInYears(QDate(2012, 12, 31), QDate(2026, 12, 31)), 14);
}
