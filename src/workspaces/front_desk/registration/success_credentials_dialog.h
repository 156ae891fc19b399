#pragma once

#include "core/platform/provider_decl.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

// What the registration hands the credentials dialog.
struct SuccessCredentials {
    QString temporaryPassword;
    QString name;
    QString username;
    QString clientId;
    QString phone;
    QString email;
};

// One of the three send buttons: the icon over a small label in the button's colour on a 12 %
// tint with a 30 % border; disabled, grey and inert; loading, a ring in place of the icon. The
// looks change over 200 ms.
class CredentialSendButton : public QAbstractButton {
    Q_OBJECT
public:
    CredentialSendButton(QColor color, QString glyph, QString label, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QString glyph() const { return m_glyph; }
    void setGlyph(const QString& glyph);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    QSize sizeHint() const override { return {96, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    QColor m_color;
    QString m_glyph;
    bool m_loading = false;
    qreal m_live = 1; // 0 disabled look, 1 enabled look
    QVariantAnimation* m_fade;
    QVariantAnimation* m_spin;
};

// Shown on the opener's screen right after a registration: the new client's name, username
// and temporary password (copyable), and the buttons that send them by WhatsApp, SMS or e-mail
// through the backend. Only "OK" closes it. Each button is disabled while its request runs.
class SuccessCredentialsDialog : public QWidget {
    Q_OBJECT
public:
    SuccessCredentialsDialog(ProviderContainer& ref, SuccessCredentials credentials, QWidget* parent = nullptr);

    static QCoro::Task<> open(QWidget* context, ProviderContainer& ref, SuccessCredentials credentials);
    // The whole content; a short window scrolls it.
    QSize sizeHint() const override;

    CredentialSendButton* whatsappButton() const { return m_whatsapp; }
    CredentialSendButton* smsButton() const { return m_sms; }
    CredentialSendButton* emailButton() const { return m_email; }
    bool isSendingEmail() const { return m_sendingEmail; }
    bool emailSent() const { return m_emailSent; }
    std::optional<QString> emailError() const { return m_emailError; }

    // "whatsapp", "sms" or "email".
    QCoro::Task<> sendVia(QString method);
    void copyPassword();

private:
    void refresh();
    void snack(const QString& message);

    ProviderContainer& m_ref;
    SuccessCredentials m_credentials;
    bool m_sendingEmail = false;
    bool m_emailSent = false;
    std::optional<QString> m_emailError;
    QSet<QString> m_running;

    QWidget* m_content;
    CredentialSendButton* m_whatsapp;
    CredentialSendButton* m_sms;
    CredentialSendButton* m_email;
    QLabel* m_noContact;
    QLabel* m_error;
};
