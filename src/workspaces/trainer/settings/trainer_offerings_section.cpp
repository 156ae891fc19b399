/*
 * Lists the trainer's subscription plans and creates, changes or deletes them through an editor in
 * a bottom sheet. The section keeps the last list it received and draws its tiles from it; it
 * loads at construction, whenever the app resumes and after a successful write. The editor works
 * on its own copy of one plan, or on none for a new one, checks the input, awaits the service and
 * closes its sheet. Editor and section can each be destroyed while a call is awaited, so they
 * reach each other and themselves through QPointer.
 */
#include "workspaces/trainer/settings/trainer_offerings_section.h"

#include "core/net/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "core/utils/number_parse.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A plan counts as active unless is_active is the boolean false; a missing value or a number such
// as 0 also reads as active.
bool offeringIsActive(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("is_active"));
    return v.isBool() ? v.toBool() : true;
}

int offeringSubscribers(const QJsonObject& o)
{
    return int(o.value(QStringLiteral("active_subscribers")).toDouble(0));
}

QString offeringId(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("id"));
    // A numeric id becomes plain digits, 42.0 giving "42", while a text id is passed on as it is.
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString();
}

// The text shown for a rejected write: the answer's detail, else "Errore: " and the error.
QString offeringErrorDetail(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // An ApiError with an empty detail falls out of the try just as other exceptions do and
        // gets the general text below.
        if (!e.detail().isEmpty())
            return e.detail();
    } catch (...) {
    }
    return QStringLiteral("Errore: ") + trainerui::errorText(error);
}

// The sheet is given a transparent colour because the editor paints its own surface with rounded
// top corners.
QCoro::Task<> openOfferingSheet(QWidget* context, QWidget* content)
{
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, content, Qt::transparent, options);
}

} // namespace

namespace offerings {

// The first text of a pair is the value stored in the plan and used in the chip's object name;
// intervalSuffix must know the same values.
QList<std::pair<QString, QString>> intervals()
{
    return {{QStringLiteral("monthly"), QStringLiteral("Mensile")},
            {QStringLiteral("trimester"), QStringLiteral("Trimestrale")},
            {QStringLiteral("quadrimester"), QStringLiteral("Quadrimestrale")},
            {QStringLiteral("yearly"), QStringLiteral("Annuale")}};
}

QString intervalSuffix(const QString& interval)
{
    if (interval == QLatin1String("monthly"))
        return QStringLiteral("/mese");
    if (interval == QLatin1String("trimester"))
        return QStringLiteral("/trim.");
    if (interval == QLatin1String("quadrimester"))
        return QStringLiteral("/quadr.");
    if (interval == QLatin1String("yearly"))
        return QStringLiteral("/anno");
    // For an unknown interval the tile shows the price with nothing after it.
    return {};
}

// Returns the refusal to show, or nullopt when the input may be sent. An unreadable price and "0"
// get the first message, "0.3" passes that test and gets the second, and "0.5" is accepted. save
// relies on nullopt meaning that the price can be parsed.
std::optional<QString> validationError(const QString& title, const QString& priceText)
{
    const std::optional<double> price = parseDecimal(priceText.trimmed());
    if (title.trimmed().isEmpty() || !price || *price <= 0)
        return QStringLiteral("Titolo e prezzo sono obbligatori");
    if (*price < 0.5)
        return QStringLiteral("Il prezzo minimo è €0,50");
    return std::nullopt;
}

} // namespace offerings

// OfferingsSection

OfferingsSection::OfferingsSection(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("offeringsSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_listBox = new QWidget(this);
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    col->addWidget(m_listBox);
    auto* add = trainerui::outlinedButton(QStringLiteral("+  Nuovo Piano"), AppColors::primary, this);
    add->setObjectName(QStringLiteral("newOffering"));
    connect(add, &QPushButton::clicked, this, [this] { showEditor(); });
    col->addWidget(add);

    QPointer<OfferingsSection> self(this);
    // A resume reloads without setting m_loading, so the tiles stay visible until the answer
    // arrives. The connection ends with the section, which is its context object.
    connect(m_ref.read(appLifecycleProvider).get(), &AppLifecycle::resumed, this, [self] {
        if (self)
            fireAndForget(self->load(), "[Offerings]");
    });
    // The first draw comes before the request, so the section is not blank while it waits.
    rebuild();
    fireAndForget(load(), "[Offerings]");
}

QCoro::Task<> OfferingsSection::load()
{
    QPointer<OfferingsSection> self(this);
    // Tickets number the requests in the order they start, which need not be the order in which
    // they end.
    const quint64 ticket = ++m_loadTicket;
    std::optional<QJsonArray> list;
    try {
        list = co_await m_ref.read(trainerServiceProvider)->getMyOfferings();
    } catch (...) {
        list.reset();
    }
    // The section may have been destroyed during the wait; from here on its members are used.
    if (!self)
        co_return;
    // A failed reload keeps what is shown; an answer older than one already shown is dropped.
    if (list && ticket >= m_shownTicket) {
        // The mark moves only on success. If request 2 is shown first, the answer to 1 is dropped
        // as 1 < 2; if 2 fails, a later answer to 1 is still taken.
        m_shownTicket = ticket;
        m_offerings = list;
    } else if (!list && !m_offerings) {
        // When nothing has ever loaded, a failure leaves an empty list, which is drawn as the card
        // for no plans.
        m_offerings = QJsonArray();
    }
    // This part runs for dropped and failed answers as well, so loaded marks the end of a request
    // and not the arrival of new data.
    m_loading = false;
    rebuild();
    Q_EMIT loaded();
}

void OfferingsSection::rebuild()
{
    // takeAt only detaches the item; the widget still belongs to m_listBox and would stay visible
    // if it were not deleted as well. It has to be read from the item before the item goes.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_loading) {
        auto* ring = new ProgressRing(20, 2, AppColors::primary, m_listBox);
        ring->setContentsMargins(0, 16, 0, 16);
        m_list->addWidget(ring, 0, Qt::AlignHCenter);
        return;
    }
    if (!m_offerings || m_offerings->isEmpty()) {
        auto* card = new QWidget(m_listBox);
        trainerui::styleCard(card, QStringLiteral("offeringsEmpty"), AppColors::white(0.08));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(16, 16, 16, 16);
        auto* t = StyledText::label(QStringLiteral("Nessun piano creato"), 14, 600, AppColors::text,
                                    card, StyledText::Option::wrap);
        t->setAlignment(Qt::AlignCenter);
        c->addWidget(t);
        auto* s = StyledText::label(
            QStringLiteral("Crea piani di abbonamento per vendere i tuoi servizi direttamente."),
            12, 400, AppColors::grey500, card, StyledText::Option::wrap);
        s->setAlignment(Qt::AlignCenter);
        c->addWidget(s);
        m_list->addWidget(card);
        return;
    }
    for (const QJsonValue& v : *m_offerings)
        m_list->addWidget(buildOfferingTile(v.toObject(), m_listBox));
}

// Builds one plan's tile. An inactive plan gets a neutral border and a badge but can still be
// edited.
QWidget* OfferingsSection::buildOfferingTile(const QJsonObject& offering, QWidget* parent)
{
    const bool active = offeringIsActive(offering);
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("offeringTile"));
    tile->setAttribute(Qt::WA_StyledBackground, true);
    tile->setStyleSheet(QStringLiteral("#offeringTile { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::surface.name(QColor::HexArgb),
                                 (active ? AppColors::withOpacity(AppColors::primary, 0.15) : AppColors::white(0.06))
                                     .name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 8, 10);
    auto* texts = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* title = StyledText::label(offering.value(QStringLiteral("title")).toString(), 14, 700,
                                    AppColors::text, tile, StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("offeringTitle"));
    title->setWordWrap(false);
    titleRow->addWidget(title);
    if (!active) {
        auto* badge = StyledText::label(QStringLiteral("Inattivo"), 10, 600, AppColors::grey500,
                                        tile, StyledText::Option::wrap);
        badge->setObjectName(QStringLiteral("offeringInactive"));
        titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* priceRow = new QHBoxLayout;
    auto* price = StyledText::label(
        formatMoney(offering.value(QStringLiteral("price")).toDouble(0), MoneyStyle::euroPoint), 13,
        700, AppColors::primary, tile, StyledText::Option::wrap);
    price->setObjectName(QStringLiteral("offeringPrice"));
    price->setWordWrap(false);
    priceRow->addWidget(price);
    auto* suffix = StyledText::label(
        offerings::intervalSuffix(offering.value(QStringLiteral("interval")).toString()), 12, 400,
        AppColors::grey500, tile, StyledText::Option::wrap);
    suffix->setObjectName(QStringLiteral("offeringSuffix"));
    priceRow->addWidget(suffix);
    // The subscriber icon and count appear only above zero, so a missing count looks the same as
    // none.
    if (const int n = offeringSubscribers(offering); n > 0) {
        priceRow->addSpacing(6);
        priceRow->addWidget(new IconsaxIcon(QStringLiteral("profile"), 12, AppColors::grey500, tile));
        auto* subs = StyledText::label(QString::number(n), 12, 400, AppColors::grey500, tile,
                                       StyledText::Option::wrap);
        subs->setObjectName(QStringLiteral("offeringSubscribers"));
        priceRow->addWidget(subs);
    }
    priceRow->addStretch(1);
    texts->addLayout(priceRow);
    row->addLayout(texts, 1);
    auto* edit = trainerui::textButton(QStringLiteral("✎"), AppColors::grey300, tile);
    edit->setObjectName(QStringLiteral("editOffering"));
    // The lambda holds its own copy of the plan, so the editor opens with exactly the data this
    // tile shows, even if the list has been replaced since.
    connect(edit, &QPushButton::clicked, this, [this, offering] { showEditor(offering); });
    row->addWidget(edit);
    return tile;
}

// Opens the editor for a plan, or for a new one when existing is empty. The sheet's coroutine runs
// detached, so the caller gets the editor back without waiting for the sheet to close.
OfferingEditor* OfferingsSection::showEditor(std::optional<QJsonObject> existing)
{
    auto* editor = new OfferingEditor(m_ref, std::move(existing), QPointer<OfferingsSection>(this));
    fireAndForget(openOfferingSheet(this, editor), "[Offerings]");
    return editor;
}

// OfferingEditor

OfferingEditor::OfferingEditor(ProviderContainer& ref, std::optional<QJsonObject> existing,
                               QPointer<OfferingsSection> section, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_existing(std::move(existing))
    , m_section(std::move(section))
{
    setObjectName(QStringLiteral("offeringEditor"));
    // As a QWidget subclass the editor needs this attribute for its style sheet background to be
    // painted.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#offeringEditor { background: %1; border-top-left-radius: 24px; border-top-right-radius: 24px; }")
                      .arg(AppColors::surface.name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(8);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(m_existing ? QStringLiteral("Modifica Piano")
                                                : QStringLiteral("Nuovo Piano"),
                                     18, 700, AppColors::text, this, StyledText::Option::wrap));
    auto fieldLabel = [&](const QString& text) {
        QLabel* l = StyledText::label(text.toUpper(), 11, 700, AppColors::grey500, this,
                                      StyledText::Option::wrap);
        QFont f = l->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        l->setFont(f);
        col->addWidget(l);
    };
    fieldLabel(QStringLiteral("Titolo"));
    m_title = trainerui::field(QStringLiteral("es. Online PT"), this);
    m_title->setObjectName(QStringLiteral("offeringTitleField"));
    col->addWidget(m_title);
    fieldLabel(QStringLiteral("Descrizione (opzionale)"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("offeringDescriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Cosa è incluso?"));
    m_description->setFixedHeight(64);
    m_description->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 10px; padding: 6px; }")
                                     .arg(AppColors::raised.name(QColor::HexArgb), AppColors::text.name(QColor::HexArgb)));
    col->addWidget(m_description);
    fieldLabel(QStringLiteral("Prezzo (€)"));
    m_price = trainerui::field(QStringLiteral("49.99"), this);
    m_price->setObjectName(QStringLiteral("offeringPriceField"));
    // This only suggests a keyboard to the input method; other characters can still be entered,
    // and validationError is the real check.
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(m_price);
    // The minimum named here is the 0.5 tested in validationError, so the two must change
    // together.
    col->addWidget(StyledText::label(QStringLiteral("Minimo €0,50 (limite Stripe)"), 11, 400,
                                     AppColors::grey600, this, StyledText::Option::wrap));
    col->addWidget(StyledText::label(QStringLiteral("Frequenza"), 12, 600, AppColors::grey500, this,
                                     StyledText::Option::wrap));
    auto* chips = new QHBoxLayout;
    for (const auto& [value, text] : offerings::intervals()) {
        auto* chip = new QPushButton(text, this);
        // chooseInterval finds the chip to check by this name, so the prefix must be the same in
        // both places.
        chip->setObjectName(QStringLiteral("interval_") + value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 14px; padding: 6px 10px; }"
                                           "QPushButton:checked { background: %3; color: white; }")
                                .arg(AppColors::raised.name(QColor::HexArgb), AppColors::grey300.name(QColor::HexArgb),
                                     AppColors::primary.name(QColor::HexArgb)));
        const QString v = value;
        connect(chip, &QPushButton::clicked, this, [this, v] { chooseInterval(v); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);

    if (m_existing) {
        m_title->setText(m_existing->value(QStringLiteral("title")).toString());
        m_description->setPlainText(m_existing->value(QStringLiteral("description")).toString());
        const QJsonValue price = m_existing->value(QStringLiteral("price"));
        // A price that is not a JSON number leaves the field empty, and save then refuses until
        // one is typed.
        if (price.isDouble())
            m_price->setText(QString::number(price.toDouble()));
        const QJsonValue interval = m_existing->value(QStringLiteral("interval"));
        // A missing interval falls back to monthly. An interval text outside the list is kept: no
        // chip is checked, and save sends it back unchanged unless one is picked.
        m_interval = interval.isString() ? interval.toString() : QStringLiteral("monthly");
        // The check box exists only when a plan is being edited, so m_active may be used only
        // where m_existing is set.
        m_active = new QCheckBox(QStringLiteral("Piano attivo"), this);
        m_active->setObjectName(QStringLiteral("offeringActive"));
        m_active->setChecked(offeringIsActive(*m_existing));
        StyledText::setTextColour(m_active, AppColors::text);
        col->addWidget(m_active);
    } else {
        m_interval = QStringLiteral("monthly");
    }
    // Has to follow the creation of the chips, since it marks the one that fits.
    chooseInterval(m_interval);

    auto* buttons = new QHBoxLayout;
    if (m_existing) {
        m_delete = trainerui::filledButton(QStringLiteral("Elimina"), AppColors::error, AppColors::onPrimary, this);
        m_delete->setObjectName(QStringLiteral("offeringDelete"));
        connect(m_delete, &QPushButton::clicked, this, [this] { fireAndForget(remove(), "[Offerings]"); });
        buttons->addWidget(m_delete, 1);
    }
    m_save = trainerui::filledButton(QStringLiteral("Salva"), AppColors::primary, AppColors::onPrimary, this);
    m_save->setObjectName(QStringLiteral("offeringSave"));
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(save(), "[Offerings]"); });
    buttons->addWidget(m_save, 2);
    col->addLayout(buttons);
}

// Stores the interval and sets every chip anew. The chips are not in an exclusive group, so a
// click toggles only the clicked one; this unchecks the others and checks the current one again if
// it was clicked a second time.
void OfferingEditor::chooseInterval(const QString& value)
{
    m_interval = value;
    for (QPushButton* chip : m_chips)
        chip->setChecked(chip->objectName() == QStringLiteral("interval_") + value);
}

// Locks or frees the editor for a write. The buttons stop clicks, and the flag stops save and
// remove when called directly; m_delete is null for a new plan.
void OfferingEditor::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("…") : QStringLiteral("Salva"));
    if (m_delete)
        m_delete->setEnabled(!saving);
}

void OfferingEditor::snack(const QString& text, bool red)
{
    // Failed writes use the error colour, while refused input gets the ordinary snackbar.
    if (red)
        trainerui::snackError(this, text);
    else
        showSnack(this, text);
}

// Checks the input, sends the plan, then closes the sheet and reloads the section. On a failed
// write the sheet stays open with the typed values, ready for another try.
QCoro::Task<> OfferingEditor::save()
{
    // The flag is also set while remove asks for confirmation, so nothing can be saved behind that
    // question.
    if (m_saving)
        co_return;
    QPointer<OfferingEditor> self(this);
    const QString title = m_title->text().trimmed();
    // A refusal returns before setSaving, so the buttons remain usable.
    if (const auto refusal = offerings::validationError(title, m_price->text())) {
        snack(*refusal, false);
        co_return;
    }
    // The dereference holds because validationError has just parsed the same trimmed text.
    const double price = *parseDecimal(m_price->text().trimmed());
    const QString description = m_description->toPlainText().trimmed();
    const auto service = m_ref.read(trainerServiceProvider);
    // Copied out of the editor, which may be gone by the time the section has to be reloaded.
    const QPointer<OfferingsSection> section = m_section;
    setSaving(true);
    try {
        if (m_existing) {
            // An update sends all five fields, changed or not. A new plan is created without
            // is_active, as its editor has no check box for it.
            OJson fields = OJson::object();
            fields.set(QStringLiteral("title"), title);
            fields.set(QStringLiteral("description"), description);
            fields.set(QStringLiteral("price"), price);
            fields.set(QStringLiteral("interval"), m_interval);
            fields.set(QStringLiteral("is_active"), m_active->isChecked());
            co_await service->updateOffering(offeringId(*m_existing), fields);
        } else {
            co_await service->createOffering(title, description, price, m_interval);
        }
    } catch (...) {
        // If the editor was closed during the write there is nowhere left to show the error, and
        // it is dropped.
        if (self) {
            setSaving(false);
            snack(offeringErrorDetail(std::current_exception()), true);
            Q_EMIT writeEnded();
        }
        co_return;
    }
    // m_saving stays true after success, so another click cannot send the plan again while the
    // sheet closes.
    if (self) {
        Q_EMIT writeEnded();
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    }
    // The reload does not depend on the editor: a write that ends after it was closed still
    // refreshes the list.
    if (section)
        co_await section->load();
}

// Asks for confirmation, deletes the plan, then closes the sheet and reloads the section as save
// does. It does nothing for a new plan.
QCoro::Task<> OfferingEditor::remove()
{
    if (m_saving || !m_existing)
        co_return;
    QPointer<OfferingEditor> self(this);
    // The copy lives in the coroutine, so the id is still at hand after both waits.
    const QJsonObject plan = *m_existing;
    const int subscribers = offeringSubscribers(plan);
    QString message = QStringLiteral("Il piano \"%1\" verrà eliminato.").arg(plan.value(QStringLiteral("title")).toString());
    // With no subscribers the message ends after the plan's title; 1 takes the singular sentence,
    // and 3 adds " Ha 3 abbonati attivi."
    if (subscribers > 0)
        message += subscribers == 1 ? QStringLiteral(" Ha 1 abbonato attivo.")
                                    : QStringLiteral(" Ha %1 abbonati attivi.").arg(subscribers);
    // Locked before the question is asked, so a second click cannot open another dialog and Save
    // is disabled meanwhile.
    setSaving(true);
    const bool yes = co_await confirmDestructive(this, QStringLiteral("Eliminare il piano?"), message);
    // The editor can disappear while the dialog is open; nothing is deleted then, even if the
    // answer was yes.
    if (!self)
        co_return;
    if (!yes) {
        // Declining unlocks the editor with its fields as they were.
        setSaving(false);
        co_return;
    }
    const auto service = m_ref.read(trainerServiceProvider);
    const QPointer<OfferingsSection> section = m_section;
    try {
        co_await service->deleteOffering(offeringId(plan));
    } catch (...) {
        // A rejected deletion leaves the sheet open and unlocked, and the return below skips the
        // reload because the list has not changed through it.
        if (self) {
            setSaving(false);
            snack(offeringErrorDetail(std::current_exception()), true);
            Q_EMIT writeEnded();
        }
        co_return;
    }
    // writeEnded goes out before the sheet is closed, while the editor still exists to send it.
    if (self) {
        Q_EMIT writeEnded();
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    }
    if (section)
        co_await section->load();
}
