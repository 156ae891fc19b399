/*
 * Declares a form step that owns its input widgets but not their values, which live in the
 * RegistrationDraft passed in. Edits go into the draft, and its changed signal brings them back
 * through sync(). The getters hand out the inner widgets, which stay owned by the step.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

class CountryAutocompleteField;
class ForeignIdentityBlock;
class GenderSegment;
class ProvinceDropdown;
class QCheckBox;
class QLabel;
class RegistrationDraft;
class RegistrationTextField;

// The step "Anagrafica EPS": what the sports body needs for the membership card. Every field is
// optional; "Salta" moves on at once.
class RegistrationSportsStep : public QWidget {
    Q_OBJECT
public:
    // The draft is dereferenced at once and kept as a plain pointer, so it must not be null and
    // must outlive the step.
    RegistrationSportsStep(RegistrationDraft* draft, QWidget* parent = nullptr);

    QCheckBox* foreignSwitch() const { return m_foreign; }
    RegistrationTextField* fiscalCodeField() const { return m_fiscalCode; }
    ForeignIdentityBlock* identityBlock() const { return m_identity; }
    GenderSegment* maleSegment() const { return m_male; }
    GenderSegment* femaleSegment() const { return m_female; }
    CountryAutocompleteField* countryOfBirthField() const { return m_countryOfBirth; }
    ProvinceDropdown* provinceOfBirth() const { return m_provinceOfBirth; }
    QLabel* abroadNote() const { return m_abroadNote; }
    ProvinceDropdown* province() const { return m_province; }

private:
    void sync();
    void pickExpiry();
    // Resumes after the picker closes, possibly after the step has been destroyed, so it checks a
    // guard before using members.
    QCoro::Task<> runExpiryPicker();

    RegistrationDraft* m_draft;
    // The widget pointers have no initial value; the constructor assigns them before sync() reads
    // them.
    QCheckBox* m_foreign;
    RegistrationTextField* m_fiscalCode;
    ForeignIdentityBlock* m_identity;
    GenderSegment* m_male;
    GenderSegment* m_female;
    RegistrationTextField* m_placeOfBirth;
    CountryAutocompleteField* m_countryOfBirth;
    ProvinceDropdown* m_provinceOfBirth;
    QLabel* m_abroadNote;
    RegistrationTextField* m_address;
    RegistrationTextField* m_streetNumber;
    RegistrationTextField* m_city;
    ProvinceDropdown* m_province;
    RegistrationTextField* m_postalCode;
    CountryAutocompleteField* m_nationality;
};
