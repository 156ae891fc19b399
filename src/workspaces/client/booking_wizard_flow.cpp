// What the booking wizard asks the backend, and the confirmation.
#include "workspaces/client/booking_wizard.h"

#include "core/platform/provider_container.h"
#include "core/state/url_opener_provider.h"
#include "core/platform/url_opener.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/chat/client_messaging_ops.h"
#include "features/profiles/consent_dialog.h"
#include "kit/app_overlay.h"
#include "workspaces/client/booking_pro_list.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_provider.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>
#include <QDebug>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Holds the wizard's state changes: a setter updates fields and calls refresh(), while coroutines
// fetch the payment mode, offer, professionals, rate and slots. The usual path is type,
// professional, rate, date, slots, start time, then confirmBooking(), which settles consent before
// it sends a booking or opens a checkout page. A coroutine may resume after the wizard was deleted
// or closed, so a QPointer and m_closed are tested before members are used again. The counters
// m_rateRequest and m_slotRequest mark the newest request, and an answer carrying an older number
// is dropped.
void BookingWizard::chooseType(const QString& type)
{
    m_sessionType = type;
    m_selectedId.clear();
    m_selectedName.clear();
    m_selectedPicture.clear();
    m_rate.reset();
    m_date.reset();
    m_startTime.reset();
    m_slots = {};
    // Raising both counters makes rate and slot answers still on their way fail their comparison,
    // so they cannot refill the fields just cleared. The overtaken slot load then returns without
    // touching m_loadingSlots, which is why the flag is cleared here.
    ++m_rateRequest;
    ++m_slotRequest;
    m_loadingSlots = false;
    refresh();
    fireAndForget(loadTrainers(), "[Booking]");
}

// Goes back one level: from the form to the type step, or out of the wizard when no type is
// chosen. The date, start time and slots stay set here and are cleared by the next chooseType().
void BookingWizard::back()
{
    if (!m_sessionType) {
        requestClose();
        return;
    }
    m_sessionType.reset();
    m_selectedId.clear();
    m_selectedName.clear();
    m_selectedPicture.clear();
    m_rate.reset();
    ++m_rateRequest;
    refresh();
}

void BookingWizard::setListOpen(bool open)
{
    m_listOpen = open;
    refresh();
}

// Emits closeRequested() at most once. The flag is set before the signal, so a listener that calls
// back in returns at once, and coroutines that resume later see the wizard as closed.
void BookingWizard::requestClose()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closeRequested();
}

// The overlay host is looked up at the time of the call; when there is none the message is
// dropped.
void BookingWizard::snack(const QString& text, bool isError, int durationMs)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, isError, durationMs);
}

void BookingWizard::closeWithSnack(const QString& text)
{
    // Host and container are taken into locals first because a listener of closeRequested() may
    // delete the wizard. After requestClose() no member is read, and the QPointer turns null if
    // the host went too.
    const QPointer<OverlayHost> host = OverlayHost::of(this);
    ProviderContainer& c = m_container;
    requestClose();
    if (host)
        host->showSnack(text);
    // confirmBooking() gets here only once the booking was sent or the payment page opened, so a
    // failed attempt leaves both providers as they were.
    c.invalidate(appointmentsProvider);
    c.invalidate(clientDataProvider);
}

void BookingWizard::chooseStartTime(const QString& startTime)
{
    m_startTime = startTime;
    refresh();
}

// Slots are requested by professional and day alone, so a new duration keeps the chosen time and
// the loaded slots. It does change the price, which refresh() works out again through pricing().
void BookingWizard::setDuration(int minutes)
{
    m_duration = minutes;
    refresh();
}

void BookingWizard::setPaymentMethod(const QString& method)
{
    // In manual mode refreshPayment() hides the card button; this test holds the same rule for a
    // caller that does not come through the button.
    if (method == QLatin1String("card") && m_paymentMode == QLatin1String("manual"))
        return;
    m_paymentMethod = method;
    refresh();
}

QCoro::Task<> BookingWizard::loadPaymentMode()
{
    const QPointer<BookingWizard> self = this;
    // The local shared_ptr keeps the operations object alive for the whole call, even when the
    // wizard is deleted while the answer is awaited.
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    try {
        const QJsonObject info = co_await ops->getGymInfo();
        if (!self || m_closed)
            co_return;
        const QString mode = info.value(QLatin1String("payment_mode")).toString().toLower();
        // A missing, empty or non-text payment_mode counts as "stripe", and case is ignored:
        // "Manual" becomes "manual".
        m_paymentMode = mode.isEmpty() ? QStringLiteral("stripe") : mode;
        // Cash is preselected because manual mode offers no card, so confirmBooking() already has
        // the method it demands for a paid session. A method chosen earlier is left alone.
        if (m_paymentMode == QLatin1String("manual") && !m_paymentMethod)
            m_paymentMethod = QStringLiteral("cash");
    } catch (...) {
        if (!self)
            co_return;
    }
    // Set after a failure as well; the mode then keeps the value it had before the call.
    m_paymentModeLoaded = true;
    refresh();
}

// The offer comes first because its ids, and sometimes the session type it implies, decide which
// professionals loadTrainers() keeps. An offer that is missing or fails to load does not stop the
// list from loading.
QCoro::Task<> BookingWizard::loadOfferThenTrainers()
{
    const QPointer<BookingWizard> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    const QString offerId = m_offerId;
    try {
        const std::optional<QJsonObject> offer = co_await ops->getClientOffer(offerId);
        if (!self || m_closed)
            co_return;
        if (!offer) {
            snack(QStringLiteral("Offerta non disponibile"), false, 4000);
        } else {
            m_offer = offer;
            m_offerIds.clear();
            bool anyNutritionist = false;
            bool anyTrainer = false;
            for (const QJsonValue& v : offer->value(QLatin1String("trainers")).toArray()) {
                const QJsonObject entry = v.toObject();
                const QJsonValue id = entry.value(QLatin1String("trainer_id"));
                // The id may come as text or as a number, and bookingProfessionalId() builds the
                // key here just as it does for the selected professional. An entry with neither
                // adds no id, though its role still counts below.
                if (id.isString() || id.isDouble())
                    m_offerIds.insert(bookingProfessionalId(QJsonObject{{"id", id}}));
                const QString role = entry.value(QLatin1String("role")).toString(QStringLiteral("trainer"));
                if (role == QLatin1String("nutritionist"))
                    anyNutritionist = true;
                else if (role == QLatin1String("trainer"))
                    anyTrainer = true;
            }
            // An offer with nutritionists and no trainer settles the type, so the type step is
            // skipped. Roles "nutritionist" and "trainer" together leave the type as it was, and
            // an entry without a role counts as a trainer.
            if (anyNutritionist && !anyTrainer)
                m_sessionType = QStringLiteral("nutrition");
        }
    } catch (...) {
        if (!self || m_closed)
            co_return;
    }
    m_offerSettled = true;
    refresh();
    co_await loadTrainers();
}

QCoro::Task<> BookingWizard::loadTrainers()
{
    const QPointer<BookingWizard> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    m_loadingPros = true;
    refresh();
    try {
        const QJsonArray list = co_await ops->getGymTrainers();
        if (!self || m_closed)
            co_return;
        QList<QJsonObject> kept;
        for (const QJsonValue& v : list) {
            const QJsonObject pro = v.toObject();
            // The type is read after the await, so the list is filtered by the type in force when
            // the answer arrives, not the one at the time of asking.
            if (bookingListsProfessional(pro, m_sessionType, m_offerIds))
                kept.append(pro);
        }
        // refresh() reads m_professionals to choose between the form and the empty face, while
        // m_proList draws the entries, so both get the same list before the redraw.
        m_professionals = kept;
        m_proList->setProfessionals(kept);
        m_loadingPros = false;
        refresh();
        // When an offer narrows the list to one person, the client is spared the tap. With offer
        // ids 7 and 9 where only 7 fits the type, 7 is selected, unless a selection already
        // exists.
        if (!m_offerIds.isEmpty() && kept.size() == 1 && m_selectedId.isEmpty())
            co_await selectProfessional(kept.first());
    } catch (...) {
        if (!self || m_closed)
            co_return;
        // The flag must fall on failure too, or refresh() would go on showing the spinner.
        m_loadingPros = false;
        refresh();
    }
}

// Clears what belonged to the previous professional but keeps the date, so the day can be picked
// before the person. The parameter is a copy because a reference could dangle once the coroutine
// suspends.
QCoro::Task<> BookingWizard::selectProfessional(QJsonObject pro)
{
    m_selectedId = bookingProfessionalId(pro);
    m_selectedName = bookingProfessionalName(pro);
    m_selectedPicture = pro.value(QLatin1String("profile_picture")).toString();
    m_selectedRole = pro.value(QLatin1String("role")).toString(QStringLiteral("trainer"));
    m_listOpen = false;
    m_rate.reset();
    if (m_paymentMode == QLatin1String("manual"))
        m_paymentMethod = QStringLiteral("cash");
    else
        m_paymentMethod.reset();
    m_startTime.reset();
    m_slots = {};
    // Slots still loading for the previous professional become outdated here, and that load will
    // not clear its own flag.
    ++m_slotRequest;
    m_loadingSlots = false;
    const int request = ++m_rateRequest;
    m_rateLoading = true;
    refresh();
    const QPointer<BookingWizard> self = this;
    co_await loadRate(m_selectedId, m_selectedRole, request);
    // A newer selection has its own request number and its own loading state, so an overtaken call
    // leaves both untouched.
    if (!self || m_closed || request != m_rateRequest)
        co_return;
    m_rateLoading = false;
    if (m_date)
        co_await loadAvailableSlots();
}

// A failure is swallowed and leaves m_rate empty, which is not the same as 0: an empty rate shows
// neither the payment block nor the free badge, while 0 shows the badge.
QCoro::Task<> BookingWizard::loadRate(QString id, QString role, int request)
{
    const QPointer<BookingWizard> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    try {
        QJsonObject answer;
        if (role == QLatin1String("nutritionist"))
            answer = co_await ops->getNutritionistSessionRate(id);
        else
            answer = co_await ops->getTrainerSessionRate(id);
        // An answer for a professional no longer chosen is dropped.
        if (!self || m_closed || request != m_rateRequest)
            co_return;
        m_rate = bookingNumber(answer.value(QLatin1String("session_rate")));
        refresh();
    } catch (...) {
    }
}

void BookingWizard::pickDate(const QDate& day)
{
    if (m_closed || !day.isValid())
        return;
    m_date = day;
    refresh();
    // Without a professional this load returns at once; selectProfessional() starts it again later
    // because the date is kept.
    fireAndForget(loadAvailableSlots(), "[Booking]");
}

QCoro::Task<> BookingWizard::openDatePicker()
{
    const QPointer<BookingWizard> self = this;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("bookingDatePicker"));
    auto* column = new QVBoxLayout(box);
    auto* calendar = new QCalendarWidget(box);
    calendar->setObjectName(QStringLiteral("bookingCalendar"));
    calendar->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(firstDay(), lastDay());
    // The days outside the range read as unavailable on every page the picker can show.
    QTextCharFormat unavailable;
    unavailable.setForeground(AppColors::grey600);
    // 42 days are the six weeks of one calendar page. With a range of 10 to 24 May, the first pass
    // greys 9 May and 25 May, and later passes move outwards.
    for (int i = 1; i <= 42; ++i) {
        calendar->setDateTextFormat(firstDay().addDays(-i), unavailable);
        calendar->setDateTextFormat(lastDay().addDays(i), unavailable);
    }
    calendar->setSelectedDate(m_date.value_or(firstDay()));
    // Days of the months around the shown one take the view's disabled text colour: the
    // unavailable grey too, or 30 November read white like a day that can be picked.
    calendar->setStyleSheet(QStringLiteral("QCalendarWidget QWidget { background: %1; color: %2; }"
                                           "QCalendarWidget QAbstractItemView:enabled { selection-background-color: %3; }"
                                           "QCalendarWidget QAbstractItemView:disabled { color: %4; }")
                                .arg(AppColors::raised.name(), AppColors::text.name(), AppColors::primary.name(),
                                     AppColors::grey600.name()));
    column->addWidget(calendar);
    auto* ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setObjectName(QStringLiteral("bookingCalendarOk"));
    column->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, box, [box, calendar] {
        // The sheet does not exist yet when the button is connected, so it is looked up from the
        // box on each click.
        if (AppSheet* sheet = AppSheet::of(box))
            sheet->close(calendar->selectedDate());
    });
    // Double-clicking a day or pressing Enter on it closes the sheet with that day, without the OK
    // button.
    QObject::connect(calendar, &QCalendarWidget::activated, box, [box](QDate d) {
        if (AppSheet* sheet = AppSheet::of(box))
            sheet->close(d);
    });
    SheetOptions options;
    options.centerOnDesktop = true;
    const QVariant answer = co_await showAppBottomSheet(this, box, AppColors::menuSurface, options);
    // A sheet dismissed without a choice gives an invalid value, and the earlier date stays.
    if (!self || m_closed || !answer.isValid())
        co_return;
    pickDate(answer.toDate());
}

QCoro::Task<> BookingWizard::loadAvailableSlots()
{
    // Both halves of the question are needed, so callers may start this in whatever order the
    // client fills the form.
    if (m_selectedId.isEmpty() || !m_date)
        co_return;
    const QPointer<BookingWizard> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    const int request = ++m_slotRequest;
    m_loadingSlots = true;
    // The chosen time belonged to the previous list and may not exist in the new one.
    m_startTime.reset();
    refresh();
    const QString id = m_selectedId;
    const QString day = bookingDayKey(*m_date);
    const bool nutritionist = m_selectedRole == QLatin1String("nutritionist");
    try {
        QJsonArray list;
        if (nutritionist)
            list = co_await ops->getNutritionistAvailableSlots(id, day);
        else
            list = co_await ops->getTrainerAvailableSlots(id, day);
        // Slots of a day or professional no longer chosen are dropped.
        if (!self || m_closed || request != m_slotRequest)
            co_return;
        QJsonArray maps;
        // An entry that is not an object becomes an empty one, which refreshSlots() skips for lack
        // of an "available" flag.
        for (const QJsonValue& v : list)
            maps.append(v.toObject());
        m_slots = maps;
        m_loadingSlots = false;
        refresh();
    } catch (...) {
        // The failure of an overtaken request must not end the loading state of the newer one.
        if (!self || m_closed || request != m_slotRequest)
            co_return;
        m_loadingSlots = false;
        refresh();
    }
}

// False when the client closed the consent sheet without a choice: nothing is booked. A failed
// check or grant is told and the booking goes on.
QCoro::Task<bool> BookingWizard::checkConsentFor(QString id, QString name, QString role)
{
    const QPointer<BookingWizard> self = this;
    const std::shared_ptr<ClientAccountOps> account = m_account;
    try {
        const QJsonObject check = co_await account->checkConsent(id);
        // Returning before the check on self is fine because no member is read; confirmBooking()
        // makes that check itself.
        if (check.value(QLatin1String("has_consent")).toBool())
            co_return true;
        if (!self || m_closed)
            co_return false;
        const QString shownName = name.isEmpty() ? QStringLiteral("Professionista") : name;
        const std::optional<ConsentChoice> choice = co_await showConsentDialog(this, shownName, role);
        // A choice without scopes counts as no choice, so nothing is granted and the booking
        // stops.
        if (!choice || choice->scopes.isEmpty())
            co_return false;
        co_await account->grantConsent(id, choice->scopes, choice->textVersion);
        co_return true;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Booking] Consent check failed: ") +
                                    exceptionText(std::current_exception());
    }
    if (self && !m_closed)
        snack(QStringLiteral("Non sono riuscito a verificare i consensi. Il trainer potrebbe rifiutare la "
                             "prenotazione."),
              false);
    co_return true;
}

QCoro::Task<> BookingWizard::confirmBooking()
{
    // m_submitting is set before the first await, so a second tap during the consent check or the
    // request ends here.
    if (m_submitting)
        co_return;
    if (m_selectedId.isEmpty()) {
        snack(QStringLiteral("Seleziona un trainer"), true);
        co_return;
    }
    if (!m_date || !m_startTime) {
        snack(QStringLiteral("Seleziona data e orario"), true);
        co_return;
    }
    // A method is demanded only for a known price: a rate of 50 without one stops here, while a
    // rate of 0 or an unknown rate passes.
    if (m_rate && *m_rate != 0 && !m_paymentMethod) {
        snack(QStringLiteral("Seleziona un metodo di pagamento"), true);
        co_return;
    }
    const QPointer<BookingWizard> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    // Read before the first await, so the opener is at hand later without going back to the
    // container.
    const std::shared_ptr<UrlOpener> opener = m_container.read(urlOpenerProvider);
    m_submitting = true;
    refresh();

    // The whole request is copied from the form before anything suspends, so changes made while
    // the consent sheet or the backend is busy do not alter it.
    BookingRequest request;
    request.professionalId = m_selectedId;
    request.nutritionist = m_selectedRole == QLatin1String("nutritionist");
    request.day = *m_date;
    request.startTime = *m_startTime;
    request.durationMinutes = m_duration;
    request.notes = m_notes->toPlainText();
    request.rate = m_rate;
    request.paymentMethod = m_paymentMethod;
    request.offerId = m_offerId;
    const QString name = m_selectedName;

    const bool goOn = co_await checkConsentFor(request.professionalId, name, m_selectedRole);
    if (!self)
        co_return;
    if (!goOn) {
        m_submitting = false;
        refresh();
        co_return;
    }
    try {
        // Only "card" goes through a checkout session. Cash, and no method at all for a free or
        // unknown rate, is booked directly.
        if (request.paymentMethod == QLatin1String("card")) {
            const OJson body = bookingCheckoutBody(request);
            QJsonObject answer;
            if (request.nutritionist)
                answer = co_await ops->createNutritionCheckoutSession(body);
            else
                answer = co_await ops->createAppointmentCheckoutSession(body);
            if (!self)
                co_return;
            const QString url = answer.value(QLatin1String("checkout_url")).toString().trimmed();
            // Only an https page is opened, or the page of a backend on this machine (the
            // demo's); a refused or missing link leaves the wizard open.
            if (url.isEmpty() || !opener->openSignInPage(QUrl(url, QUrl::StrictMode))) {
                if (!m_closed)
                    snack(QStringLiteral("Errore: URL pagamento non disponibile"), true);
            } else if (!m_closed) {
                closeWithSnack(QStringLiteral("Completa il pagamento nel browser. La carta verrà addebitata solo "
                                              "dopo l'accettazione del trainer."));
            }
        } else {
            const OJson body = bookingBody(request);
            if (request.nutritionist)
                co_await ops->bookNutritionAppointment(body);
            else
                co_await ops->bookAppointment(body);
            if (!self)
                co_return;
            if (!m_closed)
                closeWithSnack(QStringLiteral("Prenotazione inviata. In attesa di conferma da ") + name +
                               QStringLiteral("."));
        }
    } catch (...) {
        // The text is taken before the check on self because it needs no member, only the
        // exception being handled.
        const QString message = bookingErrorMessage(std::current_exception());
        if (!self)
            co_return;
        if (!m_closed)
            snack(QStringLiteral("Impossibile prenotare: ") + message, true);
    }
    if (!self)
        co_return;
    // Success, a refused link and a failed request all pass here, so the button can be used again
    // whenever the wizard is still open.
    m_submitting = false;
    if (!m_closed)
        refresh();
}
