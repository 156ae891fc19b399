/*
 * Shows the owner's offers as carousel cards and lets the owner create, edit, pause, activate and
 * delete them. Data enters through OwnerOffers::setData, is held in lists there, and render()
 * rebuilds the carousel from those lists; card signals come back as queued calls that open the
 * editor or start a request. The editor works on its own copy of one offer, redraws a live preview
 * on changes that affect it, and turns the form into a request body after validation and an
 * optional image upload. Requests are coroutines, so code after each co_await checks a QPointer
 * before touching an object that may have gone. A successful change ends in refreshAfterChange(),
 * which reloads the dashboard and the promoted posts.
 */
#include "workspaces/owner/offers/owner_offers.h"

#include "core/net/service_support.h"
#include "core/net/upload_service.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/banner_palette.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/banners/banner_editor_panel.h"
#include "features/community/banners/offer_form_widgets.h"
#include "kit/app_overlay.h"
#include "kit/choice_box.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Only a real boolean true counts as active. A missing key, null, the number 1 or the text "true"
// all read as inactive, so such an offer shows as "Bozza".
bool offerIsActive(const QVariantMap& offer)
{
    const QVariant v = offer.value(QStringLiteral("is_active"));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// Written as #AARRGGBB so the alpha survives into the style sheet; the translucent button and row
// backgrounds rely on it.
QString offerCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// Stacks a label over a field and returns the wrapper, which becomes the field's parent. Callers
// can therefore create the field without a parent, and hiding the wrapper hides label and field
// together, as refresh() does with the plan and trainer sections.
QWidget* offerLabelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ownerModalLabel(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// A whole number typed in a field, or nothing.
std::optional<qint64> offerWholeNumber(const QString& text)
{
    bool ok = false;
    // The whole trimmed text must be an integer: " 12 " gives 12, while "", "1.5" and "12a" give
    // nothing, and so does a number too large for 64 bits.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Two bars to pause, a triangle to play, in the button's colour.
QIcon offerToggleIcon(bool pause, const QColor& colour)
{
    // Drawn at 24 by 24 and shown at 12 by 12 by the card, so the coordinates below are in 24ths
    // of the icon.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The bars span x 5 to 10 and 14 to 19, which leaves equal margins of 5 on both sides.
    if (pause) {
        p.drawRoundedRect(QRectF(5, 3, 5, 18), 1.5, 1.5);
        p.drawRoundedRect(QRectF(14, 3, 5, 18), 1.5, 1.5);
    } else {
        p.drawPolygon(QPolygonF{QPointF(6, 3), QPointF(21, 12), QPointF(6, 21)});
    }
    return QIcon(pm);
}

// The parameters are taken by value because the coroutine outlives the call that starts it: host
// and options must still be valid when it resumes.
QCoro::Task<> offerOpenSheet(QPointer<QWidget> host, QWidget* content, SheetOptions options)
{
    co_await showAppBottomSheet(host, content, AppColors::surface, options);
}


} // namespace

QString offerDiscountText(const QVariantMap& offer)
{
    const QString type = offer.value(QStringLiteral("discount_type")).toString();
    const double value = offer.value(QStringLiteral("discount_value")).toDouble();
    // std::lround has no defined result for NaN or infinity, so those become 0. Otherwise the
    // label shows the nearest whole number, with halves away from zero: 12.5 shows as 13.
    const long rounded = std::isfinite(value) ? std::lround(value) : 0;
    // A missing type counts as a percentage, and any type other than "percent" is shown in euros:
    // 20 with no type gives "-20%", 15 with "fixed" gives "-€15".
    if (type.isEmpty() || type == QLatin1String("percent"))
        return QStringLiteral("-%1%").arg(rounded);
    return QStringLiteral("-€%1").arg(rounded);
}

QString offerNumberText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const double d = value.toDouble();
    // Whole values lose their decimal part, so 20.0 reads "20". The 1e15 bound keeps the cast to
    // qint64 well within range; larger or fractional values, such as 12.5, go to decimalText().
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    return service::decimalText(d);
}

std::optional<double> offerReadAmount(const QString& text)
{
    QString t = text.trimmed();
    // Accepts the Italian decimal comma: "12,5" becomes "12.5" and reads as 12.5. A thousands
    // separator is not understood: "1.234,5" becomes "1.234.5", which does not parse and gives
    // nothing.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// ---- OwnerOfferCard ----

OwnerOfferCard::OwnerOfferCard(const QVariantMap& offer, bool interactive, QWidget* parent)
    : QWidget(parent)
    , m_offer(offer)
    , m_interactive(interactive)
{
    // The size does not depend on the content; the editor reserves exactly kHeight for its
    // preview, and the title is cut to fit kWidth.
    setFixedSize(kWidth, kHeight);
    if (interactive)
        setCursor(Qt::PointingHandCursor);
    const bool active = offerIsActive(offer);
    const QColor colour = active ? BannerPalette::pause : BannerPalette::resume;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    m_pill = new OwnerStatusPill(active ? QStringLiteral("Attiva") : QStringLiteral("Bozza"), active, this);
    top->addWidget(m_pill);
    top->addStretch(1);
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("offerDelete"));
    m_delete->setAccessibleName(QStringLiteral("Elimina"));
    m_delete->setIcon(QIcon(
        IconsaxIcon::pixmap(QStringLiteral("delete"), 16, OwnerColors::red, devicePixelRatioF())));
    m_delete->setIconSize(QSize(16, 16));
    m_delete->setFlat(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("color: %1; border: none; font-size: 14px;").arg(offerCss(OwnerColors::red)));
    // A preview card keeps its buttons for looks, but they are disabled, so neither
    // deleteRequested nor toggleRequested can come from a click on them.
    m_delete->setEnabled(interactive);
    top->addWidget(m_delete);
    column->addLayout(top);
    m_discount = new QLabel(offerDiscountText(offer), this);
    m_discount->setFont(AppTheme::font(28, 900));
    StyledText::setTextColour(m_discount, AppColors::primary);
    column->addWidget(m_discount);
    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    m_title->setFont(AppTheme::font(13, 600));
    const QString title = offer.value(QStringLiteral("title")).toString();
    // Two lines at most, the rest cut with an ellipsis.
    const QFontMetrics fm(m_title->font());
    // The 28 is the left and right margins of 14 set on the column above; change both together or
    // the cut will be measured against the wrong width.
    const int width = kWidth - 28;
    QString shown = title;
    // The rectangle's height of 10000 is only room for measuring: the wrapped text's real height
    // is compared with two line spacings.
    if (fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, title).height() > fm.lineSpacing() * 2) {
        // Drops one character at a time and measures again with the ellipsis added, so the result
        // still fits once the ellipsis is appended. The empty check ends the loop even if the
        // ellipsis alone would not fit.
        while (!shown.isEmpty() &&
               fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown + QStringLiteral("…")).height() >
                   fm.lineSpacing() * 2)
            shown.chop(1);
        shown += QStringLiteral("…");
    }
    m_title->setText(shown);
    // The tooltip keeps the full title readable when the label is cut.
    m_title->setToolTip(title);
    column->addWidget(m_title);
    column->addStretch(1);
    // The button names the action while the pill names the state, so "Attiva" on the pill means
    // the offer is active, and on the button means that a tap will activate it.
    m_toggle = new QPushButton(active ? QStringLiteral("Pausa") : QStringLiteral("Attiva"), this);
    m_toggle->setIcon(offerToggleIcon(active, colour));
    m_toggle->setIconSize(QSize(12, 12));
    m_toggle->setObjectName(QStringLiteral("offerToggle"));
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setEnabled(interactive);
    // The background is the text colour at 15% opacity, so one colour chosen from the state drives
    // icon, text and background.
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                           " padding: 8px; font-weight: 700; }")
                                .arg(offerCss(colour), offerCss(AppColors::withOpacity(colour, 0.15))));
    column->addWidget(m_toggle);
    // The card changes nothing itself. It passes the taps on, and its owner replaces it with a new
    // card once the state changes.
    connect(m_toggle, &QPushButton::clicked, this, &OwnerOfferCard::toggleRequested);
    connect(m_delete, &QPushButton::clicked, this, &OwnerOfferCard::deleteRequested);
}

void OwnerOfferCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the 1 pixel border on whole pixels and keeps it inside the
    // widget instead of being clipped at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(shape, AppColors::white(0.04));
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.drawPath(shape);
}

void OwnerOfferCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Opening happens on release, and only if the pointer is still over the card, so a press can
    // be cancelled by dragging away. Presses on the enabled buttons are handled by the buttons and
    // do not open the editor.
    if (m_interactive && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT opened();
}

// ---- OwnerOffers ----

OwnerOffers::OwnerOffers(OwnerZoneContext context, QWidget* host, OwnerProductSection* section)
    : QObject(host)
    , m_context(std::move(context))
    , m_host(host)
    , m_section(section)
{
}

// Creates the controller as a child of host, which therefore deletes it; the caller must not. It
// also draws at once, so the section shows the "Crea la prima offerta" card until setData() brings
// offers.
OwnerOffers* OwnerOffers::attach(OwnerProductsZone* zone, OwnerZoneContext context, QWidget* host)
{
    auto* offers = new OwnerOffers(std::move(context), host, zone->offersSection());
    // The zone keeps the callback and may outlive this object, so the callback goes through a
    // guarded pointer and does nothing once the object is gone.
    QPointer<OwnerOffers> guard(offers);
    zone->setOnNewOffer([guard] {
        if (guard)
            guard->showOfferModal();
    });
    offers->render();
    return offers;
}

// Replaces all three lists together, then redraws once. An editor that is already open keeps the
// plans and trainers it read when it was built.
void OwnerOffers::setData(QList<QVariantMap> offers, QList<QVariantMap> plans, QList<QVariantMap> trainers)
{
    m_offers = std::move(offers);
    m_plans = std::move(plans);
    m_trainers = std::move(trainers);
    render();
}

// The handlers capture the offer by value, so a card acts on the data it was drawn from even if
// m_offers has been replaced before the queued call runs.
OwnerOfferCard* OwnerOffers::buildOfferCarouselCard(const QVariantMap& offer)
{
    auto* card = new OwnerOfferCard(offer, true);
    // Queued: the card may be replaced while its own click is still being delivered.
    connect(card, &OwnerOfferCard::opened, this, [this, offer] { showOfferModal(offer); }, Qt::QueuedConnection);
    // toggleOffer() and deleteOffer() return coroutines that nobody awaits here; fireAndForget()
    // starts them and takes the log tag.
    connect(card, &OwnerOfferCard::toggleRequested, this,
            [this, offer] { fireAndForget(toggleOffer(offer), "[Offers]"); }, Qt::QueuedConnection);
    connect(card, &OwnerOfferCard::deleteRequested, this,
            [this, offer] { fireAndForget(deleteOffer(offer), "[Offers]"); }, Qt::QueuedConnection);
    return card;
}

QList<QWidget*> OwnerOffers::buildCards()
{
    QList<QWidget*> cards;
    for (const QVariantMap& offer : m_offers)
        cards << buildOfferCarouselCard(offer);
    // The add card comes last, after the offers in list order, and is present even when there are
    // none; only its wording changes.
    cards << new OwnerAddCarouselCard(OwnerOfferCard::kWidth,
                                      m_offers.isEmpty() ? QStringLiteral("Crea la prima offerta")
                                                         : QStringLiteral("Aggiungi offerta"),
                                      OwnerColors::violet, [this] { showOfferModal(); });
    return cards;
}

// Builds new cards on every call rather than updating the old ones, so nothing should hold on to a
// card across a render. The signal is sent even when the section has gone.
void OwnerOffers::render()
{
    if (m_section)
        m_section->carousel()->setCards(buildCards());
    Q_EMIT offersChanged();
}

// Changes only the local list and redraws; toggleOffer() uses it both for the early update and for
// the rollback.
void OwnerOffers::setActive(const QString& id, const QVariant& state)
{
    for (QVariantMap& offer : m_offers) {
        if (offer.value(QStringLiteral("id")).toString() != id)
            continue;
        // An invalid state removes the key, so a rollback restores an offer that had no
        // "is_active" at all instead of leaving an explicit value behind.
        if (state.isValid())
            offer.insert(QStringLiteral("is_active"), state);
        else
            offer.remove(QStringLiteral("is_active"));
    }
    render();
}

void OwnerOffers::snack(const QString& text)
{
    if (OverlayHost* overlay = OverlayHost::of(m_host))
        overlay->showSnack(text, false, 4000);
}

// Shared by toggle, delete and the editor's save. The promoted posts are refreshed as well because
// an offer can be published to the feed.
void OwnerOffers::refreshAfterChange()
{
    if (m_context.reload)
        m_context.reload(true);
    refreshPromotedPosts(container());
}

// Shows the new state before the request is sent and puts the old one back if it fails. The offer
// is taken by value because the coroutine still needs it after the caller has returned.
QCoro::Task<> OwnerOffers::toggleOffer(QVariantMap offer)
{
    const QString id = offer.value(QStringLiteral("id")).toString();
    // A second tap on the same offer is ignored while its request runs; without this, two requests
    // could overlap and the rollback of one could undo the other. Different offers can be toggled
    // at the same time.
    if (m_inFlight.contains(id))
        co_return;
    m_inFlight.insert(id);
    QPointer<OwnerOffers> self(this);
    // The state shown now, which a failure puts back.
    QVariant former;
    // The state is read from m_offers and not from the argument, which is the card's snapshot and
    // may be older than the list.
    for (const QVariantMap& o : m_offers)
        if (o.value(QStringLiteral("id")).toString() == id)
            former = o.value(QStringLiteral("is_active"));
    // The same rule as offerIsActive(): anything but a boolean true is inactive, so the first tap
    // on an offer without a state activates it.
    const bool next = !(former.typeId() == QMetaType::Bool && former.toBool());
    setActive(id, next);
    const std::shared_ptr<OwnerService> owner = container().read(ownerServiceProvider);
    std::exception_ptr error;
    try {
        // The body carries only "is_active", so the toggle sends none of the offer's other fields.
        const OJson body = OJson::object({{QStringLiteral("is_active"), next}});
        co_await owner->updateOffer(id, body);
    } catch (...) {
        // The error is kept and handled after the try block, so that the check on self comes
        // before any member is touched, on success and failure alike.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Must run on both outcomes; an id left in the set would block further toggles of that offer.
    m_inFlight.remove(id);
    if (error) {
        setActive(id, former);
        snack(QStringLiteral("Errore: ") + kindMessage(error, "[Offers]"));
        co_return;
    }
    refreshAfterChange();
}

// Unlike the toggle, nothing changes on screen first: the card stays until the reload after a
// successful delete, so a failure needs no rollback.
QCoro::Task<> OwnerOffers::deleteOffer(QVariantMap offer)
{
    QPointer<OwnerOffers> self(this);
    ConfirmRequest ask;
    ask.title = QStringLiteral("Elimina Offerta");
    ask.message = QStringLiteral("Eliminare \"%1\"?").arg(offer.value(QStringLiteral("title")).toString());
    ask.confirmText = QStringLiteral("Elimina");
    ask.cancelText = QStringLiteral("Annulla");
    ask.destructive = true;
    const bool yes = co_await confirm(m_host, ask);
    // The dialog can stay open for long, and the dashboard may close meanwhile; self is tested
    // first, and a refusal ends here without a request.
    if (!self || !yes)
        co_return;
    const std::shared_ptr<OwnerService> owner = container().read(ownerServiceProvider);
    std::exception_ptr error;
    try {
        co_await owner->deleteOffer(offer.value(QStringLiteral("id")).toString());
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        snack(QStringLiteral("Errore: ") + kindMessage(error, "[Offers]"));
        co_return;
    }
    refreshAfterChange();
}

// Without an offer the editor creates a new one, otherwise it edits a copy of the one given. The
// call returns while the sheet is still open.
OwnerOfferEditor* OwnerOffers::showOfferModal(std::optional<QVariantMap> offer)
{
    auto* editor = new OwnerOfferEditor(*this, std::move(offer));
    // The sheet is looked up when the signal fires, because the editor is not inside one yet at
    // this point.
    connect(editor, &OwnerOfferEditor::closeRequested, editor, [editor](bool saved) {
        if (AppSheet* sheet = AppSheet::of(editor))
            sheet->close(saved);
    });
    SheetOptions options;
    options.isScrollControlled = true;
    // The sheet may take 90% of the window, and the editor asks for that or 820, whichever is
    // smaller: a window 800 high gives 720 for both, one 1000 high gives a limit of 900 and a
    // preferred height of 820.
    if (m_host && m_host->window()) {
        options.maxHeight = int(m_host->window()->height() * 0.9);
        editor->setPreferredHeight(std::min(*options.maxHeight, 820));
    }
    fireAndForget(offerOpenSheet(m_host, editor, options), "[Offers]");
    return editor;
}

// ---- OwnerOfferEditor ----

OwnerOfferEditor::OwnerOfferEditor(OwnerOffers& offers, std::optional<QVariantMap> offer, QWidget* parent)
    : QWidget(parent)
    , m_container(offers.container())
    , m_zone(&offers)
    , m_offer(std::move(offer))
{
    setObjectName(QStringLiteral("offerEditor"));
    // For a new offer this is an empty map, so each lookup below gives an invalid value and the
    // fields fall back to their defaults.
    const QVariantMap o = m_offer.value_or(QVariantMap());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(20, 16, 12, 4);
    m_header = new QLabel(isEditing() ? QStringLiteral("Modifica Offerta") : QStringLiteral("Crea Offerta"), this);
    m_header->setFont(AppTheme::font(18, 800));
    headerRow->addWidget(m_header, 1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setFlat(true);
    m_close->setObjectName(QStringLiteral("offerEditorClose"));
    connect(m_close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    headerRow->addWidget(m_close);
    outer->addLayout(headerRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    column->addWidget(ownerModalLabel(QStringLiteral("Anteprima"), body));
    m_previewHost = new QWidget(body);
    // refresh() deletes and recreates the preview card; the fixed height keeps the form below from
    // jumping while that happens.
    m_previewHost->setFixedHeight(OwnerOfferCard::kHeight);
    new QHBoxLayout(m_previewHost);
    m_previewHost->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_previewHost);

    m_title = ownerModalInput(QStringLiteral("es. Offerta Capodanno"), nullptr);
    m_title->setObjectName(QStringLiteral("offerTitle"));
    m_title->setText(o.value(QStringLiteral("title")).toString());
    column->addWidget(offerLabelled(QStringLiteral("Titolo Offerta"), m_title, body));
    m_description = ownerModalTextInput(QStringLiteral("Descrivi l'offerta"), 2, nullptr);
    m_description->setPlainText(o.value(QStringLiteral("description")).toString());
    column->addWidget(offerLabelled(QStringLiteral("Descrizione"), m_description, body));

    // An offer with no stored target is treated as a plan offer, the same default as a new one.
    m_target = o.value(QStringLiteral("offer_target")).toString();
    if (m_target.isEmpty())
        m_target = QStringLiteral("plan");
    m_targetPicker = new OfferTargetPicker(m_target);
    connect(m_targetPicker, &OfferTargetPicker::targetChanged, this, [this](const QString& t) { setTarget(t); });
    column->addWidget(offerLabelled(QStringLiteral("Tipo Offerta"), m_targetPicker, body));

    const QString planId = o.value(QStringLiteral("plan_id")).toString();
    if (!planId.isEmpty())
        m_planId = planId;
    m_planBox = makeChoiceBox(QStringLiteral("offerPlan"));
    m_planBox->addItem(QStringLiteral("Tutti i Piani"), QVariant());
    // -1 means that the stored plan was not found among the plans offered. Entry 0 is "Tutti i
    // Piani", so the first plan sits at index 1.
    int shown = -1;
    for (const QVariantMap& plan : offers.plans()) {
        const QString id = plan.value(QStringLiteral("id")).toString();
        m_planBox->addItem(plan.value(QStringLiteral("name")).toString(), id);
        if (m_planId && id == *m_planId)
            shown = m_planBox->count() - 1;
    }
    // An unknown plan keeps its id and shows the hint.
    m_planBox->setPlaceholderText(QStringLiteral("Tutti i Piani"));
    // With plans A and B, a stored B selects index 2, no stored plan selects 0, and a stored plan
    // that is not listed selects -1, which shows the placeholder.
    m_planBox->setCurrentIndex(m_planId ? shown : 0);
    // activated fires only on a choice by the user, so setting the index in code cannot replace
    // m_planId.
    connect(m_planBox, &QComboBox::activated, this, [this](int index) { choosePlan(index); });
    m_planSection = offerLabelled(QStringLiteral("Applica al Piano"), m_planBox, body);
    column->addWidget(m_planSection);

    // The set answers whether a trainer is chosen and the list keeps the order for the request.
    // Entries with no id are skipped and repeated ones are taken once, so both hold the same ids.
    for (const QVariant& t : o.value(QStringLiteral("trainers")).toList()) {
        const QVariant id = t.toMap().value(QStringLiteral("trainer_id"));
        if (id.isValid() && !id.isNull() && !m_chosen.contains(id.toString())) {
            m_chosen.insert(id.toString());
            m_chosenOrder << id.toString();
        }
    }
    m_trainers = new TrainerMultiSelect;
    m_trainers->setTrainers(offers.trainers());
    connect(m_trainers, &TrainerMultiSelect::toggled, this, [this](const QString& id) { toggleTrainer(id); });
    m_trainerSection = offerLabelled(QStringLiteral("Trainer Inclusi"), m_trainers, body);
    column->addWidget(m_trainerSection);

    auto* row1 = new QHBoxLayout;
    m_discountType = makeChoiceBox(QStringLiteral("offerDiscountType"));
    m_discountType->addItem(QStringLiteral("Percentuale (%)"), QStringLiteral("percent"));
    m_discountType->addItem(QStringLiteral("Importo Fisso (€)"), QStringLiteral("fixed"));
    // Any stored type other than "fixed" selects the percentage entry, a missing one included.
    m_discountType->setCurrentIndex(o.value(QStringLiteral("discount_type")).toString() == QLatin1String("fixed") ? 1 : 0);
    row1->addWidget(offerLabelled(QStringLiteral("Tipo Sconto"), m_discountType, body), 1);
    m_discount = ownerModalInput(QStringLiteral("es. 20"), nullptr, true);
    m_discount->setObjectName(QStringLiteral("offerDiscount"));
    m_discount->setText(offerNumberText(o.value(QStringLiteral("discount_value"))));
    row1->addWidget(offerLabelled(QStringLiteral("Valore Sconto"), m_discount, body), 1);
    column->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    m_duration = ownerModalInput(QStringLiteral("1"), nullptr, true);
    // "discount_duration_months" wins over "duration_months", and 1 is used when both are absent
    // or null.
    QVariant duration = o.value(QStringLiteral("discount_duration_months"));
    if (!duration.isValid() || duration.isNull())
        duration = o.value(QStringLiteral("duration_months"));
    m_duration->setText(duration.isValid() && !duration.isNull() ? offerNumberText(duration) : QStringLiteral("1"));
    row2->addWidget(offerLabelled(QStringLiteral("Durata (mesi)"), m_duration, body), 1);
    m_coupon = ownerModalInput(QStringLiteral("es. SUMMER50"), nullptr);
    m_coupon->setText(o.value(QStringLiteral("coupon_code")).toString());
    row2->addWidget(offerLabelled(QStringLiteral("Codice Coupon"), m_coupon, body), 1);
    column->addLayout(row2);
    m_limit = ownerModalInput(QStringLiteral("Illimitato"), nullptr, true);
    // The same kind of fallback: "max_uses" is read only when "max_redemptions" is absent or null.
    // If neither has a value the field stays blank and shows "Illimitato".
    QVariant limit = o.value(QStringLiteral("max_redemptions"));
    if (!limit.isValid() || limit.isNull())
        limit = o.value(QStringLiteral("max_uses"));
    m_limit->setText(offerNumberText(limit));
    column->addWidget(offerLabelled(QStringLiteral("Limite Utilizzo"), m_limit, body));

    // "Pubblica nel feed" and the banner.
    auto* publishRow = new QWidget(body);
    publishRow->setObjectName(QStringLiteral("offerPublishRow"));
    publishRow->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the border and background are not inherited by the
    // labels and switch inside it.
    publishRow->setStyleSheet(QStringLiteral("QWidget#offerPublishRow { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                  .arg(offerCss(AppColors::white(0.04)), offerCss(AppColors::white(0.08))));
    auto* publishLayout = new QHBoxLayout(publishRow);
    publishLayout->addWidget(new IconsaxIcon(QStringLiteral("send"), 18, BannerPalette::violet, publishRow));
    auto* publishTexts = new QVBoxLayout;
    auto* publishTitle = new QLabel(QStringLiteral("Pubblica nel feed"), publishRow);
    publishTitle->setFont(AppTheme::font(14, 700));
    publishTexts->addWidget(publishTitle);
    auto* publishLine = new QLabel(QStringLiteral("Crea automaticamente un post pinned nella community."), publishRow);
    publishLine->setWordWrap(true);
    StyledText::setTextColour(publishLine, AppColors::textSecondary);
    publishTexts->addWidget(publishLine);
    publishLayout->addLayout(publishTexts, 1);
    m_publishSwitch = new QCheckBox(publishRow);
    m_publishSwitch->setObjectName(QStringLiteral("offerPublishSwitch"));
    m_publishSwitch->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; border-radius: 4px; }")
                                       .arg(BannerPalette::violet.name()));
    publishLayout->addWidget(m_publishSwitch);
    column->addWidget(publishRow);

    m_banner = m_offer ? BannerDraft::fromMap(o) : BannerDraft();
    BannerEditorOptions bannerOptions;
    // The offer's preview shows nothing of the banner: its changes need no redraw here.
    bannerOptions.onChanged = [] {};
    bannerOptions.categoryLabel = QStringLiteral("PROMO");
    bannerOptions.categoryAccent = BannerPalette::promo;
    // Only a new offer hands its title field to the banner panel as the headline source; when
    // editing, the banner headline stands apart from the title.
    bannerOptions.headlineController = isEditing() ? nullptr : m_title;
    bannerOptions.ctaTargets = availableBannerTargets(BannerCategory::promo, m_target);
    m_bannerPanel = new BannerEditorPanel(m_container, m_banner, bannerOptions, body);
    column->addWidget(m_bannerPanel);
    // Set before the signal is connected, so opening an offer that is already published does not
    // run the prefill in onPublishToggled().
    m_publishSwitch->setChecked(o.value(QStringLiteral("publish_to_feed")).toBool());
    connect(m_publishSwitch, &QCheckBox::toggled, this, [this](bool on) { onPublishToggled(on); });

    m_save = new PrimaryButton(isEditing() ? QStringLiteral("Salva Modifiche") : QStringLiteral("Crea Offerta"),
                               [this] { fireAndForget(save(), "[Offers]"); }, body);
    m_save->setObjectName(QStringLiteral("offerSave"));
    m_save->setFullWidth(true);
    column->addWidget(m_save);
    column->addStretch(1);

    // Connected only after the fields are filled, so building the form does not redraw for each
    // value. The closing refresh() needs every widget above to exist. Duration, coupon and limit
    // are not connected because the preview does not show them.
    connect(m_title, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_discount, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_discountType, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    refresh();
}

OwnerOfferEditor::~OwnerOfferEditor() = default;

// A preferred height of zero or less means that none was set, and the layout's own hint stands.
QSize OwnerOfferEditor::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_preferredHeight > 0)
        hint.setHeight(m_preferredHeight);
    return hint;
}

void OwnerOfferEditor::snack(const QString& text)
{
    if (OverlayHost* overlay = OverlayHost::of(this))
        overlay->showSnack(text, false, 4000);
}

// The banner's possible targets depend on the offer's target, so they change together. The chosen
// plan and trainers are kept, which lets the user switch away and back without losing them;
// buildBody() leaves out what does not apply.
void OwnerOfferEditor::setTarget(const QString& target)
{
    m_target = target;
    m_bannerPanel->setCtaTargets(availableBannerTargets(BannerCategory::promo, m_target));
    refresh();
}

void OwnerOfferEditor::toggleTrainer(const QString& id)
{
    // remove() tells whether the id was there, so one call both tests and deselects. The set and
    // the list must change together. A trainer chosen again goes to the end of the order.
    if (m_chosen.remove(id)) {
        m_chosenOrder.removeAll(id);
    } else {
        m_chosen.insert(id);
        m_chosenOrder << id;
    }
    refresh();
}

void OwnerOfferEditor::choosePlan(int index)
{
    const QVariant id = m_planBox->itemData(index);
    // "Tutti i Piani" carries no id, so choosing it clears m_planId.
    m_planId = id.isValid() && !id.isNull() ? std::optional<QString>(id.toString()) : std::nullopt;
    m_planBox->setCurrentIndex(index);
}

void OwnerOfferEditor::onPublishToggled(bool on)
{
    // Turning the switch on fills blank banner texts from the offer's title and description; text
    // already written is left alone. Turning it off clears nothing, so the banner is still there
    // if the switch goes on again.
    if (on) {
        const QString title = m_title->text().trimmed();
        const QString description = m_description->toPlainText().trimmed();
        if (m_banner.headline.trimmed().isEmpty() && !title.isEmpty())
            m_banner.headline = title;
        if ((!m_banner.subhead || m_banner.subhead->trimmed().isEmpty()) && !description.isEmpty())
            m_banner.subhead = description;
        // The panel shows the draft as it now is.
        const bool editing = isEditing();
        m_bannerPanel->setHeadlineController(editing ? nullptr : m_title);
        // The panel's field is written only when its text differs, which avoids needless change
        // signals and keeps the cursor in place.
        if (editing && m_bannerPanel->headlineEdit() && m_bannerPanel->headlineEdit()->text() != m_banner.headline)
            m_bannerPanel->headlineEdit()->setText(m_banner.headline);
        if (m_bannerPanel->subheadEdit()->toPlainText().trimmed().isEmpty() && m_banner.subhead)
            m_bannerPanel->subheadEdit()->setPlainText(*m_banner.subhead);
    }
    refresh();
}

// The single place that brings the widgets in line with the state: it can be called at any time
// and repeats no side effect beyond replacing the preview card.
void OwnerOfferEditor::refresh()
{
    // "mixed" satisfies both tests, so it shows the plan and the trainer sections together.
    const bool plan = m_target == QLatin1String("plan") || m_target == QLatin1String("mixed");
    const bool trainers = m_target == QLatin1String("trainer") || m_target == QLatin1String("mixed");
    m_targetPicker->setSelectedTarget(m_target);
    m_planSection->setVisible(plan);
    m_trainerSection->setVisible(trainers);
    m_trainers->setSelectedIds(m_chosen);
    m_bannerPanel->setVisible(m_publishSwitch->isChecked());

    // Built with the same keys as a stored offer, so the preview uses the real card class and
    // cannot drift from its look.
    QVariantMap shown;
    const QVariantMap o = m_offer.value_or(QVariantMap());
    shown.insert(QStringLiteral("id"), m_offer ? o.value(QStringLiteral("id")) : QVariant(QStringLiteral("__preview__")));
    const QString title = m_title->text().trimmed();
    shown.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Titolo offerta") : title);
    shown.insert(QStringLiteral("description"), m_description->toPlainText());
    shown.insert(QStringLiteral("discount_type"), m_discountType->currentData());
    // Text that does not read as a number, such as an empty field, previews as 0 and shows "-0%"
    // or "-€0"; saving refuses it later in validationMessage().
    shown.insert(QStringLiteral("discount_value"), offerReadAmount(m_discount->text()).value_or(0));
    // The preview shows the stored state, and a new offer shows as a draft.
    shown.insert(QStringLiteral("is_active"), m_offer ? QVariant(offerIsActive(o)) : QVariant(false));
    shown.insert(QStringLiteral("publish_to_feed"), m_publishSwitch->isChecked());
    // Never a handler of its own (it takes no taps): it can go at once.
    delete m_preview;
    m_preview = new OwnerOfferCard(shown, false, m_previewHost);
    m_previewHost->layout()->addWidget(m_preview);
    static_cast<QHBoxLayout*>(m_previewHost->layout())->setAlignment(m_preview, Qt::AlignHCenter);
}

// Gives the first problem found, in the order trainers, title, discount, or nothing when the form
// can be sent. save() must call it before buildBody(), which replaces unreadable numbers instead
// of refusing them.
std::optional<QString> OwnerOfferEditor::validationMessage() const
{
    const bool trainers = m_target == QLatin1String("trainer") || m_target == QLatin1String("mixed");
    if (trainers && m_chosen.isEmpty())
        return QStringLiteral("Seleziona almeno un trainer");
    // An offer without a title or a usable discount would go live as a blank or free promotion.
    if (m_title->text().trimmed().isEmpty())
        return QStringLiteral("Inserisci il titolo dell'offerta");
    // Read with the same parser as the body, so what passes here is what is sent: "12,5" passes as
    // 12.5, while "", "abc", "0" and "-5" are refused.
    const std::optional<double> discount = offerReadAmount(m_discount->text());
    if (!discount || *discount <= 0)
        return QStringLiteral("Inserisci un valore di sconto");
    return std::nullopt;
}

OJson OwnerOfferEditor::buildBody(const std::optional<QString>& bannerImageUrl) const
{
    const bool withPlan = m_target == QLatin1String("plan") || m_target == QLatin1String("mixed");
    const bool withTrainers = m_target == QLatin1String("trainer") || m_target == QLatin1String("mixed");
    const bool publish = m_publishSwitch->isChecked();
    OJson body = OJson::object();
    body.set(QStringLiteral("title"), m_title->text());
    body.set(QStringLiteral("description"), m_description->toPlainText());
    body.set(QStringLiteral("discount_type"), m_discountType->currentData().toString());
    body.set(QStringLiteral("discount_value"), offerReadAmount(m_discount->text()).value_or(0));
    // Text that is not a whole number falls back to 1 month, the form's own default: both "" and
    // "1.5" send 1.
    body.set(QStringLiteral("discount_duration_months"), offerWholeNumber(m_duration->text()).value_or(1));
    // Coupon codes are sent in capitals whatever was typed: "summer50" goes out as "SUMMER50".
    body.set(QStringLiteral("coupon_code"), m_coupon->text().toUpper());
    if (withPlan && m_planId)
        body.set(QStringLiteral("plan_id"), *m_planId);
    body.set(QStringLiteral("offer_target"), m_target);
    body.set(QStringLiteral("publish_to_feed"), publish);
    // Only a first publication activates: a paused offer edited while published stays paused.
    const bool wasPublished = m_offer && m_offer->value(QStringLiteral("publish_to_feed")).toBool();
    if (publish && !wasPublished)
        body.set(QStringLiteral("is_active"), true);
    // The array is sent even when empty, so an offer moved from "trainer" to "plan" goes out with
    // no trainers although m_chosen still holds them.
    OJson trainers = OJson::array();
    if (withTrainers) {
        for (const QString& id : m_chosenOrder)
            trainers.append(OJson::object({{QStringLiteral("trainer_id"), id}, {QStringLiteral("trainer_offering_id"), nullptr}}));
    }
    body.set(QStringLiteral("trainers"), trainers);
    if (!m_limit->text().isEmpty()) {
        const std::optional<qint64> limit = offerWholeNumber(m_limit->text());
        body.set(QStringLiteral("max_redemptions"), limit ? OJson(*limit) : OJson());
    }
    if (publish) {
        // Absent texts are sent as explicit nulls rather than left out, so an emptied banner field
        // is part of the request.
        auto text = [](const std::optional<QString>& v) { return v ? OJson(*v) : OJson(); };
        const QString headline = m_banner.headline.trimmed();
        body.set(QStringLiteral("banner_headline"), headline.isEmpty() ? OJson() : OJson(headline));
        body.set(QStringLiteral("banner_subhead"), text(m_banner.subhead));
        body.set(QStringLiteral("banner_cta_label"), text(m_banner.ctaLabel));
        body.set(QStringLiteral("banner_cta_target"), text(m_banner.ctaTarget));
        body.set(QStringLiteral("banner_text_color"), m_banner.hexTextColor());
        body.set(QStringLiteral("banner_overlay_opacity"), m_banner.overlayOpacity);
        body.set(QStringLiteral("banner_image_focal_x"), m_banner.imageFocalX);
        body.set(QStringLiteral("banner_image_focal_y"), m_banner.imageFocalY);
        body.set(QStringLiteral("banner_image_zoom"), m_banner.imageZoom);
        body.set(QStringLiteral("banner_image_url"), text(bannerImageUrl));
    }
    return body;
}

// Validates, uploads a new banner image if there is one, sends the offer, then closes the sheet
// and refreshes. m_saving blocks a second save while one runs, and each failure path resets it so
// that the user can try again.
QCoro::Task<> OwnerOfferEditor::save()
{
    if (m_saving)
        co_return;
    if (const std::optional<QString> why = validationMessage()) {
        snack(*why);
        co_return;
    }
    // Set only after validation, so a refused form leaves the button ready.
    m_saving = true;
    m_save->setLoading(true);
    // What is needed after the requests is copied to locals first: the sheet may be closed during
    // a wait, and then the editor's members can no longer be read.
    QPointer<OwnerOfferEditor> self(this);
    QPointer<OwnerOffers> zone = m_zone;
    ProviderContainer& container = m_container;
    const std::optional<QVariantMap> editing = m_offer;
    const bool publish = m_publishSwitch->isChecked();
    const BannerDraft banner = m_banner;
    // Starts as the image address the draft already has and is replaced only if new bytes are
    // uploaded.
    std::optional<QString> imageUrl = banner.imageUrl;
    // A picked image is uploaded only when the offer is being published; with the switch off its
    // bytes stay in the draft.
    if (publish && banner.imageBytes && !banner.imageBytes->isEmpty()) {
        std::exception_ptr uploadError;
        try {
            const BannerUploadType type = bannerUploadType(banner.imageFilename);
            UploadService uploads(container.read(apiClientProvider));
            const DirectUploadResult stored = co_await uploads.uploadToStorage(
                *banner.imageBytes, type.contentType, type.ext, QStringLiteral("community_post"));
            imageUrl = stored.publicUrl;
        } catch (...) {
            uploadError = std::current_exception();
        }
        if (!self)
            co_return;
        // A failed upload ends the save before the offer is sent, so no offer is stored without
        // the picture the user chose.
        if (uploadError) {
            m_saving = false;
            m_save->setLoading(false);
            snack(QStringLiteral("Upload immagine fallito: ") + kindMessage(uploadError, "[Offers]"));
            co_return;
        }
    }
    if (!self)
        co_return;
    // The form is read here, which needs the editor alive, hence the check just above. A draft
    // without an image sends a null address.
    const OJson body = buildBody(publish && banner.hasImage() ? imageUrl : std::nullopt);
    const std::shared_ptr<OwnerService> owner = container.read(ownerServiceProvider);
    std::exception_ptr error;
    try {
        if (editing)
            co_await owner->updateOffer(editing->value(QStringLiteral("id")).toString(), body);
        else
            co_await owner->createOffer(body);
    } catch (...) {
        error = std::current_exception();
    }
    // The error is looked at before self: a failure after the sheet has closed has nowhere to be
    // shown, but a success must still reach the refresh below.
    if (error) {
        if (!self)
            co_return;
        m_saving = false;
        m_save->setLoading(false);
        snack(QStringLiteral("Errore: ") + kindMessage(error, "[Offers]"));
        co_return;
    }
    // Closing may destroy the editor, so from here on only the locals are used.
    if (self)
        Q_EMIT closeRequested(true);
    // The zone is tracked apart from the editor because either can go first; while it lives it
    // reloads the dashboard and the posts.
    if (zone)
        zone->refreshAfterChange();
    else
        refreshPromotedPosts(container);   // no dashboard to reload, but the feeds changed
}
