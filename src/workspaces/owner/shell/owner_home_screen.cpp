#include "workspaces/owner/shell/owner_home_screen.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/state/swr.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/community_provider.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_popup.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/confirm_dialog.h"
#include "kit/layout_breakpoint.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/shell/owner_nav_items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<qint64> ownerUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

// The application's logo, drawn from its SVG.
class OwnerShellLogo : public QWidget {
public:
    explicit OwnerShellLogo(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("ownerShellLogo"));
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QSvgRenderer svg(QStringLiteral(":/app/corvanta-icon.svg"));
        svg.render(&p, QRectF(rect()));
    }
};

QString ownerDenialField(const QJsonObject& frame, const char* key)
{
    const QJsonValue v = frame.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return QString();
}

} // namespace

const AsyncProvider<qint64> ownerUnreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return ownerUnreadCount(c, QStringLiteral("unreadNotificationsProvider"), false);
    }};

const AsyncProvider<qint64> ownerUnreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return ownerUnreadCount(c, QStringLiteral("unreadMessagesProvider"), true);
    }};

const Provider<TimerSource> ownerShellTimersProvider{
    QStringLiteral("ownerShellTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

OwnerHomeScreen::OwnerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
    , m_timers(container.read(ownerShellTimersProvider))
{
    setObjectName(QStringLiteral("OwnerHomeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OwnerPalette::page);
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("ownerSidebar"));
    m_sidebar->setFixedWidth(200);
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setStyleSheet(QStringLiteral("QWidget#ownerSidebar { background: %1;"
                                            " border-right: 1px solid %2; }")
                                 .arg(OwnerPalette::sidebar.name(),
                                      AppColors::white(0.06).name(QColor::HexArgb)));
    auto* side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(0, 0, 0, 24);
    side->setSpacing(0);
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(16, 24, 16, 8);
    brand->setSpacing(6);
    brand->addWidget(new OwnerShellLogo(m_sidebar), 0, Qt::AlignLeft);
    auto* pill = new QLabel(labels::role(QStringLiteral("owner")), m_sidebar);
    pill->setObjectName(QStringLiteral("ownerRolePill"));
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;"
                                       " padding: 2px 8px; font-size: 10px; font-weight: 600;")
                            .arg(AppColors::primary.name(),
                                 AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
    brand->addWidget(pill, 0, Qt::AlignLeft);
    side->addLayout(brand);
    side->addSpacing(16);
    auto* itemsHost = new QWidget(m_sidebar);
    m_sideItems = new QVBoxLayout(itemsHost);
    m_sideItems->setContentsMargins(12, 0, 12, 0);
    m_sideItems->setSpacing(4);
    side->addWidget(itemsHost, 1);
    row->addWidget(m_sidebar);
    row->addWidget(shell.content(), 1);

    // The live socket stays connected while the owner is signed in.
    container.read(websocketServiceProvider);
    QPointer<OwnerHomeScreen> self = this;
    container.listen(denialNotifier, this,
                     std::function<void(const std::optional<DeskFrameEvent>&)>(
                         [self](const std::optional<DeskFrameEvent>&) {
                             if (self)
                                 self->onDenialEvent();
                         }));
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { rebuildChrome(); });
    container.watch(ownerUnreadNotificationsProvider, this,
                    std::function<void(const AsyncValue<qint64>&)>([self](const AsyncValue<qint64>& v) {
                        if (!self)
                            return;
                        // Loading or failed counts as 0.
                        self->m_unreadNotifications = v.hasError() ? 0 : v.value.value_or(0);
                        self->rebuildChrome();
                    }));
    container.watch(ownerUnreadMessagesProvider, this,
                    std::function<void(const AsyncValue<qint64>&)>([self](const AsyncValue<qint64>& v) {
                        if (!self)
                            return;
                        self->m_unreadMessages = v.hasError() ? 0 : v.value.value_or(0);
                        self->rebuildChrome();
                    }));
    rebuildChrome();
}

OwnerHomeScreen::~OwnerHomeScreen() = default;

bool OwnerHomeScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

void OwnerHomeScreen::goTo(int branch)
{
    const int current = m_shell.currentIndex();
    m_shell.popBranchToFirst(current);
    m_shell.goBranch(branch, branch == current);
}

void OwnerHomeScreen::handleBack()
{
    if (m_shell.currentIndex() != 0) {
        m_shell.goBranch(0, true);
        return;
    }
    ConfirmRequest request;
    request.title = QStringLiteral("Chiudi app?");
    request.message = QStringLiteral("Vuoi uscire dall'app?");
    request.confirmText = QStringLiteral("Sì");
    request.cancelText = QStringLiteral("No");
    const std::shared_ptr<AppLifecycle> lifecycle = m_container.read(appLifecycleProvider);
    openConfirm(this, request, [lifecycle](bool yes) {
        if (yes)
            lifecycle->requestQuit();
    });
}

void OwnerHomeScreen::signOut()
{
    fireAndForget(m_container.read(authProvider)->logout(), "[AUTH]");
}

void OwnerHomeScreen::openNotifications()
{
    const IntentSheets& sheets = *m_container.read(intentSheetsProvider);
    if (sheets.notifications)
        sheets.notifications(this);
}

void OwnerHomeScreen::openConversations()
{
    const IntentSheets& sheets = *m_container.read(intentSheetsProvider);
    if (sheets.conversations)
        sheets.conversations(this);
}

QList<LivePopup*> OwnerHomeScreen::popups() const
{
    QList<LivePopup*> out;
    for (const auto& p : m_popups)
        if (p && p->isVisible())
            out << p.data();
    return out;
}

void OwnerHomeScreen::onDenialEvent()
{
    const std::optional<DeskFrameEvent> event = m_container.get(denialNotifier);
    if (!event || !isVisible())
        return;
    QString name = ownerDenialField(event->frame, "username");
    if (!event->frame.contains(QLatin1String("username")))
        name = QStringLiteral("Cliente");
    const QString reason = liveDenialReasonText(ownerDenialField(event->frame, "reason"));
    m_container.invalidate(ownerCrmBundleProvider);
    LivePopup* popup = LivePopup::openOver(this, LivePopup::Kind::denied, name, reason);
    if (!popup)
        return;
    m_popups.removeAll(nullptr);
    m_popups << popup;
    // Each pop-up closes itself once after its own six seconds; one closed by hand is gone.
    QPointer<LivePopup> guard(popup);
    m_closers.push_back(m_timers->singleShot(std::chrono::milliseconds(kDenialPopupMs), [guard] {
        if (guard)
            guard->dismiss();
    }));
}

void OwnerHomeScreen::rebuildChrome()
{
    // The items carry their selection and counts from construction: made again on a change.
    QPointer<OwnerHomeScreen> self = this;
    auto go = [self](int i) {
        if (self)
            self->goTo(i);
    };
    while (QLayoutItem* it = m_sideItems->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    m_items.clear();
    const int current = m_shell.currentIndex();
    QWidget* host = m_sideItems->parentWidget();
    const QList<OwnerBranch>& branches = ownerBranches();
    for (int i = 0; i < branches.size(); ++i) {
        auto* item = new OwnerSidebarNavItem(branches[i].glyph, branches[i].label, i == current,
                                             std::nullopt, [go, i] { go(i); }, host);
        m_items << item;
        m_sideItems->addWidget(item);
    }
    m_sideItems->addStretch(1);
    m_messages = new OwnerSidebarBadgedItem(QStringLiteral("send"), QStringLiteral("Messaggi"), m_unreadMessages,
                                            [self] { if (self) self->openConversations(); }, host);
    m_sideItems->addWidget(m_messages);
    m_notifications = new OwnerSidebarBadgedItem(QStringLiteral("notification"), QStringLiteral("Notifiche"),
                                                 m_unreadNotifications,
                                                 [self] { if (self) self->openNotifications(); }, host);
    m_sideItems->addWidget(m_notifications);
    m_signOut = new OwnerSidebarNavItem(QStringLiteral("logout"), QStringLiteral("Esci"), false,
                                        OwnerPalette::reject, [self] { if (self) self->signOut(); }, host);
    m_sideItems->addWidget(m_signOut);

    delete m_bottomNav;
    delete m_fabNotifications;
    delete m_fabMessages;
    m_bottomNav = new OwnerMobileBottomNav(current, go, this);
    m_fabNotifications = new OwnerMobileFloatingIcon(QStringLiteral("notification"), m_unreadNotifications,
                                                     [self] { if (self) self->openNotifications(); }, this);
    m_fabNotifications->setObjectName(QStringLiteral("ownerFloatingNotifications"));
    m_fabMessages = new OwnerMobileFloatingIcon(QStringLiteral("send"), m_unreadMessages,
                                                [self] { if (self) self->openConversations(); }, this);
    m_fabMessages->setObjectName(QStringLiteral("ownerFloatingMessages"));
    relayout();
}

void OwnerHomeScreen::relayout()
{
    const bool wide = isWide();
    m_sidebar->setVisible(wide);
    for (QWidget* w : {static_cast<QWidget*>(m_bottomNav), static_cast<QWidget*>(m_fabNotifications),
                       static_cast<QWidget*>(m_fabMessages)})
        if (w)
            w->setVisible(!wide);
    if (wide || !m_bottomNav)
        return;
    const int navH = OwnerMobileBottomNav::kHeight;
    m_bottomNav->setGeometry(14, height() - navH - 12, std::max(0, width() - 28), navH);
    // The circles sit 16 from the right and 12 below the top; the badge overhangs them.
    const QSize fab = m_fabMessages->size();
    m_fabMessages->setGeometry(width() - 16 - 38, 12 - 6, fab.width(), fab.height());
    m_fabNotifications->setGeometry(m_fabMessages->x() - 8 - 38, 12 - 6, fab.width(), fab.height());
    m_bottomNav->raise();
    m_fabMessages->raise();
    m_fabNotifications->raise();
}

void OwnerHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

void OwnerHomeScreen::showEvent(QShowEvent*)
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    QPointer<OwnerHomeScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->prefetch();
    });
}

void OwnerHomeScreen::prefetch()
{
    // Started, not awaited: a failed read stays in its provider and the screens opening later
    // find the others warm.
    m_container.state(ownerDashboardBundleProvider);
    m_container.state(ownerCrmBundleProvider);
    m_container.state(ownerFacilitiesBundleProvider);
    m_container.state(ownerSettingsBundleProvider);
    m_container.state(pinnedShowcaseProvider(std::nullopt));
    m_prefetched = true;
}
