/*
 * Runs the owner's CRM screen: it loads one bundle of data, lets tiles and tabs filter it, and
 * opens sheets, chats and links for a client. start() sets the gym on the API client, begins
 * loading and subscribes to live changes. Bundles arrive through a single provider listener and
 * end in applyBundle(), which fills m_data and renders; a group the bundle lacks is fetched by
 * fetchGroup() when its tile is tapped. Coroutines and callbacks may outlast the screen, so they
 * hold it in a QPointer and check it before touching members. The guided tour runs alongside and
 * is reported once.
 */
#include "workspaces/owner/crm/owner_crm_screen.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/supabase.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/crm_palette.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/chat_page.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/renewals/subscription_detail_sheet.h"
#include "features/records/client_full_details_sheet.h"
#include "features/session/providers/gym_provider.h"
#include "kit/app_overlay.h"
#include "kit/in_screen_spotlight.h"
#include "kit/pull_refresh_area.h"
#include "workspaces/owner/crm/owner_crm_detail.h"
#include "workspaces/owner/crm/owner_crm_documents_view.h"
#include "workspaces/owner/crm/owner_crm_lists.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"

#include <QDebug>
#include <QJsonArray>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// The texts are UTF-8 literals with accented letters, so showTourStep() converts them with
// fromUtf8().
struct CrmTourText {
    const char* title;
    const char* body;
};

// The order must follow the targets array in showTourStep(): both are read with the same step
// index.
const CrmTourText kCrmTour[OwnerCrmScreen::kTourSteps] = {
    {"Pipeline Clienti",
     "L'header riassume la pipeline e il tasso di coinvolgimento. La % a destra è la media degli ultimi 30 giorni."},
    {"I tuoi 4 stati membri",
     "Nuovi (< 14g), Attivi (coinvolti negli ultimi 5g), A Rischio (5-14g inattivi), In Abbandono (> 14g). Tocca un "
     "riquadro per filtrare la lista sotto."},
    {"Registra un nuovo cliente",
     "Il bottone Registra apre la procedura guidata per iscrivere un nuovo cliente al desk: dati, piano, pagamento."},
    {"Rinnovi da registrare",
     "L'icona accanto a Registra apre la lista dei rinnovi da incassare — utile in modalità manuale dopo aver preso il "
     "pagamento al banco."},
    {"Tab CRM",
     "Le 4 tab cambiano la vista: Clienti, Abbonamenti (con i bucket Annuali/Semestrali/Trimestrali/Scadenza/Scaduti), "
     "Certificati medici, e Tesseramento sportivo."},
};

// Takes the client as a shared pointer by value, so the request can finish after the screen is
// gone. A failure is only logged, as the user has nothing to do about it.
QCoro::Task<> crmPostTourComplete(std::shared_ptr<ApiClient> api)
{
    try {
        co_await api->post(QStringLiteral("/api/owner/onboarding/crm-tour-complete"));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[OwnerCrm] tour completion not sent:" << e.what();
    }
}

} // namespace

// m_live is filled by start(), hence the check; deleting a null spotlight does nothing.
OwnerCrmScreen::~OwnerCrmScreen()
{
    if (m_live)
        m_live->dispose();
    delete m_spotlight;
}

QString OwnerCrmScreen::shownView() const
{
    return m_views->currentIndex() == 0 ? QStringLiteral("loading") : QStringLiteral("content");
}

// The gym goes to the API client before the first load, so that the request is made for it. The
// tour may begin while the page is still loading; applyBundle() then shows the step again with its
// target.
void OwnerCrmScreen::start()
{
    syncGymContext();
    loadAll(false);
    subscribeToChanges();
    if (m_startTour) {
        m_tourStep = 0;
        showTourStep();
    }
}

// Without an active gym the client keeps the setting it has.
void OwnerCrmScreen::syncGymContext()
{
    const std::optional<QString> gym = m_container.get(activeGymIdProvider);
    if (gym)
        m_container.read(apiClientProvider)->setActiveGymId(gym);
}

// Reloads the bundle when a client is added or a subscription is added or changed. The refresh
// object may call back late, so both functions look at self first.
void OwnerCrmScreen::subscribeToChanges()
{
    QPointer<OwnerCrmScreen> self = this;
    m_live = std::make_unique<OwnerLiveRefresh>(
        QString::fromLatin1(kChannel),
        QList<OwnerLiveListener>{{RealtimeEvent::insert, QStringLiteral("client_profile")},
                                 {RealtimeEvent::insert, QStringLiteral("client_subscriptions")},
                                 {RealtimeEvent::update, QStringLiteral("client_subscriptions")}},
        m_container.read(clockProvider), m_container.read(ownerDashboardTimersProvider),
        [self] {
            // The reload has to be forced: once the screen is listening, loadAll(false) returns
            // without doing anything.
            if (self)
                self->loadAll(true);
        },
        [self] { return self && self->isVisible(); });
    m_live->subscribe(supabaseOrNull(m_container));
}

// The first gym seen is only recorded, as start() loads that one itself. On a change from one gym
// to another the API client is switched before the reload, otherwise the new bundle would be
// requested for the old gym.
void OwnerCrmScreen::onGymChanged(const std::optional<QString>& gym)
{
    const bool changed = m_lastGymId && gym != m_lastGymId;
    m_lastGymId = gym;
    if (!changed)
        return;
    m_container.read(apiClientProvider)->setActiveGymId(gym);
    loadAll(true);
}

// The first call attaches the listener, which serves all later loads; a second one would apply
// every bundle twice. A forced reload therefore only invalidates the provider, and the result
// comes in through the listener.
void OwnerCrmScreen::loadAll(bool forceRefresh)
{
    if (forceRefresh)
        m_container.invalidate(ownerCrmBundleProvider);
    if (m_listening)
        return; // the listener takes every new bundle
    m_listening = true;
    QPointer<OwnerCrmScreen> self = this;
    m_container.watch(ownerCrmBundleProvider, this,
                      std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                          // Only settled values count; during a refresh the data already on the
                          // screen stays as it is.
                          if (!self || v.isLoading() || v.isRefreshing)
                              return;
                          if (v.hasError()) {
                              // An empty bundle changes no data but still ends the loading state
                              // and the pull indicator. The timer of 0 puts this off to the event
                              // loop, so the screen does not render inside the provider's
                              // notification.
                              QTimer::singleShot(0, self, [self] {
                                  if (self)
                                      self->applyBundle({});
                              });
                          } else if (v.hasValue()) {
                              // Copied because v belongs to the callback, which has returned by
                              // the time the timer fires.
                              const QJsonObject bundle = *v.value;
                              QTimer::singleShot(0, self, [self, bundle] {
                                  if (self)
                                      self->applyBundle(bundle);
                              });
                          }
                      }));
}

// An empty or misshapen bundle leaves m_data and the group errors untouched, so earlier rows
// survive a failed reload. The loading flags are cleared and the page rendered in either case, so
// the screen cannot stay stuck on its loading view.
void OwnerCrmScreen::applyBundle(const QJsonObject& bundle)
{
    // Read before the flag is cleared, since the tour step is shown again only when the first
    // loading ends.
    const bool wasLoading = m_loading;
    m_loading = false;
    m_pull->setRefreshing(false);
    if (!bundle.isEmpty()) {
        if (std::optional<OwnerCrmBundle> parsed = parseOwnerCrmBundle(bundle)) {
            // Replaces everything, including lists that fetchGroup() had added; a group missing
            // from the new bundle is fetched again at its next selecting tap.
            m_data = std::move(*parsed);
            // The group lists start again from what the bundle holds.
            m_stageErrors.clear();
            m_bucketErrors.clear();
        } else {
            qDebug().noquote() << "[OwnerCrm] bundle of a wrong shape kept out";
        }
    }
    render();
    if (wasLoading && m_spotlight)
        showTourStep(); // the targets exist now
    Q_EMIT stateChanged();
}

// The section being left is cleared while m_tab still names it, so this must come before the
// assignment. A tap on the open tab returns early and keeps its query.
void OwnerCrmScreen::selectTab(const QString& key)
{
    if (key == m_tab)
        return;
    // A section left behind starts with an empty query when shown again.
    if (m_tab == QLatin1String("clienti"))
        m_clients->clearQuery();
    else if (m_tab == QLatin1String("abbonamenti"))
        m_memberships->clearQuery();
    else if (m_tab == QLatin1String("certificati"))
        m_certificates->clearState();
    else if (m_tab == QLatin1String("tesseramento"))
        m_cards->clearState();
    m_tab = key;
    render();
}

// Works as a toggle: a tap on the selected stage removes the filter, a tap on another selects it
// and brings up the client list. The key is taken by value because the coroutine may still need it
// after the caller's string is gone.
QCoro::Task<> OwnerCrmScreen::onPipTileTap(QString key)
{
    if (m_stage == key) {
        m_stage.reset();
        render();
        co_return;
    }
    m_stage = key;
    m_tab = QStringLiteral("clienti");
    // Rendered before the fetch, so the selection shows at once and not only when the rows arrive.
    render();
    // An empty list counts as present and is not fetched again. A failed fetch stores no list, so
    // selecting the stage again retries it.
    if (m_data.stageLists.contains(key))
        co_return;
    co_await fetchGroup(true, key);
}

// The same toggle and fetch for the subscription buckets, except that the tab stays as it is.
QCoro::Task<> OwnerCrmScreen::onAbbTileTap(QString key)
{
    if (m_bucket == key) {
        m_bucket.reset();
        render();
        co_return;
    }
    m_bucket = key;
    render();
    if (m_data.bucketLists.contains(key))
        co_return;
    co_await fetchGroup(false, key);
}

// Loads the rows of one stage or one bucket; the flag picks which lists, errors and loading mark
// are used. The result is stored under its key, so it lands in the right group even if another
// tile was tapped meanwhile.
QCoro::Task<> OwnerCrmScreen::fetchGroup(bool stage, QString key)
{
    QPointer<OwnerCrmScreen> self = this;
    (stage ? m_stageLoading : m_bucketLoading) = true;
    (stage ? m_stageErrors : m_bucketErrors).remove(key);
    render();
    // The local shared pointer keeps the service alive while the request is waited for.
    std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    // Stays unset only when the request threw, which tells a failure from a group with no rows.
    std::optional<QList<QJsonObject>> rows;
    QString error;
    try {
        QJsonArray list;
        if (stage)
            list = co_await service->getPipelineClients(key);
        else
            list = co_await service->getSubscriptionPipelineClients(key);
        rows = crmTaggedRows(list, stage ? QString() : key);
    } catch (const std::exception& e) {
        qDebug().noquote() << (stage ? "PIP FILTER FETCH ERROR: " : "ABB FILTER FETCH ERROR: ") << e.what();
        error = userMessage(e, "[OwnerCrm]");
    }
    // The screen may have been closed during the wait. Up to here only locals are used after the
    // await; members may be touched only past this check.
    if (!self)
        co_return;
    (stage ? m_stageLoading : m_bucketLoading) = false;
    if (rows)
        (stage ? m_data.stageLists : m_data.bucketLists).insert(key, *rows);
    else
        (stage ? m_stageErrors : m_bucketErrors).insert(key, error);
    render();
    Q_EMIT stateChanged();
}

// Opens the client's sheet and handles its two requests, each of which closes the sheet before
// opening the next view.
void OwnerCrmScreen::showClientDetail(const QJsonObject& client)
{
    auto* sheet = new CrmClientDetailSheet(client);
    QPointer<OwnerCrmScreen> self = this;
    // The sheet sends the signal, so its raw pointer is valid here. Its AppSheet is looked up at
    // the click, because the sheet has not been shown yet when this is connected.
    connect(sheet, &CrmClientDetailSheet::detailsRequested, this, [self, sheet](const QString& id) {
        if (AppSheet* s = AppSheet::of(sheet))
            s->close();
        if (self)
            fireAndForget(showClientFullDetailsSheet(self, self->m_container, id), "[OwnerCrm]");
    });
    connect(sheet, &CrmClientDetailSheet::chatRequested, this, [self, sheet](const QJsonObject& c) {
        if (AppSheet* s = AppSheet::of(sheet))
            s->close();
        if (self)
            fireAndForget(self->openChatWithClient(c), "[OwnerCrm]");
    });
    SheetOptions options;
    options.isScrollControlled = true;
    // The lambda captures nothing on purpose: its arguments are copied into the coroutine's frame,
    // while captures would vanish with the temporary lambda at the first suspension.
    fireAndForget([](QPointer<OwnerCrmScreen> screen, QWidget* content, SheetOptions o) -> QCoro::Task<> {
        if (screen)
            co_await showAppBottomSheet(screen, content, CrmPalette::card, o);
    }(self, sheet, options),
                  "[OwnerCrm]");
}

// Looks for an existing conversation with the client and otherwise opens the chat with a new
// object holding the client's data. Those values are read before the wait.
QCoro::Task<> OwnerCrmScreen::openChatWithClient(QJsonObject client)
{
    QPointer<OwnerCrmScreen> self = this;
    const QString id = crmText(client, "id");
    const QString name = crmDisplayName(client);
    const QJsonValue picture = client.value(QLatin1String("profile_picture"));
    QJsonObject conversation;
    try {
        const QJsonArray list = co_await m_container.read(clientMessagingOpsProvider)->getConversations();
        for (const QJsonValue& v : list) {
            const QJsonObject c = v.toObject();
            const QJsonValue other = c.value(QLatin1String("other_user_id"));
            // The id may arrive as text or as a number; both become text, so 42 and "42" match the
            // same client.
            const QString otherId = other.isString() ? other.toString()
                                    : other.isDouble() ? QString::number(other.toInteger()) : QString();
            // An id of another type turns into an empty text, so a client without an id must not
            // be compared, or it could match such a row.
            if (!id.isEmpty() && otherId == id) {
                conversation = c;
                break;
            }
        }
    } catch (const std::exception& e) {
        if (self)
            self->snack(QStringLiteral("Errore apertura chat: ") + userMessage(e, "[OwnerCrm]"));
        co_return;
    }
    if (!self)
        co_return;
    if (conversation.isEmpty())
        conversation = {{QStringLiteral("id"), QString()},
                        {QStringLiteral("other_user_id"), id},
                        {QStringLiteral("other_user_name"), name},
                        {QStringLiteral("other_user_profile_picture"), picture}};
    fireAndForget(showChatSheet(self, self->m_container, conversation), "[OwnerCrm]");
}

// Asks the server for the link and opens it. The different failures collect in error and are shown
// in one place, if the screen still exists.
QCoro::Task<> OwnerCrmScreen::openWhatsApp(QString phone, QString message)
{
    QPointer<OwnerCrmScreen> self = this;
    QString error;
    try {
        const QJsonObject answer = co_await m_container.read(ownerServiceProvider)->generateWhatsappLink(phone, message);
        const QJsonValue link = answer.value(QLatin1String("whatsapp_link"));
        // Strict mode rejects stray characters, so surrounding blanks are trimmed first. A link
        // without a scheme can still parse as a relative address, which is why the scheme is
        // checked as well.
        const QUrl url(link.toString().trimmed(), QUrl::StrictMode);
        if (!link.isString() || !url.isValid() || url.scheme().isEmpty())
            error = QStringLiteral("link WhatsApp non valido");
        else if (!self)
            co_return;
        else if (!UrlOpener::isAllowed(url) || !self->m_container.read(urlOpenerProvider)->open(url))
            error = UrlOpener::refusedText();
    } catch (const std::exception& e) {
        error = userMessage(e, "[OwnerCrm]");
    }
    if (self && !error.isEmpty())
        self->snack(QStringLiteral("Errore: ") + error);
}

// The sheet gets its own shared copy of the row, which lives on after the caller's reference ends.
// The callback forces a reload, so the lists reflect what was done in the sheet.
void OwnerCrmScreen::openSubscription(const QJsonObject& row)
{
    QPointer<OwnerCrmScreen> self = this;
    fireAndForget(showSubscriptionDetailSheet(this, m_container, std::make_shared<QJsonObject>(row),
                                              [self] {
                                                  if (self)
                                                      self->loadAll(true);
                                              }),
                  "[OwnerCrm]");
}

void OwnerCrmScreen::snack(const QString& text)
{
    ::showSnack(this, text, true);
}

// Shows the current step, either in the open spotlight or in a new one. It may be called again for
// the same step, as applyBundle() does once the targets can be pointed at.
void OwnerCrmScreen::showTourStep()
{
    if (m_tourStep < 0 || m_tourStep >= kTourSteps)
        return;
    QPointer<OwnerCrmScreen> self = this;
    InScreenSpotlightStep step;
    step.stepIndex = m_tourStep;
    step.stepCount = kTourSteps;
    QWidget* targets[kTourSteps] = {m_titleRow, m_stageBlock, m_register, m_renewals, m_tabBar};
    // Hidden targets (narrow header, the page still loading): the card alone.
    QWidget* target = targets[m_tourStep];
    // isVisibleTo() asks about visibility within this screen, so a target counts even while the
    // screen itself is not on view.
    step.target = target && target->isVisibleTo(this) && !m_loading ? target : nullptr;
    step.title = QString::fromUtf8(kCrmTour[m_tourStep].title);
    step.body = QString::fromUtf8(kCrmTour[m_tourStep].body);
    step.onNext = [self] {
        if (self)
            self->advanceCrmTour();
    };
    step.onSkip = [self] {
        if (self)
            self->finishCrmTour();
    };
    if (m_spotlight)
        m_spotlight->setStep(step);
    else
        m_spotlight = new InScreenSpotlight(step, this);
}

// A step of -1 means that no tour is running, so a late tap is ignored. After the last step,
// m_tourStep + 1 equals kTourSteps and the tour ends.
void OwnerCrmScreen::advanceCrmTour()
{
    if (m_tourStep < 0)
        return;
    if (m_tourStep + 1 < kTourSteps) {
        ++m_tourStep;
        showTourStep();
    } else {
        finishCrmTour();
    }
}

// Reached by skipping as well as by finishing, and both are reported as completion.
void OwnerCrmScreen::finishCrmTour()
{
    m_tourStep = -1;
    delete m_spotlight;
    if (m_tourReported)
        return;
    // Set before the request is sent, so a second call cannot send it again; a failed report is
    // not repeated by this screen either.
    m_tourReported = true;
    fireAndForget(crmPostTourComplete(m_container.read(apiClientProvider)), "[OwnerCrm]");
}
