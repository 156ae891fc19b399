#pragma once

#include "features/session/providers/auth_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>

class ProviderContainer;
class QLabel;
class QPushButton;
class PrimaryButton;
struct AuthState;

// The backend refuses some writes (chat messages, community posts, promotions) until the user
// has verified his e-mail: an HTTP 403 whose "detail" (or bare text body) is
// "email_not_verified". The writing screens open the sheet below on it.
bool isEmailNotVerifiedError(const std::exception_ptr& error);
bool isEmailNotVerifiedError(const std::exception& error);

// "sent", "already_verified", "error".
QString resendAnswerWord(ResendAnswer answer);
// The snackbar text both views show for an answer.
QString resendMessage(ResendAnswer answer);

// Reads the user's e-mail and verification flag again from "/api/auth/me" into the session
// (and the stored user). Does nothing without a user; every failure is ignored.
QCoro::Task<> refreshCurrentUser(ProviderContainer& container);
// POST "/api/auth/resend-verification". "already_verified" marks the user as verified.
QCoro::Task<ResendAnswer> resendVerificationEmail(ProviderContainer& container);

// The unread-mail glyph in a colour.
class UnreadMailIcon : public QWidget {
    Q_OBJECT
public:
    UnreadMailIcon(int size, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The banner at the top of the profile screens while the e-mail is not verified; it hides as
// soon as the session's user turns verified, and offers to send the link again.
class EmailVerificationBanner : public QWidget {
    Q_OBJECT
public:
    explicit EmailVerificationBanner(ProviderContainer& container, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // Whether the box is up (the banner takes no room without it).
    bool isShowing() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onSession(const AuthState& state);
    QCoro::Task<> resend();
    void refresh();

    ProviderContainer& m_container;
    bool m_busy = false;
    bool m_refreshStarted = false;
    QWidget* m_box;
    QLabel* m_line;
    QPushButton* m_resendLink;
};

// The sheet's content: why the write was refused and how to verify.
class EmailVerificationSheetBody : public QWidget {
    Q_OBJECT
public:
    explicit EmailVerificationSheetBody(ProviderContainer& container, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onSession(const AuthState& state);
    QCoro::Task<> resend();
    QCoro::Task<> checkAgain();
    void closeSheet();
    void refresh();

    ProviderContainer& m_container;
    bool m_busy = false;
    bool m_verified = false;
    bool m_refreshStarted = false;
    QLabel* m_text;
    PrimaryButton* m_resendButton;
    QPushButton* m_checkButton;
};

// Opens the sheet as a modal bottom sheet and ends when it is closed.
QCoro::Task<> showEmailVerificationRequiredSheet(ProviderContainer& container, QWidget* context);
