/*
 * Builds the form that edits a client's personal data, residence and identity document, then sends
 * the difference. The constructor records the stored texts in m_initial and splits the live state:
 * typed values stay in the line edits of m_fields, chosen ones in m_selection. buildPayload
 * compares both with m_initial, and save sends the result and closes the sheet, or shows the
 * failure and lets the user try again. render carries the gender choice, the saving flag and the
 * error to the widgets, so it has to run when one of them changes on an open form.
 */
#include "features/records/anagrafica_edit_sheet.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/records/anagrafica_form_widgets.h"
#include "features/records/anagrafica_lists.h"
#include "features/records/record_editor_parts.h"
#include "features/records/record_format.h"
#include "features/records/record_sheet_frame.h"
#include "features/records/record_widgets.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"
#include "kit/date_picker_sheet.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace clientrecord;

namespace {

// The order of this list and the next is the order of m_initial and so of the payload. Each key
// also needs a place for its value: one named in isSelectionKey lives in m_selection, any other
// must be registered in m_fields, where buildPayload uses the pointer without a check.
const char* const kAnagraficaKeys[] = {"date_of_birth", "gender",   "place_of_birth", "province_of_birth",
                                       "country_of_birth", "nationality", "address", "street_number",
                                       "city", "province", "postal_code", "country"};
const char* const kDocumentKeys[] = {"id_document_type", "id_document_number", "id_document_expiry"};
const QString kCaptionEps = QStringLiteral("Necessario per tessera EPS");
const QString kAnagraficaSaveFailed = QStringLiteral("Salvataggio fallito");

// Tells where a key's current value is kept. The country and nationality keys are left out
// although they offer a list, because their value is whatever text stands in the line edit.
bool isSelectionKey(const QString& key)
{
    return key == QLatin1String("gender") || key == QLatin1String("province_of_birth")
           || key == QLatin1String("province") || key == QLatin1String("id_document_type");
}

// The stored text of a key; missing or null reads as "".
QString anagraficaText(const QJsonObject& block, const char* key)
{
    const QJsonValue v = block.value(QLatin1String(key));
    // Absent and null both become empty, so a key the record lacks compares equal to its untouched
    // widget and is not sent.
    return v.isNull() || v.isUndefined() ? QString() : textOf(v);
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* l = StyledText::label(text.toUpper(), 10, 700, AppColors::textHint, parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    l->setFont(f);
    return l;
}

} // namespace

AnagraficaEditSheet::AnagraficaEditSheet(QString clientId, const QJsonObject& anagrafica, const QJsonObject& document,
                                         std::shared_ptr<RecordsOps> ops, QWidget* parent)
    : QWidget(parent)
    , m_clientId(std::move(clientId))
    , m_ops(std::move(ops))
{
    setObjectName(QStringLiteral("anagraficaEditSheet"));
    for (const char* k : kAnagraficaKeys)
        m_initial.append({QLatin1String(k), anagraficaText(anagrafica, k)});
    for (const char* k : kDocumentKeys)
        m_initial.append({QLatin1String(k), anagraficaText(document, k)});
    // An empty text becomes nullopt, which the dropdowns and gender buttons take as no choice;
    // buildPayload turns it back into empty text to compare.
    for (const auto& [key, text] : m_initial)
        if (isSelectionKey(key))
            m_selection.insert(key, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    auto initialOf = [this](const QString& key) {
        for (const auto& kv : m_initial)
            if (kv.first == key)
                return kv.second;
        return QString();
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 12);
    outer->setSpacing(8);
    m_close = addEditorHeader(outer, this, QStringLiteral("Modifica anagrafica"), "anagraficaClose", false);
    QPointer<AnagraficaEditSheet> self = this;
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    clearBackground(scroll);
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 8, 4, 8);
    col->setSpacing(12);
    m_errorBox = new QFrame(form);
    m_errorBox->setObjectName(QStringLiteral("anagraficaErrorBox"));
    m_errorBox->setStyleSheet(QStringLiteral("#anagraficaErrorBox { background: rgba(239,68,68,0.12); border: 1px solid "
                                             "rgba(239,68,68,0.3); border-radius: 8px; }"));
    auto* errorRow = new QHBoxLayout(m_errorBox);
    errorRow->addWidget(
        StyledText::label(QStringLiteral("⚠"), 14, 400, AppColors::error, m_errorBox));
    m_errorLabel = StyledText::label(QString(), 12, 400, AppColors::error, m_errorBox);
    m_errorLabel->setObjectName(QStringLiteral("anagraficaError"));
    m_errorLabel->setWordWrap(true);
    errorRow->addWidget(m_errorLabel, 1);
    col->addWidget(m_errorBox);

    // Registers the edit twice: in m_fields, where buildPayload looks it up by key, and in
    // m_actions, so that render disables it while saving. Capturing by reference works because the
    // helper runs only inside the constructor.
    auto text = [&](const QString& key, const QString& label, const QString& icon, const QString& caption,
                    const QString& hint = {}) {
        auto* f = new RegistrationTextField(label, icon, QStringLiteral("anagrafica_") + key, form);
        f->setCaption(caption);
        f->setHint(hint);
        f->edit()->setText(initialOf(key));
        m_fields.insert(key, f->edit());
        m_actions << f->edit();
        return f;
    };
    auto country = [&](const QString& key, const QStringList& options, const QString& label, const QString& hint,
                       const QString& caption) {
        auto* f = new CountryAutocompleteField(options, label, hint, caption, QStringLiteral("anagrafica_") + key, form);
        f->edit()->setText(initialOf(key));
        m_fields.insert(key, f->edit());
        m_actions << f->edit();
        return f;
    };
    auto dateField = [&](const QString& key, const QString& label, const QString& caption) {
        RegistrationTextField* f = text(key, label, QStringLiteral("calendar"), caption, QStringLiteral("AAAA-MM-GG"));
        // Read-only keeps typing out and is also the mark by which eventFilter tells a date field
        // from the other entries of m_fields.
        f->edit()->setReadOnly(true);
        f->edit()->installEventFilter(this);
        return f;
    };
    auto province = [&](const QString& key, const QString& label) {
        auto* p = new ProvinceDropdown(label, kCaptionEps, QStringLiteral("anagrafica_") + key, form);
        // Set before changed is connected, so showing the stored code does not write to
        // m_selection.
        p->setValue(m_selection.value(key));
        m_actions << p->combo();
        connect(p, &ProvinceDropdown::changed, this, [this, key](const std::optional<QString>& code) {
            m_selection.insert(key, code);
        });
        return p;
    };

    col->addWidget(sectionLabel(QStringLiteral("Anagrafica"), form));
    col->addWidget(dateField(QStringLiteral("date_of_birth"), QStringLiteral("Data di nascita"), kCaptionEps));
    auto* genders = new QHBoxLayout;
    genders->setSpacing(8);
    m_male = new GenderSegment(QStringLiteral("M"), form);
    m_male->setObjectName(QStringLiteral("anagraficaGenderM"));
    m_female = new GenderSegment(QStringLiteral("F"), form);
    m_female->setObjectName(QStringLiteral("anagraficaGenderF"));
    genders->addWidget(m_male, 1);
    genders->addWidget(m_female, 1);
    m_actions << m_male << m_female;
    connect(m_male, &QAbstractButton::clicked, this, [this] { tapGender(QStringLiteral("M")); });
    connect(m_female, &QAbstractButton::clicked, this, [this] { tapGender(QStringLiteral("F")); });
    col->addLayout(genders);
    RegistrationTextField* place = text(QStringLiteral("place_of_birth"), QStringLiteral("Luogo di nascita (comune)"),
                                        QStringLiteral("map"), kCaptionEps);
    col->addWidget(place);
    m_birthProvince = province(QStringLiteral("province_of_birth"), QStringLiteral("Provincia di nascita"));
    col->addWidget(m_birthProvince);
    col->addWidget(country(QStringLiteral("country_of_birth"), anagrafica::countries(), QStringLiteral("Nazione di nascita"),
                           QStringLiteral("es. Italia, Romania…"), kCaptionEps));
    col->addWidget(country(QStringLiteral("nationality"), anagrafica::nationalities(), QStringLiteral("Cittadinanza"),
                           QStringLiteral("es. italiana, rumena…"), kCaptionEps));
    col->addSpacing(8);

    col->addWidget(sectionLabel(QStringLiteral("Residenza"), form));
    auto* street = new QHBoxLayout;
    street->setSpacing(8);
    street->addWidget(text(QStringLiteral("address"), QStringLiteral("Indirizzo"), QStringLiteral("home"), {}), 3,
                      Qt::AlignTop);
    street->addWidget(text(QStringLiteral("street_number"), QStringLiteral("N° civico"), {}, {}), 1, Qt::AlignTop);
    col->addLayout(street);
    col->addWidget(text(QStringLiteral("city"), QStringLiteral("Comune"), QStringLiteral("map"), kCaptionEps));
    auto* provinceRow = new QHBoxLayout;
    provinceRow->setSpacing(8);
    m_province = province(QStringLiteral("province"), QStringLiteral("Provincia"));
    provinceRow->addWidget(m_province, 2, Qt::AlignTop);
    RegistrationTextField* cap = text(QStringLiteral("postal_code"), QStringLiteral("CAP"), {}, kCaptionEps);
    cap->edit()->setMaxLength(5);
    cap->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    provinceRow->addWidget(cap, 1, Qt::AlignTop);
    col->addLayout(provinceRow);
    col->addWidget(country(QStringLiteral("country"), anagrafica::countries(), QStringLiteral("Nazione"),
                           QStringLiteral("es. Italia"), {}));
    col->addSpacing(8);

    col->addWidget(sectionLabel(QStringLiteral("Documento d'identità"), form));
    col->addWidget(StyledText::label(QStringLiteral("Tipo documento"), 12, 500,
                                     AppColors::textSecondary, form));
    m_docType = new QComboBox(form);
    m_docType->setObjectName(QStringLiteral("anagrafica_id_document_type"));
    anagrafica::fillIdentityTypes(m_docType);
    if (const std::optional<QString> stored = m_selection.value(QStringLiteral("id_document_type"))) {
        // Index 0 can only mean a type missing from the list here, because the if has already
        // ruled out having no type.
        int index = anagrafica::identityTypeIndex(stored);
        if (index == 0) {
            // A stored type outside the list is shown as it is.
            m_docType->addItem(*stored, *stored);
            index = m_docType->count() - 1;
        }
        m_docType->setCurrentIndex(index);
    }
    // activated fires only when the user chooses an item, so the setCurrentIndex above does not
    // reach this slot. The value is the item's data, not its label: index 2 stores passaporto, and
    // an appended unknown type gives back its own text.
    connect(m_docType, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString value = m_docType->itemData(index).toString();
        m_selection.insert(QStringLiteral("id_document_type"),
                           index <= 0 ? std::nullopt : std::optional<QString>(value));
    });
    m_actions << m_docType;
    col->addWidget(m_docType);
    RegistrationTextField* number =
        text(QStringLiteral("id_document_number"), QStringLiteral("Numero documento"), QStringLiteral("document"), {});
    // Upper-cases while typing. setText does not emit textEdited, so the slot does not call
    // itself, but it moves the cursor to the end, so the position is put back: typing b between A
    // and C gives AbC with the cursor at 2, then ABC with the cursor still at 2. A stored number
    // keeps its case until it is edited.
    connect(number->edit(), &QLineEdit::textEdited, number->edit(), [e = number->edit()](const QString& t) {
        const int at = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(at);
    });
    col->addWidget(number);
    col->addWidget(dateField(QStringLiteral("id_document_expiry"), QStringLiteral("Scadenza documento"), {}));
    col->addStretch(1);
    scroll->setWidget(form);
    // setWidget fills the form with the window colour; the sheet's own shows through.
    form->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    auto* cancel = new SecondaryButton(this);
    cancel->setText(QStringLiteral("Annulla"));
    cancel->setObjectName(QStringLiteral("anagraficaCancel"));
    connect(cancel, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->closeWith(false);
    });
    m_saveButton = new PrimaryButton(QStringLiteral("Salva"), {}, this);
    m_saveButton->setObjectName(QStringLiteral("anagraficaSave"));
    m_saveButton->setFullWidth(true);
    m_saveButton->setAction([self] {
        if (self)
            fireAndForget(self->save(), "[ClientRecord]");
    });
    m_actions << cancel;
    bar->addWidget(cancel, 1);
    bar->addWidget(m_saveButton, 1);
    outer->addLayout(bar);
    // Comes last because it touches widgets created throughout the constructor; this first run
    // hides the still empty error box and marks the stored gender.
    render();
}

// Makes the two buttons act as one optional choice: from M, a tap on M leaves nullopt and a tap on
// F gives F. The buttons do not select themselves; the new value reaches them through m_selection
// and render.
void AnagraficaEditSheet::tapGender(const QString& value)
{
    const QString key = QStringLiteral("gender");
    m_selection.insert(key, m_selection.value(key) == value ? std::nullopt : std::optional<QString>(value));
    render();
}

void AnagraficaEditSheet::render()
{
    // A stored value other than M or F lights neither button, yet stays in m_selection, so it
    // counts as unchanged until a button is tapped.
    const std::optional<QString> gender = m_selection.value(QStringLiteral("gender"));
    m_male->setSelected(gender == QStringLiteral("M"));
    m_female->setSelected(gender == QStringLiteral("F"));
    for (QWidget* w : m_actions)
        w->setEnabled(!m_saving);
    m_close->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setLoading(m_saving);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
}

// A cleared value is sent as empty text rather than left out, so removing the gender sends an
// empty string. Only the current text is trimmed: Roma changed to Milano with a trailing space
// sends Milano, and a stored text with outer spaces differs from its trimmed form and is sent
// without them.
OJson AnagraficaEditSheet::buildPayload() const
{
    OJson body = OJson::object();
    for (const auto& [key, initial] : m_initial) {
        const QString now = isSelectionKey(key) ? m_selection.value(key).value_or(QString())
                                                : m_fields.value(key)->text().trimmed();
        if (now != initial)
            body.set(key, now);
    }
    return body;
}

void AnagraficaEditSheet::closeWith(bool saved)
{
    if (AppSheet* s = AppSheet::of(this))
        s->close(saved);
}

// Turns a mouse release on a date field into a call to pickDate and consumes it. The key is passed
// by value, because the coroutine can still be running when this loop and its iterator are gone.
bool AnagraficaEditSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && !m_saving)
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
            if (it.value() == watched && it.value()->isReadOnly()) {
                fireAndForget(pickDate(it.key()), "[ClientRecord]");
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> AnagraficaEditSheet::pickDate(QString key)
{
    // A tap while a picker is already open is dropped, so two pickers never compete for the field.
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<AnagraficaEditSheet> self = this;
    const QDate today = QDate::currentDate();
    const bool birth = key == QLatin1String("date_of_birth");
    // Birth dates run from 1900 to today. An expiry may lie up to 365 days back, so a recently
    // expired document can be entered, or ahead to the first day of 2100.
    const QDate first = birth ? QDate(1900, 1, 1) : today.addDays(-365);
    const QDate last = birth ? today : QDate(2100, 1, 1);
    const QString stored = m_fields.value(key)->text().trimmed();
    QDate initial = QDate::fromString(stored, Qt::ISODate);
    if (!initial.isValid())
        initial = QDateTime::fromString(stored, Qt::ISODate).date();
    if (!initial.isValid())
        initial = today;
    // A stored date outside the range opens the picker at its nearest end; the field keeps
    // its text unless a date is picked.
    const std::optional<QDate> picked = co_await pickCalendarDate(this, first, initial, last);
    // The sheet can be destroyed while the picker is open, so this check has to come before any
    // member is used again, m_picking included.
    if (!self)
        co_return;
    m_picking = false;
    // The date is written in the form it is read back in, such as 2031-04-09. It stays in the
    // field and is not sent until save.
    if (picked)
        m_fields.value(key)->setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
}

// An unchanged form closes with false and makes no request. Otherwise m_saving is raised before
// the wait, so a second call returns at once and the controls stay disabled during the request.
QCoro::Task<> AnagraficaEditSheet::save()
{
    if (m_saving)
        co_return;
    const OJson body = buildPayload();
    if (body.size() == 0) {
        closeWith(false);
        co_return;
    }
    m_saving = true;
    m_error.reset();
    render();
    QPointer<AnagraficaEditSheet> self = this;
    // These copies live in the coroutine's frame: the request may outlast the sheet, and m_ops and
    // m_clientId would be gone while the call still uses them.
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString id = m_clientId;
    std::optional<QString> failure;
    try {
        co_await ops->updateClientAnagrafica(id, body);
    } catch (...) {
        failure = recordFailureText(std::current_exception(), kAnagraficaSaveFailed);
    }
    if (!self)
        co_return;
    // m_saving stays true on success, so the form is not unlocked again while the sheet closes.
    if (!failure) {
        closeWith(true);
        co_return;
    }
    // A failure leaves m_initial and the fields untouched, so the next save builds its payload
    // anew against the same starting texts.
    m_error = failure;
    m_saving = false;
    render();
}
