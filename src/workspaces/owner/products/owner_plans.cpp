/*
 * Draws the plans as carousel cards and handles creating, editing and deleting them. setPlans()
 * takes the plan maps, updates or rebuilds the cards and ends the row with an add card; tapping a
 * card opens the editor in a sheet. The editor gathers its fields into PlanEditorValues, which
 * feed both the live preview card and buildPlanBody(), and the resulting body goes through the
 * save action to sendPlan(). A successful write does not touch the cards: it calls the context's
 * reload, and cards change only through setPlans(). The network steps are coroutines, so they hold
 * QPointers and check them after a wait before using the object again.
 */
#include "workspaces/owner/products/owner_plans.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// HexArgb keeps the alpha channel, which plain name() would drop: white at alpha 20 becomes
// "#14ffffff". The translucent backgrounds in the style sheets below depend on it.
QString plansCss(const QColor& c) { return c.name(QColor::HexArgb); }

// Does nothing for a null context or one without an overlay host, so callers can pass a guarded
// pointer that has been cleared meanwhile.
void plansShowSnack(QWidget* context, const QString& text)
{
    if (OverlayHost* host = context ? OverlayHost::of(context) : nullptr)
        host->showSnack(text, false, 4000);
}

// The duration choices and the IVA rates of the editor.
struct PlanEditorChoice {
    // UTF-8 text, hence the fromUtf8() where the boxes are filled. Only the value is stored as
    // item data, searched for and sent, so a label can be reworded without changing saved plans.
    const char* label;
    int value;
};
// refresh() shows the quarter and semester rows for exactly 3 and 6. Another length that
// planPriceField() treats as a term would need a row of its own there, or no price field would be
// visible for it.
constexpr PlanEditorChoice kPlanDurations[] = {
    {"Mensile (1 mese)", 1}, {"Trimestrale (3 mesi)", 3}, {"Semestrale (6 mesi)", 6}, {"Annuale (12 mesi)", 12}};
// The counts on offer. A plan saved with another count, say 5, gets an extra item in the editor
// instead of being moved to one of these.
constexpr int kPlanInstallments[] = {1, 2, 3, 4, 6, 12};
// Rates on offer besides inheriting. 0 is a real choice here and differs from having no rate,
// which values() expresses as an empty optional.
constexpr PlanEditorChoice kPlanIvaRates[] = {
    {"Esente (0%)", 0}, {"Ridotta 4%", 4}, {"Ridotta 5%", 5}, {"Ridotta 10%", 10}, {"Ordinaria 22%", 22}};

QString planFieldErrorCss() { return QStringLiteral("color: %1; font-size: 11px;").arg(plansCss(AppColors::error)); }

// Adds or removes the red border rule at the end of the field's own style sheet. The rule is
// removed first in either case, so failing twice in a row leaves one copy, and clearing the mark
// gives back the sheet the field had before.
void planFieldMarkWrong(QWidget* field, bool wrong)
{
    field->setProperty("wrong", wrong);
    QString css = field->styleSheet();
    const QString mark = QStringLiteral(" QLineEdit { border-color: %1; }").arg(plansCss(AppColors::error));
    // Matches the exact text built above, so the same colour and wording must be used for adding
    // and removing.
    css.remove(mark);
    if (wrong)
        css += mark;
    field->setStyleSheet(css);
}

} // namespace

// --- card -----------------------------------------------------------------------------------

OwnerPlanCard::OwnerPlanCard(const QVariantMap& plan, std::optional<int> defaultIva,
                             bool pricesIncludeIva, Action onTap, Action onDelete, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("ownerPlanCard"));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Without a tap handler, as in the editor's preview, the card keeps the normal cursor and
    // tap() does nothing.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    // The pill and the labels start empty; setPlan() at the end of the constructor fills them, so
    // later updates run through the same code as the first display.
    m_pill = new OwnerStatusPill(QString(), true, this);
    top->addWidget(m_pill);
    top->addStretch(1);
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("ownerPlanDelete"));
    m_delete->setAccessibleName(QStringLiteral("Elimina"));
    m_delete->setIcon(QIcon(
        IconsaxIcon::pixmap(QStringLiteral("delete"), 16, OwnerColors::red, devicePixelRatioF())));
    m_delete->setIconSize(QSize(16, 16));
    m_delete->setFixedSize(24, 24);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: transparent; border: none;"
                                           " font-size: 13px; }")
                                .arg(plansCss(OwnerColors::red)));
    // An empty handler hides the button altogether. With a handler, the click passes m_plan as it
    // is at that moment, not the plan given to the constructor, so a card updated in place by
    // setPlan() deletes by its current data.
    m_delete->setVisible(bool(onDelete));
    if (onDelete)
        connect(m_delete, &QPushButton::clicked, this, [this, onDelete] { onDelete(m_plan); });
    top->addWidget(m_delete);
    col->addLayout(top);

    m_name = StyledText::label(QString(), 15, 800, AppColors::text, this,
                               StyledText::Option::fontInSheet);
    m_name->setWordWrap(true);
    // Room for two wrapped lines plus 8 px: with a line spacing of 19 that is 46 px. It stops a
    // long name from pushing the price and subscriber rows down.
    m_name->setMaximumHeight(QFontMetrics(m_name->font()).lineSpacing() * 2 + 8);
    col->addWidget(m_name);
    col->addStretch(1);

    m_priceRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_priceRow->setSpacing(4);
    m_price = StyledText::label(QString(), 20, 800, AppColors::text, this,
                                StyledText::Option::fontInSheet);
    m_suffix = StyledText::label(QString(), 11, 400, AppColors::grey500, this,
                                 StyledText::Option::fontInSheet);
    m_priceRow->addWidget(m_price);
    m_priceRow->addWidget(m_suffix, 1);
    col->addLayout(m_priceRow);
    m_iva = StyledText::label(QString(), 10, 400, AppColors::grey500, this,
                              StyledText::Option::fontInSheet);
    col->addWidget(m_iva);
    auto* subscribersRow = new QHBoxLayout;
    subscribersRow->setSpacing(4);
    subscribersRow->addWidget(
        new IconsaxIcon(QStringLiteral("people"), 12, AppColors::textSecondary, this));
    m_subscribers = StyledText::label(QString(), 11, 400, AppColors::textSecondary, this,
                                      StyledText::Option::fontInSheet);
    subscribersRow->addWidget(m_subscribers, 1);
    col->addLayout(subscribersRow);
    // Must stay last, since setPlan() writes to every label created above.
    setPlan(plan, defaultIva, pricesIncludeIva);
}

// Shows another state of the plan in the same widget. OwnerPlans calls it for live updates and the
// editor calls it as its fields change, so everything that depends on the plan has to be set here,
// including undoing what an earlier plan left behind, such as the dimming.
void OwnerPlanCard::setPlan(const QVariantMap& plan, std::optional<int> defaultIva,
                            bool pricesIncludeIva)
{
    m_plan = plan;
    const bool active = planIsActive(plan);
    m_status = active ? QStringLiteral("Attivo") : QStringLiteral("Disattivo");
    m_pill->setState(m_status, active);
    m_name->setText(plan.value(QStringLiteral("name")).toString());

    const QString priceText = planPriceText(planCardPrice(plan));
    const QString suffix = planPeriodSuffix(plan);
    // A price and period too long for one line put the period under the price.
    QFont probe = font();
    // The probe fonts repeat the sizes and weight given to the price and suffix labels in the
    // constructor (20 at 800, and 11). If those change, these must follow, or the one-line test
    // measures the wrong text width.
    probe.setPixelSize(20);
    probe.setWeight(QFont::ExtraBold);
    QFont small = font();
    small.setPixelSize(11);
    // The card width less the left and right margins (14 + 14) and the 4 px spacing between price
    // and suffix. Price and suffix together may take up to exactly this much and still share a
    // line.
    const int inner = kWidth - 28 - 4;
    const bool oneLine = QFontMetrics(probe).horizontalAdvance(priceText) + QFontMetrics(small).horizontalAdvance(suffix) <= inner;
    m_priceRow->setDirection(oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, both labels sit on the bottom edge so the small suffix lines up with the large
    // price; stacked, they both start at the left.
    const Qt::Alignment align = oneLine ? Qt::AlignBottom : Qt::AlignLeft;
    m_priceRow->setAlignment(m_price, align);
    m_priceRow->setAlignment(m_suffix, align);
    m_price->setText(priceText);
    m_suffix->setText(suffix);
    m_iva->setText(planIvaLine(plan, defaultIva, pricesIncludeIva));
    // Hidden when empty, so the layout leaves no gap for a plan without an IVA line.
    m_iva->setVisible(!m_iva->text().isEmpty());
    m_subscribers->setText(planSubscribersText(plan));

    // The opacity effect exists only while the plan is inactive. Clearing it makes Qt delete it,
    // and an inactive card that already has one keeps it, so repeated updates do not create a new
    // effect each time.
    if (active) {
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
}

QString OwnerPlanCard::nameText() const { return m_name->text(); }
QString OwnerPlanCard::priceText() const { return m_price->text(); }
QString OwnerPlanCard::suffixText() const { return m_suffix->text(); }
QString OwnerPlanCard::ivaText() const { return m_iva->text(); }
// Worked out again from m_plan by the function that also fills the label, so both agree after any
// setPlan().
QString OwnerPlanCard::subscribersText() const { return planSubscribersText(m_plan); }
QString OwnerPlanCard::statusText() const { return m_status; }

void OwnerPlanCard::tap()
{
    if (m_onTap)
        m_onTap(m_plan);
}

// Acts on release and only if the pointer is still over the card, so a press can be cancelled by
// dragging off it.
void OwnerPlanCard::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

void OwnerPlanCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, GlassDecoration::Kind::card);
}

// --- editor ---------------------------------------------------------------------------------

OwnerPlanEditor::OwnerPlanEditor(const std::optional<QVariantMap>& plan, std::optional<int> defaultIva,
                                 bool pricesIncludeIva, SaveAction save, QWidget* parent)
    : QWidget(parent)
    , m_plan(plan)
    , m_defaultIva(defaultIva)
    , m_pricesIncludeIva(pricesIncludeIva)
    , m_save(std::move(save))
{
    setObjectName(QStringLiteral("ownerPlanEditor"));
    // planEditorInitial() supplies the defaults for a new plan too, so the fields below are filled
    // the same way whether or not a plan was given.
    const PlanEditorValues init = planEditorInitial(plan);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 20);
    auto* head = new QHBoxLayout;
    m_title =
        StyledText::label(plan ? QStringLiteral("Modifica Piano") : QStringLiteral("Crea Piano"),
                          18, 800, AppColors::text, this, StyledText::Option::fontInSheet);
    head->addWidget(m_title, 1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("ownerPlanEditorClose"));
    m_close->setFixedSize(32, 32);
    m_close->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: white; background: %1; border: none; border-radius: 16px; }")
                               .arg(plansCss(AppColors::white(0.08))));
    // The sheet is looked up at click time because the editor is built before openSheet() puts it
    // into one. Outside a sheet the button does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    head->addWidget(m_close);
    outer->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    m_body = body;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(4);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turns it on
    // The viewport paints a background separately from the body, so both are turned off to let the
    // sheet's surface show through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QScrollBar:vertical { width: 6px; background: transparent; }"
                                         " QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                                         " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                         " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                              .arg(plansCss(AppColors::white(0.18))));
    outer->addWidget(scroll, 1);

    col->addWidget(ownerModalLabel(QStringLiteral("ANTEPRIMA"), body));
    // Only a place for the preview card; refresh() creates the card and adds it here once all the
    // fields exist.
    m_previewHost = new QVBoxLayout;
    m_previewHost->setAlignment(Qt::AlignHCenter);
    col->addLayout(m_previewHost);
    col->addSpacing(12);

    auto addField = [&](const QString& label, QWidget* field) {
        col->addWidget(ownerModalLabel(label, body));
        col->addWidget(field);
        col->addSpacing(8);
    };
    m_name = ownerModalInput(QStringLiteral("es. Base, Premium, VIP"), body);
    m_name->setText(init.name);
    col->addWidget(ownerModalLabel(QStringLiteral("Nome Piano"), body));
    col->addWidget(m_name);
    m_nameError = new QLabel(body);
    m_nameError->setObjectName(QStringLiteral("ownerPlanNameError"));
    m_nameError->setStyleSheet(planFieldErrorCss());
    m_nameError->hide();
    col->addWidget(m_nameError);
    col->addSpacing(8);
    m_description = ownerModalTextInput(QStringLiteral("Breve descrizione del piano"), 2, body);
    m_description->setPlainText(init.description);
    addField(QStringLiteral("Descrizione"), m_description);

    m_duration = ownerModalChoice(body);
    for (const PlanEditorChoice& d : kPlanDurations)
        m_duration->addItem(QString::fromUtf8(d.label), d.value);
    const int at = m_duration->findData(init.duration);
    // A length that is not listed, such as 24, gives -1 here and leaves the box blank, rather than
    // showing and later saving one of the four listed lengths.
    m_duration->setCurrentIndex(at);
    if (at < 0)
        m_unlistedDuration = init.duration; // kept and sent unchanged until another is chosen
    addField(QStringLiteral("Durata Piano"), m_duration);

    // Builds a label and input in one row widget. The input is stored through the reference into
    // the member passed by the caller, and the row is returned so that refresh() can hide the
    // label and field together.
    auto priceRow = [&](const QString& label, const QString& hint, const QString& text, QLineEdit*& field) {
        auto* row = new QWidget(body);
        auto* rc = new QVBoxLayout(row);
        rc->setContentsMargins(0, 0, 0, 0);
        rc->setSpacing(4);
        rc->addWidget(ownerModalLabel(label, row));
        field = ownerModalInput(hint, row, true);
        field->setText(text);
        rc->addWidget(field);
        col->addWidget(row);
        return row;
    };
    m_monthlyRow = priceRow(QStringLiteral("Prezzo Mensile (€)"), QStringLiteral("49.90"), init.monthlyPrice, m_monthly);
    m_quarterRow = priceRow(QStringLiteral("Prezzo Trimestrale (€)"), QStringLiteral("150.00"), init.termPrice, m_quarter);
    m_semesterRow = priceRow(QStringLiteral("Prezzo Semestrale (€)"), QStringLiteral("270.00"), init.termPrice, m_semester);
    // The two term fields are one value: typing in either keeps the other in step.
    connect(m_quarter, &QLineEdit::textEdited, this, [this](const QString& t) { m_semester->setText(t); });
    // textEdited fires for typing but not for setText(), so the two fields do not set each other
    // in a loop. textChanged still fires for both, so the preview follows whichever field was
    // used.
    connect(m_semester, &QLineEdit::textEdited, this, [this](const QString& t) { m_quarter->setText(t); });

    m_annualRow = new QWidget(body);
    {
        auto* row = new QHBoxLayout(m_annualRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto* left = new QVBoxLayout;
        left->addWidget(ownerModalLabel(QStringLiteral("Prezzo Annuale (€)"), m_annualRow));
        m_annual = ownerModalInput(QStringLiteral("600.00"), m_annualRow, true);
        m_annual->setText(init.annualPrice);
        left->addWidget(m_annual);
        row->addLayout(left, 2);
        auto* right = new QVBoxLayout;
        right->addWidget(ownerModalLabel(QStringLiteral("Rate"), m_annualRow));
        m_installments = ownerModalChoice(m_annualRow);
        for (int n : kPlanInstallments)
            m_installments->addItem(n == 1 ? QStringLiteral("1 (unico)") : QStringLiteral("%1 rate").arg(n), n);
        if (m_installments->findData(init.installments) < 0)
            m_installments->addItem(QStringLiteral("%1 rate").arg(init.installments), init.installments);
        // Always finds an entry, because an unlisted count was appended just before. values() can
        // therefore read the current item without checking for an empty selection.
        m_installments->setCurrentIndex(m_installments->findData(init.installments));
        right->addWidget(m_installments);
        row->addLayout(right, 1);
    }
    col->addWidget(m_annualRow);
    m_priceError = new QLabel(body);
    m_priceError->setObjectName(QStringLiteral("ownerPlanPriceError"));
    m_priceError->setStyleSheet(planFieldErrorCss());
    m_priceError->hide();
    col->addWidget(m_priceError);
    col->addSpacing(8);

    m_trial = ownerModalInput(QStringLiteral("0"), body, true);
    m_trial->setText(init.trialDays);
    addField(QStringLiteral("Periodo di Prova (giorni)"), m_trial);
    m_features = ownerModalTextInput(QStringLiteral("Allenamenti illimitati\nPiani alimentari\nCoaching 1-a-1"), 3, body);
    m_features->setPlainText(init.features);
    addField(QStringLiteral("Caratteristiche (una per riga)"), m_features);
    m_iva = ownerModalChoice(body);
    // The invalid QVariant stands for inheriting and must stay at index 0, which is selected when
    // the plan has no rate of its own. values() tells it from "Esente (0%)" by isValid(), not by
    // the number.
    m_iva->addItem(QStringLiteral("Eredita dal regime"), QVariant());
    for (const PlanEditorChoice& r : kPlanIvaRates)
        m_iva->addItem(QString::fromUtf8(r.label), r.value);
    // Keeps a rate that is not in the list: 21 adds and selects "21%", so saving another change
    // leaves the rate alone.
    if (init.ivaRate && m_iva->findData(*init.ivaRate) < 0)
        m_iva->addItem(QStringLiteral("%1%").arg(*init.ivaRate), *init.ivaRate);
    m_iva->setCurrentIndex(init.ivaRate ? m_iva->findData(*init.ivaRate) : 0);
    addField(QStringLiteral("Aliquota IVA"), m_iva);
    m_category = ownerModalInput(QStringLiteral("es. Abbonamento, Personal training, Integratori"), body);
    m_category->setText(init.category);
    col->addWidget(ownerModalLabel(QStringLiteral("Categoria fiscale (opzionale)"), body));
    col->addWidget(m_category);
    auto* help = StyledText::label(
        QStringLiteral("Raggruppa le righe nel report per il commercialista. Lascia vuoto per "
                       "\"Senza categoria\"."),
        11, 400, AppColors::grey500, body, StyledText::Option::fontInSheet);
    help->setWordWrap(true);
    col->addWidget(help);
    col->addStretch(1);

    m_saveButton = new QPushButton(plan ? QStringLiteral("Salva Modifiche") : QStringLiteral("Crea Piano"), this);
    m_saveButton->setObjectName(QStringLiteral("ownerPlanSave"));
    m_saveButton->setMinimumHeight(48);
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                               " border-radius: 14px; font-size: 15px; font-weight: 700; }"
                                               " QPushButton:disabled { background: %2; }")
                                    .arg(plansCss(AppColors::primary), plansCss(AppColors::white(0.12))));
    // "this->" is needed because the constructor parameter save, the action already moved into
    // m_save, hides the method of the same name.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { fireAndForget(this->save(), "[OwnerPlans]"); });
    outer->addWidget(m_saveButton);

    // Connected only after every field is built and filled: refresh() reads them all through
    // values(), so an earlier signal would reach widgets that do not exist yet. Description, trial
    // days, features and category are not connected; changes to them are read at the next refresh
    // or at saving.
    for (QLineEdit* e : {m_name, m_monthly, m_quarter, m_semester, m_annual})
        connect(e, &QLineEdit::textChanged, this, &OwnerPlanEditor::refresh);
    // The three boxes share one handler, so sender() tells them apart. Only a change of duration
    // gives up an unlisted length; changing the installments or the rate must leave it in place.
    for (QComboBox* b : {m_duration, m_installments, m_iva})
        connect(b, &QComboBox::currentIndexChanged, this, [this] {
            if (sender() == m_duration)
                m_unlistedDuration = 0;
            refresh();
        });
    // The signals were not connected while the fields were being filled, so this first call sets
    // the visible rows and creates the preview.
    refresh();
}

// A snapshot of the fields as typed. Prices and trial days stay text, because reading and checking
// them is left to buildPlanBody(), and the preview has to cope with half-typed input.
PlanEditorValues OwnerPlanEditor::values() const
{
    PlanEditorValues v;
    v.name = m_name->text();
    v.description = m_description->toPlainText();
    v.monthlyPrice = m_monthly->text();
    // One field is enough, as typing in the semester field copies its text here.
    v.termPrice = m_quarter->text();
    v.annualPrice = m_annual->text();
    v.trialDays = m_trial->text();
    v.features = m_features->toPlainText();
    v.category = m_category->text();
    // No selection means the plan's unlisted length still applies.
    v.duration = m_duration->currentIndex() < 0 ? m_unlistedDuration : m_duration->currentData().toInt();
    v.installments = m_installments->currentData().toInt();
    const QVariant rate = m_iva->currentData();
    if (rate.isValid())
        v.ivaRate = rate.toInt();
    return v;
}

// The price field that counts for the chosen duration, which is the one save() marks when the
// price is wrong. The two term fields hold the same text, so the duration decides which of them is
// on screen.
QLineEdit* OwnerPlanEditor::shownPriceField() const
{
    const int d = values().duration;
    switch (planPriceField(d)) {
    case PlanPriceField::monthly:
        return m_monthly;
    case PlanPriceField::term:
        return d == 3 ? m_quarter : m_semester;
    case PlanPriceField::annual:
        break;
    }
    return m_annual;
}

QString OwnerPlanEditor::titleText() const { return m_title->text(); }

// A QScrollArea limits its own size hint, so the height is added up from the form inside it. 16
// and 20 are the outer layout's top and bottom margins, the spacing counts twice for the gaps
// between heading, form and button, and 8 is extra room.
QSize OwnerPlanEditor::sizeHint() const
{
    const QSize base = QWidget::sizeHint();
    return {base.width(), m_title->sizeHint().height() + m_body->sizeHint().height() + m_saveButton->sizeHint().height()
                              + 16 + 20 + 2 * layout()->spacing() + 8};
}

// Brings the price rows and the preview in line with the fields. It runs on each keystroke in a
// connected field, so the preview card is created once and then updated in place.
void OwnerPlanEditor::refresh()
{
    const PlanEditorValues v = values();
    m_monthlyRow->setVisible(v.duration == 1);
    m_quarterRow->setVisible(v.duration == 3);
    m_semesterRow->setVisible(v.duration == 6);
    m_annualRow->setVisible(planPriceField(v.duration) == PlanPriceField::annual);
    if (m_preview) {
        m_preview->setPlan(planPreview(v, m_plan), m_defaultIva, m_pricesIncludeIva);
        return;
    }
    // Both handlers are empty, so the preview has no delete button and ignores taps.
    m_preview = new OwnerPlanCard(planPreview(v, m_plan), m_defaultIva, m_pricesIncludeIva, {}, {}, this);
    m_preview->setObjectName(QStringLiteral("ownerPlanPreview"));
    // A fixed height keeps the form below from moving when the preview's price wraps or its IVA
    // line appears.
    m_preview->setFixedHeight(196);
    m_previewHost->addWidget(m_preview, 0, Qt::AlignHCenter);
}

// Checks the fields, shows or clears the errors, then runs the save action. The action has to
// report failure by returning false: an exception would skip the lines that make the button usable
// again.
QCoro::Task<> OwnerPlanEditor::save()
{
    // The button is disabled during a save, but this also stops a second call that does not come
    // from the button.
    if (m_saving)
        co_return;
    const PlanBodyResult built = buildPlanBody(values());
    m_nameError->setText(built.nameError);
    m_nameError->setVisible(!built.nameError.isEmpty());
    planFieldMarkWrong(m_name, !built.nameError.isEmpty());
    m_priceError->setText(built.priceError);
    m_priceError->setVisible(!built.priceError.isEmpty());
    // All four fields are visited so that old marks go away. After a failed save at 3 months and
    // another at 12, the quarter field is cleared and only the annual one is red.
    for (QLineEdit* e : {m_monthly, m_quarter, m_semester, m_annual})
        planFieldMarkWrong(e, e == shownPriceField() && !built.priceError.isEmpty());
    // A missing body means an error is now on screen, and nothing is sent.
    if (!built.body || !m_save)
        co_return;
    m_saving = true;
    m_saveButton->setEnabled(false);
    QPointer<OwnerPlanEditor> self = this;
    // The action is a coroutine lambda with captures, and those must outlive its wait. This copy
    // lives in the coroutine's own frame, whereas m_save would vanish with the editor if the sheet
    // were closed during the request.
    SaveAction action = m_save;
    const OJson body = *built.body;
    const bool saved = co_await action(body);
    if (!self)
        co_return;
    m_saving = false;
    m_saveButton->setEnabled(true);
    // After a failure the sheet stays open with everything typed still in it, ready for another
    // try.
    if (saved)
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close(true);
}

// --- zone -----------------------------------------------------------------------------------

OwnerPlans::OwnerPlans(OwnerProductsZone* zone, OwnerZoneContext context)
    : QObject(zone)
    , m_zone(zone)
    , m_context(std::move(context))
{
    // Starts with no plans, so the add card is on screen before any data arrives.
    setPlans({}, std::nullopt, true);
}

void OwnerPlans::setPlans(const QList<QVariantMap>& plans, std::optional<int> defaultIva, bool pricesIncludeIva)
{
    // A live refresh keeps the cards on screen when it brings the same plans in the same order
    // (often with new subscriber counts) and updates them in place: building them again was most
    // of the dashboard's relayout after each refresh.
    if (m_zone && plans == m_plans && defaultIva == m_defaultIva &&
        pricesIncludeIva == m_pricesIncludeIva &&
        m_zone->plansSection()->carousel()->cards().size() == plans.size() + 1)
        return;
    // Stored before the zone check, because showPlanModal() passes the IVA settings on to the
    // editor and the next call compares against all three.
    m_plans = plans;
    m_defaultIva = defaultIva;
    m_pricesIncludeIva = pricesIncludeIva;
    if (!m_zone)
        return;
    const QList<OwnerPlanCard*> shown = cards();
    const auto idOf = [](const QVariantMap& plan) {
        return plan.value(QStringLiteral("id")).toString();
    };
    // The extra one is the add card. An empty list always goes on to rebuild, since the add card's
    // label depends on whether there are plans.
    bool sameCards = !plans.isEmpty() && shown.size() == plans.size() &&
                     m_zone->plansSection()->carousel()->cards().size() == plans.size() + 1;
    // Cards are matched by position and id. Plans a, b arriving again with new counts are updated
    // in place; b, a or a plan without an id causes a rebuild.
    for (qsizetype i = 0; sameCards && i < plans.size(); ++i)
        sameCards = !idOf(plans[i]).isEmpty() && idOf(plans[i]) == idOf(shown[i]->plan());
    if (sameCards) {
        for (qsizetype i = 0; i < plans.size(); ++i)
            shown[i]->setPlan(plans[i], defaultIva, pricesIncludeIva);
        return;
    }
    QList<QWidget*> built;
    QPointer<OwnerPlans> self = this;
    for (const QVariantMap& plan : plans) {
        built << new OwnerPlanCard(
            plan, defaultIva, pricesIncludeIva,
            [self](const QVariantMap& p) {
                // The card hands over its current plan, so the editor opens with data from the
                // latest in-place update.
                if (self)
                    self->showPlanModal(p);
            },
            [self](const QVariantMap& p) {
                if (self)
                    fireAndForget(self->deletePlan(p), "[OwnerPlans]");
            });
    }
    built << new OwnerAddCarouselCard(OwnerPlanCard::kWidth,
                                      plans.isEmpty() ? QStringLiteral("Crea il primo piano")
                                                      : QStringLiteral("Aggiungi piano"),
                                      OwnerColors::violet, [self] {
                                          if (self)
                                              self->showPlanModal();
                                      });
    m_zone->plansSection()->carousel()->setCards(built);
}

// Only the plan cards, in carousel order; the cast leaves out the add card. setPlans() relies on
// this order to compare by index.
QList<OwnerPlanCard*> OwnerPlans::cards() const
{
    QList<OwnerPlanCard*> out;
    if (m_zone)
        for (QWidget* w : m_zone->plansSection()->carousel()->cards())
            if (auto* c = qobject_cast<OwnerPlanCard*>(w))
                out << c;
    return out;
}

QString OwnerPlans::addCardLabel() const
{
    if (m_zone)
        for (QWidget* w : m_zone->plansSection()->carousel()->cards())
            if (auto* c = qobject_cast<OwnerAddCarouselCard*>(w))
                return c->label();
    return {};
}

// Opens the editor for the given plan, or for a new one when there is none. Does nothing if the
// zone is gone or has no overlay host.
void OwnerPlans::showPlanModal(const std::optional<QVariantMap>& plan)
{
    OverlayHost* host = m_zone ? OverlayHost::of(m_zone) : nullptr;
    if (!host)
        return;
    // Decides between create and update later in sendPlan(): no value means create. It is taken
    // now, so the save does not depend on the plan still being among the cards.
    std::optional<QString> id;
    if (plan)
        id = plan->value(QStringLiteral("id")).toString();
    QPointer<OwnerPlans> self = this;
    auto* editor = new OwnerPlanEditor(plan, m_defaultIva, m_pricesIncludeIva,
                                       [self, id](const OJson& body) -> QCoro::Task<bool> {
                                           if (!self)
                                               co_return false;
                                           const bool ok = co_await self->sendPlan(id, body);
                                           co_return ok;
                                       });
    SheetOptions options;
    options.isScrollControlled = true;
    // At most 85 % of the window.
    options.maxHeight = int(m_zone->window()->height() * 0.85);
    host->openSheet(editor, AppColors::surface, options);
    m_editor = editor;
}

// Creates or updates the plan and returns whether it worked; a failed request becomes a snack and
// false instead of an exception. id and body are taken by value, so the coroutine owns them while
// it waits.
QCoro::Task<bool> OwnerPlans::sendPlan(std::optional<QString> id, OJson body)
{
    QPointer<OwnerPlans> self = this;
    auto service = m_context.container->read(ownerServiceProvider);
    auto reload = m_context.reload;
    // The snack is shown from the open editor if there is one, else from the zone. The pointer is
    // guarded because the sheet can be closed before the reply comes, in which case no snack
    // appears.
    QPointer<QWidget> context = m_editor ? static_cast<QWidget*>(m_editor) : static_cast<QWidget*>(m_zone);
    std::exception_ptr failure;
    try {
        if (id)
            co_await service->updatePlan(*id, body);
        else
            co_await service->createPlan(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && context)
            plansShowSnack(context, QStringLiteral("Errore: ") + kindMessage(failure, "[Plans]"));
        co_return false;
    }
    // Skipped if this object has gone, yet the result is still true because the plan was saved.
    if (self && reload)
        reload(true);
    co_return true;
}

// Asks first, then deletes. The plan is taken by value because the card that supplied it may be
// rebuilt while the dialog or the request is pending.
QCoro::Task<> OwnerPlans::deletePlan(QVariantMap plan)
{
    if (!m_zone)
        co_return;
    QPointer<OwnerPlans> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Elimina Piano");
    ask.message = QStringLiteral("Eliminare \"%1\"?").arg(plan.value(QStringLiteral("name")).toString());
    ask.confirmText = QStringLiteral("Elimina");
    ask.destructive = true;
    const bool yes = co_await confirm(m_zone, ask);
    // Covers both a refusal and the zone closing while the dialog was open.
    if (!self || !yes)
        co_return;
    auto service = m_context.container->read(ownerServiceProvider);
    const QString id = plan.value(QStringLiteral("id")).toString();
    std::exception_ptr failure;
    try {
        co_await service->deletePlan(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Returns before the reload, so after a failed delete the card stays where it was.
    if (failure) {
        plansShowSnack(m_zone, QStringLiteral("Errore: ") + kindMessage(failure, "[Plans]"));
        co_return;
    }
    // Forced, so the deleted plan leaves the cards at once.
    if (m_context.reload)
        m_context.reload(true);
}
