/*
 * Opens the wizard's pages and dialogs as coroutines and stores what they bring back. The openers
 * that return a signature or photo wait, check through a QPointer that the wizard still exists,
 * then write the state and call rebuild. Both signing openers first pass requireWaiverText, which
 * may start a new load of the text.
 */
#include "workspaces/front_desk/registration/onboarding_wizard.h"

#include "core/platform/provider_container.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "workspaces/front_desk/registration/reactivate_search_sheet.h"
#include "workspaces/front_desk/registration/success_credentials_dialog.h"
#include "workspaces/front_desk/registration/waiver_signing_screen.h"
#include "workspaces/front_desk/staff_provider.h"

// The wizard's hand-over to the pages and dialogs it opens.

bool OnboardingWizard::requireWaiverText()
{
    if (m_state->waiverText)
        return true;
    snack(QStringLiteral("Errore: testo della liberatoria non ancora caricato, riprova tra poco"));
    // A load already running will bring the text, so a new one starts only when none is under way.
    if (!m_loadingWaiver)
        fireAndForget(loadWaiverTemplate(), "[Wizard]");
    return false;
}

QCoro::Task<> OnboardingWizard::openSigningScreen()
{
    if (!requireWaiverText())
        co_return;
    // The phone route stores the signature itself, so nothing is left to do here after it.
    if (registrationSignsOnPhone(windowSize())) {
        co_await openRemoteSigningSession();
        co_return;
    }
    QPointer<OnboardingWizard> self = this;
    const QString name = m_state->fullName();
    const QString waiver = m_state->waiverText.value_or(QString());
    std::optional<QString> signature = co_await WaiverSigningScreen::open(this, m_ref, name, waiver);
    // No signature must not reach setSignature, which would clear one given earlier.
    if (!self || !signature)
        co_return;
    m_state->setSignature(std::move(signature));
    rebuild();
}

QCoro::Task<> OnboardingWizard::openRemoteSigningSession()
{
    if (!requireWaiverText())
        co_return;
    QPointer<OnboardingWizard> self = this;
    const QString name = m_state->fullName();
    // The guard above ensured a text, so the fallback is not reached. The call below needs its
    // leading :: because this method hides the free function of the same name.
    const QString waiver = m_state->waiverText.value_or(QString());
    // Shown over the wizard: it stops, with no result, when the wizard goes.
    std::optional<QString> signature = co_await ::openRemoteSigningSession(this, m_ref, name, waiver);
    if (!self || !signature)
        co_return;
    m_state->setSignature(std::move(signature));
    rebuild();
}

QCoro::Task<> OnboardingWizard::startRemotePhotoSnap()
{
    QPointer<OnboardingWizard> self = this;
    std::optional<QString> photo = co_await ::startRemotePhotoSnap(this, m_ref);
    if (!self || !photo)
        co_return;
    m_state->profilePhoto = std::move(photo);
    rebuild();
}

QCoro::Task<> OnboardingWizard::showSuccessDialog(QJsonObject answer)
{
    QWidget* context = m_opener ? m_opener.data() : this;
    // Copied before the wait, so the dialog does not depend on the wizard's state.
    const QString phone = m_state->phone.text();
    const QString email = m_state->email.text();
    co_await showRegistrationCredentials(context, m_ref, std::move(answer), phone, email);
}

QCoro::Task<> showRegistrationCredentials(QWidget* context, ProviderContainer& ref,
                                          QJsonObject answer, QString phone, QString email)
{
    SuccessCredentials credentials;
    credentials.temporaryPassword = deskFieldOr(answer, QLatin1String("temporary_password"), QString());
    credentials.name = deskFieldOr(answer, QLatin1String("name"), QString());
    credentials.username = deskFieldOr(answer, QLatin1String("username"), QString());
    credentials.clientId = deskFieldOr(answer, QLatin1String("client_id"), QString());
    credentials.phone = phone.trimmed();
    credentials.email = email.trimmed();
    co_await SuccessCredentialsDialog::open(context, ref, std::move(credentials));
}

QCoro::Task<> OnboardingWizard::showReactivateSearch()
{
    QPointer<OnboardingWizard> self = this;
    // Bound here so the callback reaches the container without going through a wizard that may be
    // gone; the container must outlive the sheet.
    ProviderContainer& ref = m_ref;
    // The search sheet closes itself first; then the wizard closes and the list refetches.
    std::function<void()> onReactivated = [self, &ref] {
        if (self)
            self->closeSheet();
        // Outside the test, so the members are invalidated even when the wizard no longer exists.
        ref.invalidate(staffMembersProvider);
    };
    co_await ReactivateSearchSheet::open(this, ref, std::move(onReactivated));
}
