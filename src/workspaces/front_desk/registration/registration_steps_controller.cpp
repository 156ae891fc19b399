/*
 * Connects the step forms to the wizard by copying values between two models, the wizard's state
 * and a RegistrationDraft. A change on either side is copied whole to the other, and one flag,
 * m_syncing, stops the copy from bouncing back. The controller also builds the form for each step,
 * checks a step before moving on, and runs the submission as a coroutine. Because the wizard can
 * be closed during any wait, the coroutines and callbacks hold guarded pointers, and what must
 * survive the wizard is copied beforehand.
 */
#include "workspaces/front_desk/registration/registration_steps_controller.h"

#include "core/platform/provider_container.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/registration/registration_invite_sheet.h"
#include "workspaces/front_desk/registration/registration_step_documents.h"
#include "workspaces/front_desk/registration/registration_step_personal.h"
#include "workspaces/front_desk/registration/registration_step_plan.h"
#include "workspaces/front_desk/registration/registration_step_sports.h"
#include "workspaces/front_desk/registration/registration_submit.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QPointer>
#include <QVBoxLayout>

// Takes the wizard and not just its state, because whether the waiver is still loading is known to
// the wizard alone. A new form field has to be added both here and in applyRegistrationForm, or
// edits to it are lost at the next pull.
RegistrationForm registrationFormOf(const OnboardingWizard& wizard)
{
    const OnboardingWizardState& s = wizard.state();
    RegistrationForm f;
    f.lastName = s.lastName.text();
    f.firstName = s.firstName.text();
    f.phone = s.phone.text();
    f.email = s.email.text();
    f.username = s.username.text();
    f.dateOfBirth = s.dateOfBirth.text();
    f.profilePhoto = s.profilePhoto;
    f.foreignMember = s.foreignWithoutFiscalCode;
    f.fiscalCode = s.fiscalCode.text();
    f.idDocumentType = s.idDocumentType;
    f.idDocumentNumber = s.idDocumentNumber.text();
    f.idDocumentExpiry = s.idDocumentExpiry.text();
    f.residenceCountry = s.residenceCountry.text();
    f.gender = s.gender;
    f.placeOfBirth = s.placeOfBirth.text();
    f.countryOfBirth = s.countryOfBirth.text();
    f.provinceOfBirth = s.provinceOfBirth;
    f.address = s.address.text();
    f.streetNumber = s.streetNumber.text();
    f.city = s.city.text();
    f.province = s.province;
    f.postalCode = s.postalCode.text();
    f.nationality = s.nationality.text();
    f.documentType = s.documentType;
    f.waiverText = s.waiverText;
    using Load = RegistrationForm::WaiverLoad;
    // A text that is present wins, so a reload in progress still counts as loaded. Without a text,
    // a running load gives loading and anything else gives failed.
    f.waiverLoad = s.waiverText ? Load::loaded : wizard.isLoadingWaiver() ? Load::loading : Load::failed;
    f.waiverSigned = s.waiverSigned();
    f.signatureData = s.signatureData();
    f.certificateData = s.medicalCertData();
    f.certificateFileName = s.medicalCertFileName();
    f.plans = s.plans;
    f.selectedPlanId = s.selectedPlanId;
    f.paymentMethod = s.paymentMethod;
    return f;
}

namespace {

void applyRegistrationText(EditableText& target, const QString& text)
{
    // Texts that are already equal are left untouched, so a push after one keystroke calls setText
    // for the edited field and not for all the others.
    if (target.text() != text)
        target.setText(text);
}

} // namespace

// The reverse of registrationFormOf, except for the waiver text, its load status and the list of
// plans. Those come from the wizard and are not written back from the draft.
void applyRegistrationForm(OnboardingWizardState& s, const RegistrationForm& f)
{
    applyRegistrationText(s.lastName, f.lastName);
    applyRegistrationText(s.firstName, f.firstName);
    applyRegistrationText(s.phone, f.phone);
    applyRegistrationText(s.email, f.email);
    applyRegistrationText(s.username, f.username);
    applyRegistrationText(s.dateOfBirth, f.dateOfBirth);
    s.profilePhoto = f.profilePhoto;
    s.foreignWithoutFiscalCode = f.foreignMember;
    applyRegistrationText(s.fiscalCode, f.fiscalCode);
    s.idDocumentType = f.idDocumentType;
    applyRegistrationText(s.idDocumentNumber, f.idDocumentNumber);
    applyRegistrationText(s.idDocumentExpiry, f.idDocumentExpiry);
    applyRegistrationText(s.residenceCountry, f.residenceCountry);
    s.gender = f.gender;
    applyRegistrationText(s.placeOfBirth, f.placeOfBirth);
    s.provinceOfBirth = f.provinceOfBirth;
    applyRegistrationText(s.countryOfBirth, f.countryOfBirth);
    applyRegistrationText(s.address, f.address);
    applyRegistrationText(s.streetNumber, f.streetNumber);
    applyRegistrationText(s.city, f.city);
    s.province = f.province;
    applyRegistrationText(s.postalCode, f.postalCode);
    applyRegistrationText(s.nationality, f.nationality);
    s.documentType = f.documentType;
    // Signature data counts only together with the signed flag. Without the flag the state's
    // signature is emptied, even if the form still carries data.
    s.setSignature(f.waiverSigned ? f.signatureData : std::nullopt);
    // The certificate's data decides: without it the state's certificate is cleared and a file
    // name alone is ignored. Data without a name is stored with an empty name.
    if (f.certificateData)
        s.setMedicalCertificate(*f.certificateData, f.certificateFileName.value_or(QString()));
    else
        s.clearMedicalCertificate();
    s.selectedPlanId = f.selectedPlanId;
    s.paymentMethod = f.paymentMethod;
}

namespace {
// A free function and not a coroutine lambda: its parameter is copied into the coroutine's frame,
// while a lambda's captures would vanish with the lambda if the hook were destroyed during the
// wait. With the wizard gone it finishes without doing anything.
QCoro::Task<> stepsHandOverSigning(QPointer<OnboardingWizard> wizard)
{
    if (wizard)
        co_await wizard->openSigningScreen();
}

QCoro::Task<> stepsHandOverPhotoSnap(QPointer<OnboardingWizard> wizard)
{
    if (wizard)
        co_await wizard->startRemotePhotoSnap();
}
} // namespace

// The wizard's pages and dialogs, as the step forms open them.
RegistrationStepHooks OnboardingWizard::stepHooks()
{
    RegistrationStepHooks hooks;
    hooks.container = &m_ref;
    // Without an opener the wizard stands in for it, and then the dialogs guarded by the opener
    // disappear with the wizard.
    hooks.opener = m_opener ? m_opener.data() : static_cast<QWidget*>(this);
    QPointer<OnboardingWizard> self = this;
    hooks.openSigning = [self] { return stepsHandOverSigning(self); };
    hooks.startRemotePhotoSnap = [self] { return stepsHandOverPhotoSnap(self); };
    // Shown on the opener, without the wizard: it may have been closed while the client was
    // being created, and the answer is the only copy of the temporary password.
    QPointer<QWidget> opener = hooks.opener;
    // The container is captured as a plain pointer with no guard, so it has to outlive the hook.
    ProviderContainer* ref = &m_ref;
    hooks.onRegistered = [opener, ref](QJsonObject answer, QString phone, QString email) {
        if (opener)
            fireAndForget(showRegistrationCredentials(opener, *ref, std::move(answer),
                                                      std::move(phone), std::move(email)),
                          "[Wizard]");
    };
    return hooks;
}

RegistrationStepsController::RegistrationStepsController(OnboardingWizard* wizard, RegistrationStepHooks hooks)
    : QObject(wizard)
    , m_wizard(wizard)
    , m_hooks(std::move(hooks))
    , m_draft(new RegistrationDraft(this))
{
    // stepHooks() leaves this hook unset, so it is filled in here; one supplied by the caller is
    // kept. The load is started before the rebuild, so the rebuild comes when the new attempt is
    // already under way.
    if (!m_hooks.retryWaiver) {
        QPointer<OnboardingWizard> w = wizard;
        m_hooks.retryWaiver = [w] {
            if (!w)
                return;
            fireAndForget(w->loadWaiverTemplate(), "[Wizard]");
            w->rebuild();
        };
    }
    // Under the former-member strip: people already on the platform are invited instead.
    if (QVBoxLayout* column = wizard->body()) {
        QWidget* strip = wizard->findChild<QWidget*>(QStringLiteral("wizardReactivate"));
        // indexOf gives -1 for a widget that is not in the column, so the sum is then 0 and the
        // shortcut goes on top, as it does without a strip. A strip at index 2 puts the shortcut
        // at 3.
        const int at = strip ? column->indexOf(strip) + 1 : 0;
        QPointer<OnboardingWizard> w = wizard;
        QPointer<QWidget> opener = m_hooks.opener;
        ProviderContainer* ref = &wizard->ref();
        column->insertWidget(at, registrationInviteShortcut(wizard, [w, opener, ref] {
            if (!w)
                return;
            // The wizard is closed first, so the invitation sheet is shown on the opener and both
            // captures are made outside the wizard.
            w->closeSheet();
            if (opener)
                fireAndForget(showInviteExistingUserSheet(opener, *ref), "[Wizard]");
        }));
    }
    // Fills the draft before its changed signal is connected, so the first copy cannot be pushed
    // back into the state it came from.
    pullFromState();
    connect(m_draft, &RegistrationDraft::changed, this, [this] { pushToState(); });
    // This is the path of the skip buttons: it moves on without stepCheck, unlike nextRequested
    // below.
    connect(m_draft, &RegistrationDraft::advanceRequested, this,
            [this] { m_wizard->goToStep(m_wizard->state().currentStep + 1); });
    connect(wizard, &OnboardingWizard::stateChanged, this, [this] { pullFromState(); });
    connect(wizard, &OnboardingWizard::nextRequested, this, [this](int step) { next(step); });
    connect(wizard, &OnboardingWizard::submitRequested, this,
            [this] { fireAndForget(submit(), "[Wizard]"); });
}

void RegistrationStepsController::pullFromState()
{
    if (m_syncing)
        return;
    // While the flag is set, the changed signal caused by the update reaches pushToState(), which
    // returns at once. Without it the two copies would call each other.
    m_syncing = true;
    // The whole form is read first and then assigned in one update, so listeners do not see a
    // half-copied draft.
    const RegistrationForm form = registrationFormOf(*m_wizard);
    m_draft->update([&](RegistrationForm& f) { f = form; });
    m_syncing = false;
}

void RegistrationStepsController::pushToState()
{
    if (m_syncing)
        return;
    // Guards the other direction: a stateChanged emitted during the copy or the rebuild finds the
    // flag set and pullFromState() does nothing.
    m_syncing = true;
    applyRegistrationForm(m_wizard->state(), m_draft->form());
    m_wizard->rebuild();
    m_syncing = false;
}

// The forms are created without a parent, so the caller has to take ownership, and it must expect
// null for a step outside 0 to 4. The numbers are shared with stepCheck and with the jump to step
// 3 in submit().
QWidget* RegistrationStepsController::buildStepForm(int step)
{
    RegistrationStepHooks hooks = m_hooks;
    switch (step) {
    case 0:
        return new RegistrationPersonalStep(m_draft, hooks);
    case 1:
        return new RegistrationSportsStep(m_draft);
    case 2:
        return new RegistrationDocumentsStep(m_draft, hooks);
    case 3:
        return new RegistrationPlanStep(m_draft);
    case 4:
        return new RegistrationSummaryStep(m_draft);
    default:
        return nullptr;
    }
}

void RegistrationStepsController::next(int step)
{
    // An empty text means the step passes. Otherwise the text is the message to show, and the
    // wizard stays where it is.
    const QString refusal = registration::stepCheck(m_draft->form(), step);
    if (!refusal.isEmpty()) {
        registration::snack(m_hooks, refusal);
        return;
    }
    m_wizard->goToStep(step + 1);
}

QCoro::Task<> RegistrationStepsController::submit()
{
    OnboardingWizard* wizard = m_wizard;
    // Two flags because there are two phases. m_submitting covers the whole attempt, including the
    // payment question; the state's own flag is set later, once sending begins.
    if (m_submitting || wizard->state().submitting)
        co_return;
    // Guards, hooks and form are taken before the wait. After it the wizard and this controller
    // may be gone, and the copies can still be used without touching a member.
    QPointer<OnboardingWizard> self = wizard;
    QPointer<RegistrationStepsController> controller = this;
    ProviderContainer& container = wizard->ref();
    const RegistrationStepHooks hooks = m_hooks;
    const RegistrationForm form = m_draft->form();
    m_submitting = true; // no second attempt while this one asks or sends
    // registration::submit calls this after any payment confirmation and just before the request,
    // so the wizard does not show itself as sending while a question is still open.
    auto sending = [self] {
        if (!self)
            return;
        self->state().submitting = true;
        self->rebuild();
    };
    const RegistrationSubmitResult result = co_await registration::submit(container, hooks.opener, form, sending);
    using Kind = RegistrationSubmitResult::Kind;
    // Handled before the check of the guards, because a registration that went through must
    // refresh the staff list and show its credentials even if the wizard was closed meanwhile.
    if (result.kind == Kind::sent) {
        container.invalidate(staffMembersProvider);
        if (self)
            self->closeSheet();
        // The client exists now: its credentials follow the answer, whatever became of the wizard.
        if (hooks.onRegistered)
            hooks.onRegistered(result.answer, form.phone, form.email);
    }
    // Below this point members and the wizard are used again, so both must still exist. When they
    // do not, there is no flag left to reset.
    if (!self || !controller)
        co_return;
    m_submitting = false;
    switch (result.kind) {
    case Kind::sent:
        break;
    // The state's sending flag needs no reset here or for a missing plan: both results are
    // returned before the sending callback runs.
    case Kind::cancelled:
        break;
    case Kind::planMissing:
        // Step 3 is the plan step in buildStepForm, where another plan can be chosen.
        wizard->goToStep(3);
        registration::snack(hooks, result.error);
        break;
    case Kind::failed:
        // A failure comes after the sending callback has set this flag, so it is cleared to let
        // the user try again with the entries intact.
        wizard->state().submitting = false;
        wizard->rebuild();
        registration::snack(hooks, QStringLiteral("Errore: ") + result.error);
        break;
    }
}
