/*
 * Builds one long column of inputs for the membership-card data and keeps it equal to a shared
 * RegistrationDraft. Each input's signal writes its own member of the form through draft->update.
 * The way back is the draft's changed signal, which runs sync() and refreshes the inputs from the
 * form, so the draft and not the widgets holds the values. The document expiry takes another route
 * in: a tap starts a coroutine that awaits a date picker and then writes the chosen day. The
 * constructor has to create the widgets before the first sync(), because that method dereferences
 * them.
 */
#include "workspaces/front_desk/registration/registration_step_sports.h"

#include "core/platform/provider_container.h"
#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "features/records/anagrafica_form_widgets.h"
#include "features/records/anagrafica_lists.h"
#include "kit/date_picker_sheet.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/registration/registration_draft.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Shared by the captions below the inputs. The text in the blue box quotes this same phrase, so
// the two must be changed together.
const QString kSportsCaption = QStringLiteral("Necessario per tessera EPS");

// The blue box on top of the step.
class SportsInfoBox : public QWidget {
public:
    explicit SportsInfoBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = RegistrationStepsPalette::epsBlue;
        // Fill and border start from the same blue and differ in opacity, 8% against 25%, so the
        // background behind the box shows through both.
        fill.setAlphaF(0.08);
        QColor border = RegistrationStepsPalette::epsBlue;
        border.setAlphaF(0.25);
        p.setBrush(fill);
        p.setPen(QPen(border, 1));
        // A pen 1 wide is centred on the path. Pulling the rectangle in by half a pixel keeps the
        // whole line inside the widget: for a width of 100 the path runs from 0.5 to 99.5 and the
        // line covers 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Writes a text field's edits into the draft.
void bindSportsText(RegistrationTextField* field, RegistrationDraft* draft, QString RegistrationForm::*member)
{
    // textEdited fires when the user types but not on setText, so a refresh from the draft does
    // not come back as an edit. The field is the context object, which ends the connection with
    // it. The draft is captured as a plain pointer and has to outlive the field.
    QObject::connect(field->edit(), &QLineEdit::textEdited, field, [draft, member](const QString& text) {
        // The member pointer picks the target: with &RegistrationForm::city, f.*member is f.city.
        // The text is captured by reference, so update must run the lambda before it returns.
        draft->update([&](RegistrationForm& f) { f.*member = text; });
    });
}

} // namespace

// Widgets appear in the order they are added to the column. What depends on the data is left to
// sync(): the fiscal code and the identity block are both created here, and so are the birth
// province and the note that replaces it.
RegistrationSportsStep::RegistrationSportsStep(RegistrationDraft* draft, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* info = new SportsInfoBox(this);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 8, 10);
    infoRow->setSpacing(10);
    auto* infoText = new QVBoxLayout;
    infoText->setSpacing(2);
    infoText->addWidget(StyledText::label(QStringLiteral("Dati per la tessera EPS"), 13, 600,
                                          RegistrationStepsPalette::epsBlue, info));
    QLabel* infoBody = StyledText::label(
        QStringLiteral(
            "Tutti i campi sono opzionali oggi. I campi marcati \"Necessario per tessera EPS\" "
            "servono per emettere la tessera — senza, dovrai completarli dal dossier prima "
            "dell'emissione."),
        11, 400, RegistrationStepsPalette::muted, info);
    // Without wrapping, this long sentence would ask for its full width on a single line and widen
    // the step.
    infoBody->setWordWrap(true);
    infoText->addWidget(infoBody);
    infoRow->addLayout(infoText, 1);
    auto* skip = new QPushButton(QStringLiteral("Salta"), info);
    skip->setObjectName(QStringLiteral("sportsSkip"));
    skip->setFlat(true);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setFont(AppTheme::font(12, 600));
    skip->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; %1 }")
                            .arg(anagrafica::colourCss(RegistrationStepsPalette::epsBlue)));
    // The step does not navigate by itself. It emits the draft's signal, and
    // RegistrationStepsController answers by going to the current step plus one, without the check
    // that its next() makes.
    connect(skip, &QPushButton::clicked, this, [this] { emit m_draft->advanceRequested(); });
    infoRow->addWidget(skip, 0, Qt::AlignTop);
    column->addWidget(info);

    auto* switchRow = new QHBoxLayout;
    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(2);
    switchText->addWidget(StyledText::label(QStringLiteral("Socio straniero senza CF italiano"), 13,
                                            500, AppColors::text, this));
    switchText->addWidget(
        StyledText::label(QStringLiteral("Attiva per acquisire documento identità invece del CF"),
                          11, 400, RegistrationStepsPalette::faint, this));
    switchRow->addLayout(switchText, 1);
    m_foreign = new QCheckBox(this);
    m_foreign->setObjectName(QStringLiteral("foreignSwitch"));
    switchRow->addWidget(m_foreign);
    column->addLayout(switchRow);
    // toggled also fires when setChecked changes the box from code, which is why sync() blocks
    // signals around that call.
    connect(m_foreign, &QCheckBox::toggled, this, [this](bool on) {
        m_draft->update([on](RegistrationForm& f) { f.foreignMember = on; });
    });

    m_fiscalCode = new RegistrationTextField(QStringLiteral("Codice Fiscale"), QStringLiteral("security-user"),
                                             QStringLiteral("fiscalCode"), this);
    m_fiscalCode->setCaption(kSportsCaption);
    m_fiscalCode->setHint(QStringLiteral("es. RSSMRA85M01H501Z"));
    // The limit matches the 16 characters of a fiscal code, as in the hint. It stops longer input
    // but does not check a shorter or malformed one.
    m_fiscalCode->edit()->setMaxLength(16);
    // This is a request to on-screen keyboards and converts nothing: lower-case letters typed on a
    // hardware keyboard reach the draft as they are.
    m_fiscalCode->edit()->setInputMethodHints(Qt::ImhPreferUppercase);
    bindSportsText(m_fiscalCode, draft, &RegistrationForm::fiscalCode);
    column->addWidget(m_fiscalCode);

    // The foreign member's alternative to the fiscal code. Type, number and country write to the
    // draft directly, each through its own connection.
    m_identity = new ForeignIdentityBlock(anagrafica::countries(), this);
    connect(m_identity, &ForeignIdentityBlock::typeChanged, this, [this](const std::optional<QString>& key) {
        m_draft->update([&](RegistrationForm& f) { f.idDocumentType = key; });
    });
    // The expiry has no text binding like the number and the country. A tap opens the picker, the
    // picked day goes into the draft, and sync() then puts it in the field.
    connect(m_identity, &ForeignIdentityBlock::expiryTapped, this, [this] { pickExpiry(); });
    bindSportsText(m_identity->numberField(), draft, &RegistrationForm::idDocumentNumber);
    bindSportsText(m_identity->countryField(), draft, &RegistrationForm::residenceCountry);
    column->addWidget(m_identity);

    column->addWidget(
        StyledText::label(QStringLiteral("Sesso"), 12, 500, RegistrationStepsPalette::muted, this));
    auto* genders = new QHBoxLayout;
    genders->setSpacing(8);
    m_male = new GenderSegment(QStringLiteral("Maschio"), this);
    m_male->setObjectName(QStringLiteral("genderMale"));
    m_female = new GenderSegment(QStringLiteral("Femmina"), this);
    m_female->setObjectName(QStringLiteral("genderFemale"));
    genders->addWidget(m_male, 1);
    genders->addWidget(m_female, 1);
    column->addLayout(genders);
    column->addWidget(
        StyledText::label(kSportsCaption, 11, 400, RegistrationStepsPalette::faint, this));
    // Works like a radio pair that can also be emptied. From no choice, a click on "Femmina"
    // stores "female", a second click on it resets the optional, and a click on "Maschio" instead
    // replaces it with "male". An empty optional never equals a key, so the first click always
    // sets one.
    auto toggleGender = [this](const QString& key) {
        m_draft->update([&](RegistrationForm& f) {
            if (f.gender == key)
                f.gender.reset();
            else
                f.gender = key;
        });
    };
    // The click changes the draft only. The segments get their selected look from sync(), which
    // compares the stored key with "male" and "female", so these strings must match the ones used
    // there.
    connect(m_male, &QAbstractButton::clicked, this, [toggleGender] { toggleGender(QStringLiteral("male")); });
    connect(m_female, &QAbstractButton::clicked, this, [toggleGender] { toggleGender(QStringLiteral("female")); });

    m_placeOfBirth = new RegistrationTextField(QStringLiteral("Luogo di nascita"), QStringLiteral("home"),
                                               QStringLiteral("placeOfBirth"), this);
    m_placeOfBirth->setCaption(kSportsCaption);
    m_placeOfBirth->setHint(QStringLiteral("Comune / città"));
    bindSportsText(m_placeOfBirth, draft, &RegistrationForm::placeOfBirth);
    column->addWidget(m_placeOfBirth);

    m_countryOfBirth = new CountryAutocompleteField(anagrafica::countries(), QStringLiteral("Nazione di nascita"),
                                                    QStringLiteral("es. Italia, Romania, Germania…"), kSportsCaption,
                                                    QStringLiteral("countryOfBirth"), this);
    bindSportsText(m_countryOfBirth, draft, &RegistrationForm::countryOfBirth);
    column->addWidget(m_countryOfBirth);

    m_provinceOfBirth = new ProvinceDropdown(QStringLiteral("Provincia di nascita"), kSportsCaption,
                                             QStringLiteral("provinceOfBirth"), this);
    // The dropdown passes an optional code, so clearing the choice can be stored as well as making
    // one.
    connect(m_provinceOfBirth, &ProvinceDropdown::changed, this, [this](const std::optional<QString>& code) {
        m_draft->update([&](RegistrationForm& f) { f.provinceOfBirth = code; });
    });
    column->addWidget(m_provinceOfBirth);
    // Takes the place of the birth province when the country of birth is not Italy; sync() shows
    // one or the other.
    m_abroadNote = StyledText::label(
        QStringLiteral("Provincia di nascita non applicabile per soci nati all'estero — "
                       "l'EPS userà la Nazione di nascita."),
        11, 400, RegistrationStepsPalette::faint, this);
    m_abroadNote->setObjectName(QStringLiteral("abroadNote"));
    // font() gives a copy, so the italic flag has no effect until the font is set back on the
    // label.
    QFont italic = m_abroadNote->font();
    italic.setItalic(true);
    m_abroadNote->setFont(italic);
    m_abroadNote->setWordWrap(true);
    column->addWidget(m_abroadNote);

    column->addWidget(StyledText::label(QStringLiteral("Residenza"), 12, 500,
                                        RegistrationStepsPalette::faint, this));
    auto* street = new QHBoxLayout;
    street->setSpacing(8);
    m_address = new RegistrationTextField(QStringLiteral("Indirizzo"), QStringLiteral("home"),
                                          QStringLiteral("address"), this);
    m_address->setCaption(kSportsCaption);
    m_streetNumber = new RegistrationTextField(QStringLiteral("N."), QString(), QStringLiteral("streetNumber"), this);
    // The widths are shared 3 to 1. The address carries a caption below it and the number does
    // not, so both are aligned to the top to keep their inputs level.
    street->addWidget(m_address, 3, Qt::AlignTop);
    street->addWidget(m_streetNumber, 1, Qt::AlignTop);
    column->addLayout(street);
    bindSportsText(m_address, draft, &RegistrationForm::address);
    bindSportsText(m_streetNumber, draft, &RegistrationForm::streetNumber);
    m_city = new RegistrationTextField(QStringLiteral("Comune"), QStringLiteral("home"), QStringLiteral("city"), this);
    m_city->setCaption(kSportsCaption);
    bindSportsText(m_city, draft, &RegistrationForm::city);
    column->addWidget(m_city);

    auto* provinceRow = new QHBoxLayout;
    provinceRow->setSpacing(8);
    m_province = new ProvinceDropdown(QStringLiteral("Provincia"), kSportsCaption, QStringLiteral("province"), this);
    connect(m_province, &ProvinceDropdown::changed, this, [this](const std::optional<QString>& code) {
        m_draft->update([&](RegistrationForm& f) { f.province = code; });
    });
    m_postalCode = new RegistrationTextField(QStringLiteral("CAP"), QString(), QStringLiteral("postalCode"), this);
    m_postalCode->setCaption(kSportsCaption);
    m_postalCode->setHint(QStringLiteral("00100"));
    // Five characters at most, like the hint "00100". The digits hint on the next line only
    // suggests a keyboard, so letters are not refused here.
    m_postalCode->edit()->setMaxLength(5);
    m_postalCode->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    bindSportsText(m_postalCode, draft, &RegistrationForm::postalCode);
    // The widths are shared 2 to 1, again aligned to the top.
    provinceRow->addWidget(m_province, 2, Qt::AlignTop);
    provinceRow->addWidget(m_postalCode, 1, Qt::AlignTop);
    column->addLayout(provinceRow);

    // Uses the list of nationalities, not the countries offered by the other two country fields,
    // since the value is an adjective such as "Italiana". It has no card caption.
    m_nationality = new CountryAutocompleteField(anagrafica::nationalities(), QStringLiteral("Cittadinanza"),
                                                 QStringLiteral("es. Italiana, Rumena, Tedesca…"), QString(),
                                                 QStringLiteral("nationality"), this);
    bindSportsText(m_nationality, draft, &RegistrationForm::nationality);
    column->addWidget(m_nationality);
    column->addWidget(StyledText::label(
        QStringLiteral("Default: Italiana. Modifica solo per soci di altre nazionalità."), 11, 400,
        RegistrationStepsPalette::faint, this));
    column->addStretch(1);

    // From here on, any change of the draft refreshes this step, including changes that come from
    // the wizard's state. With the step as context object, the connection ends when the step is
    // destroyed.
    connect(draft, &RegistrationDraft::changed, this, [this] { sync(); });
    // Shows the values the draft already holds, for instance when the step is built again after
    // moving back. It must stay after the last widget is created.
    sync();
}

// Copies the form into the widgets and decides which of them are visible. It runs after each
// change, including those typed in this step, so it must not write to the draft: that would start
// the cycle again.
void RegistrationSportsStep::sync()
{
    const RegistrationForm& f = m_draft->form();
    {
        // setChecked would emit toggled and send the value straight back into the draft while the
        // draft is still announcing its change. The inner braces end the block as soon as the box
        // is set.
        const QSignalBlocker block(m_foreign);
        m_foreign->setChecked(f.foreignMember);
    }
    // Exactly one of the two is visible. Hiding clears nothing in the form, so flipping the switch
    // back and forth brings the earlier entries back.
    m_fiscalCode->setVisible(!f.foreignMember);
    m_identity->setVisible(f.foreignMember);
    m_fiscalCode->syncText(f.fiscalCode);
    m_identity->setType(f.idDocumentType);
    m_identity->numberField()->syncText(f.idDocumentNumber);
    m_identity->expiryField()->syncText(f.idDocumentExpiry);
    m_identity->countryField()->syncText(f.residenceCountry);
    // With no gender stored both comparisons are false and neither segment is selected.
    m_male->setSelected(f.gender == QLatin1String("male"));
    m_female->setSelected(f.gender == QLatin1String("female"));
    m_placeOfBirth->syncText(f.placeOfBirth);
    m_countryOfBirth->syncText(f.countryOfBirth);
    // The country of birth alone decides between the province and the note. A province already
    // chosen stays in the form while its dropdown is hidden.
    const bool italy = registration::bornInItaly(f.countryOfBirth);
    m_provinceOfBirth->setVisible(italy);
    m_abroadNote->setVisible(!italy);
    m_provinceOfBirth->setValue(f.provinceOfBirth);
    m_address->syncText(f.address);
    m_streetNumber->syncText(f.streetNumber);
    m_city->syncText(f.city);
    m_province->setValue(f.province);
    m_postalCode->syncText(f.postalCode);
    m_nationality->syncText(f.nationality);
}

// The tap handler is an ordinary function and cannot await, so the picker's coroutine is started
// here and left to run on its own.
void RegistrationSportsStep::pickExpiry()
{
    fireAndForget(runExpiryPicker(), "[Registration]");
}

QCoro::Task<> RegistrationSportsStep::runExpiryPicker()
{
    // The step can be destroyed while the picker is open, and the coroutine would then resume with
    // a dangling this. The guard is taken before the wait so that it can be asked afterwards.
    QPointer<RegistrationSportsStep> self = this;
    const QDate today = QDate::currentDate();
    // The picker gets today, the day 365 days ahead and the day 5475 days ahead, which is 15 times
    // 365. All three derive from one reading of the clock, so they agree even around midnight.
    const std::optional<QDate> day =
        co_await pickCalendarDate(this, today, today.addDays(365), today.addDays(5475));
    // Nothing is written when the step is gone or no day was picked; in the second case the
    // earlier expiry stays.
    if (!self || !day)
        co_return;
    // The form keeps the expiry as text, so the date is turned into its stored spelling before the
    // update.
    const QString text = registration::isoDay(day->year(), day->month(), day->day());
    m_draft->update([&](RegistrationForm& f) { f.idDocumentExpiry = text; });
}
