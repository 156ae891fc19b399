/*
 * Shows the gym owner's settings as a list of rows built from one settings bundle, and opens most
 * of them as a card in a bottom sheet. A single subscription feeds the page: each finished bundle
 * is parsed into m_state, the list is rebuilt from it, the open sheet is refilled, and a pending
 * deep link is tried. A switch of active gym or a pull to refresh invalidates the bundle and goes
 * through the same path. Row titles tie the list, the sheets and the deep links together. Work
 * started by callbacks is queued on the event loop or a timer and checks that the page still
 * exists.
 */
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "features/feedback/feedback_sheet.h"
#include "features/live/websocket_service.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/settings/owner_settings_rt_section.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// The tour delays take their timers from here, so a container that overrides this provider
// controls when they fire. The zero-delay deferrals in this page use QTimer directly and are not
// affected.
const Provider<TimerSource> ownerSettingsTimersProvider{
    QStringLiteral("ownerSettingsTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

// These waits run one after another: a sheet opens, 450 ms later the target starts scrolling, 250
// ms are left for the scroll, then 120 ms to settle. The spotlight therefore comes up about 820 ms
// after the sheet was asked for.
constexpr int kSettingsTourDelayMs = 450;
constexpr int kSettingsTourScrollMs = 250;
constexpr int kSettingsTourSettleMs = 120;

QLabel* settingsHeaderText(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text.toUpper(), parent);
    QFont f = AppTheme::font(12, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    l->setContentsMargins(4, 16, 0, 6);
    StyledText::setTextColour(l, AppColors::grey500);
    return l;
}

} // namespace

OwnerSettingsScreen::OwnerSettingsScreen(ProviderContainer& container, std::optional<QString> section, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_section(std::move(section))
    , m_timers(container.read(ownerSettingsTimersProvider))
{
    setObjectName(QStringLiteral("OwnerSettingsScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Shown when the page was opened over another one (a sheet of the dashboard).
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("settingsAppBar"));
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 8, 16, 8);
    auto* back = new QPushButton(m_appBar);
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setFlat(true);
    back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, devicePixelRatioF())));
    // The page can live inside a sheet or as a route of its own. In a sheet the back button must
    // close that sheet, since popping the navigator would act on the page underneath.
    connect(back, &QPushButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
        else
            m_container.read(appNavigatorProvider)->pop();
    });
    auto* barTitle = new QLabel(QStringLiteral("Impostazioni"), m_appBar);
    barTitle->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(barTitle, AppColors::text);
    bar->addWidget(back);
    bar->addWidget(barTitle, 1);
    m_appBar->hide();
    root->addWidget(m_appBar);

    // The order of the two views matters: the shimmer is index 0 and the scrolling list is index
    // 1. render() and shownView() rely on these numbers.
    m_views = new QStackedWidget(this);
    root->addWidget(m_views, 1);
    auto* shimmer = new DashboardShimmer(m_views);
    shimmer->setObjectName(QStringLiteral("settingsShimmer"));
    m_views->addWidget(shimmer);
    m_pull = new PullRefreshArea(m_views);
    m_pull->setObjectName(QStringLiteral("settingsPull"));
    m_pull->setWidgetResizable(true);
    m_pull->setFrameShape(QFrame::NoFrame);
    m_pull->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_pull);
    content->setObjectName(QStringLiteral("settingsContent"));
    m_listCol = new QVBoxLayout(content);
    m_listCol->setContentsMargins(16, 16, 16, 24);
    m_listCol->setSpacing(6);
    // The title is created once and is not put in the layout here; render() adds it on each
    // rebuild and spares it when it clears the other rows.
    m_bigTitle = new QLabel(QStringLiteral("Impostazioni"), content);
    m_bigTitle->setFont(AppTheme::font(24, 700));
    StyledText::setTextColour(m_bigTitle, AppColors::text);
    m_pull->setWidget(content);
    m_views->addWidget(m_pull);

    // A weak pointer to the page, captured by the callbacks below, because a queued call may come
    // due after the page has been destroyed.
    QPointer<OwnerSettingsScreen> self = this;
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [self] {
        if (self) {
            self->m_pull->setRefreshing(true);
            self->loadAll(true);
        }
    });
    // Read before listening, so that onGymChanged() can tell a real switch of gym from the first
    // gym becoming known.
    m_lastActiveGymId = container.get(activeGymIdProvider);
    container.listen(activeGymIdProvider, this,
                     std::function<void(const std::optional<QString>&)>([self](const std::optional<QString>& gym) {
                         if (!self)
                             return;
                         // The reaction is queued so that it runs after the container has finished
                         // notifying; it may invalidate a provider and start a reload.
                         QTimer::singleShot(0, self, [self, gym] {
                             if (self)
                                 self->onGymChanged(gym);
                         });
                     }));
    render();
    // Loading starts on the next turn of the event loop, once the constructor has returned and its
    // caller has had the chance to place the page.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

OwnerSettingsScreen::~OwnerSettingsScreen()
{
    removeTourOverlay();
    // render() takes the ledger out of its card and leaves it without a parent; in manual payment
    // mode no card is built to take it back. Qt's parent-child deletion would then miss it, so it
    // is deleted here. With a parent, it goes with that parent.
    if (m_ledger && !m_ledger->parent())
        delete m_ledger.data();
}

void OwnerSettingsScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Decided on each show, because only by then is the page inside its sheet or route. Opened
    // over something else, it shows the bar with the back button and hides the large title, so
    // "Impostazioni" appears once.
    const bool pushed = AppSheet::of(this) != nullptr || m_container.read(appNavigatorProvider)->canPop();
    m_appBar->setVisible(pushed);
    m_bigTitle->setVisible(!pushed);
}

void OwnerSettingsScreen::start()
{
    // The API client is given the gym before loadAll() subscribes, so that requests made for the
    // bundle already find it set.
    if (const std::optional<QString> gym = m_container.get(activeGymIdProvider))
        m_container.read(apiClientProvider)->setActiveGymId(gym);
    loadAll(false);
    consumeDeepLink(); // after the first frame: whichever comes first takes the section
}

QString OwnerSettingsScreen::shownView() const
{
    return m_views->currentIndex() == 0 ? QStringLiteral("loading") : QStringLiteral("content");
}

// Subscribes to the bundle at the first call; later calls only invalidate it, if forced, and the
// existing subscription receives the result. A second call without force does nothing, so repeated
// calls do not stack up listeners.
void OwnerSettingsScreen::loadAll(bool forceRefresh)
{
    if (forceRefresh)
        m_container.invalidate(ownerSettingsBundleProvider);
    if (m_listening)
        return; // the listener takes every new bundle
    m_listening = true;
    QPointer<OwnerSettingsScreen> self = this;
    m_container.watch(ownerSettingsBundleProvider, this,
                      std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                          // Intermediate states are skipped: the list on screen stays as it is
                          // while a reload runs, and only a final value or error gets past this
                          // point.
                          if (!self || v.isLoading() || v.isRefreshing)
                              return;
                          if (v.hasError()) {
                              QTimer::singleShot(0, self, [self] {
                                  if (!self)
                                      return;
                                  qDebug().noquote() << "Settings _loadAll error: the bundle could not be read";
                                  // A failed load also ends the loading state. The shimmer gives
                                  // way to the list, drawn from whatever m_state held before, and
                                  // the pull indicator stops.
                                  self->m_loading = false;
                                  self->m_pull->setRefreshing(false);
                                  self->render();
                              });
                          } else if (v.hasValue()) {
                              // Copied out of the notification, because the reference v belongs to
                              // this call and the queued lambda runs after it.
                              const QJsonObject bundle = *v.value;
                              QTimer::singleShot(0, self, [self, bundle] {
                                  if (self)
                                      self->applyBundle(bundle);
                              });
                          }
                      }));
}

// Takes a bundle whole or not at all: the parser also receives the current state, and the result
// replaces m_state only when parsing succeeded. The order below matters. The list is rebuilt
// before the deep link is tried, since "stripe" needs the new card, and m_loading must already be
// false or that link would keep waiting.
void OwnerSettingsScreen::applyBundle(const QJsonObject& bundle)
{
    QString error;
    const std::optional<OwnerSettingsState> parsed = ownersettings::parseBundle(bundle, m_state, &error);
    m_loading = false;
    m_pull->setRefreshing(false);
    if (!parsed) {
        // Nothing of this bundle is shown: the state stays as it was, whole.
        qDebug().noquote() << "Settings _loadAll error:" << error;
        render();
        return;
    }
    m_state = *parsed;
    // Counts accepted bundles only; a rejected one has returned above.
    ++m_loadsApplied;
    render();
    refreshActiveSheet();
    consumeDeepLink();
}

// Reloads only when a known gym is replaced. From no gym to A, the value is just recorded; from A
// to B, or from A to none, the API client is told first and then a forced load begins. A repeated
// notification with the same gym has no effect.
void OwnerSettingsScreen::onGymChanged(const std::optional<QString>& gym)
{
    if (m_lastActiveGymId && gym != m_lastActiveGymId) {
        m_lastActiveGymId = gym;
        m_container.read(apiClientProvider)->setActiveGymId(gym);
        loadAll(true);
        return;
    }
    m_lastActiveGymId = gym;
}

// Tried from start() and again after each accepted bundle, so a link that has to wait gets another
// chance. Once it is taken, later calls return at once.
void OwnerSettingsScreen::consumeDeepLink()
{
    if (m_deepLinkConsumed || !m_section)
        return;
    // The payments card is there only once the list shows: "stripe" waits for the first load.
    if (*m_section == QLatin1String("stripe") && m_loading)
        return;
    // Set before the action is queued, not after it, so that a second call arriving in between
    // cannot open the section twice.
    m_deepLinkConsumed = true;
    const QString section = *m_section;
    QPointer<OwnerSettingsScreen> self = this;
    QTimer::singleShot(0, this, [self, section] {
        if (self)
            self->actOnSection(section);
    });
}

// Maps the link's names, including their spelling variants, to row titles. An unknown name does
// nothing. "stripe" opens no sheet: it scrolls the list until the payments card sits a tenth of
// the viewport height from the top, and does nothing in manual mode, where that card is not built.
void OwnerSettingsScreen::actOnSection(const QString& section)
{
    if (section == QLatin1String("palestra"))
        openEntry(QStringLiteral("Info Palestra"));
    else if (section == QLatin1String("fiscale") || section == QLatin1String("anagrafica-fiscale"))
        openEntry(QStringLiteral("Anagrafica Fiscale"));
    else if (section == QLatin1String("payment_mode") || section == QLatin1String("payment-mode"))
        openEntry(QStringLiteral("Modalità Pagamento"));
    else if (section == QLatin1String("import") || section == QLatin1String("import-clients"))
        openEntry(QStringLiteral("Import Clienti"));
    else if (section == QLatin1String("stripe") && m_stripeCard && m_stripeCard->isVisible())
        scrollInto(m_pull, m_stripeCard, 300, 0.1);
}

// Rebuilds the whole list from m_state, so any change to the state that should be seen needs
// another call. Pointers to rows from an earlier call must not be kept, as those rows are deleted.
void OwnerSettingsScreen::render()
{
    m_views->setCurrentIndex(m_loading ? 0 : 1);
    // The ledger outlives the rebuilds (it loads its own data): out of the old card first.
    if (m_ledger) {
        m_ledger->hide();
        m_ledger->setParent(nullptr);
    }
    // The list is rebuilt from the state: a dozen rows.
    while (QLayoutItem* item = m_listCol->takeAt(0)) {
        // Old rows are hidden at once, because deleteLater() leaves them alive until control
        // returns to the event loop. That delay keeps a row valid if its own signal is still being
        // handled. The layout item is deleted in each case, even for the title, whose widget is
        // kept.
        if (QWidget* w = item->widget(); w && w != m_bigTitle) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The map still points to the rows just discarded; add() fills it again below.
    m_entries.clear();
    QWidget* content = m_pull->widget();
    m_listCol->addWidget(m_bigTitle);
    m_listCol->addSpacing(20);

    // The owner's header: the logo (or the initial) beside the gym's name.
    auto* header = new QWidget(content);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(14);
    QColor tile = AppColors::primary;
    tile.setAlphaF(0.15);
    // Stands in for the logo: a gym called "fitness" gives "F", and an empty name gives "G".
    auto* initial = new QLabel(m_state.gymName.isEmpty() ? QStringLiteral("G") : m_state.gymName.left(1).toUpper());
    initial->setAlignment(Qt::AlignCenter);
    initial->setFixedSize(64, 64);
    initial->setFont(AppTheme::font(24, 700));
    // HexArgb keeps the 15% opacity set above; the plain colour name would drop the alpha and
    // paint a solid tile.
    initial->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 16px;")
                               .arg(AppColors::primary.name(), tile.name(QColor::HexArgb)));
    NetImageParams logo;
    // An empty address counts as no logo, the same as a missing one.
    logo.url = m_state.gymLogo && !m_state.gymLogo->isEmpty() ? m_state.gymLogo : std::nullopt;
    logo.width = 64;
    logo.height = 64;
    logo.cornerRadius = 16;
    logo.fallback = initial;
    auto* logoView = new NetImage(logo, header);
    logoView->setFixedSize(64, 64);
    hrow->addWidget(logoView);
    auto* names = new QVBoxLayout;
    m_headerName = new QLabel(m_state.gymName.isEmpty() ? QStringLiteral("La Mia Palestra") : m_state.gymName, header);
    m_headerName->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(m_headerName, AppColors::text);
    names->addWidget(m_headerName);
    names->addWidget(StyledText::label(QStringLiteral("Proprietario Palestra"), 13, 400,
                                       AppColors::grey500, header, StyledText::Option::wrap));
    hrow->addLayout(names, 1);
    m_listCol->addWidget(header);
    m_listCol->addSpacing(24);

    QPointer<OwnerSettingsScreen> self = this;
    // The title is more than the visible text: it is the key in m_entries and the value that
    // openEntry(), cardBuilder(), actOnSection() and the tour's title list compare with. Rewording
    // a row means changing it in all of those places.
    auto add = [&](const QString& icon, const QColor& accent, const QString& title, const QString& subtitle) {
        auto* row = new SettingsEntryRow(icon, accent, title, subtitle, content);
        connect(row, &SettingsEntryRow::tapped, this, [self, title] {
            if (self)
                self->openEntry(title);
        });
        m_entries.insert(title, row);
        m_listCol->addWidget(row);
        return row;
    };
    const OwnerSettingsState& s = m_state;
    const bool manual = s.paymentMode == QLatin1String("manual");
    m_listCol->addWidget(settingsHeaderText(QStringLiteral("Palestra"), content));
    add(QStringLiteral("home"), AppColors::primary, QStringLiteral("Info Palestra"),
        QStringLiteral("Nome, indirizzo, codice, logo"));
    add(QStringLiteral("document"), AppColors::info, QStringLiteral("Anagrafica Fiscale"),
        ownersettings::fiscalSubtitle(s));
    // Kept as the tour's target for the "payment_mode" step, and replaced on each rebuild along
    // with the row.
    m_paymentModeKey = add(QStringLiteral("diamonds"), manual ? AppColors::warning : SettingsPalette::stripe,
                           QStringLiteral("Modalità Pagamento"),
                           manual ? QStringLiteral("Manuale (POS bancario, contanti, bonifico)")
                                  : QStringLiteral("Stripe (online, automatico)"));
    m_listCol->addWidget(settingsHeaderText(QStringLiteral("Comunicazioni"), content));
    add(QStringLiteral("send"), AppColors::info, QStringLiteral("Email Automatiche"),
        s.smtpConfigured ? QStringLiteral("Configurato") : QStringLiteral("Non configurato"));
    // Cleared before the mode is checked, so that in manual mode it does not keep pointing at a
    // card from an earlier rebuild.
    m_stripeCard = nullptr;
    if (!manual) {
        m_listCol->addWidget(settingsHeaderText(QStringLiteral("Pagamenti"), content));
        QWidget* card = buildOwnerLumoraCard(content);
        m_stripeCard = card;
        m_listCol->addWidget(card);
        add(QStringLiteral("diamonds"), SettingsPalette::stripe, QStringLiteral("Terminale POS"),
            ownersettings::terminalLabel(s));
    }
    m_listCol->addWidget(settingsHeaderText(QStringLiteral("Struttura"), content));
    add(QStringLiteral("setting"), AppColors::info, QStringLiteral("Docce"), ownersettings::showerSubtitle(s));
    add(QStringLiteral("ai-key"), AppColors::amber, QStringLiteral("Tornello"), ownersettings::gateSubtitle(s));
    m_listCol->addWidget(settingsHeaderText(QStringLiteral("Team"), content));
    add(QStringLiteral("people"), AppColors::success, QStringLiteral("Commissioni"),
        ownersettings::commissionSubtitle(s));
    m_listCol->addWidget(settingsHeaderText(QStringLiteral("Dati"), content));
    add(QStringLiteral("add-item"), AppColors::grey500, QStringLiteral("Import Clienti"),
        m_importing ? QStringLiteral("Importazione in corso...") : QStringLiteral("Carica da CSV"));
    m_listCol->addWidget(settingsHeaderText(QStringLiteral("Account"), content));
    add(QStringLiteral("conversation-box"), AppColors::info, QStringLiteral("Invia feedback"),
        QStringLiteral("Bug, suggerimenti, domande"));
    add(QStringLiteral("logout"), AppColors::error, QStringLiteral("Disconnetti"), QStringLiteral("Esci dal tuo account"));
    add(QStringLiteral("close"), AppColors::error, QStringLiteral("Elimina account"),
        QStringLiteral("Rimuove i tuoi dati personali. Irreversibile."));
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    m_listCol->addStretch(1);
}

// Gives null for a title that has no row at the moment, such as "Terminale POS" in manual mode.
SettingsEntryRow* OwnerSettingsScreen::entry(const QString& title) const
{
    return m_entries.value(title);
}

// Feedback, logout and account deletion act directly; any other title opens a sheet with the card
// that cardBuilder() chooses.
void OwnerSettingsScreen::openEntry(const QString& title)
{
    if (title == QLatin1String("Invia feedback")) {
        fireAndForget(showFeedbackSheet(this, m_container), "[Settings]");
    } else if (title == QLatin1String("Disconnetti")) {
        fireAndForget(m_container.read(authProvider)->logout(), "[Settings]");
    } else if (title == QLatin1String("Elimina account")) {
        // The page and container are passed as parameters, not captured. A coroutine does not keep
        // its lambda's captures alive, and this lambda is gone at the end of the block, while the
        // dialog may still be open.
        auto run = [](QWidget* page, ProviderContainer& c) -> QCoro::Task<> { co_await showAccountDeletionDialog(page, c); };
        fireAndForget(run(this, m_container), "[Settings]");
    } else {
        openInSheet(title, cardBuilder(title));
    }
}

// Returns a function instead of a widget, because the sheet calls it again for a fresh card after
// each new bundle. The returned functions do not check self, so the caller must first make sure
// that the page still exists, as the rebuild in openInSheet() does.
std::function<QWidget*()> OwnerSettingsScreen::cardBuilder(const QString& title)
{
    QPointer<OwnerSettingsScreen> self = this;
    if (title == QLatin1String("Info Palestra"))
        return [self] { return self->buildGymInfoCard(); };
    if (title == QLatin1String("Docce"))
        return [self] { return self->buildShowerCard(); };
    if (title == QLatin1String("Commissioni"))
        return [self] { return self->buildCommissionsCard(); };
    if (title == QLatin1String("Tornello"))
        return [self] { return self->buildTurnstileCard(); };
    // QStringLiteral is needed for the "à": QLatin1String would read its UTF-8 bytes as two
    // separate characters, and the comparison would fail.
    if (title == QStringLiteral("Modalità Pagamento"))
        return [self] { return self->buildPaymentModeCard(); };
    if (title == QLatin1String("Anagrafica Fiscale"))
        return [self] { return self->buildFiscalCard(); };
    if (title == QLatin1String("Terminale POS"))
        return [self] { return self->buildPosCard(); };
    if (title == QLatin1String("Email Automatiche"))
        return [self] { return self->buildSmtpCard(); };
    if (title == QLatin1String("Import Clienti"))
        return [self] { return self->buildImportCard(); };
    // The cards still to come open their sheet, empty.
    return [self, title] { return self->placeholderCard(title); };
}

QWidget* OwnerSettingsScreen::placeholderCard(const QString& title)
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("settingsEmptyCard"));
    w->setProperty("cardTitle", title);
    return w;
}

void OwnerSettingsScreen::openInSheet(const QString& title, std::function<QWidget*()> builder)
{
    // The previous sheet's rebuild is dropped first, so a bundle cannot refill it if this method
    // returns early for lack of a host.
    m_activeSheetRebuild = nullptr;
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "sheet");
        return;
    }
    static const QStringList tourTitles = {QStringLiteral("Info Palestra"), QStringLiteral("Anagrafica Fiscale"),
                                           QStringLiteral("Modalità Pagamento"), QStringLiteral("Import Clienti")};
    QPointer<OwnerSettingsScreen> self = this;
    // Only these four titles start the tour check. The timer is set before the sheet is built, but
    // its callback comes later, when the sheet's widgets can be looked up.
    if (tourTitles.contains(title))
        m_tourTimer = m_timers->singleShot(std::chrono::milliseconds(kSettingsTourDelayMs), [self] {
            if (self)
                self->maybeShowTourSpotlight();
        });

    auto* frame = new DraggableSheetFrame(0.75, 0.40, 0.95);
    frame->setObjectName(QStringLiteral("settingsSheet"));
    // The #settingsSheet selector limits the background and rounded corners to the frame; a bare
    // rule would be inherited by the widgets inside it.
    frame->setStyleSheet(QStringLiteral("QWidget#settingsSheet { background: %1; border-top-left-radius: 20px;"
                                        " border-top-right-radius: 20px; }")
                             .arg(AppColors::surface.name()));
    auto* head = new QWidget(frame);
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(20, 0, 12, 8);
    auto* t = new QLabel(title, head);
    t->setObjectName(QStringLiteral("settingsSheetTitle"));
    t->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(t, AppColors::text);
    auto* close = new QPushButton(head);
    close->setObjectName(QStringLiteral("settingsSheetClose"));
    close->setFlat(true);
    close->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 18, AppColors::text, devicePixelRatioF())));
    connect(close, &QPushButton::clicked, frame, [frame] {
        if (AppSheet* s = AppSheet::of(frame))
            s->close();
    });
    hrow->addWidget(t, 1);
    hrow->addWidget(close);
    frame->body()->addWidget(head);
    auto* divider = new QFrame(frame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.10).name(QColor::HexArgb)));
    frame->body()->addWidget(divider);
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("settingsSheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame->body()->addWidget(scroll, 1);

    QPointer<QScrollArea> scrollGuard = scroll;
    // Replaces the sheet's content with a newly built card and keeps the scroll position. The
    // position is read before the old content goes, and the scroll bar limits it to its range when
    // it is set again. The builder runs before the old content is removed, so if it throws, the
    // previous card stays in place.
    auto rebuild = [self, scrollGuard, builder] {
        if (!self || !scrollGuard)
            return;
        const int at = scrollGuard->verticalScrollBar()->value();
        auto* holder = new QWidget;
        auto* col = new QVBoxLayout(holder);
        col->setContentsMargins(16, 16, 16, 24);
        col->addWidget(builder());
        col->addStretch(1);
        // setWidget() alone would delete the old content immediately. Taking it out and using
        // deleteLater() keeps it valid when the rebuild was set off by one of its own controls.
        if (QWidget* old = scrollGuard->takeWidget())
            old->deleteLater();
        scrollGuard->setWidget(holder);
        scrollGuard->verticalScrollBar()->setValue(at);
    };
    // The first fill uses the same path as later ones, so the sheet opens with its card already
    // inside.
    rebuild();

    SheetOptions options;
    options.isScrollControlled = true;
    AppSheet* sheet = host->openSheet(frame, Qt::transparent, options);
    m_sheet = sheet;
    m_sheetTitle = title;
    m_sheetScroll = scroll;
    m_activeSheetRebuild = rebuild;
    // The handler remembers its own sheet, which lets onSheetClosed() recognise a close that
    // belongs to an earlier one.
    connect(sheet, &AppSheet::finished, this, [self, sheet](const QVariant&) {
        if (self)
            self->onSheetClosed(sheet);
    });
}

void OwnerSettingsScreen::onSheetClosed(AppSheet* sheet)
{
    // If B was opened while A was still closing, m_sheet is already B when A reports its end.
    // Without this check, A would wipe the state that now belongs to B.
    if (m_sheet && m_sheet != sheet)
        return;
    m_sheet = nullptr;
    m_sheetTitle.clear();
    m_sheetScroll = nullptr;
    m_activeSheetRebuild = nullptr;
    if (m_rtSection)
        m_rtSection->deleteLater();
    removeTourOverlay();
}

void OwnerSettingsScreen::refreshActiveSheet()
{
    if (!m_activeSheetRebuild)
        return;
    try {
        // Called through a copy: if the rebuild leads to the sheet closing or another one opening,
        // the member is cleared or replaced, which would destroy the function while it runs.
        const std::function<void()> rebuild = m_activeSheetRebuild;
        rebuild();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Settings] sheet rebuild failed:" << e.what();
    }
}

// Finds the widget for the tour's current step, scrolls it into view and shows the spotlight once
// the scrolling is over. It stops quietly when no tour step is active, or when the step has no
// live widget on this page.
void OwnerSettingsScreen::maybeShowTourSpotlight()
{
    OnboardingTourController* tour = OnboardingTourController::of(m_container);
    if (!tour || !tour->state().stepId())
        return;
    const QString step = *tour->state().stepId();
    const QHash<QString, QPointer<QWidget>> keys = {{QStringLiteral("gym_identity"), m_gymIdentityKey},
                                                    {QStringLiteral("welcome_msg"), m_welcomeMessageKey},
                                                    {QStringLiteral("payment_mode"), m_paymentModeKey},
                                                    {QStringLiteral("fiscal"), m_fiscalKey},
                                                    {QStringLiteral("import_clients"), m_importClientsKey}};
    const QPointer<QWidget> target = keys.value(step);
    if (!target)
        return;
    // A target may be in the open sheet or in the page's own list, as the payment mode row is. The
    // area that contains it must be the one scrolled.
    QScrollArea* area = m_sheetScroll && m_sheetScroll->isAncestorOf(target) ? m_sheetScroll.data() : m_pull;
    scrollInto(area, target, kSettingsTourScrollMs, 0.25);
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<TimerSource> timers = m_timers;
    // This wait equals the animation's duration; the second one gives the layout time to settle,
    // so the spotlight is placed over the target's final position.
    m_tourScrollTimer = m_timers->singleShot(std::chrono::milliseconds(kSettingsTourScrollMs), [self, timers] {
        if (!self)
            return;
        self->m_tourScrollTimer = timers->singleShot(std::chrono::milliseconds(kSettingsTourSettleMs), [self] {
            if (self)
                self->showTourOverlay();
        });
    });
}

void OwnerSettingsScreen::showTourOverlay()
{
    // At most one spotlight exists at a time. The old one is dropped even when the checks below
    // then prevent a new one.
    removeTourOverlay();
    OnboardingTourController* tour = OnboardingTourController::of(m_container);
    if (!tour || !OverlayHost::of(this))
        return;
    OnboardingSpotlightOptions options;
    options.targetKey = m_gymIdentityKey;
    options.targetKeys = QHash<QString, QPointer<QWidget>>{{QStringLiteral("gym_identity"), m_gymIdentityKey},
                                                           {QStringLiteral("welcome_msg"), m_welcomeMessageKey},
                                                           {QStringLiteral("payment_mode"), m_paymentModeKey},
                                                    {QStringLiteral("fiscal"), m_fiscalKey},
                                                    {QStringLiteral("import_clients"), m_importClientsKey}};
    options.acknowledgeOnly = true;
    QPointer<OwnerSettingsScreen> self = this;
    options.onCta = [self](const QString&) {
        if (!self)
            return;
        // Not from inside the spotlight's own click.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->removeTourOverlay();
        });
    };
    // The page owns the spotlight through this pointer. It ends with its button, with the sheet's
    // closing or with the page itself, each time through removeTourOverlay().
    m_tourOverlay = std::make_unique<OnboardingSpotlight>(tour, options, this);
    m_tourOverlay->onTick();
}

void OwnerSettingsScreen::removeTourOverlay()
{
    m_tourOverlay.reset();
}

// Animates the scroll bar until the target sits at the given fraction of the viewport height from
// the top. The target must be inside the area's content widget, because its position is measured
// relative to that widget.
void OwnerSettingsScreen::scrollInto(QScrollArea* area, QWidget* target, int ms, double alignment)
{
    if (!area || !target || !area->widget())
        return;
    // A list just rebuilt is laid out first, so that the target has its place.
    if (QLayout* l = area->widget()->layout())
        l->activate();
    // Delivers waiting layout requests now instead of on the next event loop turn, so the target's
    // position and the scroll bar's range are current when they are read below.
    QCoreApplication::sendPostedEvents(area->widget(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(area, QEvent::LayoutRequest);
    const int y = target->mapTo(area->widget(), QPoint(0, 0)).y();
    QScrollBar* bar = area->verticalScrollBar();
    // With the target at 900, a viewport of 600 and an alignment of 0.25, the wanted value is 900
    // - 150 = 750. If the bar ends at 700, it becomes 700.
    const int wanted = std::clamp(y - int(area->viewport()->height() * alignment), bar->minimum(), bar->maximum());
    // The bar is the animation's parent, so closing the sheet midway ends both; otherwise the
    // animation deletes itself when it stops.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(wanted);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Like the other snack helpers, it shows nothing when the page has no overlay host.
void OwnerSettingsScreen::snack(const QString& text, int ms)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, ms);
}

// Without a colour it falls back to the plain snack, so callers can pass an optional colour
// straight through.
void OwnerSettingsScreen::colouredSnack(const QString& text, const std::optional<QColor>& background, int ms)
{
    if (!background) {
        snack(text, ms);
        return;
    }
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, *background, ms);
}

void OwnerSettingsScreen::successSnack(const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, AppColors::primary, 4000);
}

void OwnerSettingsScreen::errorSnack(const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, AppColors::error, 4000);
}

// Prefers the detail sent by the server and falls back to the general message for other
// exceptions. A detail of only spaces is empty after trimming and also falls back. The cast is
// done on a pointer, so a different exception type gives null instead of throwing.
QString OwnerSettingsScreen::backendError(const std::exception& e)
{
    if (const auto* api = dynamic_cast<const ApiError*>(&e)) {
        const QString detail = api->detail().trimmed();
        if (!detail.isEmpty())
            return detail;
    }
    return userMessage(e, "[Settings]");
}
