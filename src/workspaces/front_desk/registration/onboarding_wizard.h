#pragma once

#include "kit/draggable_sheet_frame.h"
#include "workspaces/front_desk/registration/editable_text.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class RegistrationStepsController;
struct RegistrationStepHooks;
class PrimaryButton;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StaffService;

// Every value the registration's steps edit, with its start. The waiver-signed flag moves only
// with the signature, the certificate's data only with its file name.
class OnboardingWizardState {
public:
    static constexpr int kStepCount = 5;
    static QString stepTitle(int step);

    int currentStep = 0;
    bool submitting = false;
    EditableText lastName;
    EditableText firstName;
    EditableText phone;
    EditableText email;
    EditableText username;
    EditableText dateOfBirth; // "AAAA-MM-GG"
    std::optional<QString> profilePhoto; // a data URL, or the phone session's photo text
    EditableText fiscalCode;
    EditableText placeOfBirth;
    EditableText countryOfBirth{QStringLiteral("Italia")};
    EditableText address;
    EditableText streetNumber;
    EditableText city;
    EditableText postalCode;
    EditableText nationality{QStringLiteral("Italiana")};
    std::optional<QString> gender; // "male" or "female"
    std::optional<QString> provinceOfBirth;
    std::optional<QString> province;
    bool foreignWithoutFiscalCode = false;
    std::optional<QString> idDocumentType;
    EditableText idDocumentNumber;
    EditableText idDocumentExpiry;
    EditableText residenceCountry{QStringLiteral("Italia")};
    FocusHandle residenceCountryFocus;
    FocusHandle countryOfBirthFocus;
    FocusHandle nationalityFocus;
    QString documentType = QStringLiteral("waiver"); // or "medical_certificate"
    std::optional<QString> waiverText;

    bool waiverSigned() const { return m_waiverSigned; }
    std::optional<QString> signatureData() const { return m_signatureData; }
    // A text signs the waiver; nothing clears both ("Rifirma").
    void setSignature(std::optional<QString> data);

    std::optional<QString> medicalCertData() const { return m_medicalCertData; }
    std::optional<QString> medicalCertFileName() const { return m_medicalCertFileName; }
    void setMedicalCertificate(QString dataUrl, QString fileName);
    void clearMedicalCertificate();

    QJsonArray plans;
    std::optional<QString> selectedPlanId; // none: no subscription
    QString paymentMethod = QStringLiteral("cash"); // or "terminal"

    // Country of birth empty or Italy ("italia", "italy", "it", "ita", any case and blanks).
    bool bornInItaly() const;
    // Last name and first name, trimmed, one blank between.
    QString fullName() const;
    // The first plan whose "id" as text is the selected id; an empty record when none.
    QJsonObject selectedPlan() const;

private:
    bool m_waiverSigned = false;
    std::optional<QString> m_signatureData;
    std::optional<QString> m_medicalCertData;
    std::optional<QString> m_medicalCertFileName;
};

// Phone (or a short window) signs on this device; a window wider than 900 with a shortest side
// above 600 hands the signing to a phone.
bool registrationSignsOnPhone(QSize window);

// The registration wizard on its sheet: title and close, the reactivation strip, the step
// indicator, the step area the forms fill, and the navigation. It loads the plans and the
// waiver template when it starts; their failures leave it usable. Messages and the dialogs
// shown after the sheet closed go to the opener's context.
class OnboardingWizard : public DraggableSheetFrame {
    Q_OBJECT
public:
    OnboardingWizard(ProviderContainer& ref, QWidget* openerContext, QWidget* parent = nullptr);
    ~OnboardingWizard() override;

    ProviderContainer& ref() const { return m_ref; }
    QWidget* openerContext() const { return m_opener; }
    OnboardingWizardState& state() { return *m_state; }
    const OnboardingWizardState& state() const { return *m_state; }
    // Where the current step's form goes (scrolls with the sheet).
    QVBoxLayout* stepArea() const { return m_stepArea; }
    QWidget* stepForm() const { return m_stepForm; }
    // The step forms and the navigation.
    RegistrationStepsController* steps() const { return m_steps; }
    // Loads of the start still running.
    bool isLoadingPlans() const { return m_loadingPlans; }
    bool isLoadingWaiver() const { return m_loadingWaiver; }

    // Shows step (0 to 4): the indicator, the title, the form and the buttons follow.
    void goToStep(int step);
    // Tells every view of the state to show it again (indicator, buttons, the step's form).
    void rebuild();
    // Closes the wizard's sheet (no effect outside a sheet).
    void closeSheet();

    QCoro::Task<> loadPlans();
    QCoro::Task<> loadWaiverTemplate();

    // "Firma Ora": on this device or on a phone by the window's size.
    // Each ends once its page or dialog closed and its result is stored.
    QCoro::Task<> openSigningScreen();
    QCoro::Task<> openRemoteSigningSession();
    QCoro::Task<> startRemotePhotoSnap();
    // After a registration: the credentials dialog on the opener's context.
    QCoro::Task<> showSuccessDialog(QJsonObject answer);
    // The former members' search; a reactivation closes it and the wizard.
    QCoro::Task<> showReactivateSearch();

    // The window size the size rules read.
    QSize windowSize() const;

Q_SIGNALS:
    // The values changed: a step's form shows them again.
    void stateChanged();
    void stepChanged(int step);
    // "Avanti" on a step, "Completa Registrazione" on the last one.
    void nextRequested(int step);
    void submitRequested();

private:
    void onCountryOfBirthChanged();
    // Builds the form of a step into the step area (the forms come with the steps).
    QWidget* buildStepForm(int step);
    RegistrationStepHooks stepHooks();
    void updateChrome();
    // No waiver is signed blank: false after telling why and loading the template again.
    bool requireWaiverText();
    void snack(const QString& message);

    ProviderContainer& m_ref;
    QPointer<QWidget> m_opener;
    std::unique_ptr<OnboardingWizardState> m_state;
    QMetaObject::Connection m_countryListener;
    bool m_loadingPlans = false;
    bool m_loadingWaiver = false;

    QWidget* m_bars[OnboardingWizardState::kStepCount] = {};
    QLabel* m_stepTitle;
    QScrollArea* m_scroll;
    QVBoxLayout* m_stepArea;
    QPointer<QWidget> m_stepForm;
    RegistrationStepsController* m_steps = nullptr;
    QPushButton* m_back;
    PrimaryButton* m_next;
};

// Opens the wizard on a bottom sheet over context (surface colour, top corners rounded by 24);
// ends when the sheet closes.
QCoro::Task<> showClientRegistrationWizard(QWidget* context, ProviderContainer& ref);

// The credentials dialog of a registration answer on context's screen; it needs no wizard.
QCoro::Task<> showRegistrationCredentials(QWidget* context, ProviderContainer& ref,
                                          QJsonObject answer, QString phone, QString email);
