#pragma once

#include <QDate>
#include <QString>
#include <optional>

// What the sign-up form holds when it is sent (a name of its own: the front desk's member
// registration has its RegistrationForm, and two classes of one name break the link).
struct SignupForm {
    QString username; // as typed; checked trimmed and in lower case
    QString email;
    QString password;
    QString confirmation;
    QString inviteCode; // non-empty: the invitation path, with its own checks
    bool termsAccepted = false;
    bool healthConsent = false;
    std::optional<QDate> dateOfBirth;
    QDate today; // the local day, from the clock
};

// The first failing check; plain when shown as a plain message rather than an error.
struct SignupProblem {
    QString text;
    bool plain = false;
};

inline constexpr int kMinimumRegistrationAge = 14;
inline constexpr int kMinimumPasswordLength = 8;

// The password checks' texts, shared by registration and the password change.
QString passwordTooShortText();
QString passwordsDifferText();

// The registration checks in the order the form shows them; nothing when the form may be sent.
std::optional<SignupProblem> validateRegistration(const SignupForm& form);

// 3–30 of a-z, 0-9, "_" and ".", no leading, trailing or double point.
bool isValidUsername(const QString& username);
bool isValidEmail(const QString& email);
// Whole years from birth to today.
int ageInYears(const QDate& birth, const QDate& today);
