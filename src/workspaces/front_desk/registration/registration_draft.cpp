/*
 * Edits the shared form and repairs its dependent fields before one signal goes out.
 */
#include "workspaces/front_desk/registration/registration_draft.h"

void RegistrationDraft::update(const std::function<void(RegistrationForm&)>& change)
{
    if (change)
        change(m_form);
    if (m_form.provinceOfBirth && !registration::bornInItaly(m_form.countryOfBirth))
        m_form.provinceOfBirth.reset();
    // Either half missing clears both, so an erased signature also drops the flag.
    if (!m_form.waiverSigned || !m_form.signatureData || m_form.signatureData->isEmpty()) {
        m_form.waiverSigned = false;
        m_form.signatureData.reset();
    }
    if (!m_form.certificateData)
        m_form.certificateFileName.reset();
    emit changed();
}
