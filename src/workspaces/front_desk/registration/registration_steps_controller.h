#pragma once

#include "workspaces/front_desk/registration/registration_draft.h"
#include "workspaces/front_desk/registration/registration_step_hooks.h"

#include <QCoroTask>
#include <QObject>

class OnboardingWizard;
class OnboardingWizardState;

// The values of the wizard's state as the step forms see them, and back.
RegistrationForm registrationFormOf(const OnboardingWizard& wizard);
void applyRegistrationForm(OnboardingWizardState& state, const RegistrationForm& form);

// Puts the step forms into the wizard's step area and runs its navigation: the check of each
// step before "Avanti", the skips, and the submission on "Completa Registrazione". The forms
// edit a draft kept equal to the wizard's state both ways.
class RegistrationStepsController : public QObject {
    Q_OBJECT
public:
    RegistrationStepsController(OnboardingWizard* wizard, RegistrationStepHooks hooks);

    RegistrationDraft* draft() const { return m_draft; }
    // The form of step (0 to 4), shown in the step area.
    QWidget* buildStepForm(int step);
    // "Avanti" on step: its check, then the next step, or the check's message on the opener.
    void next(int step);
    QCoro::Task<> submit();
    // A registration is being confirmed or sent.
    bool isSubmitting() const { return m_submitting; }

private:
    void pullFromState();
    void pushToState();

    OnboardingWizard* m_wizard;
    RegistrationStepHooks m_hooks;
    RegistrationDraft* m_draft;
    bool m_syncing = false;
    bool m_submitting = false;
};
