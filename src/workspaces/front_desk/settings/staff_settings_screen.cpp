/*
 * Shows the staff settings and stores four notification switches per user. The constructor reads
 * the user, the session start and the saved switches, then watches the gym data; rebuild() makes
 * the whole content anew from that state. It runs when the gym data changes, when a switch is
 * changed, and when a resize crosses the desktop breakpoint. Changes travel from the child widgets
 * through a callback to setSwitches(), which saves them before it rebuilds.
 */
#include "workspaces/front_desk/settings/staff_settings_screen.h"

#include "core/config/app_settings.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/feedback/feedback_sheet.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "workspaces/front_desk/staff_provider.h"
#include "kit/layout_breakpoint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

StaffSettingsScreen::StaffSettingsScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("StaffSettingsScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DeskColors::deepField);
    pal.setColor(QPalette::WindowText, AppColors::text);
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    const std::shared_ptr<AuthNotifier> auth = ref.read(authProvider);
    // Must come before the switches are read, since settingsKey() builds on m_userId. The id is
    // taken once and stays the same for the life of the page.
    if (auth->state().user)
        m_userId = auth->state().user->id;
    // "Ultimo accesso" is the sign-in (or restore) the session recorded, not this page's birth.
    m_sessionStart = auth->signedInAt().value_or(ref.read(clockProvider)->nowUtc()).toLocalTime();
    QSettings& prefs = ref.read(appSettingsProvider)->prefs();
    // The second argument applies until the user has saved a choice: three switches start on, the
    // one for expired subscriptions starts off.
    m_switches.newCheckins = prefs.value(settingsKey("new_checkins"), true).toBool();
    m_switches.expiringCertificates = prefs.value(settingsKey("expiring_certificates"), true).toBool();
    m_switches.expiredSubscriptions = prefs.value(settingsKey("expired_subscriptions"), false).toBool();
    m_switches.newAppointments = prefs.value(settingsKey("new_appointments"), true).toBool();
    QPointer<StaffSettingsScreen> self = this;
    // Registered last, so a rebuild set off by the gym data finds the session start and the
    // switches already loaded.
    ref.watch(staffGymInfoProvider, this,
              std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>&) {
                  if (self)
                      self->rebuild();
              }));
}

// Gives each user a separate group: id "42" and "new_checkins" make
// "staff_settings/42/new_checkins". With no user the id becomes "_", so the path has no empty
// part.
QString StaffSettingsScreen::settingsKey(const char* name) const
{
    return QStringLiteral("staff_settings/") + (m_userId.isEmpty() ? QStringLiteral("_") : m_userId)
           + QLatin1Char('/') + QLatin1String(name);
}

void StaffSettingsScreen::setSwitches(const StaffSwitches& switches)
{
    m_switches = switches;
    QSettings& prefs = m_ref.read(appSettingsProvider)->prefs();
    prefs.setValue(settingsKey("new_checkins"), switches.newCheckins);
    prefs.setValue(settingsKey("expiring_certificates"), switches.expiringCertificates);
    prefs.setValue(settingsKey("expired_subscriptions"), switches.expiredSubscriptions);
    prefs.setValue(settingsKey("new_appointments"), switches.newAppointments);
    // Writes the values out now instead of leaving it to QSettings' own later moment.
    prefs.sync();
    rebuild();
}

void StaffSettingsScreen::resizeEvent(QResizeEvent*)
{
    // Also makes the first build if none has happened yet. After that only a change between narrow
    // and wide rebuilds; other resizes are left to the layouts.
    const bool wide = layoutbreakpoint::isDesktop(this);
    if (!m_built || wide != m_wide)
        rebuild();
}

// Replaces the whole body rather than updating it, so anything kept only in the child widgets,
// such as the scroll position, is lost. What must survive belongs in this class, as m_switches
// does.
void StaffSettingsScreen::rebuild()
{
    m_wide = layoutbreakpoint::isDesktop(this);
    m_built = true;
    if (m_body)
        m_body->deleteLater();
    const AsyncValue<QJsonObject> gym = m_ref.state(staffGymInfoProvider)->value();
    const std::optional<User> user = m_ref.read(authProvider)->state().user;
    QPointer<StaffSettingsScreen> self = this;
    // The switches come by value, so they stay valid while the widgets that sent them are
    // replaced.
    auto onSwitches = [self](StaffSwitches s) {
        if (self)
            self->setSwitches(s);
    };
    if (!m_wide) {
        m_body = buildStaffSettingsMobile(m_ref, gym, user, m_sessionStart, m_switches, onSwitches, this);
    } else {
        auto* page = new QWidget(this);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        auto* top = new QLabel(QStringLiteral("Staff · Impostazioni"), page);
        top->setContentsMargins(24, 14, 24, 14);
        top->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border-bottom: 1px solid %2;")
                               .arg(AppColors::white(0.45).name(QColor::HexArgb),
                                    AppColors::white(0.06).name(QColor::HexArgb)));
        col->addWidget(top);
        auto* scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget(scroll);
        auto* b = new QVBoxLayout(body);
        b->setContentsMargins(24, 18, 24, 24);
        b->addWidget(new SettingsPageHeader(QStringLiteral("Impostazioni"),
                                            QStringLiteral("Gestisci il tuo profilo e le preferenze"), body));
        b->addSpacing(16);
        auto* cols = new QHBoxLayout;
        cols->setSpacing(14);
        ProviderContainer& ref = m_ref;
        // Equal stretch gives both columns the same share of the width, and the top alignment
        // keeps the shorter one from being stretched to the height of the other.
        cols->addWidget(new SettingsLeftColumn(
                            user, gym,
                            [self, &ref] {
                                if (self)
                                    fireAndForget(showFeedbackSheet(self, ref), "[Settings]");
                            },
                            [&ref] { fireAndForget(ref.read(authProvider)->logout(), "[AUTH]"); }, body),
                        1, Qt::AlignTop);
        // The current time is read once per rebuild; the column gets a fixed value, not a running
        // clock.
        cols->addWidget(new SettingsRightColumn(m_sessionStart, m_ref.read(clockProvider)->nowUtc().toLocalTime(),
                                                m_switches, onSwitches,
                                                [self] {
                                                    if (self)
                                                        fireAndForget(confirmDisconnectAll(self), "[Settings]");
                                                },
                                                body),
                        1, Qt::AlignTop);
        b->addLayout(cols);
        b->addStretch(1);
        scroll->setWidget(body);
        col->addWidget(scroll, 1);
        m_body = page;
    }
    layout()->addWidget(m_body);
    // A child added to a parent that is already visible starts hidden; this shows the new body at
    // once.
    m_body->show();
}
