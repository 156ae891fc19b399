/*
 * Lets the user register a new card or edit a stored one. The sheet opens on a spinner, loads the
 * registry, then builds the form and fills it from the answer and the stored card. Input handlers
 * change members such as m_mode and m_chosenCode, and render copies that state into the widgets.
 * Submitting checks the input, builds the body and either creates or patches the card; on success
 * the sheet closes with the saved object as its result, on failure the form is unlocked with a
 * message.
 */
#include "features/records/record_tessere.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/records/record_editor_parts.h"
#include "features/records/record_format.h"
#include "features/records/record_sheet_frame.h"
#include "features/records/record_widgets.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace clientrecord;

namespace {

// The dropdown is filled from this list, and its handler turns the chosen index back into a text
// through the same list, so both follow one order. "Da emettere" is left out because the mode
// toggle stands for it.
const QStringList kSheetStatuses{QStringLiteral("Attiva"), QStringLiteral("Sospesa"), QStringLiteral("Scaduta"),
                                 QStringLiteral("Annullata")};
const QString kRegistryLoadFailed = QStringLiteral("Impossibile caricare il registro EPS");
const QString kTesseraSaveFailed = QStringLiteral("Errore durante il salvataggio");
// The form's text fields in the order the body sends them (the number first).
const char* const kSheetFieldKeys[] = {"tessera_number", "discipline", "season", "expiry_date", "insurance_policy",
                                       "insurance_expiry"};

// The match is exact, so "attiva" or "Da emettere" falls back to "Attiva". Both render and
// buildBody go through here, which keeps the status sent equal to the one shown.
QString sheetStatusForDropdown(const QString& status)
{
    return kSheetStatuses.contains(status) ? status : QStringLiteral("Attiva");
}

// The unselected style keeps a transparent border of one pixel, so a segment does not change size
// when it is selected. HexArgb is needed for the tinted colours, as the default name() drops the
// alpha.
QString segmentStyle(bool selected)
{
    QColor fill = AppColors::primary;
    fill.setAlphaF(0.18);
    QColor border = AppColors::primary;
    border.setAlphaF(0.5);
    if (selected)
        return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; "
                              "font-weight: 700; padding: 8px; }")
            .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb), AppColors::primary.name());
    return QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; border-radius: 8px; "
                          "color: %1; padding: 8px; }")
        .arg(AppColors::textSecondary.name(QColor::HexArgb));
}

} // namespace

// Labels, object names and m_segments share one index that is also cast to Mode, so existing must
// be 0 and pending 1.
TesseraModeToggle::TesseraModeToggle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tesseraModeToggle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(4);
    const QString labels[] = {QStringLiteral("✓ Inserisci esistente"), QStringLiteral("⏳ Da emettere")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton(this);
        b->setText(labels[i]);
        b->setObjectName(i == 0 ? QStringLiteral("tesseraModeExisting") : QStringLiteral("tesseraModePending"));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b, 1);
        m_segments[i] = b;
        const Mode mode = Mode(i);
        // A click only announces the wish; m_mode changes when the owner calls setMode. The owner
        // can therefore refuse, and the toggle keeps showing the old mode. A click on the selected
        // segment emits nothing.
        connect(b, &QToolButton::clicked, this, [this, mode] {
            if (mode != m_mode)
                Q_EMIT chosen(mode);
        });
    }
    // Runs after the loop because setMode styles both buttons through m_segments.
    setMode(existing);
}

void TesseraModeToggle::setMode(Mode mode)
{
    m_mode = mode;
    for (int i = 0; i < 2; ++i)
        m_segments[i]->setStyleSheet(segmentStyle(i == int(mode)));
}

QAbstractButton* TesseraModeToggle::segment(Mode mode) const
{
    return m_segments[int(mode)];
}

// Creates just the header, the spinner (page 0) and the load error (page 1); the form is added as
// page 2 by buildForm. A card given here makes this an edit, none makes it a new registration.
EmitTesseraSheet::EmitTesseraSheet(QString clientId, std::optional<QJsonObject> card, std::shared_ptr<RecordsOps> ops,
                                   QWidget* parent)
    : QWidget(parent)
    , m_clientId(std::move(clientId))
    , m_card(std::move(card))
    , m_ops(std::move(ops))
{
    setObjectName(QStringLiteral("emitTesseraSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(10);
    m_close = addEditorHeader(column, this, m_card ? QStringLiteral("Modifica tessera") : QStringLiteral("Registra tessera"),
                              "tesseraSheetClose");
    m_pages = new QStackedWidget(this);
    auto* spinner = new QWidget(m_pages);
    auto* spinCol = new QVBoxLayout(spinner);
    spinCol->addWidget(new ProgressRing(spinner), 0, Qt::AlignCenter);
    m_pages->addWidget(spinner);
    m_loadErrorLabel = StyledText::label(QString(), 13, 400, AppColors::error, m_pages);
    m_loadErrorLabel->setObjectName(QStringLiteral("tesseraLoadError"));
    m_loadErrorLabel->setAlignment(Qt::AlignCenter);
    m_loadErrorLabel->setWordWrap(true);
    m_pages->addWidget(m_loadErrorLabel);
    column->addWidget(m_pages, 1);
    // Must stay last: a QCoro task runs at once up to its first suspension, so the pages and
    // labels it touches have to exist already.
    fireAndForget(bootstrap(), "[ClientRecord]");
}

// Gives null for an unknown key, and for every key until buildForm has filled m_fields.
QLineEdit* EmitTesseraSheet::field(const QString& key) const
{
    return m_fields.value(key);
}

// The widget may be destroyed while the request runs. The coroutine therefore holds its own share
// of ops, and touches no member after the wait until self has been checked.
QCoro::Task<> EmitTesseraSheet::bootstrap()
{
    QPointer<EmitTesseraSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    QJsonObject answer;
    std::optional<QString> failure;
    try {
        answer = co_await ops->getEpsRegistry();
    } catch (...) {
        // The text is kept in a local rather than shown here, so that success and failure both
        // pass the self check first.
        failure = recordFailureText(std::current_exception(), kRegistryLoadFailed);
    }
    if (!self)
        co_return;
    m_loading = false;
    // The form is not built on this path, so m_form stays unset and render and submit return
    // early.
    if (failure) {
        m_loadError = failure;
        m_loadErrorLabel->setText(*failure);
        m_pages->setCurrentIndex(1);
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->relayout();
        co_return;
    }
    // Entries that are not objects are dropped here, so buildForm can convert each one without
    // checking.
    for (const QJsonValue& v : answer.value(QLatin1String("registry")).toArray())
        if (v.isObject())
            m_registry.append(v);
    const QString defaultCode = textOf(answer.value(QLatin1String("default_eps_code")));
    m_currentSeason = textOf(answer.value(QLatin1String("current_season")));
    QHash<QString, QString> values;
    // A new card starts with the default body and the current season. Without a default,
    // m_chosenCode stays unset and the user has to pick a body before submit goes through.
    if (!m_card) {
        if (!defaultCode.isEmpty())
            m_chosenCode = defaultCode;
        values.insert(QStringLiteral("season"), m_currentSeason);
    } else {
        // The stored body wins over the default, which fills in only when the card has none.
        const QString code = textAt(*m_card, "eps_code");
        if (!code.isEmpty())
            m_chosenCode = code;
        else if (!defaultCode.isEmpty())
            m_chosenCode = defaultCode;
        for (const char* k : kSheetFieldKeys)
            values.insert(QLatin1String(k), textAt(*m_card, k));
        // Replaces the blank season inserted by the loop. Saving the edit then sends the current
        // season even if the user never touched the field.
        if (textAt(*m_card, "season").isEmpty())
            values.insert(QStringLiteral("season"), m_currentSeason);
        // A card stored as "Da emettere" opens in pending mode. If the user then switches to
        // existing, the dropdown shows "Attiva", as the stored text is not among its entries.
        m_statusValue = textAt(*m_card, "status", QStringLiteral("Attiva"));
        m_mode = isPendingStatus(m_statusValue) ? TesseraModeToggle::pending : TesseraModeToggle::existing;
    }
    // buildForm reads m_registry, m_chosenCode, m_currentSeason, m_mode and m_statusValue, so they
    // are set before it. The texts and page index 2 come after it, since it creates both the
    // fields and that page.
    buildForm();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (QLineEdit* e = m_fields.value(it.key()))
            e->setText(it.value());
    m_pages->setCurrentIndex(2);
    render();
    // The panel was sized for the spinner.
    if (layout())
        layout()->activate();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

// Meant to run once, from bootstrap. It creates the widgets and their handlers; texts and
// visibility that depend on the mode are left to render, which has to follow.
void EmitTesseraSheet::buildForm()
{
    m_form = new QWidget;
    auto* col = new QVBoxLayout(m_form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_toggle = new TesseraModeToggle(m_form);
    m_toggle->setMode(m_mode);
    connect(m_toggle, &TesseraModeToggle::chosen, this, [this](TesseraModeToggle::Mode mode) {
        if (m_submitting)
            return;
        m_mode = mode;
        render();
    });
    col->addWidget(m_toggle);
    m_modeHint = StyledText::label(QString(), 11, 400, AppColors::textSecondary, m_form);
    m_modeHint->setObjectName(QStringLiteral("tesseraModeHint"));
    m_modeHint->setWordWrap(true);
    QFont italic = m_modeHint->font();
    italic.setItalic(true);
    m_modeHint->setFont(italic);
    col->addWidget(m_modeHint);

    // Stacks a caption, the input and, if asked for, a hidden error line. The box is returned so
    // that a caller can hide caption and input together, as render does with the number and the
    // status.
    auto labelled = [&](const QString& label, QWidget* input, QLabel** error = nullptr) {
        auto* box = new QWidget(m_form);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(4);
        auto* l = StyledText::label(label, 12, 500, AppColors::textSecondary, box);
        l->setObjectName(QStringLiteral("tesseraFieldLabel"));
        c->addWidget(l);
        input->setParent(box);
        c->addWidget(input);
        if (error) {
            *error = StyledText::label(QString(), 11, 400, AppColors::error, box);
            (*error)->hide();
            c->addWidget(*error);
        }
        col->addWidget(box);
        return box;
    };
    // Registers the field under its body key, which is how bootstrap, buildBody and submit find it
    // again. The object name adds a prefix, so "tessera_number" becomes "tessera_tessera_number".
    auto text = [&](const QString& key, const QString& hint) {
        auto* e = new QLineEdit;
        e->setObjectName(QStringLiteral("tessera_") + key);
        e->setPlaceholderText(hint);
        m_fields.insert(key, e);
        return e;
    };
    m_body = new QComboBox;
    m_body->setObjectName(QStringLiteral("tesseraBody"));
    for (const QJsonValue& v : m_registry) {
        const QJsonObject b = v.toObject();
        // The entry shows the name, or the code when there is no name, and carries the code as its
        // data. Lookups go by that data, not by the visible text.
        m_body->addItem(textAt(b, "name", textAt(b, "code")), textAt(b, "code"));
    }
    if (m_chosenCode && m_body->findData(*m_chosenCode) < 0)
        // A stored body outside the registry is shown by its code.
        m_body->addItem(*m_chosenCode, *m_chosenCode);
    // Index -1 leaves the box without a selection, so that an unset m_chosenCode does not look
    // like a choice of the first entry.
    m_body->setCurrentIndex(m_chosenCode ? m_body->findData(*m_chosenCode) : -1);
    // The activated signal comes only from the user, so setting the index in code does not write
    // to m_chosenCode.
    connect(m_body, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_chosenCode = m_body->itemData(index).toString();
    });
    labelled(QStringLiteral("Ente di Promozione Sportiva (EPS) *"), m_body, &m_bodyError);
    m_numberBox = labelled(QStringLiteral("Numero tessera *"), text(QStringLiteral("tessera_number"), QStringLiteral("Es. CSEN-2025-12345")),
                           &m_numberError);
    labelled(QStringLiteral("Disciplina (opzionale)"), text(QStringLiteral("discipline"), QStringLiteral("Es. calisthenics, yoga")));
    labelled(QStringLiteral("Stagione"),
             text(QStringLiteral("season"), m_currentSeason.isEmpty() ? QStringLiteral("YYYY/YYYY")
                                                                      : QStringLiteral("Default: ") + m_currentSeason));
    QWidget* expiryBox = labelled(QString(), text(QStringLiteral("expiry_date"), QStringLiteral("YYYY-MM-DD oppure DD/MM/YYYY")));
    // The caption was created empty because render words it by mode. All captions share this
    // object name, but the search covers just this box and so finds the right one.
    m_expiryLabel = expiryBox->findChild<QLabel*>("tesseraFieldLabel");
    labelled(QStringLiteral("Polizza assicurativa (opzionale)"), text(QStringLiteral("insurance_policy"), QString()));
    labelled(QStringLiteral("Scadenza polizza (opzionale)"),
             text(QStringLiteral("insurance_expiry"), QStringLiteral("YYYY-MM-DD oppure DD/MM/YYYY")));
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("tesseraStatus"));
    m_status->addItems(kSheetStatuses);
    m_status->setCurrentText(sheetStatusForDropdown(m_statusValue));
    // As render sets the text in code, which does not raise activated, m_statusValue changes only
    // when the user picks an entry.
    connect(m_status, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_statusValue = kSheetStatuses.value(index, QStringLiteral("Attiva")); });
    m_statusBox = labelled(QStringLiteral("Stato"), m_status);
    m_submitErrorLabel = StyledText::label(QString(), 12, 400, AppColors::error, m_form);
    m_submitErrorLabel->setObjectName(QStringLiteral("tesseraSubmitError"));
    m_submitErrorLabel->setWordWrap(true);
    col->addWidget(m_submitErrorLabel);
    m_button = new PrimaryButton(QString(), {}, m_form);
    m_button->setObjectName(QStringLiteral("tesseraSubmit"));
    m_button->setFullWidth(true);
    QPointer<EmitTesseraSheet> self = this;
    m_button->setAction([self] {
        if (self)
            fireAndForget(self->submit(), "[ClientRecord]");
    });
    col->addWidget(m_button);
    col->addStretch(1);
    // The form scrolls when the window is too low for it.
    auto* scroll = new QScrollArea(m_pages);
    // Lets the form follow the width of the viewport; with the horizontal bar off, a wider form
    // would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clearBackground(scroll);
    scroll->setWidget(m_form);
    m_form->setAutoFillBackground(false);
    m_pages->addWidget(scroll);
}

// Call this after changing m_mode, m_submitting or m_submitError, as the widgets do not follow
// them on their own. It may run before the form exists and then does nothing.
void EmitTesseraSheet::render()
{
    if (!m_form)
        return;
    const bool pending = m_mode == TesseraModeToggle::pending;
    m_toggle->setMode(m_mode);
    m_toggle->setEnabled(!m_submitting);
    m_modeHint->setText(pending ? QStringLiteral("Salva un segnaposto. Una volta ottenuto il numero ufficiale dall'EPS, "
                                                 "tocca Modifica per inserirlo.")
                                : QStringLiteral("Stai registrando una tessera già emessa dall'EPS (es. da gestionale "
                                                 "precedente o portale)."));
    // Hiding keeps the typed number and the chosen status, so they are back when the user returns
    // to the existing mode. Meanwhile buildBody leaves them out of account.
    m_numberBox->setVisible(!pending);
    m_statusBox->setVisible(!pending);
    m_status->setCurrentText(sheetStatusForDropdown(m_statusValue));
    m_expiryLabel->setText(pending ? QStringLiteral("Scadenza prevista (opzionale)")
                                   : QStringLiteral("Scadenza tessera (opzionale)"));
    for (QLineEdit* e : std::as_const(m_fields))
        e->setEnabled(!m_submitting);
    m_body->setEnabled(!m_submitting);
    m_status->setEnabled(!m_submitting);
    m_close->setEnabled(!m_submitting);
    m_submitErrorLabel->setText(m_submitError.value_or(QString()));
    m_submitErrorLabel->setVisible(m_submitError.has_value());
    m_button->setLabel(m_card ? QStringLiteral("Salva modifiche")
                              : pending ? QStringLiteral("Crea segnaposto") : QStringLiteral("Inserisci tessera"));
    m_button->setEnabled(!m_submitting);
    m_button->setLoading(m_submitting);
}

// Needs a built form, since it reads the fields without a null check. The user id goes only into a
// new card; an edited one is addressed by its id in submit.
OJson EmitTesseraSheet::buildBody() const
{
    const bool pending = m_mode == TesseraModeToggle::pending;
    OJson body = OJson::object();
    body.set(QStringLiteral("eps_code"), m_chosenCode.value_or(QString()));
    if (!m_card)
        body.set(QStringLiteral("user_id"), m_clientId);
    // A new card sends no blank key; an edited card sends "" for a value the user cleared, so
    // the backend removes it (a number too, when an issued card goes back to "Da emettere").
    auto put = [&](const QString& key, const QString& value) {
        // For example, clearing a stored policy "A1" sends "", while a policy that was blank
        // before and still is sends no key at all. Blanks around a value are trimmed before this
        // test, so a field of spaces counts as cleared.
        if (!value.isEmpty())
            body.set(key, value);
        else if (m_card && !textAt(*m_card, key.toUtf8().constData()).isEmpty())
            body.set(key, QString());
    };
    put(QStringLiteral("tessera_number"), pending ? QString() : m_fields.value(QStringLiteral("tessera_number"))->text().trimmed());
    for (const char* k : kSheetFieldKeys)
        if (QLatin1String(k) != QLatin1String("tessera_number"))
            put(QLatin1String(k), m_fields.value(QLatin1String(k))->text().trimmed());
    // Written in the form isPendingStatus recognises, so a placeholder opens in pending mode when
    // it is edited later.
    body.set(QStringLiteral("status"), pending ? QStringLiteral("Da emettere") : sheetStatusForDropdown(m_statusValue));
    return body;
}

// The first check stops a second click from sending the card twice. After a success m_submitting
// stays set, so the form remains locked while the sheet closes.
QCoro::Task<> EmitTesseraSheet::submit()
{
    if (m_submitting || !m_form)
        co_return;
    const bool pending = m_mode == TesseraModeToggle::pending;
    const bool noBody = !m_chosenCode || m_chosenCode->isEmpty();
    const bool noNumber = !pending && m_fields.value(QStringLiteral("tessera_number"))->text().trimmed().isEmpty();
    // Both checks are shown before returning, so the user sees every gap at once, and a message
    // whose cause is gone disappears on the next try. A pending card needs no number.
    m_bodyError->setText(QStringLiteral("Seleziona un EPS"));
    m_bodyError->setVisible(noBody);
    m_numberError->setText(QStringLiteral("Inserisci il numero EPS ufficiale, oppure scegli \"Da emettere\""));
    m_numberError->setVisible(noNumber);
    if (noBody || noNumber)
        co_return;
    m_submitting = true;
    m_submitError.reset();
    render();
    QPointer<EmitTesseraSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    // Body and id are read before the wait and live in the coroutine, so the request does not
    // depend on the widget or its fields staying alive.
    const OJson body = buildBody();
    const std::optional<QString> cardId =
        m_card ? std::optional<QString>(textOf(m_card->value(QLatin1String("id")))) : std::nullopt;
    QJsonObject saved;
    std::optional<QString> failure;
    try {
        if (cardId)
            saved = co_await ops->patchTessera(*cardId, body);
        else
            saved = co_await ops->emitTessera(body);
    } catch (...) {
        failure = recordFailureText(std::current_exception(), kTesseraSaveFailed);
    }
    if (!self)
        co_return;
    // The variant is valid even for an empty object, and that validity is what
    // TessereSection::openSheet takes as the sign of a save.
    if (!failure) {
        if (AppSheet* s = AppSheet::of(this))
            s->close(QVariant(saved));
        co_return;
    }
    // Message and unlocked state are set together before render, so the user can correct the input
    // and submit again.
    m_submitError = failure;
    m_submitting = false;
    render();
}
