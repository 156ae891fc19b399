/*
 * Lets an owner create or edit an automated client message in three steps: pick a recipe or
 * trigger, set the conditions, write the message. Choices live in the page's own members, and a
 * change of step sets m_step and calls showStep(), which throws the old step widget away and
 * builds the new one from those members. The name and message editors are the exception: they
 * outlive the steps and are moved in and out of them. save() turns the state into JSON with
 * body(), sends a create or an update, and closes the sheet with true. An optional tour follows
 * the steps with a spotlight, through its own counter m_tourStep, which is negative when no tour
 * runs.
 */
#include "workspaces/owner/automation/owner_automation_builder.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/count_text.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/in_screen_spotlight.h"
#include "kit/styled_text.h"
#include "workspaces/owner/automation/owner_automation_catalog.h"
#include "workspaces/owner/automation/owner_automation_format.h"
#include "workspaces/owner/automation/owner_automation_widgets.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sizes both the text table below and the target list in showTourStep(), which are matched by
// index. Adding, removing or moving a step also means revisiting the index tests in showTourStep()
// and advanceTour() and the floors 3 and 4 in syncTourToStep().
constexpr int kBuilderTourSteps = 7;

// Plain pointers to string literals, which live as long as the program, so the table can be
// constexpr and needs no clean-up.
struct BuilderTourText {
    const char* title;
    const char* body;
};
constexpr BuilderTourText kBuilderTour[kBuilderTourSteps] = {
    {"Inizia da un modello",
     "Sei automazioni preconfigurate per gli scenari più comuni: cliente inattivo, no-show, abbonamento in "
     "scadenza. Tocca una scheda per saltare diretto al messaggio."},
    {"Oppure scegli un trigger",
     "Sette eventi del gestionale che possono far partire un messaggio: inattività, allenamento mancato, "
     "pagamento fallito, abbonamento in scadenza e altri."},
    {"Tre passaggi",
     "Quando si attiva, con quali condizioni, e cosa inviare. Puoi tornare indietro toccando un cerchietto."},
    {"Imposta le condizioni",
     "Il Riepilogo in alto traduce in italiano cosa fa l'automazione. Più sotto trovi il nome e — se il trigger "
     "lo prevede — lo slider per la soglia (giorni, ore…). Tocca Continua quando hai finito."},
    {"Variabili dinamiche",
     "Tocca o trascina nel testo: il sistema sostituisce {client_name}, {gym_name}, soglie e date al momento "
     "dell'invio."},
    {"Attiva l'automazione",
     "Disattivata salva solo la bozza. Attiva la fa partire alla prima esecuzione utile — orario libero o pin a "
     "un'ora precisa col selettore sopra."},
    {"Salva e via",
     "Tocca per creare il modello. Lo trovi nel pannello Automazioni in dashboard — lì puoi disattivarlo o "
     "eliminarlo in qualsiasi momento."},
};

} // namespace

// A record means editing an existing automation; without one the page creates a new one, with
// "in_app" as the starting delivery method. The order inside matters: the editors come first
// because the record fills them, and header, indicator and step host must exist before showStep(),
// which uses all three.
OwnerAutomationBuilderScreen::OwnerAutomationBuilderScreen(ProviderContainer& container,
                                                           std::optional<QVariantMap> record, bool runTour,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_record(std::move(record))
    , m_methods{QStringLiteral("in_app")}
{
    setObjectName(QStringLiteral("OwnerAutomationBuilderScreen"));
    // Qt paints a style sheet background on a QWidget subclass only with this attribute. The #name
    // selector keeps the colour from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#OwnerAutomationBuilderScreen { background: %1; }").arg(automationCss(AppColors::background)));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("automationNameField"));
    m_name->setPlaceholderText(QStringLiteral("es. Promemoria Cliente Inattivo"));
    m_name->setMinimumHeight(46);
    // Both editors start as hidden children of the page, and stay so until a step adopts and shows
    // them.
    m_name->hide();
    m_message = new AutomationMessageField(this);
    m_message->setObjectName(QStringLiteral("automationMessageField"));
    m_message->hide();
    m_message->onDrop = [this](const QString& placeholder) { insertVariable(placeholder); };

    if (m_record) {
        const QVariantMap& r = *m_record;
        m_name->setText(r.value(QStringLiteral("name")).toString());
        m_message->replaceText(r.value(QStringLiteral("message_template")).toString());
        // The fallbacks apply only when a key is absent: is_enabled wins, then enabled, then true.
        // With is_enabled false and enabled true the automation is off.
        m_enabled = r.value(QStringLiteral("is_enabled"), r.value(QStringLiteral("enabled"), true)).toBool();
        const QVariant offer = r.value(QStringLiteral("linked_offer_id"));
        // Null, missing and empty values all leave the optional unset, so body() has a single "no
        // offer" case to handle. The send hour below is treated the same way.
        if (!offer.isNull() && offer.isValid() && !offer.toString().isEmpty())
            m_linkedOfferId = offer.toString();
        const QVariant hour = r.value(QStringLiteral("send_hour"));
        if (!hour.isNull() && hour.isValid() && !hour.toString().isEmpty())
            m_sendHour = hour.toString();
        // Gives null for a type the catalog does not know. The page then still opens, but without
        // threshold card or Continue button, and save() refuses to send.
        m_trigger = automationTriggerOf(r.value(QStringLiteral("trigger_type")).toString());
        m_threshold = automationRecordThreshold(r);
        const QVariantList methods = r.value(QStringLiteral("delivery_methods")).toList();
        // An empty or missing list keeps the "in_app" default. Otherwise the stored methods
        // replace it, in their order and without repeats: a, b, a becomes a, b.
        if (!methods.isEmpty()) {
            m_methods.clear();
            for (const QVariant& m : methods)
                if (!m_methods.contains(m.toString()))
                    m_methods << m.toString();
        }
        // An edited automation already has its trigger, so the page opens on the conditions.
        m_step = 1;
    }

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    buildHeader(col);
    m_indicator = new AutomationStepIndicator(this);
    m_indicator->setObjectName(QStringLiteral("automationStepIndicator"));
    connect(m_indicator, &AutomationStepIndicator::columnTapped, this, [this](int i) { goToStep(i); });
    auto* indicatorRow = new QHBoxLayout;
    indicatorRow->setContentsMargins(20, 4, 20, 8);
    indicatorRow->addWidget(m_indicator);
    col->addLayout(indicatorRow);
    m_stepHost = new QVBoxLayout;
    m_stepHost->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_stepHost, 1);
    showStep();

    // The page is usable before the offers arrive; loadOffers() fills them in later and checks
    // that the page still exists.
    fireAndForget(loadOffers(), "[OwnerAutomation]");
    if (runTour && !m_record) {
        QPointer<OwnerAutomationBuilderScreen> self = this;
        // The zero timer puts the tour off until control is back in the event loop, after the
        // constructor has returned and the caller could place the page. The timer is dropped if
        // the page dies first.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->startTour();
        });
    }
}

OwnerAutomationBuilderScreen::~OwnerAutomationBuilderScreen()
{
    // With no tour running the pointer is null and the delete does nothing.
    delete m_spotlight;
}

// Asks for the full height of the sheet holding the page. Without a sheet, or while its height is
// still 0, it falls back to 720.
QSize OwnerAutomationBuilderScreen::sizeHint() const
{
    // The sheet spans the overlay it opens on before it asks its page.
    const AppSheet* sheet = AppSheet::of(const_cast<OwnerAutomationBuilderScreen*>(this));
    return {640, sheet && sheet->height() > 0 ? sheet->height() : 720};
}

// Empty when no trigger is chosen or the record's type is unknown.
QString OwnerAutomationBuilderScreen::triggerType() const
{
    return m_trigger ? m_trigger->type : QString();
}

// The trigger's colour tints the whole page; before a choice the app's primary colour stands in,
// so callers need no null check.
QColor OwnerAutomationBuilderScreen::accent() const
{
    return m_trigger ? m_trigger->color : AppColors::primary;
}

// Creates the header widgets once. The title depends only on whether there is a record, so it is
// settled here, while the chip stays empty until refreshHeader() fills it for the current trigger.
void OwnerAutomationBuilderScreen::buildHeader(QVBoxLayout* col)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 20, 8);
    row->setSpacing(8);
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("automationBack"));
    m_back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 22, AppColors::text, devicePixelRatioF())));
    m_back->setIconSize(QSize(22, 22));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setToolTip(QStringLiteral("Indietro"));
    m_back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px; }"
                                         " QPushButton:hover { background: %1; }")
                              .arg(automationCss(AppColors::white(0.06))));
    connect(m_back, &QPushButton::clicked, this, [this] { goBack(); });
    row->addWidget(m_back);
    m_title = StyledText::label(m_record ? QStringLiteral("Modifica Automazione")
                                         : QStringLiteral("Nuova Automazione"),
                                18, 700, AppColors::text, this, StyledText::Option::fontInSheet);
    row->addWidget(m_title);
    row->addStretch(1);
    m_chip = new QWidget(this);
    m_chip->setObjectName(QStringLiteral("automationTriggerChip"));
    m_chip->setAttribute(Qt::WA_StyledBackground);
    auto* chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(10, 5, 12, 5);
    m_chipText = new QLabel(m_chip);
    chipRow->addWidget(m_chipText);
    row->addWidget(m_chip);
    col->addLayout(row);
}

// Brings the parts that outlive a step in line with the trigger and step. showStep() ends with it,
// so code that changes m_trigger must call showStep() afterwards or the old accent remains.
void OwnerAutomationBuilderScreen::refreshHeader()
{
    const QColor a = accent();
    m_chip->setVisible(m_trigger != nullptr);
    // Hidden together with the chip: goToStep() ignores taps while there is no trigger.
    m_indicator->setVisible(m_trigger != nullptr);
    if (m_trigger) {
        m_chip->setStyleSheet(QStringLiteral("#automationTriggerChip { background: %1; border-radius: 12px; }")
                                  .arg(automationCss(AppColors::withOpacity(a, 0.12))));
        m_chipText->setText(m_trigger->glyph + QStringLiteral("  ") + m_trigger->title);
        m_chipText->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;")
                                      .arg(automationCss(a)));
    }
    m_indicator->setState(m_step, a);
    // The focus border carries the accent, so the style is set again whenever the trigger may have
    // changed.
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                         " font-size: 14px; padding: 0 12px; }"
                                         " QLineEdit:focus { border-color: %4; }")
                              .arg(automationCss(AppColors::white(0.04)), automationCss(AppColors::text),
                                   automationCss(AppColors::white(0.08)), automationCss(a)));
    m_message->setAccent(a);
}

// Takes the two lasting editors back from the step widget that borrowed them. It must run before
// that widget is deleted, since Qt deletes children with their parent and the typed text would go
// too.
void OwnerAutomationBuilderScreen::parkFields()
{
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_message)}) {
        w->hide();
        w->setParent(this);
    }
}

// Replaces the visible step by a freshly built one; values survive because they are in members or
// in the parked editors. Callers set m_step and m_trigger first.
void OwnerAutomationBuilderScreen::showStep()
{
    parkFields();
    if (m_stepPage) {
        m_stepHost->removeWidget(m_stepPage);
        // The old widget lives on until the event loop deletes it. Hiding it now makes
        // isVisibleTo() false for its children, so the tour does not point at them.
        m_stepPage->hide();
        // Deletion is deferred because this often runs inside a click signal of a card or button
        // on that very widget; deleting it at once would destroy the sender during its own signal.
        m_stepPage->deleteLater();
    }
    // These lists point into the widget being deleted, so they are emptied before the next step is
    // built.
    m_recipeCards.clear();
    m_triggerCards.clear();
    m_chips.clear();
    m_offerChips.clear();
    m_deliveryRows.clear();
    QWidget* page = nullptr;
    if (m_step == 0)
        page = buildTriggerStep();
    else if (m_step == 1)
        page = buildConditionsStep();
    else if (m_step == 2 && m_trigger)
        page = buildMessageStep();
    else
        page = new QWidget(this);
    m_stepPage = page;
    m_stepHost->addWidget(page);
    page->show();
    refreshHeader();
    // The tour's target may have gone with the old step, so the spotlight is set again for the new
    // one.
    if (m_tourStep >= 0)
        showTourStep();
}

// Builds the first step: ready-made recipes above, bare triggers below. Each card captures its
// catalog index, and selectRecipe() and selectTrigger() check that index again before using it.
QWidget* OwnerAutomationBuilderScreen::buildTriggerStep()
{
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 8, 20, 28);
    col->setSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("Modelli Pronti"), 18, 700, AppColors::text,
                                     column, StyledText::Option::fontInSheet));
    col->addWidget(
        StyledText::label(QStringLiteral("Inizia subito con un'automazione preconfigurata"), 13,
                          400, AppColors::grey500, column, StyledText::Option::fontInSheet));
    col->addSpacing(8);
    QList<QWidget*> recipes;
    for (int i = 0; i < automationRecipes().size(); ++i) {
        const AutomationRecipe& r = automationRecipes()[i];
        auto* card = new AutomationPickCard(r.glyph, r.title, r.subtitle, r.color, true);
        connect(card, &QAbstractButton::clicked, this, [this, i] { selectRecipe(i); });
        m_recipeCards << card;
        recipes << card;
    }
    auto* recipesBlock = new AutomationTwoColumn(recipes, column);
    recipesBlock->setObjectName(QStringLiteral("automationRecipes"));
    m_recipesBlock = recipesBlock;
    col->addWidget(recipesBlock);
    col->addSpacing(16);
    auto* divider = new QHBoxLayout;
    // Makes a new rule on each call, since a widget can have only one place in a layout. Both
    // rules stretch equally and so keep the text between them centred.
    const auto line = [column] {
        auto* l = new QFrame(column);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: %1;").arg(automationCss(AppColors::white(0.08))));
        return l;
    };
    divider->addWidget(line(), 1);
    divider->addWidget(StyledText::label(QStringLiteral("oppure crea da zero"), 12, 500,
                                         AppColors::grey600, column,
                                         StyledText::Option::fontInSheet));
    divider->addWidget(line(), 1);
    col->addLayout(divider);
    col->addSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Scegli un Trigger"), 18, 700, AppColors::text,
                                     column, StyledText::Option::fontInSheet));
    col->addSpacing(8);
    QList<QWidget*> triggers;
    for (int i = 0; i < automationTriggers().size(); ++i) {
        const AutomationTrigger& t = automationTriggers()[i];
        auto* card = new AutomationPickCard(t.glyph, t.title, t.description, t.color, false);
        connect(card, &QAbstractButton::clicked, this, [this, i] { selectTrigger(i); });
        m_triggerCards << card;
        triggers << card;
    }
    auto* triggersBlock = new AutomationTwoColumn(triggers, column);
    triggersBlock->setObjectName(QStringLiteral("automationTriggers"));
    m_triggersBlock = triggersBlock;
    col->addWidget(triggersBlock);
    col->addStretch(1);
    return automationScroll(column, this);
}

QWidget* OwnerAutomationBuilderScreen::buildSummaryCard()
{
    const QColor a = accent();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("automationSummary"));
    card->setStyleSheet(QStringLiteral("#automationSummary { border: 1px solid %1; border-radius: 14px;"
                                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
                            .arg(automationCss(AppColors::withOpacity(a, 0.15)), automationCss(AppColors::withOpacity(a, 0.08)),
                                 automationCss(AppColors::withOpacity(a, 0.0))));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    col->addWidget(StyledText::label(QStringLiteral("\u2726  Riepilogo"), 13, 700, a, card,
                                     StyledText::Option::fontInSheet));
    auto* text = StyledText::label(QString(), 14, 400, AppColors::grey300, card,
                                   StyledText::Option::fontInSheet);
    text->setObjectName(QStringLiteral("automationSummaryText"));
    text->setWordWrap(true);
    // Rich text lets refreshSummary() set parts in bold and colour, which is why the phrases it
    // inserts must be HTML-escaped.
    text->setTextFormat(Qt::RichText);
    col->addWidget(text);
    m_summaryCard = card;
    // Must be set before refreshSummary(), which returns at once without a label.
    m_summaryText = text;
    refreshSummary();
    return card;
}

// Rewrites the plain-language sentence from the trigger, threshold and delivery methods. Call it
// after changing one of these while the card is shown; without a card it does nothing.
void OwnerAutomationBuilderScreen::refreshSummary()
{
    if (!m_summaryText)
        return;
    // Reached when a record names a type the catalog does not have: text and name can still be
    // read, and save() returns early.
    if (!m_trigger) {
        m_summaryText->setText(QStringLiteral("Questo tipo di automazione non è più disponibile: il testo e il nome "
                                              "restano, ma non si può salvare."));
        return;
    }
    const QString phrase = automationTriggerPhrase(m_trigger->type, m_threshold).toHtmlEscaped();
    // All four values go into one arg() call, which replaces the markers in a single pass, so a
    // "%3" inside the phrase would not be taken for a marker.
    m_summaryText->setText(QStringLiteral("Quando un cliente <b style=\"color:%1\">%2</b>, invia automaticamente "
                                          "<b style=\"color:%3\">%4</b>.")
                               .arg(m_trigger->color.name(), phrase, AppColors::text.name(),
                                    automationDeliveryPhrase(m_methods).toHtmlEscaped()));
}

// Builds the second step: summary, name and, for triggers that have one, the threshold slider.
// Without a trigger only the summary and name remain, and there is no way on to the message.
QWidget* OwnerAutomationBuilderScreen::buildConditionsStep()
{
    const QColor a = accent();
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 8, 20, 28);
    col->setSpacing(8);
    col->addWidget(buildSummaryCard());
    col->addSpacing(12);
    col->addWidget(automationSectionLabel(QStringLiteral("Nome Automazione"), column));
    // Borrows the lasting name editor. Changing the parent hides a widget in Qt, so it has to be
    // shown again; parkFields() takes it back later.
    m_name->setParent(column);
    m_name->show();
    col->addWidget(m_name);
    if (m_trigger && m_trigger->hasThreshold) {
        col->addSpacing(12);
        col->addWidget(automationSectionLabel(
            m_trigger->thresholdQuestion.isEmpty() ? QStringLiteral("Soglia") : m_trigger->thresholdQuestion, column));
        auto* card = new QFrame(column);
        card->setObjectName(QStringLiteral("automationThresholdCard"));
        card->setStyleSheet(QStringLiteral("#automationThresholdCard { background: %1; border: 1px solid %2;"
                                           " border-radius: 14px; }")
                                .arg(automationCss(AppColors::white(0.03)), automationCss(AppColors::white(0.06))));
        auto* cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(16, 12, 16, 12);
        // Decides the unit in the labels only; body() asks inHours() again to choose the JSON key.
        const bool hours = m_trigger->inHours();
        auto* numberRow = new QHBoxLayout;
        auto* number = StyledText::label(QString::number(m_threshold), 36, 700, a, card,
                                         StyledText::Option::fontInSheet);
        number->setObjectName(QStringLiteral("automationThresholdNumber"));
        m_number = number;
        numberRow->addWidget(number, 0, Qt::AlignBottom);
        numberRow->addWidget(
            StyledText::label(hours ? QStringLiteral("ore") : QStringLiteral("giorni"), 14, 500,
                              AppColors::grey500, card, StyledText::Option::fontInSheet),
            0, Qt::AlignBottom);
        numberRow->addStretch(1);
        auto* value = StyledText::label(QString(), 12, 600, AppColors::grey500, card,
                                        StyledText::Option::fontInSheet);
        m_valueLabel = value;
        numberRow->addWidget(value, 0, Qt::AlignBottom);
        cardCol->addLayout(numberRow);
        auto* slider = new QSlider(Qt::Horizontal, card);
        slider->setObjectName(QStringLiteral("automationThresholdSlider"));
        slider->setRange(1, m_trigger->thresholdMax());
        // Only the handle is clamped, not m_threshold. With a maximum of 30, a stored 45 puts the
        // handle at 30 while the number still reads 45, and 45 is what gets saved. The value is
        // set before the signals are connected, so this reports no change.
        slider->setValue(std::clamp(m_threshold, 1, m_trigger->thresholdMax()));
        slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                             " QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                             " QSlider::handle:horizontal { background: %2; width: 18px; height: 18px;"
                                             " margin: -7px 0; border-radius: 9px; }")
                                  .arg(automationCss(AppColors::white(0.1)), automationCss(a)));
        m_slider = slider;
        cardCol->addWidget(slider);
        auto* ends = new QHBoxLayout;
        ends->addWidget(
            StyledText::label(hours ? QStringLiteral("1 ora") : QStringLiteral("1 giorno"), 11, 400,
                              AppColors::grey600, card, StyledText::Option::fontInSheet));
        ends->addStretch(1);
        // The end labels are fixed text, not taken from thresholdMax(), so a change to that
        // maximum must be made here as well.
        ends->addWidget(
            StyledText::label(hours ? QStringLiteral("72 ore") : QStringLiteral("30 giorni"), 11,
                              400, AppColors::grey600, card, StyledText::Option::fontInSheet));
        cardCol->addLayout(ends);
        col->addWidget(card);
        // Updates the large number and the worded amount from m_threshold rather than from the
        // slider, so a stored value beyond the slider's range is shown as it is.
        const auto showValue = [this, hours] {
            if (m_number)
                m_number->setText(QString::number(m_threshold));
            if (m_valueLabel)
                m_valueLabel->setText(
                    hours ? quantityText(m_threshold, QStringLiteral("ora"), QStringLiteral("ore"))
                          : quantityText(m_threshold, QStringLiteral("giorno"),
                                         QStringLiteral("giorni")));
        };
        showValue();
        // Only the owner's own moves set the threshold: a stored 45 stays 45 until then.
        connect(slider, &QSlider::valueChanged, this, [this, showValue, slider](int v) {
            // Lets through dragging, keys on the focused slider, and the wheel or a click under
            // the pointer. A change made by code matches none of these when the slider has neither
            // focus nor pointer, and is ignored.
            if (!slider->isSliderDown() && !slider->hasFocus() && !slider->underMouse())
                return;
            m_threshold = v;
            showValue();
            refreshSummary();
        });
        connect(slider, &QSlider::sliderMoved, this, [this, showValue](int v) {
            m_threshold = v;
            showValue();
            refreshSummary();
        });
    }
    col->addSpacing(16);
    if (m_trigger) {
        auto* next = new AutomationActionButton(QStringLiteral("Continua  \u2192"), a, 48, column);
        next->setObjectName(QStringLiteral("automationContinue"));
        connect(next, &QAbstractButton::clicked, this, [this] {
            // Nothing is checked here: an empty name is allowed, because body() falls back to the
            // trigger's title.
            m_step = 2;
            showStep();
            syncTourToStep();
        });
        m_continue = next;
        col->addWidget(next);
    }
    col->addStretch(1);
    return automationScroll(column, this);
}

// Applies a recipe and jumps straight to the message, past the conditions. It overwrites the name
// and message, typed text included. An index out of range or a recipe with an unknown trigger
// changes nothing.
void OwnerAutomationBuilderScreen::selectRecipe(int index)
{
    if (index < 0 || index >= automationRecipes().size())
        return;
    const AutomationRecipe& r = automationRecipes()[index];
    const AutomationTrigger* t = automationTriggerOf(r.triggerType);
    if (!t)
        return;
    m_trigger = t;
    // The recipe's own threshold wins; the trigger's default is used only when the recipe has
    // none.
    m_threshold = r.threshold.value_or(t->defaultThreshold);
    m_name->setText(r.title);
    m_message->replaceText(r.messageTemplate);
    m_step = 2;
    showStep();
    syncTourToStep();
}

// Starts from a bare trigger and goes on to the conditions. Threshold and message are reset to the
// trigger's defaults, even if the message had been edited.
void OwnerAutomationBuilderScreen::selectTrigger(int index)
{
    if (index < 0 || index >= automationTriggers().size())
        return;
    const AutomationTrigger& t = automationTriggers()[index];
    // Keeps a pointer into the catalog list, so that list must outlive the page and must not be
    // rebuilt meanwhile.
    m_trigger = &t;
    m_threshold = t.defaultThreshold;
    m_message->replaceText(t.defaultTemplate);
    // A name already there is kept: after going back from a recipe, the new trigger still carries
    // the recipe's title.
    if (m_name->text().isEmpty())
        m_name->setText(t.title);
    m_step = 1;
    showStep();
    syncTourToStep();
}

// Handles taps on the indicator, forwards as well as backwards, so 0 to 2 is allowed once a
// trigger is set. Unlike goBack(), returning to step 0 this way keeps the trigger.
void OwnerAutomationBuilderScreen::goToStep(int index)
{
    if (index < 0 || index > 2 || !m_trigger || index == m_step)
        return;
    m_step = index;
    showStep();
    syncTourToStep();
}

// Ends a running tour, then steps back or closes. A new automation with a threshold goes 2, 1, 0,
// close; one without goes from 2 straight to 0. When editing, Back closes from whichever step is
// shown, without saving.
void OwnerAutomationBuilderScreen::goBack()
{
    if (m_tourStep >= 0)
        finishTour();
    if (!m_record && m_step > 0) {
        if (m_step == 2 && m_trigger && m_trigger->hasThreshold) {
            m_step = 1;
        } else {
            m_step = 0;
            // Dropping the trigger hides the chip and indicator again; the name and message text
            // stay in their editors.
            m_trigger = nullptr;
        }
        showStep();
        return;
    }
    // An invalid QVariant tells the opener that nothing was saved, as opposed to the true passed
    // by save().
    closePage(QVariant());
}

void OwnerAutomationBuilderScreen::closePage(const QVariant& result)
{
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(result);
}

// Fetches the offers in the background. A failure is not reported and leaves the list as it was;
// entries that are not JSON objects are skipped.
QCoro::Task<> OwnerAutomationBuilderScreen::loadOffers()
{
    QPointer<OwnerAutomationBuilderScreen> self = this;
    auto service = m_container.read(ownerServiceProvider);
    QJsonArray offers;
    try {
        offers = co_await service->getOffers();
    } catch (...) {
        co_return; // no offer block
    }
    // The page may have been closed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    m_offers.clear();
    for (const QJsonValue& v : offers)
        if (v.isObject())
            m_offers << v.toObject().toVariantMap();
    refreshOffers();
}

// Builds the payload shared by create and update. The offer and send hour keys are present even
// when unset, with an empty OJson() as value.
OJson OwnerAutomationBuilderScreen::body() const
{
    OJson b = OJson::object();
    const QString name = m_name->text().trimmed();
    // A name of only spaces counts as empty after trimming and becomes the trigger's title.
    b.set(QStringLiteral("name"), name.isEmpty() && m_trigger ? m_trigger->title : name);
    b.set(QStringLiteral("trigger_type"), triggerType());
    b.set(QStringLiteral("message_template"), m_message->toPlainText().trimmed());
    b.set(QStringLiteral("is_enabled"), m_enabled);
    b.set(QStringLiteral("delivery_methods"), OJson(m_methods));
    b.set(QStringLiteral("linked_offer_id"), m_linkedOfferId ? OJson(*m_linkedOfferId) : OJson());
    b.set(QStringLiteral("send_hour"), m_sendHour ? OJson(*m_sendHour) : OJson());
    OJson config = OJson::object();
    // The unit picks the key: 24 on an hour-based trigger gives hours_before 24, 7 on a day-based
    // one gives days_threshold 7. Without a threshold the object stays empty.
    if (m_trigger && m_trigger->hasThreshold)
        config.set(m_trigger->inHours() ? QStringLiteral("hours_before") : QStringLiteral("days_threshold"), m_threshold);
    b.set(QStringLiteral("trigger_config"), config);
    return b;
}

// Sends the automation and closes on success. It returns silently while a save is running, without
// a trigger, or when the message is blank.
QCoro::Task<> OwnerAutomationBuilderScreen::save()
{
    if (m_saving || !m_trigger || m_message->toPlainText().trimmed().isEmpty())
        co_return;
    m_saving = true;
    if (m_save)
        m_save->setBusy(true);
    QPointer<OwnerAutomationBuilderScreen> self = this;
    auto service = m_container.read(ownerServiceProvider);
    // Payload and id are taken before the wait, so edits made during the request do not affect
    // what is sent.
    const OJson b = body();
    const std::optional<QString> id =
        m_record ? std::optional<QString>(m_record->value(QStringLiteral("id")).toString()) : std::nullopt;
    std::exception_ptr failure;
    try {
        if (id)
            co_await service->updateAutomatedMessage(*id, b);
        else
            co_await service->createAutomatedMessage(b);
    } catch (...) {
        // The exception is kept rather than handled here, so that the one check below, that the
        // page still exists, covers success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Only a failure unlocks saving, so the owner can try again. After success the flag stays
        // set, and a second tap while the sheet closes sends nothing.
        m_saving = false;
        if (m_save)
            m_save->setBusy(false);
        snack(QStringLiteral("Errore: ") + kindMessage(failure, "[Automation]"), 4000);
        co_return;
    }
    closePage(true);
}

// The "Errore" prefix decides the second argument of showSnack(), so failure texts must begin with
// that word, as the one in save() does. Without an overlay host nothing is shown.
void OwnerAutomationBuilderScreen::snack(const QString& text, int ms)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, text.startsWith(QLatin1String("Errore")), ms);
}

// --- The tour

void OwnerAutomationBuilderScreen::startTour()
{
    if (m_record)
        return;
    m_tourStep = 0;
    showTourStep();
}

// Points the spotlight at the widget of the current tour step and sets whether Next is available.
// It is called again after each rebuild, because targets belong to the step being shown.
void OwnerAutomationBuilderScreen::showTourStep()
{
    if (m_tourStep < 0 || m_tourStep >= kBuilderTourSteps)
        return;
    QPointer<OwnerAutomationBuilderScreen> self = this;
    // Same order as kBuilderTour: 0 and 1 are on the trigger step, 3 on the conditions, 4 to 6 on
    // the message step; the indicator at 2 belongs to the page itself.
    QWidget* const targets[kBuilderTourSteps] = {m_recipesBlock, m_triggersBlock, m_indicator, m_summaryCard,
                                                 m_chipsRow,     m_enabledCard,   m_save};
    InScreenSpotlightStep step;
    step.stepIndex = m_tourStep;
    step.stepCount = kBuilderTourSteps;
    QWidget* target = targets[m_tourStep];
    // A target of another step than the one shown: the card alone.
    step.target = target && target->isVisibleTo(this) ? target : nullptr;
    // This step waits for Continue to be pressed, so the button is passed along with the summary
    // card.
    if (m_tourStep == 3 && m_continue && m_continue->isVisibleTo(this))
        step.extras << QPointer<QWidget>(m_continue.data());
    // The texts hold accented letters and dashes as UTF-8 bytes, so they must be decoded as UTF-8.
    step.title = QString::fromUtf8(kBuilderTour[m_tourStep].title);
    step.body = QString::fromUtf8(kBuilderTour[m_tourStep].body);
    if (m_tourStep == 1 || m_tourStep == 2) {
        // The tour cannot go past these steps by itself: the owner has to pick a recipe or
        // trigger, which moves the tour on through syncTourToStep().
        step.canAdvance = m_trigger != nullptr;
        step.waitingLabel = QStringLiteral("Scegli prima");
    } else if (m_tourStep == 3) {
        step.canAdvance = m_step == 2;
        step.waitingLabel = QStringLiteral("Tocca Continua");
    }
    // The callbacks hold a guarded pointer, so one that fires after the page is gone does nothing.
    step.onNext = [self] {
        if (self)
            self->advanceTour();
    };
    step.onSkip = [self] {
        if (self)
            self->finishTour();
    };
    if (m_spotlight)
        m_spotlight->setStep(step);
    else
        m_spotlight = new InScreenSpotlight(step, this);
}

// Moves to the next tour step, or ends the tour after the last: from 6, 6 + 1 is not below 7. The
// checks before that repeat the conditions for Next and explain with a snack what is still to be
// done.
void OwnerAutomationBuilderScreen::advanceTour()
{
    if (m_tourStep < 0)
        return;
    if (m_tourStep >= 2 && !m_trigger) {
        snack(QStringLiteral("Tocca un modello pronto o un trigger per continuare"), 2000);
        return;
    }
    if (m_tourStep == 3 && m_step != 2) {
        snack(QStringLiteral("Tocca \"Continua\" per passare al messaggio"), 2000);
        return;
    }
    if (m_tourStep + 1 < kBuilderTourSteps) {
        ++m_tourStep;
        showTourStep();
    } else {
        finishTour();
    }
}

// The value -1 is what showStep(), advanceTour() and syncTourToStep() read as "no tour", so later
// step changes bring no spotlight back.
void OwnerAutomationBuilderScreen::finishTour()
{
    m_tourStep = -1;
    delete m_spotlight;
}

// Carries the tour forward when the owner acts on the page instead of pressing Next. Picking a
// trigger at tour step 0 opens the conditions and lifts it to 3; picking a recipe opens the
// message and lifts it to 4.
void OwnerAutomationBuilderScreen::syncTourToStep()
{
    if (m_tourStep < 0)
        return;
    const int floor = m_step == 1 ? 3 : m_step == 2 ? 4 : -1;
    // The floor only raises the counter. Going back from the message to the conditions at tour
    // step 5 leaves it at 5, and the card then shows without a target.
    if (m_tourStep < floor)
        m_tourStep = floor;
    showTourStep();
}
