#pragma once

#include "workspaces/front_desk/registration/registration_step_hooks.h"

#include <QCoroTask>
#include <QWidget>

class GlassCard;
class PrimaryButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class RegistrationDraft;

// The step "Documenti": the waiver signed on this device or on a phone, or a medical
// certificate file.
class RegistrationDocumentsStep : public QWidget {
    Q_OBJECT
public:
    RegistrationDocumentsStep(RegistrationDraft* draft, RegistrationStepHooks hooks, QWidget* parent = nullptr);

    GlassCard* optionCard(const QString& key) const;
    PrimaryButton* signButton() const { return m_sign; }
    QLabel* waiverTextLabel() const { return m_waiverText; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* signedLabel() const { return m_signedLabel; }
    QLabel* signatureImage() const { return m_signature; }
    QPushButton* chooseFileButton() const { return m_chooseFile; }
    QLabel* certificateNameLabel() const { return m_certName; }

    // "Firma Ora": the wizard's hand-over (a phone session on a wide window, the signing page
    // otherwise); the signature comes back through the draft.
    QCoro::Task<> openSigningScreen();
    QCoro::Task<> pickMedicalCert();

private:
    GlassCard* docTypeOption(const QString& key, const QString& icon, const QString& label);
    void sync();

    RegistrationDraft* m_draft;
    RegistrationStepHooks m_hooks;
    GlassCard* m_waiverOption = nullptr;
    GlassCard* m_certOption = nullptr;
    QWidget* m_waiverPart = nullptr;
    QWidget* m_certPart = nullptr;
    QLabel* m_waiverText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_unsignedBox = nullptr;
    QWidget* m_signedBox = nullptr;
    PrimaryButton* m_sign = nullptr;
    QLabel* m_signedLabel = nullptr;
    QLabel* m_signature = nullptr;
    QString m_signatureShown;
    QPushButton* m_chooseFile = nullptr;
    QWidget* m_certBox = nullptr;
    QLabel* m_certName = nullptr;
    bool m_busy = false;
};
