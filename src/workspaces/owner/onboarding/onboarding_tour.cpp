/*
 * Holds the onboarding tour: its immutable-style state, the catalogue of steps, the controller and
 * the welcome sheet. The controller loads two stored flags (welcomed, dismissed) after
 * construction, while syncSteps() supplies the step lists and moves the tour forward when the
 * current step is done. Each change builds a copy of the state and passes through setState(),
 * which emits changed() if something differs. The current step is not stored; it is worked out
 * again from the lists. The sheet's two buttons call start() or skipWelcome(), which write the
 * flags first and change the state afterwards.
 */
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include "core/config/app_settings.h"
#include "core/platform/provider_container.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroSignal>

// --- state --------------------------------------------------------------------------------------

TourState TourState::copyWith(const TourStateChange& change) const
{
    // An unset field of the change keeps the old value. An empty stepId or justCompletedId
    // therefore cannot mean "remove", and both have a clear flag, applied after the value so that
    // it wins when both are given.
    TourState s = *this;
    if (change.stepId)
        s.m_stepId = change.stepId;
    if (change.clearStep)
        s.m_stepId.reset();
    if (change.dismissed)
        s.m_dismissed = *change.dismissed;
    if (change.welcomed)
        s.m_welcomed = *change.welcomed;
    if (change.doneIds)
        s.m_doneIds = *change.doneIds;
    if (change.allIds)
        s.m_allIds = *change.allIds;
    if (change.justCompletedId)
        s.m_justCompletedId = change.justCompletedId;
    if (change.clearJustCompleted)
        s.m_justCompletedId.reset();
    return s;
}

std::optional<QString> TourState::firstIncompleteId() const
{
    return OnboardingTourController::firstIncompleteIn(m_allIds, m_doneIds);
}

// True until the welcome is answered one way or the other, and just while a step is open. With
// empty lists there is no open step, so nothing starts before syncSteps() has delivered them.
bool TourState::shouldAutoStart() const { return !m_dismissed && !m_welcomed && firstIncompleteId().has_value(); }

// Counts from 1 over the whole list, done steps included: with gym_identity, plans, fiscal and the
// step on plans it is 2. Without a step it is 0, and so it is for an id missing from the list,
// since indexOf() gives -1.
int TourState::currentNumber() const { return m_stepId ? int(m_allIds.indexOf(*m_stepId)) + 1 : 0; }

// --- catalogue ----------------------------------------------------------------------------------

const QList<TourStep>& tourSteps()
{
    // Built once and kept for the life of the program, so references to its entries stay valid.
    // Its order does not drive the tour: the sequence comes from the ids given to syncSteps().
    static const QList<TourStep> steps = {
        {QStringLiteral("gym_identity"), QStringLiteral("Nome e logo della palestra"),
         QStringLiteral("Il nome che i soci vedono in app e sulle ricevute, e il logo che compare in alto, nelle ricevute "
                        "fiscali e nelle notifiche. Bastano un nome e un'icona semplice."),
         QStringLiteral("storefront"), QStringLiteral("Vai"), std::nullopt},
        {QStringLiteral("plans"), QStringLiteral("Abbonamenti"),
         QStringLiteral("Almeno un piano (mensile, trimestrale…). I soci scelgono questi al momento dell'iscrizione."),
         QStringLiteral("card_membership"), QStringLiteral("Vai"), std::nullopt},
        {QStringLiteral("fiscal"), QStringLiteral("Anagrafica fiscale"),
         QStringLiteral("Scegli il regime fiscale (SRL, ASD, forfettario…) e i dati che vanno stampati sulle ricevute "
                        "(ragione sociale, P.IVA, sede). Senza non possiamo emettere documenti validi. Stripe è opzionale: "
                        "si configura dopo dalle Impostazioni."),
         QStringLiteral("receipt_long"), QStringLiteral("Configura"), std::nullopt},
        {QStringLiteral("payment_mode"), QStringLiteral("Modalità di pagamento"),
         QStringLiteral("Decidi come la palestra incassa: Stripe (online, automatico, Lumora) oppure manuale (POS bancario, "
                        "contanti, bonifico — l'app traccia, tu gestisci la cassa). Puoi cambiare in qualsiasi momento."),
         QStringLiteral("credit_card"), QStringLiteral("Scegli"), std::nullopt},
        {QStringLiteral("staff"), QStringLiteral("Staff o trainer"),
         QStringLiteral("Invita chi lavora con te: gestiranno iscrizioni, prenotazioni e check-in. Possono anche essere "
                        "aggiunti più tardi."),
         QStringLiteral("group"), QStringLiteral("Vai"), std::nullopt},
        {QStringLiteral("crm_tour"), QStringLiteral("Tour del CRM"),
         QStringLiteral("Ti mostro le 4 sezioni che userai ogni giorno: pipeline clienti, registrazione, rinnovi e tabelle "
                        "dettaglio. Bastano 30 secondi."),
         QStringLiteral("dashboard"), QStringLiteral("Vai"), std::nullopt},
        {QStringLiteral("import_clients"), QStringLiteral("Importa clienti"),
         QStringLiteral("Se vieni da un altro gestionale, importa i clienti da CSV (Golee, BookyWay, Gymdesk e altri). Salta "
                        "se hai già registrato tutto manualmente."),
         QStringLiteral("upload_file"), QStringLiteral("Vai"), QStringLiteral("Salta")},
        {QStringLiteral("welcome_msg"), QStringLiteral("Messaggio di benvenuto"),
         QStringLiteral("Personalizza il primo messaggio che i nuovi soci leggono in app. Fa una grande differenza "
                        "sull'esperienza."),
         QStringLiteral("message"), QStringLiteral("Vai"), std::nullopt},
        {QStringLiteral("community_banner"), QStringLiteral("Banner community"),
         QStringLiteral("Pubblica un banner sulla community della palestra: copertina, headline, sottotesto, bottone CTA. È "
                        "il modo migliore per annunciare promozioni, eventi e nuovi corsi a tutti i soci."),
         QStringLiteral("campaign"), QStringLiteral("Crea"), std::nullopt},
        {QStringLiteral("automations"), QStringLiteral("Automazioni"),
         QStringLiteral("Crea il primo modello di messaggio automatico (rinnovo in scadenza, cliente inattivo, niente "
                        "check-in…). I soci ricevono il promemoria giusto senza che tu debba ricordartelo."),
         QStringLiteral("bolt"), QStringLiteral("Configura"), std::nullopt},
    };
    return steps;
}

// Returns a reference in either case and never fails. Callers tell an unknown or empty id by
// isFallback().
const TourStep& tourStepFor(const QString& id)
{
    static const TourStep fallback{QStringLiteral("?"), QString(), QString(), QStringLiteral("help_outline"),
                                   QStringLiteral("Vai"), std::nullopt};
    for (const TourStep& s : tourSteps())
        if (s.id == id)
            return s;
    return fallback;
}

// Maps the catalogue's icon names to those of the icon set. An unlisted name, such as the fallback
// step's, gives an empty string, so a step with a new icon also needs an entry here.
QString tourStepIcon(const QString& icon)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("edit"), QStringLiteral("edit")},
        {QStringLiteral("image"), QStringLiteral("image")},
        {QStringLiteral("storefront"), QStringLiteral("storefront")},
        {QStringLiteral("card_membership"), QStringLiteral("card-membership")},
        {QStringLiteral("payment"), QStringLiteral("credit-card")},
        {QStringLiteral("group"), QStringLiteral("people")},
        {QStringLiteral("person_add"), QStringLiteral("person-add")},
        {QStringLiteral("message"), QStringLiteral("message")},
        {QStringLiteral("receipt_long"), QStringLiteral("receipt")},
        {QStringLiteral("bolt"), QStringLiteral("bolt")},
        {QStringLiteral("credit_card"), QStringLiteral("credit-card")},
        {QStringLiteral("dashboard"), QStringLiteral("dashboard-customize")},
        {QStringLiteral("upload_file"), QStringLiteral("upload-file")},
        {QStringLiteral("campaign"), QStringLiteral("campaign")},
    };
    return names.value(icon);
}

// --- controller ---------------------------------------------------------------------------------

OnboardingTourController::OnboardingTourController(std::shared_ptr<AppSettings> settings)
    : m_settings(std::move(settings))
{
    // Loading waits for the event loop, which lets the creator connect to changed() and hydrated()
    // first. With this as the context object, the call is dropped if the controller is destroyed
    // before it runs.
    QTimer::singleShot(0, this, &OnboardingTourController::loadPrefs);
}

OnboardingTourController* OnboardingTourController::of(ProviderContainer& container)
{
    // Null when the provider holds something that is not this controller, so callers must check.
    return dynamic_cast<OnboardingTourController*>(container.read(ownerDashboardTourProvider).get());
}

// The order of ids decides, not that of done: for gym_identity, plans, fiscal with gym_identity
// and fiscal done, the result is plans. It is empty when everything is done or ids is empty.
std::optional<QString> OnboardingTourController::firstIncompleteIn(const QStringList& ids, const QStringList& done)
{
    for (const QString& id : ids)
        if (!done.contains(id))
            return id;
    return std::nullopt;
}

void OnboardingTourController::setState(const TourState& state)
{
    // An equal state is dropped without a signal, so repeated syncs with the same lists cause no
    // redraw.
    if (state == m_state)
        return;
    // Stored before the signal, so that slots reading the state see the new one.
    m_state = state;
    Q_EMIT changed();
}

void OnboardingTourController::loadPrefs()
{
    // An earlier version kept the flags under "onboarding_tour/...": read when the key is missing.
    const auto flag = [this](const char* key, const char* earlier) {
        // Without settings both flags read as false, the same as on a first run.
        if (!m_settings)
            return false;
        const QSettings& prefs = m_settings->prefs();
        // The earlier key is the default of the current one: a value under the current key wins
        // even when it is false.
        return prefs.value(QLatin1String(key), prefs.value(QLatin1String(earlier), false)).toBool();
    };
    const bool dismissed = flag(kOnboardingTourDismissedKey, "onboarding_tour/dismissed");
    const bool welcomed = flag(kOnboardingTourWelcomedKey, "onboarding_tour/welcomed");
    // The lists syncSteps stored meanwhile stay; only the flags and the step are set.
    std::optional<QString> step = m_state.stepId();
    // Resumes a tour that was started and not dismissed. If the lists have not arrived yet, no
    // step is found here and syncSteps() picks it later.
    if (welcomed && !dismissed && !step)
        step = firstIncompleteIn(m_state.allIds(), m_state.doneIds());
    // Set before the signals below, so a slot that calls hydration() from changed() returns at
    // once.
    m_hydrated = true;
    // The copy starts from the present state, and clearStep goes along because an empty step alone
    // would leave the old one in place.
    setState(m_state.copyWith({.stepId = step, .dismissed = dismissed, .welcomed = welcomed, .clearStep = !step}));
    Q_EMIT hydrated();
}

QCoro::Task<> OnboardingTourController::hydration()
{
    // The flag must be checked first: a wait begun after hydrated() was emitted would not see that
    // signal.
    if (m_hydrated)
        co_return;
    co_await qCoro(this, &OnboardingTourController::hydrated);
}

// Has no suspension point of its own; the value is set and synced by the time the task completes.
// Without settings nothing is written, and the flags live in the state alone.
QCoro::Task<> OnboardingTourController::persist(const char* key, bool value)
{
    if (m_settings) {
        m_settings->prefs().setValue(QLatin1String(key), value);
        m_settings->prefs().sync();
    }
    co_return;
}

// Also restarts a dismissed tour: it clears that flag and begins at the first open step. With
// every step done, the tour counts as welcomed but has no current step.
QCoro::Task<> OnboardingTourController::start()
{
    // The controller can be destroyed during an await, so the guard is tested after each one
    // before any member is touched.
    QPointer<OnboardingTourController> self = this;
    co_await persist(kOnboardingTourWelcomedKey, true);
    if (!self)
        co_return;
    // Written as false explicitly; a true left by an earlier dismissal would stop the tour from
    // resuming at the next load.
    co_await persist(kOnboardingTourDismissedKey, false);
    if (!self)
        co_return;
    const std::optional<QString> step = firstIncompleteIn(m_state.allIds(), m_state.doneIds());
    setState(m_state.copyWith({.stepId = step, .dismissed = false, .welcomed = true, .clearStep = !step}));
}

// Sets both flags: welcomed keeps the sheet from starting by itself again, and dismissed keeps
// loadPrefs() and syncSteps() from choosing a step.
QCoro::Task<> OnboardingTourController::skipWelcome()
{
    QPointer<OnboardingTourController> self = this;
    co_await persist(kOnboardingTourWelcomedKey, true);
    if (!self)
        co_return;
    co_await persist(kOnboardingTourDismissedKey, true);
    if (!self)
        co_return;
    setState(m_state.copyWith({.dismissed = true, .welcomed = true, .clearStep = true}));
}

QCoro::Task<> OnboardingTourController::dismiss()
{
    QPointer<OnboardingTourController> self = this;
    co_await persist(kOnboardingTourDismissedKey, true);
    if (!self)
        co_return;
    // The lists and the welcomed flag stay as they are, so a later start() can pick up at the
    // first open step.
    setState(m_state.copyWith({.dismissed = true, .clearStep = true}));
}

QCoro::Task<> OnboardingTourController::back()
{
    const std::optional<QString>& step = m_state.stepId();
    const int index = step ? int(m_state.allIds().indexOf(*step)) : -1;
    // Goes to the previous id in the list, whether or not it is done: from plans, index 1, to
    // gym_identity. On the first step, without a step (-1) or with an unknown id nothing happens.
    // The completed mark is cleared, as it described the move forward.
    if (index > 0)
        setState(m_state.copyWith({.stepId = m_state.allIds().at(index - 1), .clearJustCompleted = true}));
    co_return;
}

// Stores both lists in every case, even while the tour is not running, so that start() and
// loadPrefs() have them to choose a step from.
void OnboardingTourController::syncSteps(const QStringList& allIds, const QStringList& doneIds)
{
    std::optional<QString> step = m_state.stepId();
    std::optional<QString> done = m_state.justCompletedId();
    // Before the welcome is answered there must be no step. After a dismissal the state is left
    // alone, as dismiss() and skipWelcome() have removed the step already.
    if (!m_state.welcomed() || m_state.dismissed()) {
        if (!m_state.welcomed())
            step.reset();
    } else if (step && doneIds.contains(*step)) {
        // The step was completed since the last sync. With gym_identity current and now in
        // doneIds, it becomes the just completed one and plans the current step. When nothing is
        // left open the step ends up empty.
        done = step;
        step = firstIncompleteIn(allIds, doneIds);
    } else if (!step) {
        // Reached by a running tour without a step, for example when the flags were loaded before
        // the lists, or when a new open step is added after all were done. A current step that is
        // still open matches no branch and stays, along with the completed mark.
        step = firstIncompleteIn(allIds, doneIds);
    }
    // Both optional values travel with their clear flag, otherwise one that became empty here
    // would survive in the copy.
    setState(m_state.copyWith({.stepId = step,
                               .doneIds = doneIds,
                               .allIds = allIds,
                               .justCompletedId = done,
                               .clearStep = !step,
                               .clearJustCompleted = !done}));
}

void OnboardingTourController::showWelcomeSheet(QWidget* context)
{
    // Returns without waiting for the sheet, whose task runs on by itself.
    fireAndForget(showOnboardingWelcomeSheet(context, this), "[OnboardingTour]");
}

// --- welcome sheet ------------------------------------------------------------------------------

namespace {

QString welcomeSheetText(const TourState& s)
{
    // Counts the open steps by going through allIds, so a done id that is not part of the tour
    // does not lower the number.
    int open = int(s.allIds().size());
    for (const QString& id : s.allIds())
        if (s.doneIds().contains(id))
            --open;
    // The count the tour's "Passo N di M" and the checklist's "N di M completati" read: every
    // step, done ones included.
    if (open > 0)
        return QStringLiteral("Ti guido in %1 passi per attivare la palestra. Ogni passo si apre "
                              "direttamente dove serve — "
                              "niente cose da imparare a memoria.")
            .arg(s.totalNumber());
    // Used when every step is done and also when the list is empty, where a number would make no
    // sense.
    return QStringLiteral("Ti guido attraverso le sezioni della palestra. Ogni passo si apre direttamente dove serve.");
}

// Runs the tour's operation, then closes the sheet when it is still open.
QCoro::Task<> welcomeSheetAnswer(QPointer<OnboardingTourController> tour, QPointer<QWidget> content, bool begin)
{
    // The guarded pointers are passed by value, so they live in the coroutine and not in the click
    // handler that started it. The sheet closes after the flags are written and the state is set;
    // with the tour gone, it just closes.
    if (tour && begin)
        co_await tour->start();
    else if (tour)
        co_await tour->skipWelcome();
    // Tested after the await, because the sheet and its content may have been closed in the
    // meantime.
    if (content)
        if (AppSheet* sheet = AppSheet::of(content))
            sheet->close();
}

} // namespace

// The answer is given by the buttons alone: closing the sheet in another way writes no flag, so
// the welcome remains unanswered.
QCoro::Task<> showOnboardingWelcomeSheet(QWidget* context, OnboardingTourController* tour)
{
    if (!context || !tour)
        co_return;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("onboardingWelcomeSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 12, 24, 24);
    col->setSpacing(14);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new IconsaxIcon(QStringLiteral("rocket"), 24, AppColors::primary, content));
    auto* title = new QLabel(QStringLiteral("Benvenuto in Corvanta"), content);
    title->setObjectName(QStringLiteral("onboardingWelcomeTitle"));
    title->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(title, AppColors::text);
    head->addWidget(title, 1);
    col->addLayout(head);
    // The text is composed once, from the state at opening. Lists synced while the sheet is open
    // do not change it.
    auto* text = new QLabel(welcomeSheetText(tour->state()), content);
    text->setObjectName(QStringLiteral("onboardingWelcomeText"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* skip = new QPushButton(QStringLiteral("Salta per ora"), content);
    skip->setObjectName(QStringLiteral("onboardingWelcomeSkip"));
    skip->setCursor(Qt::PointingHandCursor);
    // The border colour is translucent and needs HexArgb, as plain name() would drop its alpha.
    skip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                       " border-radius: 12px; padding: 12px; font-weight: 700; }")
                            .arg(AppColors::text.name(), AppColors::white(0.25).name(QColor::HexArgb)));
    auto* begin = new QPushButton(QStringLiteral("Inizia tour"), content);
    begin->setObjectName(QStringLiteral("onboardingWelcomeStart"));
    begin->setCursor(Qt::PointingHandCursor);
    begin->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px;"
                                        " padding: 12px; font-weight: 700; }")
                             .arg(AppColors::onPrimary.name(), AppColors::primary.name()));
    // Equal stretch factors share the row's width between the two buttons.
    row->addWidget(skip, 1);
    row->addWidget(begin, 1);
    col->addLayout(row);
    // The controller can go while the sheet is open, and the content can go while an answer is
    // being written, so the handlers hold both as guarded pointers.
    QPointer<OnboardingTourController> guardTour = tour;
    QPointer<QWidget> guardContent = content;
    // With content as the context object, the connection ends when the sheet's content is
    // destroyed.
    QObject::connect(skip, &QPushButton::clicked, content, [guardTour, guardContent] {
        fireAndForget(welcomeSheetAnswer(guardTour, guardContent, false), "[OnboardingTour]");
    });
    QObject::connect(begin, &QPushButton::clicked, content, [guardTour, guardContent] {
        fireAndForget(welcomeSheetAnswer(guardTour, guardContent, true), "[OnboardingTour]");
    });
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, content, OwnerPalette::dialog, options);
}
