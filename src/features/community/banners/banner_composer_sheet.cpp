/*
 * Builds the sheet in which a gym composes a banner, and sends it by one of two routes. The member
 * fields (draft, category, target kind, date, time, chosen trainers) are the state: handlers
 * change them and then call refresh(), which writes them back to the widgets. publish() validates
 * the draft and either creates a community post or, for an owner's promotion, goes through
 * publishAsOffer(), which uploads the image and creates an offer. Both end in closeRequested(true)
 * on success or failed() on error. The coroutines may outlive the sheet, so each checks a QPointer
 * before touching members after a wait.
 */
#include "features/community/banners/banner_composer_sheet.h"

#include "core/net/upload_service.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/banner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/haptics.h"
#include "features/community/banners/banner_editor_panel.h"
#include "features/community/banners/offer_form_widgets.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_provider.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"
#include "kit/app_overlay.h"
#include "kit/date_picker_sheet.h"
#include "kit/form_layout.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "kit/time_picker_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* composerTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTheme::font(12, 700));
    StyledText::setTextColour(label, AppColors::textSecondary);
    return label;
}

// The parent may be null: the offer form's fields are made that way and get their parent from
// composerLabelled().
QLineEdit* composerField(const QString& hint, const QString& name, QWidget* parent)
{
    return makeThemedField(name, hint, parent);
}

// A choice box dressed as the form's fields: same fill, corners and height.
QComboBox* composerChoiceBox(const QString& name)
{
    // The box starts without a parent; composerLabelled() adopts it when it is placed under its
    // title.
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setFont(AppTheme::font(TextStyle::bodyLarge));
    box->setMinimumHeight(48);
    // Each arg() call fills the lowest markers still open, so the chain must keep this order: the
    // first takes %1 and %2, the second %3, the third %4 and %5. %2 stands twice and both places
    // get the text colour.
    box->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; color: %2; border: none; border-radius: %3px;"
                                      " padding: 0 16px; }"
                                      " QComboBox QAbstractItemView { background-color: %4; color: %2;"
                                      " selection-background-color: %5; }")
                           .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::text.name(QColor::HexArgb))
                           .arg(AppTheme::fieldRadius)
                           .arg(AppColors::surface.name(QColor::HexArgb), AppColors::primary.name(QColor::HexArgb)));
    return box;
}

// Title and field share one returned box, so hiding that box hides both. refresh() relies on this
// for the plan and trainer sections.
QWidget* composerLabelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(composerTitle(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// The accent shows only in the checked state, where %4 serves as both text and border colour and
// %5 is the same accent at 18% opacity. All five values go in with one arg() call, so the repeated
// %4 is filled in both places.
QString composerChipStyle(const QColor& accent)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                          " padding: 6px 14px; font-weight: 700; }"
                          "QPushButton:checked { color: %4; background: %5; border-color: %4; }")
        .arg(AppColors::textSecondary.name(QColor::HexArgb), AppColors::white(0.04).name(QColor::HexArgb),
             AppColors::white(0.10).name(QColor::HexArgb), accent.name(),
             AppColors::withOpacity(accent, 0.18).name(QColor::HexArgb));
}

// The exception has to end here, since the caller does not wait for this task. The container is
// kept as a pointer across the wait and must outlive the read.
QCoro::Task<> composerWarmShowcase(ProviderContainer* container)
{
    try {
        co_await container->future(pinnedShowcaseProvider(std::nullopt));
    } catch (...) {
        // Only a warm-up: the community screen reads it again.
    }
}

// A whole number typed in a field, or nothing.
std::optional<qint64> composerWholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// The default object holds two empty functions. Both users test the function before calling it and
// throw inside their own try block, so an uninstalled function follows the same path as a failed
// request.
const Provider<BannerOfferTargets> bannerOfferTargetsProvider{
    QStringLiteral("bannerOfferTargetsProvider"),
    [](ProviderContainer&) { return std::make_shared<BannerOfferTargets>(); }};

// Both functions are filled by default, and chooseDate() and chooseTime() call them without a
// test. A replacement must therefore supply both.
const Provider<BannerSchedulePickers> bannerSchedulePickersProvider{
    QStringLiteral("bannerSchedulePickersProvider"), [](ProviderContainer&) {
        auto pickers = std::make_shared<BannerSchedulePickers>();
        // The application's own pickers (the date picker takes its range first).
        pickers->pickDate = [](QWidget* context, QDate initial, QDate first, QDate last) {
            return pickCalendarDate(context, first, initial, last);
        };
        pickers->pickTime = pickTimeDialog;
        return pickers;
    }};

// The invalidation comes before the read, otherwise the warm-up could be answered with the
// showcase held from before the change. Invalidating by the provider's name, not by one key, is
// what reaches every gym's entry.
void refreshPromotedPosts(ProviderContainer& container)
{
    container.invalidate(pinnedShowcaseProvider.name);
    container.invalidate(communityFeedProvider.name);
    fireAndForget(composerWarmShowcase(&container), "[Banner]");
}

// The chip text labels the selector and the pill text labels the banner. postType is the value
// sent with a post and need not match the enumerator: challenge is posted as "quest". The switch
// has no default branch, so a compiler can warn when a new category is left out.
BannerCategoryInfo bannerCategoryInfo(BannerCategory category)
{
    switch (category) {
    case BannerCategory::promo:
        return {QStringLiteral("Promo"), QStringLiteral("PROMO"), BannerPalette::promo,
                QStringLiteral("Sconti e offerte applicate a piani o sessioni con i trainer."), QString()};
    case BannerCategory::event:
        return {QStringLiteral("Evento"), QStringLiteral("EVENTO"), BannerPalette::event,
                QStringLiteral("Lezioni, workshop o gare con data, orario e luogo opzionali."),
                QStringLiteral("event")};
    case BannerCategory::news:
        return {QStringLiteral("News"), QStringLiteral("NEWS"), AppColors::primary,
                QStringLiteral("Annunci e aggiornamenti della palestra (orari, novità, comunicazioni)."),
                QStringLiteral("news")};
    case BannerCategory::challenge:
        return {QStringLiteral("Sfida"), QStringLiteral("SFIDA"), BannerPalette::challenge,
                QStringLiteral("Sfide a tempo per coinvolgere la community, con obiettivi e premi."),
                QStringLiteral("quest")};
    }
    return {};
}

// The constructor builds the chips once from this list and starts on its first entry: promo for an
// owner, event for anyone else. If the order changes here, the starting category there has to
// follow.
QList<BannerCategory> availableBannerCategories(bool owner)
{
    QList<BannerCategory> out;
    if (owner)
        out << BannerCategory::promo;
    out << BannerCategory::event << BannerCategory::news << BannerCategory::challenge;
    return out;
}

// The target kind matters only for promo. With "plan" the list is none, offerDetail,
// offerCheckout, gymProfile; with "trainer" bookTrainer takes the place of offerCheckout; "mixed"
// has both. Checkout is thus offered only where the offer includes plans, and booking only where
// it includes trainers.
QList<BannerCtaTarget> availableBannerTargets(BannerCategory category, const QString& targetKind)
{
    switch (category) {
    case BannerCategory::event:
        return {BannerCtaTarget::none, BannerCtaTarget::eventRsvp, BannerCtaTarget::gymProfile};
    case BannerCategory::news:
    case BannerCategory::challenge:
        return {BannerCtaTarget::none, BannerCtaTarget::offers, BannerCtaTarget::gymProfile};
    case BannerCategory::promo: {
        QList<BannerCtaTarget> out{BannerCtaTarget::none, BannerCtaTarget::offerDetail};
        if (targetKind == QLatin1String("plan") || targetKind == QLatin1String("mixed"))
            out << BannerCtaTarget::offerCheckout;
        if (targetKind == QLatin1String("trainer") || targetKind == QLatin1String("mixed"))
            out << BannerCtaTarget::bookTrainer;
        out << BannerCtaTarget::gymProfile;
        return out;
    }
    }
    return {BannerCtaTarget::none};
}

// Builds every section for every role and lets refresh() decide what is visible, so the widget
// pointers can be used without null tests afterwards. The order matters in two places: the
// category is set before the editor is given its options, and loading and refreshing come last.
BannerComposerSheet::BannerComposerSheet(ProviderContainer& container, QWidget* parent)
    : DraggableSheetFrame(openStop, lowStop, highStop, parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("bannerComposer"));
    m_category = isOwner() ? BannerCategory::promo : BannerCategory::event;

    // This has to come before the local variable named body further down, which hides the base
    // class method of the same name for the rest of the constructor.
    QVBoxLayout* outer = body();
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 8, 4);
    auto* title = new QLabel(QStringLiteral("Crea banner"), this);
    title->setFont(AppTheme::font(18, 800));
    header->addWidget(title, 1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("composerClose"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    header->addWidget(m_close);
    outer->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(14);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* info = new QLabel(
        QStringLiteral("Il banner è visibile solo nella community della tua palestra, non nel feed globale."), body);
    info->setWordWrap(true);
    info->setObjectName(QStringLiteral("composerInfo"));
    info->setStyleSheet(QStringLiteral("QLabel#composerInfo { color: %1; background: %2; border-radius: 12px; padding: 10px; }")
                            .arg(AppColors::textSecondary.name(QColor::HexArgb),
                                 AppColors::withOpacity(AppColors::info, 0.12).name(QColor::HexArgb)));
    column->addWidget(info);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (BannerCategory c : availableBannerCategories(isOwner())) {
        const BannerCategoryInfo about = bannerCategoryInfo(c);
        auto* chip = new QPushButton(about.chip, body);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(composerChipStyle(about.accent));
        // refresh() reads this number back to find out which chip stands for the current category.
        chip->setProperty("category", int(c));
        // A click on a checkable button flips it by itself, so pressing the chosen chip would
        // leave it unchecked. selectCategory() ends in refresh(), which checks the right chip
        // again.
        connect(chip, &QPushButton::clicked, this, [this, c] { selectCategory(c); });
        chips->addWidget(chip);
        m_categoryChips.append(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    m_description = new QLabel(body);
    m_description->setWordWrap(true);
    StyledText::setTextColour(m_description, AppColors::textSecondary);
    column->addWidget(m_description);

    // The promotion's offer form.
    m_offerSpinner = new QLabel(QStringLiteral("Caricamento…"), body);
    column->addWidget(m_offerSpinner);
    m_offerForm = new QWidget(body);
    auto* form = new QVBoxLayout(m_offerForm);
    form->setContentsMargins(0, 0, 0, 8);
    form->setSpacing(12);
    m_targetPicker = new OfferTargetPicker(m_targetKind);
    form->addWidget(composerLabelled(QStringLiteral("Tipo Offerta"), m_targetPicker, m_offerForm));
    connect(m_targetPicker, &OfferTargetPicker::targetChanged, this, [this](const QString& k) { setTargetKind(k); });
    m_planBox = composerChoiceBox(QStringLiteral("composerPlan"));
    m_planSection = composerLabelled(QStringLiteral("Applica al Piano"), m_planBox, m_offerForm);
    form->addWidget(m_planSection);
    // activated fires for a choice made by the user, not when the list is filled from code, so
    // loading the plans leaves m_planId alone. The first row, "Tutti i Piani", carries an invalid
    // QVariant and so turns into nullopt, meaning no single plan.
    connect(m_planBox, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_planBox->itemData(index);
        m_planId = id.isValid() && !id.isNull() ? std::optional<QString>(id.toString()) : std::nullopt;
    });
    m_trainers = new TrainerMultiSelect;
    m_trainerSection = composerLabelled(QStringLiteral("Trainer Inclusi"), m_trainers, m_offerForm);
    form->addWidget(m_trainerSection);
    connect(m_trainers, &TrainerMultiSelect::toggled, this, [this](const QString& id) { toggleTrainer(id); });
    auto* row1 = new QHBoxLayout;
    m_discountType = composerChoiceBox(QStringLiteral("composerDiscountType"));
    // The second argument is the item's data, which publishAsOffer() sends as discount_type. The
    // visible label can be reworded without touching the request, but the data string cannot.
    m_discountType->addItem(QStringLiteral("Percentuale (%)"), QStringLiteral("percent"));
    m_discountType->addItem(QStringLiteral("Importo Fisso (€)"), QStringLiteral("fixed"));
    row1->addWidget(composerLabelled(QStringLiteral("Tipo Sconto"), m_discountType, m_offerForm), 1, Qt::AlignTop);
    m_discount = composerField(QStringLiteral("es. 20"), QStringLiteral("composerDiscount"), nullptr);
    row1->addWidget(composerLabelled(QStringLiteral("Valore Sconto"), m_discount, m_offerForm), 1, Qt::AlignTop);
    form->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    m_duration = composerField(QStringLiteral("1"), QStringLiteral("composerDuration"), nullptr);
    // The preset equals the fallback used when the field is cleared or unreadable, so both cases
    // ask for one month.
    m_duration->setText(QStringLiteral("1"));
    row2->addWidget(composerLabelled(QStringLiteral("Durata (mesi)"), m_duration, m_offerForm), 1, Qt::AlignTop);
    m_coupon = composerField(QStringLiteral("es. SUMMER50"), QStringLiteral("composerCoupon"), nullptr);
    row2->addWidget(composerLabelled(QStringLiteral("Codice Coupon"), m_coupon, m_offerForm), 1, Qt::AlignTop);
    form->addLayout(row2);
    // "Illimitato" is only the placeholder. The text stays empty, and an empty limit leaves
    // max_redemptions out of the offer.
    m_limit = composerField(QStringLiteral("Illimitato"), QStringLiteral("composerLimit"), nullptr);
    form->addWidget(composerLabelled(QStringLiteral("Limite Utilizzo"), m_limit, m_offerForm));
    column->addWidget(m_offerForm);

    // The banner itself.
    const BannerCategoryInfo about = bannerCategoryInfo(m_category);
    BannerEditorOptions options;
    // An edit in the panel comes back through this callback, so the sheet's own widgets are
    // brought up to date without the panel knowing about them.
    options.onChanged = [this] { refresh(); };
    options.categoryLabel = about.pill;
    options.categoryAccent = about.accent;
    options.ctaTargets = availableBannerTargets(m_category, m_targetKind);
    m_editor = new BannerEditorPanel(m_container, m_draft, options, body);
    column->addWidget(m_editor);

    // The event schedule.
    m_schedule = new QWidget(body);
    auto* schedule = new QVBoxLayout(m_schedule);
    schedule->setContentsMargins(0, 0, 0, 0);
    schedule->setSpacing(8);
    schedule->addWidget(composerTitle(QStringLiteral("QUANDO (opzionale)"), m_schedule));
    auto* when = new QHBoxLayout;
    // Captures the layout by reference, so it may be used only while the constructor runs. It also
    // adds each chip to the row at once, which is why every clear button is created right after
    // its chip.
    auto chip = [&](const QString& name) {
        auto* b = new QPushButton(m_schedule);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(composerChipStyle(BannerPalette::event));
        when->addWidget(b);
        return b;
    };
    m_dateChip = chip(QStringLiteral("eventDate"));
    m_clearDateButton = new QPushButton(QStringLiteral("✕"), m_schedule);
    m_clearDateButton->setFlat(true);
    when->addWidget(m_clearDateButton);
    m_timeChip = chip(QStringLiteral("eventTime"));
    m_clearTimeButton = new QPushButton(QStringLiteral("✕"), m_schedule);
    m_clearTimeButton->setFlat(true);
    when->addWidget(m_clearTimeButton);
    when->addStretch(1);
    schedule->addLayout(when);
    connect(m_dateChip, &QPushButton::clicked, this, [this] { fireAndForget(chooseDate(), "[BannerComposer]"); });
    connect(m_timeChip, &QPushButton::clicked, this, [this] { fireAndForget(chooseTime(), "[BannerComposer]"); });
    connect(m_clearDateButton, &QPushButton::clicked, this, [this] { clearDate(); });
    connect(m_clearTimeButton, &QPushButton::clicked, this, [this] { clearTime(); });
    m_scheduleNote = new QLabel(m_schedule);
    m_scheduleNote->setWordWrap(true);
    StyledText::setTextColour(m_scheduleNote, AppColors::textSecondary);
    schedule->addWidget(m_scheduleNote);
    schedule->addWidget(composerTitle(QStringLiteral("LUOGO (opzionale)"), m_schedule));
    m_place = composerField(QStringLiteral("Es. Sala Pesi, Via Roma 12"), QStringLiteral("eventPlace"), m_schedule);
    schedule->addWidget(m_place);
    column->addWidget(m_schedule);

    m_publish = new PrimaryButton(QStringLiteral("Pubblica banner"), [this] {
        fireAndForget(publish(), "[BannerComposer]");
    }, body);
    m_publish->setObjectName(QStringLiteral("composerPublish"));
    m_publish->setIconName(QStringLiteral("send"));
    m_publish->setFullWidth(true);
    m_publish->setFixedHeight(48);
    column->addWidget(m_publish);
    column->addStretch(1);

    // A QCoro task runs at once up to its first wait. With no loader installed it never waits and
    // reaches its own refresh() inside this call, so every widget must exist by now. Other roles
    // never see the offer form and skip the request.
    if (isOwner())
        fireAndForget(loadOfferOptions(), "[BannerComposer]");
    refresh();
}

BannerComposerSheet::~BannerComposerSheet() = default;

bool BannerComposerSheet::isOwner() const
{
    const std::shared_ptr<AuthNotifier> auth = m_container.read(authProvider);
    return auth->state().role() == Role::owner;
}

// Selects both the form that refresh() shows and the route publish() takes, so the two cannot
// disagree. The role is read again on each call and not kept from construction.
bool BannerComposerSheet::isOfferMode() const
{
    return m_category == BannerCategory::promo && isOwner();
}

// Only the editor's pill, accent and targets are replaced. A date, place or discount already
// entered is kept while its section is hidden and is there again on return; publish() sends the
// schedule only for an event.
void BannerComposerSheet::selectCategory(BannerCategory category)
{
    m_category = category;
    const BannerCategoryInfo about = bannerCategoryInfo(category);
    m_editor->setCategory(about.pill, about.accent);
    m_editor->setCtaTargets(availableBannerTargets(category, m_targetKind));
    refresh();
}

// Choosing "plan" drops the chosen trainers, so going from "mixed" to "plan" and back starts with
// none. A chosen plan is kept when switching to "trainer", and publishAsOffer() leaves it out for
// that kind.
void BannerComposerSheet::setTargetKind(const QString& kind)
{
    m_targetKind = kind;
    if (kind == QLatin1String("plan"))
        m_chosenTrainers.clear();
    m_editor->setCtaTargets(availableBannerTargets(m_category, m_targetKind));
    refresh();
}

// The set held here is the authority on the selection. refresh() passes it to the list widget, so
// a toggle made from code shows in the same way as a click.
void BannerComposerSheet::toggleTrainer(const QString& id)
{
    if (m_chosenTrainers.contains(id))
        m_chosenTrainers.remove(id);
    else
        m_chosenTrainers.insert(id);
    refresh();
}

// Fills the plan box and the trainer list for the offer form. Entries that are not JSON objects
// are skipped, and a missing "plans" or "trainers" key reads as an empty array.
QCoro::Task<> BannerComposerSheet::loadOfferOptions()
{
    // The user may close the sheet while the request runs. The QPointer then becomes null, and the
    // lists collected in local variables are simply dropped.
    QPointer<BannerComposerSheet> self(this);
    const std::shared_ptr<BannerOfferTargets> targets = m_container.read(bannerOfferTargetsProvider);
    QList<QVariantMap> plans;
    QList<QVariantMap> trainers;
    try {
        if (!targets->loadOfferOptions)
            throw std::runtime_error("no offer options");
        const QJsonObject bundle = co_await targets->loadOfferOptions();
        for (const QJsonValue& v : bundle.value(QStringLiteral("plans")).toArray())
            if (v.isObject())
                plans.append(v.toObject().toVariantMap());
        for (const QJsonValue& v : bundle.value(QStringLiteral("trainers")).toArray())
            if (v.isObject())
                trainers.append(v.toObject().toVariantMap());
    } catch (...) {
        // The exception may come after some rows were read, so both lists are emptied to avoid
        // showing half a result.
        plans.clear();
        trainers.clear();
    }
    if (!self)
        co_return;
    m_plans = plans;
    m_trainerRows = trainers;
    // Set after a failure too. Otherwise the loading text would stay for good and the promotion
    // form would never appear.
    m_optionsLoaded = true;
    m_planBox->clear();
    m_planBox->addItem(QStringLiteral("Tutti i Piani"), QVariant());
    for (const QVariantMap& plan : m_plans)
        m_planBox->addItem(plan.value(QStringLiteral("name")).toString(), plan.value(QStringLiteral("id")).toString());
    m_trainers->setTrainers(m_trainerRows);
    refresh();
}

// Derives every visible detail from the member fields and keeps no state of its own, so it can be
// called at any time after construction. Any code that changes one of those fields must call it,
// or the sheet goes on showing the old value.
void BannerComposerSheet::refresh()
{
    for (QPushButton* chip : m_categoryChips)
        chip->setChecked(BannerCategory(chip->property("category").toInt()) == m_category);
    m_description->setText(bannerCategoryInfo(m_category).description);
    const bool offer = isOfferMode();
    m_offerSpinner->setVisible(offer && !m_optionsLoaded);
    m_offerForm->setVisible(offer && m_optionsLoaded);
    m_targetPicker->setSelectedTarget(m_targetKind);
    m_planSection->setVisible(m_targetKind == QLatin1String("plan") || m_targetKind == QLatin1String("mixed"));
    m_trainerSection->setVisible(m_targetKind == QLatin1String("trainer") || m_targetKind == QLatin1String("mixed"));
    m_trainers->setSelectedIds(m_chosenTrainers);
    m_schedule->setVisible(m_category == BannerCategory::event);

    m_dateChip->setText(m_date ? m_date->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Scegli una data"));
    m_dateChip->setChecked(m_date.has_value());
    m_clearDateButton->setVisible(m_date.has_value());
    m_timeChip->setText(m_time ? m_time->toString(QStringLiteral("HH:mm")) : QStringLiteral("Aggiungi un orario"));
    m_timeChip->setChecked(m_time.has_value());
    // A time without a date has no meaning here, so the time chip stays disabled until a date is
    // chosen.
    m_timeChip->setEnabled(m_date.has_value());
    m_clearTimeButton->setVisible(m_time.has_value());
    m_scheduleNote->setVisible(m_date.has_value());
    m_scheduleNote->setText(
        m_time ? QStringLiteral("I partecipanti potranno aggiungere l'evento al loro calendario automaticamente.")
               : QStringLiteral("Senza orario, l'evento sarà aggiunto al calendario come \"tutto il giorno\"."));

    // While publishing, the button keeps the progress label from setPublishing(); an edit made
    // meanwhile must not overwrite it.
    if (!m_publishing)
        m_publish->setLabel(offer ? QStringLiteral("Pubblica offerta") : QStringLiteral("Pubblica banner"));
}

// Opens on the date already chosen, or on today. The range offered runs from yesterday to 730 days
// ahead. The shared pointer to the pickers is held in the coroutine, so the function stays alive
// while its dialog is open.
QCoro::Task<> BannerComposerSheet::chooseDate()
{
    QPointer<BannerComposerSheet> self(this);
    const std::shared_ptr<BannerSchedulePickers> pickers = m_container.read(bannerSchedulePickersProvider);
    const QDate today = QDate::currentDate();
    const std::optional<QDate> picked =
        co_await pickers->pickDate(this, m_date.value_or(today), today.addDays(-1), today.addDays(730));
    // A dismissed picker returns nothing and leaves the earlier date in place.
    if (!self || !picked)
        co_return;
    m_date = picked;
    refresh();
}

// Works only once a date is set, and opens on the time already chosen or on 18:00.
QCoro::Task<> BannerComposerSheet::chooseTime()
{
    if (!m_date)
        co_return;
    QPointer<BannerComposerSheet> self(this);
    const std::shared_ptr<BannerSchedulePickers> pickers = m_container.read(bannerSchedulePickersProvider);
    const std::optional<QTime> picked = co_await pickers->pickTime(this, m_time.value_or(QTime(18, 0)));
    // The date is tested again because it may have been cleared while the picker was open; storing
    // a time then would break the rule that m_time is set only together with m_date. self must be
    // tested first, as m_date belongs to the sheet.
    if (!self || !picked || !m_date)
        co_return;
    m_time = picked;
    refresh();
}

// The time goes with the date, which keeps the rule that no time exists without one.
void BannerComposerSheet::clearDate()
{
    m_date.reset();
    m_time.reset();
    refresh();
}

void BannerComposerSheet::clearTime()
{
    m_time.reset();
    refresh();
}

// Without an overlay host above the sheet only the haptic tick is given and the text is not shown.
void BannerComposerSheet::toast(const QString& text)
{
    Haptics::light();
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, 4000);
}

void BannerComposerSheet::setPublishing(bool publishing)
{
    // The flag has to change before refresh() runs below. When it is true, refresh() leaves the
    // progress label alone; when it is false, refresh() puts the normal label back.
    m_publishing = publishing;
    if (publishing)
        m_publish->setLabel(QStringLiteral("Pubblicazione…"));
    m_publish->setLoading(publishing);
    refresh();
}

// Publishing is switched off first in either case, so the user can correct the draft and try
// again. An unverified email opens the verification sheet in place of the error message. Callers
// must have checked that the sheet still exists.
void BannerComposerSheet::failed(const std::exception_ptr& error)
{
    setPublishing(false);
    if (isEmailNotVerifiedError(error)) {
        fireAndForget(showEmailVerificationRequiredSheet(m_container, this), "[BannerComposer]");
        return;
    }
    toast(QStringLiteral("Errore: ") + kindMessage(error, "[Banner]"));
}

// The checks run in a fixed order, each stopping with its own message: headline first, then image.
// They come before the publishing state is switched on, so a rejected draft has nothing to undo.
QCoro::Task<> BannerComposerSheet::publish()
{
    // A second press while a request is running is ignored. Both routes set the flag before their
    // first wait, so no second call can slip in between.
    if (m_publishing)
        co_return;
    const QString headline = m_draft.headline.trimmed();
    if (headline.isEmpty()) {
        toast(QStringLiteral("Headline obbligatorio"));
        co_return;
    }
    if (!m_draft.hasImage()) {
        toast(QStringLiteral("Scegli un'immagine di sfondo"));
        co_return;
    }
    // This branch comes before setPublishing(true) because publishAsOffer() has checks of its own
    // and sets the state once they pass. When it returns the sheet may be gone, so nothing but the
    // return may follow.
    if (isOfferMode()) {
        co_await publishAsOffer(headline);
        co_return;
    }
    setPublishing(true);
    QPointer<BannerComposerSheet> self(this);
    const BannerCategory category = m_category;
    CommunityPostOptions o;
    // Schedule fields are filled only for an event, and each only if given. The date is sent year
    // first, unlike on the chip: 5 March 2030 shows as "05/03/2030" and is sent as "2030-03-05". A
    // time is sent only along with a date.
    if (category == BannerCategory::event) {
        o.eventTitle = headline;
        if (m_date)
            o.eventDate = m_date->toString(QStringLiteral("yyyy-MM-dd"));
        if (m_date && m_time)
            o.eventTime = m_time->toString(QStringLiteral("HH:mm"));
        const QString place = m_place->text().trimmed();
        if (!place.isEmpty())
            o.eventLocation = place;
    }
    o.bannerHeadline = headline;
    o.bannerSubhead = m_draft.subhead;
    o.bannerCtaLabel = m_draft.ctaLabel;
    o.bannerCtaTarget = m_draft.ctaTarget;
    o.bannerTextColor = m_draft.hexTextColor();
    o.bannerOverlayOpacity = m_draft.overlayOpacity;
    o.bannerImageFocalX = m_draft.imageFocalX;
    o.bannerImageFocalY = m_draft.imageFocalY;
    o.bannerImageZoom = m_draft.imageZoom;
    if (m_draft.imageBytes && !m_draft.imageBytes->isEmpty()) {
        o.imageBytes = m_draft.imageBytes;
        // The post's image needs a name to be uploaded at all.
        o.imageFilename = m_draft.imageFilename.value_or(QStringLiteral("banner.jpg"));
    }
    const QString postType = bannerCategoryInfo(category).postType;
    const std::shared_ptr<ClientCommunityOps> ops = m_container.read(clientCommunityOpsProvider);
    std::exception_ptr error;
    try {
        co_await ops->createCommunityPost(headline, postType, true, o);
    } catch (...) {
        // The error is kept and handled after the try block, so that the check for a destroyed
        // sheet comes before failed(), which uses members.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        failed(error);
        co_return;
    }
    Q_EMIT closeRequested(true);
}

// The headline is taken by value because the coroutine needs it after its waits. Runs its own
// checks, copies all it needs out of the widgets, uploads the image if there is one, and then
// creates the offer.
QCoro::Task<> BannerComposerSheet::publishAsOffer(QString headline)
{
    bool readable = false;
    double discount = m_discount->text().trimmed().toDouble(&readable);
    if (!readable || !std::isfinite(discount))
        discount = 0;
    if (discount <= 0) {
        toast(QStringLiteral("Inserisci un valore di sconto"));
        co_return;
    }
    // Codes are sent in capitals without outer spaces: " summer50 " becomes "SUMMER50".
    const QString coupon = m_coupon->text().toUpper().trimmed();
    if (coupon.isEmpty()) {
        toast(QStringLiteral("Inserisci un codice coupon"));
        co_return;
    }
    const bool withTrainers = m_targetKind == QLatin1String("trainer") || m_targetKind == QLatin1String("mixed");
    const bool withPlan = m_targetKind == QLatin1String("plan") || m_targetKind == QLatin1String("mixed");
    // Trainers are required for "trainer" and "mixed", while a plan never is: no chosen plan
    // stands for all of them.
    if (withTrainers && m_chosenTrainers.isEmpty()) {
        toast(QStringLiteral("Seleziona almeno un trainer"));
        co_return;
    }
    setPublishing(true);
    QPointer<BannerComposerSheet> self(this);
    // From here to the try block everything the request needs is copied out of the sheet, the
    // container reference included. The upload and the creation can then finish after the sheet is
    // destroyed.
    ProviderContainer& container = m_container;
    const BannerDraft draft = m_draft;
    const QString targetKind = m_targetKind;
    const std::optional<QString> planId = withPlan ? m_planId : std::nullopt;
    QStringList trainerIds;
    if (withTrainers) {
        // In list order, so the body is the same for the same choice.
        for (const QVariantMap& t : m_trainerRows) {
            const QString id = t.value(QStringLiteral("id")).toString();
            if (m_chosenTrainers.contains(id) && !trainerIds.contains(id))
                trainerIds << id;
        }
        // Chosen ids without a loaded row are added at the end, so none is lost. With rows a, b, c
        // and the choice {c, a, x}, the result is a, c, x.
        for (const QString& id : m_chosenTrainers)
            if (!trainerIds.contains(id))
                trainerIds << id;
    }
    const QString durationText = m_duration->text();
    const QString limitText = m_limit->text();
    const QString discountType = m_discountType->currentData().toString();
    const std::shared_ptr<BannerOfferTargets> targets = container.read(bannerOfferTargetsProvider);
    std::exception_ptr error;
    try {
        // The upload comes first because the offer carries the address of the stored image. If it
        // throws, no offer is created. Without new bytes, the address already in the draft is
        // used.
        std::optional<QString> imageUrl = draft.imageUrl;
        if (draft.imageBytes && !draft.imageBytes->isEmpty()) {
            const BannerUploadType type = bannerUploadType(draft.imageFilename);
            UploadService uploads(container.read(apiClientProvider));
            const DirectUploadResult stored = co_await uploads.uploadToStorage(
                *draft.imageBytes, type.contentType, type.ext, QStringLiteral("community_post"));
            imageUrl = stored.publicUrl;
        }
        OJson body = OJson::object();
        body.set(QStringLiteral("title"), headline);
        if (draft.subhead && !draft.subhead->trimmed().isEmpty())
            body.set(QStringLiteral("description"), draft.subhead->trimmed());
        body.set(QStringLiteral("discount_type"), discountType);
        body.set(QStringLiteral("discount_value"), discount);
        // "3" gives 3; an empty field or "1.5" gives 1.
        body.set(QStringLiteral("discount_duration_months"), composerWholeNumber(durationText).value_or(1));
        body.set(QStringLiteral("coupon_code"), coupon);
        // The key is always present, with an explicit null when no single plan applies.
        body.set(QStringLiteral("plan_id"), planId ? OJson(*planId) : OJson());
        body.set(QStringLiteral("offer_target"), targetKind);
        body.set(QStringLiteral("publish_to_feed"), true);
        body.set(QStringLiteral("is_active"), true);
        OJson trainers = OJson::array();
        for (const QString& id : trainerIds)
            trainers.append(OJson::object({{QStringLiteral("trainer_id"), id}, {QStringLiteral("trainer_offering_id"), nullptr}}));
        body.set(QStringLiteral("trainers"), trainers);
        // Three outcomes: an empty field leaves the key out, "50" sends 50, and text that is not a
        // whole number sends null.
        if (!limitText.isEmpty()) {
            const std::optional<qint64> limit = composerWholeNumber(limitText);
            body.set(QStringLiteral("max_redemptions"), limit ? OJson(*limit) : OJson());
        }
        // Turns a missing value into JSON null and keeps an empty string as a string. The banner
        // keys are therefore always present, unlike description above, which is left out when the
        // subhead is blank.
        auto text = [](const std::optional<QString>& v) { return v ? OJson(*v) : OJson(); };
        body.set(QStringLiteral("banner_headline"), headline);
        body.set(QStringLiteral("banner_subhead"), text(draft.subhead));
        body.set(QStringLiteral("banner_cta_label"), text(draft.ctaLabel));
        body.set(QStringLiteral("banner_cta_target"), text(draft.ctaTarget));
        body.set(QStringLiteral("banner_text_color"), draft.hexTextColor());
        body.set(QStringLiteral("banner_overlay_opacity"), draft.overlayOpacity);
        body.set(QStringLiteral("banner_image_focal_x"), draft.imageFocalX);
        body.set(QStringLiteral("banner_image_focal_y"), draft.imageFocalY);
        body.set(QStringLiteral("banner_image_zoom"), draft.imageZoom);
        body.set(QStringLiteral("banner_image_url"), text(imageUrl));
        if (!targets->createOffer)
            throw UserFacingError(QStringLiteral("offerte non disponibili"));
        co_await targets->createOffer(body);
    } catch (...) {
        error = std::current_exception();
    }
    // Comes before the check for the sheet: once the offer exists, the cached posts are out of
    // date even if the sheet was closed meanwhile. It uses the local container reference for that
    // reason.
    if (!error)
        refreshPromotedPosts(container);
    if (!self)
        co_return;
    if (error) {
        failed(error);
        co_return;
    }
    Q_EMIT closeRequested(true);
}

// The sheet is created without a parent and handed to showAppBottomSheet(). Its closeRequested
// signal is passed to the surrounding AppSheet, whose answer ends the wait. An invalid answer
// means it was dismissed without that signal and is returned as nullopt, so callers can tell it
// from an explicit false.
QCoro::Task<std::optional<bool>> showBannerComposerSheet(ProviderContainer& container, QWidget* context)
{
    auto* sheet = new BannerComposerSheet(container);
    QObject::connect(sheet, &BannerComposerSheet::closeRequested, sheet, [sheet](bool published) {
        if (AppSheet* host = AppSheet::of(sheet))
            host->close(published);
    });
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant answer = co_await showAppBottomSheet(context, sheet, BannerPalette::sheet, options);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool();
}
