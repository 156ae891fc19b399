/*
 * Builds the client's settings screen once, as a column of rows under section headers, then shows
 * or hides some of them as the client's data changes. The constructor fills a map from title to
 * row and a list in visual order, and only then starts watching the data; onProfile() works from
 * the map, shownTitles() and shownSections() from the list. Handlers that yield a task start it
 * through open() without waiting. Leaving the gym and signing out are coroutines that can outlive
 * the page, so they hold it through a QPointer and fetch what they need before waiting.
 */
#include "workspaces/client/profile/settings_page.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/client_settings_palette.h"
#include "core/theme/theme.h"
#include "features/feedback/feedback_sheet.h"
#include "features/nutrition/body_wizard.h"
#include "features/nutrition/preferences_wizard.h"
#include "features/payments/checkout/direct_hire_trainer_tile.h"
#include "features/payments/checkout/my_subscriptions_screen.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/page_scaffold.h"
#include "kit/styled_text.h"
#include "workspaces/client/booking_wizard.h"
#include "workspaces/client/calendar_page.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_progress_page.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/account_edit_page.h"
#include "workspaces/client/profile/client_certificate_sheet.h"
#include "workspaces/client/profile/client_privacy_sheet.h"
#include "workspaces/client/profile/consent_management_sheet.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

MembershipsHost settingsMembershipsHost()
{
    return MembershipsHost{&clientDataProvider};
}

} // namespace

void openSettingsPage(ProviderContainer& ref)
{
    if (const auto nav = ref.read(appNavigatorProvider))
        nav->push(kSettingsPagePath, {}, PageTransition::slideUp);
}

SettingsPage::SettingsPage(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("settingsPage"));
    // A QWidget subclass paints a style sheet background only with this attribute set. The rule
    // below names the object id, so the colour does not spread to child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#settingsPage { background: %1; }").arg(AppColors::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    CenteredScrollOptions options;
    options.maxWidth = 640;
    options.margins = QMargins(20, 0, 20, 32);
    auto* scaffold = new PageScaffold(QStringLiteral("Impostazioni"), this, options);
    scaffold->setBackVisible(true);
    StyledText::setTextColour(scaffold->titleLabel(), AppColors::text);
    if (auto* back = scaffold->findChild<QWidget*>(QStringLiteral("backButton")))
        back->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(AppColors::text.name()));
    connect(scaffold, &PageScaffold::backRequested, this, [this] {
        if (const auto nav = m_ref.read(appNavigatorProvider))
            nav->pop();
    });
    outer->addWidget(scaffold);
    m_col = scaffold->body();
    m_col->setSpacing(8);
    QWidget* body = scaffold->column();
    // Handlers that capture c by reference are bound to the container itself, not to this local
    // name, so they stay valid after the constructor returns, for as long as the container lives.
    ProviderContainer& c = m_ref;

    m_planHeader = settingsSectionHeader(QStringLiteral("Il Mio Piano"), body);
    m_col->addWidget(m_planHeader);
    // The list must follow the visual order, because shownTitles() and shownSections() answer in
    // list order. addTile() appends its own row; headers and the biometric tile are appended by
    // hand.
    m_order << m_planHeader;
    addTile(QStringLiteral("receipt"), AppColors::primary, QStringLiteral("Le Mie Iscrizioni"),
            QStringLiteral("Palestra, trainer e piano"),
            [this] { open(openMySubscriptionsScreen(this, m_ref, settingsMembershipsHost())); });

    m_order << settingsSectionHeader(QStringLiteral("Attività"), body);
    m_col->addWidget(m_order.last());
    addTile(QStringLiteral("trophy"), ClientSettingsPalette::leaderboard,
            QStringLiteral("Classifica"), QStringLiteral("Vedi la tua posizione"), [&c] {
                if (const auto nav = c.read(appNavigatorProvider))
                    nav->push(QStringLiteral("/leaderboard"));
            });
    addTile(QStringLiteral("trending-up"), ClientSettingsPalette::progress,
            QStringLiteral("I Miei Progressi"), QStringLiteral("Peso, forza e foto fisico"),
            [&c] { showProgressSheet(c); });
    addTile(QStringLiteral("calendar"), ClientSettingsPalette::calendar,
            QStringLiteral("Calendario"), QStringLiteral("Appuntamenti e allenamenti"),
            [&c] { showCalendarSheet(c); });

    m_order << settingsSectionHeader(QStringLiteral("Personale"), body);
    m_col->addWidget(m_order.last());
    // The subtitle starts empty; onProfile() puts the trainer's name there and hides the row when
    // there is none.
    addTile(QStringLiteral("profile"), ClientSettingsPalette::trainer,
            QStringLiteral("Il Mio Trainer"), QString(),
            [this] { open(showBookAppointmentSheet(this, m_ref)); });
    m_directHire = new DirectHireTrainerTile(m_ref, settingsMembershipsHost(), body);
    m_col->addWidget(m_directHire);
    addTile(QStringLiteral("medical-record"), ClientSettingsPalette::certificate,
            QStringLiteral("Certificato Medico"), QStringLiteral("Carica o visualizza"),
            [this] { open(showClientCertificateSheet(this, m_ref)); });
    addTile(QStringLiteral("person-standing"), ClientSettingsPalette::body,
            QStringLiteral("Dati Corporei"),
            QStringLiteral("Sesso, età, peso, altezza, attività, obiettivo"), [this] {
                // The coroutine takes its inputs as parameters because those are copied into its
                // frame, whereas captures would live in the lambda object, which is gone once the
                // tap handler returns. The profile goes by value, as it stood at the tap, and can
                // be empty, since this row also shows before the client's data is loaded.
                auto run = [](QWidget* page, ProviderContainer& ref, std::optional<ClientProfile> profile) -> QCoro::Task<> {
                    co_await showDietBodyWizard(page, ref, clientDietHost(), profile);
                };
                open(run(this, m_ref, m_profile));
            });
    addTile(QStringLiteral("utensils"), ClientSettingsPalette::food,
            QStringLiteral("Preferenze Cibi"),
            QStringLiteral("Gusti, pasti al giorno, tempo cucina"), [this] {
                auto run = [](QWidget* page, ProviderContainer& ref, std::optional<ClientProfile> profile) -> QCoro::Task<> {
                    co_await showDietPreferencesWizard(page, ref, clientDietHost(), profile);
                };
                open(run(this, m_ref, m_profile));
            });
    addTile(QStringLiteral("shield"), ClientSettingsPalette::consent,
            QStringLiteral("Gestione Consensi"),
            QStringLiteral("Controlla chi accede ai tuoi dati"),
            [this] { open(showConsentManagement(this, m_ref)); });

    m_order << settingsSectionHeader(QStringLiteral("Account"), body);
    m_col->addWidget(m_order.last());
    addTile(QStringLiteral("profile"), ClientSettingsPalette::neutral,
            QStringLiteral("Modifica Account"), QStringLiteral("Nome, email, password"),
            [&c] { openAccountEditPage(c); });
    addTile(QStringLiteral("lock"), ClientSettingsPalette::neutral, QStringLiteral("Privacy"),
            QStringLiteral("Chi può contattarti"),
            [this] { open(showClientPrivacySheet(this, m_ref)); });
    m_biometric = new BiometricUnlockTile(m_ref, body);
    m_col->addWidget(m_biometric);
    m_order << m_biometric;
    addTile(QStringLiteral("exit-door"), ClientSettingsPalette::danger,
            QStringLiteral("Esci dalla palestra"),
            QStringLiteral("Disiscriviti — perdi accesso ai trainer del gym"),
            [this] { open(confirmLeaveGym()); });
    addTile(QStringLiteral("feedback"), ClientSettingsPalette::feedback,
            QStringLiteral("Invia feedback"), QStringLiteral("Bug, suggerimenti, domande"),
            [this] { open(showFeedbackSheet(this, m_ref)); });
    addTile(QStringLiteral("logout"), ClientSettingsPalette::danger, QStringLiteral("Disconnetti"),
            QStringLiteral("Esci dal tuo account"), [this] { open(signOut()); });
    addTile(QStringLiteral("delete"), ClientSettingsPalette::danger,
            QStringLiteral("Elimina account"),
            QStringLiteral("Rimuove i tuoi dati personali. Irreversibile."), [this] {
                // Its answer is not read: a success ends the session, which leaves this page.
                auto run = [](QWidget* page, ProviderContainer& ref) -> QCoro::Task<> {
                    co_await showAccountDeletionDialog(page, ref);
                };
                open(run(this, m_ref));
            });
    m_col->addStretch(1);

    // Registered last: onProfile() relies on finding its rows by title, so they must exist before
    // the first value can arrive.
    m_ref.watch<ClientProfile>(clientDataProvider, this,
                               [this](const AsyncValue<ClientProfile>& value) { onProfile(value); });
}

// The title doubles as the key for tile(), so it has to be unique on the page: a second row with
// the same title would replace the first in the map while both stayed in the column. m_col must
// already be set, since its parent widget becomes the row's parent.
SettingsTile* SettingsPage::addTile(const QString& icon, const QColor& tint, const QString& title,
                                    const QString& subtitle, std::function<void()> action)
{
    auto* tile =
        new SettingsTile(icon, tint, title, subtitle, std::move(action), m_col->parentWidget());
    m_col->addWidget(tile);
    m_tiles.insert(title, tile);
    m_order << tile;
    return tile;
}

void SettingsPage::open(QCoro::Task<> task)
{
    fireAndForget(std::move(task), "[Settings]");
}

// Recomputes the dependent rows from scratch for each value, so a row hidden during a reload comes
// back with the next loaded one. The titles used here must match those given to addTile() exactly.
void SettingsPage::onProfile(const AsyncValue<ClientProfile>& value)
{
    // Loaded only: while it loads or after a failure the rows that need it are left out.
    m_profile = value.status == AsyncValue<ClientProfile>::Status::Data ? value.value : std::nullopt;
    const bool loaded = m_profile.has_value();
    m_planHeader->setVisible(loaded);
    tile(QStringLiteral("Le Mie Iscrizioni"))->setVisible(loaded);
    // A missing name and one made of blanks both become an empty string, so either hides the
    // trainer row.
    const QString trainer = loaded ? m_profile->trainerName.value_or(QString()).trimmed() : QString();
    SettingsTile* mine = tile(QStringLiteral("Il Mio Trainer"));
    mine->setSubtitle(trainer);
    mine->setVisible(!trainer.isEmpty());
    const bool hasGym = loaded && !m_profile->gymId.value_or(QString()).isEmpty();
    tile(QStringLiteral("Esci dalla palestra"))->setVisible(hasGym);
}

// isHidden() reads the row's own flag, whereas isVisible() would also need the page and its
// parents on screen, so the answer holds before the page is first shown. The else belongs to the
// inner if: the biometric tile is not a SettingsTile, so its name is written out here.
QStringList SettingsPage::shownTitles() const
{
    QStringList out;
    for (QWidget* w : m_order)
        if (auto* t = qobject_cast<SettingsTile*>(w); t && !t->isHidden())
            out << t->title();
        else if (w == m_biometric && !w->isHidden())
            out << QStringLiteral("Sblocco biometrico");
    return out;
}

// The labels in the list are the headers. settingsSectionHeader() sets their text in capitals, so
// "Account" comes back as "ACCOUNT".
QStringList SettingsPage::shownSections() const
{
    QStringList out;
    for (QWidget* w : m_order)
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->isHidden())
            out << l->text();
    return out;
}

// Asks first, then calls leaveGym() and reports the result through a snack and leaveGymEnded().
// Declining, or losing the page while the dialog is open, ends the coroutine with no signal.
QCoro::Task<> SettingsPage::confirmLeaveGym()
{
    QPointer<SettingsPage> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Esci dalla palestra");
    ask.message = QStringLiteral(
        "Verrai disiscritto dalla palestra. Perdi l'accesso al trainer e al nutrizionista assegnati. Eventuali "
        "abbonamenti attivi NON vengono annullati automaticamente — annullali separatamente da Le Mie Iscrizioni se "
        "vuoi smettere di pagare.");
    ask.confirmText = QStringLiteral("Esci");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    if (!yes || !self)
        co_return;
    // Taken out of the page now because it is used after the next wait, when the page and its
    // m_ref may be gone. The shared pointer likewise keeps the operations object alive during the
    // call.
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    // Empty means success, so each handler below has to leave a non-empty text.
    QString failure;
    try {
        co_await ops->leaveGym();
    } catch (const ApiError& e) {
        // The server's own explanation comes first; without a response, or without usable detail
        // in it, the general message takes its place.
        failure = e.response() ? detailOf(e.response()->data) : QString();
        if (failure.isEmpty())
            failure = QStringLiteral("Impossibile uscire dalla palestra");
    } catch (const std::exception& e) {
        qDebug() << "[Settings] Leave gym failed:" << e.what();
        failure = QStringLiteral("Impossibile uscire dalla palestra");
    }
    if (!failure.isEmpty()) {
        if (self) {
            if (OverlayHost* host = OverlayHost::of(self))
                host->showSnack(failure, true, 4000);
            Q_EMIT self->leaveGymEnded(false);
        }
        co_return;
    }
    // The gym's rows go once the client's data has been read again.
    ref.invalidate(clientDataProvider);
    if (!self)
        co_return;
    if (OverlayHost* host = OverlayHost::of(self))
        host->showSnack(QStringLiteral("Sei uscito dalla palestra."), false, 4000);
    Q_EMIT leaveGymEnded(true);
}

// The notifier and navigator are read before the wait, so nothing is fetched through the page
// afterwards. If the page no longer exists after logout(), no navigation follows.
QCoro::Task<> SettingsPage::signOut()
{
    QPointer<SettingsPage> self = this;
    const std::shared_ptr<AuthNotifier> auth = m_ref.read(authProvider);
    const std::shared_ptr<AppNavigator> nav = m_ref.read(appNavigatorProvider);
    co_await auth->logout();
    if (self && nav)
        nav->go(QStringLiteral("/login"));
}
