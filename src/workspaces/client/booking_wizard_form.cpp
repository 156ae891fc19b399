// The booking wizard's form and how each face shows the state.
#include "workspaces/client/booking_wizard.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/client/booking_pro_list.h"
#include "workspaces/client/booking_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {


// Builds the booking form once and afterwards redraws it from the wizard's fields. buildForm() and
// buildPayment() create the widgets and keep pointers to them, so they must have run before
// refresh(), which copies the state into the widgets and picks the visible face. Taps go the other
// way: they call setters or start coroutines, which change fields and call refresh() again. The
// notes are the exception, as their text lives only in the editor until confirmBooking() reads it.
QString bookingFormFieldStyle()
{
    // HexArgb writes the alpha channel into the style sheet; plain name() drops it and would turn
    // a faint border solid.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                          " padding: 12px; text-align: left; }")
        .arg(AppColors::raised.name(), AppColors::text.name(), AppColors::white(0.08).name(QColor::HexArgb));
}


QString bookingPayStyle(bool chosen, const QColor& colour)
{
    // The colour fills both uses of %2, text and border, and a weaker tint of it fills the
    // background. The caller picks the colour, so cash and card can differ when chosen.
    if (chosen)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %2; border-radius: 12px;"
                              " padding: 12px; font-weight: 600; }")
            .arg(AppColors::withOpacity(colour, 0.12).name(QColor::HexArgb), colour.name());
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                          " padding: 12px; }")
        .arg(AppColors::raised.name(), AppColors::white(0.75).name(QColor::HexArgb),
             AppColors::white(0.08).name(QColor::HexArgb));
}

// The minutes serve as the button's name suffix, its key in m_durations and the value given to
// setDuration(). A new pair here yields a working button with no other change.
constexpr std::pair<int, const char*> kBookingDurations[] = {
    {30, "30 min"}, {60, "1 ora"}, {90, "1.5 ore"}, {120, "2 ore"}};

} // namespace

// Lays the form out from top to bottom with most texts still empty; refresh() fills them and hides
// the parts that do not apply. The result is parented to the wizard, and the caller places it.
QWidget* BookingWizard::buildForm()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("bookingForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("bookingFormInner"));
    // The id selector limits the transparent background to this widget; a bare rule would pass
    // down to the fields inside.
    inner->setStyleSheet(QStringLiteral("#bookingFormInner { background: transparent; }"));
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 4, 4, 24);
    col->setSpacing(8);

    col->addWidget(StyledText::label(QStringLiteral("Professionista"), 13, 600,
                                     AppColors::white(0.70), inner));
    m_selector = new QPushButton(inner);
    m_selector->setObjectName(QStringLiteral("bookingProSelector"));
    m_selector->setCursor(Qt::PointingHandCursor);
    // A push button does not size itself by a layout placed in it, so the height is set by hand:
    // the 40 pixel avatar plus margins of 8 above and below makes 56, which fits in 60.
    m_selector->setMinimumHeight(60);
    m_selector->setStyleSheet(bookingFormFieldStyle());
    auto* selLine = new QHBoxLayout(m_selector);
    selLine->setContentsMargins(12, 8, 12, 8);
    m_selectorAvatar = StyledText::label(QString(), 16, 700, AppColors::primary, m_selector);
    m_selectorAvatar->setObjectName(QStringLiteral("bookingProAvatar"));
    m_selectorAvatar->setFixedSize(40, 40);
    m_selectorAvatar->setAlignment(Qt::AlignCenter);
    m_selectorAvatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                                        .arg(AppColors::primary.name(),
                                             AppColors::withOpacity(AppColors::primary, 0.2).name(QColor::HexArgb)));
    // Labels lying on a button would catch the click themselves; with this attribute it reaches
    // m_selector. The name and the arrow need it for the same reason.
    m_selectorAvatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    selLine->addWidget(m_selectorAvatar);
    m_selectorName = StyledText::label(QString(), 14, 600, AppColors::text, m_selector);
    m_selectorName->setObjectName(QStringLiteral("bookingProSelectorName"));
    m_selectorName->setAttribute(Qt::WA_TransparentForMouseEvents);
    selLine->addWidget(m_selectorName, 1);
    auto* arrow =
        StyledText::label(QStringLiteral("▾"), 16, 400, AppColors::textSecondary, m_selector);
    // refresh() finds the arrow by this name to turn it, so the two strings must stay equal.
    arrow->setObjectName(QStringLiteral("bookingProArrow"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    selLine->addWidget(arrow);
    connect(m_selector, &QPushButton::clicked, this, [this] { setListOpen(!m_listOpen); });
    col->addWidget(m_selector);
    m_proList = new BookingProList(inner);
    // The signal's reference ends with the call, but selectProfessional() takes a copy, so its
    // coroutine may outlast the signal.
    connect(m_proList, &BookingProList::professionalTapped, this,
            [this](const QJsonObject& pro) { fireAndForget(selectProfessional(pro), "[Booking]"); });
    col->addWidget(m_proList);

    col->addSpacing(6);
    col->addWidget(
        StyledText::label(QStringLiteral("Data"), 13, 600, AppColors::white(0.70), inner));
    m_dateField = new QPushButton(inner);
    m_dateField->setObjectName(QStringLiteral("bookingDateField"));
    m_dateField->setCursor(Qt::PointingHandCursor);
    m_dateField->setStyleSheet(bookingFormFieldStyle());
    connect(m_dateField, &QPushButton::clicked, this, [this] { fireAndForget(openDatePicker(), "[Booking]"); });
    col->addWidget(m_dateField);

    col->addSpacing(6);
    col->addWidget(
        StyledText::label(QStringLiteral("Orario"), 13, 600, AppColors::white(0.70), inner));
    m_slotHint = StyledText::label(QString(), 13, 400, AppColors::textSecondary, inner);
    m_slotHint->setObjectName(QStringLiteral("bookingSlotHint"));
    col->addWidget(m_slotHint);
    m_slotBox = new QWidget(inner);
    m_slotBox->setObjectName(QStringLiteral("bookingSlots"));
    // The layout installs itself on its parent, and refreshSlots() reaches it through
    // m_slotBox->layout(), so no pointer is kept.
    new BannerFlowLayout(m_slotBox, 8, 8);
    col->addWidget(m_slotBox);

    m_durationBox = new QWidget(inner);
    auto* durCol = new QVBoxLayout(m_durationBox);
    durCol->setContentsMargins(0, 6, 0, 0);
    durCol->setSpacing(8);
    durCol->addWidget(StyledText::label(QStringLiteral("Durata"), 13, 600, AppColors::white(0.70),
                                        m_durationBox));
    auto* segs = new QHBoxLayout;
    segs->setSpacing(8);
    for (const auto& [minutes, text] : kBookingDurations) {
        auto* seg = new QPushButton(QString::fromUtf8(text), m_durationBox);
        seg->setObjectName(QStringLiteral("bookingDuration_%1").arg(minutes));
        seg->setCursor(Qt::PointingHandCursor);
        // A plain copy for the lambda, because a structured binding cannot be captured before
        // C++20.
        const int m = minutes;
        connect(seg, &QPushButton::clicked, this, [this, m] { setDuration(m); });
        segs->addWidget(seg, 1);
        m_durations.insert(minutes, seg);
    }
    durCol->addLayout(segs);
    col->addWidget(m_durationBox);

    col->addSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("Note (Facoltativo)"), 13, 600,
                                     AppColors::white(0.70), inner));
    m_notes = new QPlainTextEdit(inner);
    m_notes->setObjectName(QStringLiteral("bookingNotes"));
    m_notes->setPlaceholderText(QStringLiteral("Su cosa vorresti concentrarti?"));
    // Room for three lines whatever the font: a line spacing of 16 gives 16 * 3 + 24 = 72 pixels.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 24);
    m_notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                          " border-radius: 12px; padding: 6px; }")
                               .arg(AppColors::raised.name(), AppColors::text.name(),
                                    AppColors::white(0.08).name(QColor::HexArgb)));
    col->addWidget(m_notes);

    // The payment block and the free badge are both built, and refreshPayment() shows one of them
    // or neither, depending on the rate.
    m_payment = buildPayment(inner);
    col->addWidget(m_payment);
    m_freeBadge = new QWidget(inner);
    m_freeBadge->setObjectName(QStringLiteral("bookingFreeBadge"));
    m_freeBadge->setAttribute(Qt::WA_StyledBackground, true);
    m_freeBadge->setStyleSheet(QStringLiteral("#bookingFreeBadge { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                   .arg(AppColors::withOpacity(AppColors::success, 0.12).name(QColor::HexArgb),
                                        AppColors::withOpacity(AppColors::success, 0.4).name(QColor::HexArgb)));
    auto* free = new QVBoxLayout(m_freeBadge);
    free->addWidget(
        StyledText::label(QStringLiteral("✓"), 18, 700, AppColors::success, m_freeBadge), 0,
        Qt::AlignHCenter);
    free->addWidget(StyledText::label(QStringLiteral("Sessione Gratuita"), 14, 700,
                                      AppColors::success, m_freeBadge),
                    0, Qt::AlignHCenter);
    col->addWidget(m_freeBadge);

    col->addSpacing(8);
    m_submit = new PrimaryButton(QStringLiteral("Prenota Appuntamento"), {}, inner);
    m_submit->setObjectName(QStringLiteral("bookingSubmit"));
    m_submit->setFullWidth(true);
    // The button only starts the coroutine; confirmBooking() does the validation and ignores a
    // second press while one is running.
    m_submit->setAction([this] { fireAndForget(confirmBooking(), "[Booking]"); });
    col->addWidget(m_submit);
    // Takes up the spare height, so the fields stay together at the top when the view is taller
    // than the form.
    col->addStretch();
    // Done last, since a scroll area expects the widget's layout to be in place when it is set.
    // The scroll area owns the widget from here on.
    scroll->setWidget(inner);
    return scroll;
}

// Creates the price row, the two method buttons and the note under them. Amounts and note stay
// empty here because they depend on the rate, the offer and the payment mode, which may arrive
// later.
QWidget* BookingWizard::buildPayment(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("bookingPayment"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(8);
    col->addWidget(
        StyledText::label(QStringLiteral("Pagamento"), 13, 600, AppColors::white(0.70), box));
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(
        StyledText::label(QStringLiteral("Prezzo Sessione"), 14, 500, AppColors::text, box));
    priceRow->addStretch();
    m_priceFull = StyledText::label(QString(), 13, 400, AppColors::textHint, box);
    m_priceFull->setObjectName(QStringLiteral("bookingPriceFull"));
    // font() gives a read-only reference, so a copy is changed and set back. This label carries
    // the price before the discount, hence the strike-through.
    QFont struck = m_priceFull->font();
    struck.setStrikeOut(true);
    m_priceFull->setFont(struck);
    priceRow->addWidget(m_priceFull);
    m_price = StyledText::label(QString(), 16, 800, AppColors::primary, box);
    m_price->setObjectName(QStringLiteral("bookingPrice"));
    priceRow->addWidget(m_price);
    col->addLayout(priceRow);
    auto* methods = new QHBoxLayout;
    methods->setSpacing(10);
    // Created without text because the wording depends on the payment mode; refreshPayment() sets
    // it on each redraw. The card button has one wording and is hidden in manual mode.
    m_cash = new QPushButton(box);
    m_cash->setObjectName(QStringLiteral("bookingPayCash"));
    m_cash->setCursor(Qt::PointingHandCursor);
    connect(m_cash, &QPushButton::clicked, this, [this] { setPaymentMethod(QStringLiteral("cash")); });
    m_card = new QPushButton(QStringLiteral("💳\nCarta"), box);
    m_card->setObjectName(QStringLiteral("bookingPayCard"));
    m_card->setCursor(Qt::PointingHandCursor);
    connect(m_card, &QPushButton::clicked, this, [this] { setPaymentMethod(QStringLiteral("card")); });
    methods->addWidget(m_cash, 1);
    methods->addWidget(m_card, 1);
    col->addLayout(methods);
    m_payNote = StyledText::label(QString(), 12, 400, AppColors::success, box);
    m_payNote->setObjectName(QStringLiteral("bookingPayNote"));
    m_payNote->setWordWrap(true);
    col->addWidget(m_payNote);
    return box;
}

QWidget* BookingWizard::currentFace() const
{
    return m_faces->currentWidget();
}

// Finds the chips by the object name that refreshSlots() gives them. Changing the name in one
// place only would leave old chips behind on each redraw.
QList<QPushButton*> BookingWizard::slotChips() const
{
    return m_slotBox->findChildren<QPushButton*>(QStringLiteral("bookingSlot"), Qt::FindDirectChildrenOnly);
}

// Redraws everything from the fields without changing any of them, so it may be called at will,
// even when nothing changed. Code that alters a field shown here has to call it for the change to
// appear.
void BookingWizard::refresh()
{
    // A type other than "training" and "nutrition" reads as a group course.
    m_title->setText(m_sessionType ? (*m_sessionType == QLatin1String("training")    ? QStringLiteral("Personal Training")
                                      : *m_sessionType == QLatin1String("nutrition") ? QStringLiteral("Consulenza Nutrizionale")
                                                                                      : QStringLiteral("Corso di Gruppo"))
                                   : QStringLiteral("Prenota Appuntamento"));
    m_banner->setVisible(m_offer.has_value());
    if (m_offer) {
        const QString title = m_offer->value(QLatin1String("title")).toString();
        // The title is cut to 300 pixels with an ellipsis, and an offer without a title shows a
        // general word instead.
        m_bannerTitle->setText(m_bannerTitle->fontMetrics().elidedText(title.isEmpty() ? QStringLiteral("Offerta") : title,
                                                                       Qt::ElideRight, 300));
        const QString chip = bookingDiscountChip(*m_offer);
        m_bannerChip->setText(chip);
        m_bannerChip->setVisible(!chip.isEmpty());
    }
    // The order sets the priority: no type wins over loading, loading over an empty list, and the
    // form comes last. Professionals loading before a type is chosen therefore leave the type step
    // on screen, and the later branches can read *m_sessionType.
    if (!m_sessionType)
        m_faces->setCurrentWidget(m_typeStep);
    else if (m_loadingPros)
        m_faces->setCurrentWidget(m_spinnerFace);
    else if (m_professionals.isEmpty()) {
        m_emptyText->setText(*m_sessionType == QLatin1String("training")
                                 ? QStringLiteral("Nessun trainer disponibile")
                             : *m_sessionType == QLatin1String("nutrition")
                                 ? QStringLiteral("Nessun nutrizionista disponibile")
                                 : QStringLiteral("Nessun corso disponibile"));
        // For a course the hint is hidden and the button reads as a way back; the other types
        // point to the community search.
        const bool course = *m_sessionType == QLatin1String("course");
        m_emptyHint->setVisible(!course);
        m_emptyAction->setText(course ? QStringLiteral("Indietro") : QStringLiteral("Cerca nella Community"));
        m_faces->setCurrentWidget(m_emptyFace);
    } else {
        m_faces->setCurrentWidget(m_form);
    }

    m_selectorName->setText(m_selectedId.isEmpty() ? QStringLiteral("Scegli un professionista...") : m_selectedName);
    StyledText::setColour(m_selectorName,
                          (m_selectedId.isEmpty() ? AppColors::textHint : AppColors::text));
    m_selectorAvatar->setVisible(!m_selectedId.isEmpty());
    // left(1) of an empty name is an empty string, so this needs no test of its own.
    m_selectorAvatar->setText(m_selectedName.left(1).toUpper());
    m_proList->setVisible(m_listOpen);
    if (auto* arrow = m_selector->findChild<QLabel*>(QStringLiteral("bookingProArrow")))
        arrow->setText(m_listOpen ? QStringLiteral("▴") : QStringLiteral("▾"));
    m_proList->setSelectedId(m_selectedId);
    m_dateField->setText(m_date ? QStringLiteral("📅  ") + bookingDayText(*m_date)
                                : QStringLiteral("📅  Seleziona una data..."));
    // An unset type differs from "course" too, so the durations are hidden for courses alone.
    // m_duration keeps its value meanwhile and still goes into the request.
    m_durationBox->setVisible(m_sessionType != QLatin1String("course"));
    // The keys are minutes, so with m_duration at 60 the button "1 ora" gets the chosen style and
    // the others the plain one.
    for (auto it = m_durations.cbegin(); it != m_durations.cend(); ++it)
        it.value()->setStyleSheet(bookingChipStyle(it.key() == m_duration));
    refreshSlots();
    refreshPayment();
    m_submit->setLoading(m_submitting);
    // Sent last, so listeners find the widgets already matching the state.
    Q_EMIT stateChanged();
}

// Rebuilds the chips from nothing on each redraw, so no chip can outlive the slot list it came
// from.
void BookingWizard::refreshSlots()
{
    // slotChips() returns a list of its own, so deleting while looping does not disturb it.
    // Deleting a chip also takes it out of the flow layout.
    for (QPushButton* chip : slotChips())
        delete chip;
    QString hint;
    // Missing input is tested first, then loading, then an empty answer, so the hint names the
    // earliest thing in the way. An empty hint means there are slots to draw.
    if (m_selectedId.isEmpty() || !m_date)
        hint = QStringLiteral("Seleziona prima professionista e data");
    else if (m_loadingSlots)
        hint = QStringLiteral("Caricamento...");
    else if (m_slots.isEmpty())
        hint = QStringLiteral("Nessun orario disponibile");
    m_slotHint->setText(hint);
    m_slotHint->setVisible(!hint.isEmpty());
    if (!hint.isEmpty())
        return;
    for (const QJsonValue& v : m_slots) {
        const QJsonObject slot = v.toObject();
        // Only a JSON true passes; a missing flag, null, 1 or the text "true" leaves the slot out.
        if (slot.value(QLatin1String("available")) != QJsonValue(true))
            continue;
        const QString start = slot.value(QLatin1String("start_time")).toString();
        auto* chip = new QPushButton(start, m_slotBox);
        chip->setObjectName(QStringLiteral("bookingSlot"));
        chip->setCursor(Qt::PointingHandCursor);
        // With no time chosen the comparison is false for each chip, so none is highlighted.
        chip->setStyleSheet(bookingChipStyle(m_startTime == start));
        connect(chip, &QPushButton::clicked, this, [this, start] { chooseStartTime(start); });
        m_slotBox->layout()->addWidget(chip);
        // A child created under a parent already on screen starts hidden, so it is shown
        // explicitly.
        chip->show();
    }
}

void BookingWizard::refreshPayment()
{
    const BookingPricing p = pricing();
    const bool chosen = !m_selectedId.isEmpty();
    // Both blocks need a chosen professional and a known rate: 50 shows the payment block, 0 the
    // free badge, and an unknown rate neither.
    m_payment->setVisible(chosen && m_rate && *m_rate != 0);
    m_freeBadge->setVisible(chosen && m_rate && *m_rate == 0);
    const bool discount = p.hasOfferDiscount();
    // Without an offer discount the struck price is hidden and m_price alone carries the amount.
    m_priceFull->setVisible(discount);
    m_priceFull->setText(formatMoney(p.sessionPrice(), MoneyStyle::euroPoint));
    m_price->setText(formatMoney(p.discountedSessionPrice(), MoneyStyle::euroPoint));
    const bool manual = m_paymentMode == QLatin1String("manual");
    m_cash->setText(manual ? QStringLiteral("💵\nPaga in palestra") : QStringLiteral("💵\nContanti"));
    m_cash->setStyleSheet(bookingPayStyle(m_paymentMethod == QLatin1String("cash"), AppColors::success));
    m_card->setVisible(!manual);
    m_card->setStyleSheet(bookingPayStyle(m_paymentMethod == QLatin1String("card"), AppColors::primary));
    if (m_paymentMethod == QLatin1String("cash")) {
        m_payNote->setText(manual ? QStringLiteral("Paga direttamente in palestra prima della sessione")
                                  : QStringLiteral("Paga in contanti in palestra prima della sessione"));
        // The same label serves both notes, so each branch sets alignment and colour again;
        // otherwise the cash note would keep the centred grey look of the card note.
        m_payNote->setAlignment(Qt::AlignLeft);
        StyledText::setColour(m_payNote, AppColors::success);
    } else if (m_paymentMethod == QLatin1String("card")) {
        m_payNote->setText(QStringLiteral("Pagamento sicuro con Lumora\npowered by Stripe\n"
                                          "La carta verrà addebitata solo dopo la conferma del trainer.\n"
                                          "Puoi annullare entro 7 giorni dalla prenotazione (e fino al giorno prima "
                                          "dell'appuntamento) per ricevere un rimborso completo."));
        m_payNote->setAlignment(Qt::AlignHCenter);
        StyledText::setColour(m_payNote, AppColors::textSecondary);
    }
    // With no method chosen neither branch above ran, so hiding the label keeps an earlier note
    // from showing.
    m_payNote->setVisible(m_paymentMethod.has_value());
}

// Put together anew on each call from the current rate, duration and offer, so there is no stored
// price to keep in step with them.
BookingPricing BookingWizard::pricing() const
{
    BookingPricing p;
    p.rate = m_rate;
    p.durationMinutes = m_duration;
    p.offer = m_offer;
    return p;
}

QDate BookingWizard::firstDay() const
{
    // The clock gives UTC, and the conversion comes before the date is taken: 23:30 UTC on 9 May
    // is already 10 May in Italy, and the calendar has to start on the 10th.
    return m_container.read(clockProvider)->nowUtc().toLocalTime().date();
}

QDate BookingWizard::lastDay() const
{
    // Both ends can be picked, so the range holds 15 days: from 10 May it runs to 24 May.
    return firstDay().addDays(14);
}
