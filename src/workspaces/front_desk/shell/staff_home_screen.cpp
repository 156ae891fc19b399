#include "workspaces/front_desk/shell/staff_home_screen.h"

#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/swr.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/community_provider.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/staff_live_alerts.h"
#include "kit/layout_breakpoint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<qint64> staffUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

// The application's logo, drawn from its SVG.
class StaffShellLogo : public QWidget {
public:
    explicit StaffShellLogo(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("staffShellLogo"));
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

} // namespace

const AsyncProvider<qint64> staffUnreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return staffUnreadCount(c, QStringLiteral("unreadNotificationsProvider"), false);
    }};

const AsyncProvider<qint64> staffUnreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return staffUnreadCount(c, QStringLiteral("unreadMessagesProvider"), true);
    }};

StaffHomeScreen::StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("StaffHomeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DeskColors::deepField);
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("staffSidebar"));
    m_sidebar->setFixedWidth(200);
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setStyleSheet(QStringLiteral("QWidget#staffSidebar { background: %1;"
                                            " border-right: 1px solid %2; }")
                                 .arg(DeskColors::sidebar.name(),
                                      AppColors::white(0.06).name(QColor::HexArgb)));
    auto* side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(0, 0, 0, 24);
    side->setSpacing(0);
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(16, 24, 16, 8);
    brand->setSpacing(6);
    brand->addWidget(new StaffShellLogo(m_sidebar), 0, Qt::AlignLeft);
    auto* pill = new QLabel(QStringLiteral("Staff"), m_sidebar);
    pill->setObjectName(QStringLiteral("staffRolePill"));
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

    m_alerts = new StaffLiveAlerts(container, this);
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { rebuildChrome(); });
    QPointer<StaffHomeScreen> self = this;
    container.watch(staffUnreadNotificationsProvider, this,
                    std::function<void(const AsyncValue<qint64>&)>([self](const AsyncValue<qint64>& v) {
                        if (!self)
                            return;
                        self->m_unreadNotifications = v.value.value_or(0);
                        self->rebuildChrome();
                    }));
    container.watch(staffUnreadMessagesProvider, this,
                    std::function<void(const AsyncValue<qint64>&)>([self](const AsyncValue<qint64>& v) {
                        if (!self)
                            return;
                        self->m_unreadMessages = v.value.value_or(0);
                        self->rebuildChrome();
                    }));
    rebuildChrome();
}

StaffHomeScreen::~StaffHomeScreen() = default;

bool StaffHomeScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

void StaffHomeScreen::goTo(int branch)
{
    m_shell.goBranch(branch, branch == m_shell.currentIndex());
}

void StaffHomeScreen::signOut()
{
    fireAndForget(m_container.read(authProvider)->logout(), "[AUTH]");
}

void StaffHomeScreen::openNotifications()
{
    const IntentSheets& sheets = *m_container.read(intentSheetsProvider);
    if (sheets.notifications)
        sheets.notifications(this);
}

void StaffHomeScreen::openConversations()
{
    const IntentSheets& sheets = *m_container.read(intentSheetsProvider);
    if (sheets.conversations)
        sheets.conversations(this);
}

void StaffHomeScreen::rebuildChrome()
{
    // The items carry their selection and counts from construction: made again on a change.
    QPointer<StaffHomeScreen> self = this;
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
    const QList<StaffTab>& tabs = staffTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        auto* item = new SidebarNavItem(tabs[i].glyph, tabs[i].label, i == current, std::nullopt,
                                        [go, i] { go(i); }, host);
        m_items << item;
        m_sideItems->addWidget(item);
    }
    m_sideItems->addStretch(1);
    m_messages = new StaffSidebarBadgedItem(DeskGlyph::feedback, QStringLiteral("Messaggi"),
                                            int(std::min<qint64>(m_unreadMessages, 1000)),
                                            [self] { if (self) self->openConversations(); }, host);
    m_sideItems->addWidget(m_messages);
    m_notifications = new StaffSidebarBadgedItem(DeskGlyph::badge, QStringLiteral("Notifiche"),
                                                 int(std::min<qint64>(m_unreadNotifications, 1000)),
                                                 [self] { if (self) self->openNotifications(); }, host);
    m_sideItems->addWidget(m_notifications);
    m_signOut = new SidebarNavItem(DeskGlyph::signOut, QStringLiteral("Esci"), false, DeskColors::signOut,
                                   [self] { if (self) self->signOut(); }, host);
    m_sideItems->addWidget(m_signOut);

    delete m_bottomNav;
    delete m_fabNotifications;
    delete m_fabMessages;
    m_bottomNav = new MobileBottomNav(current, go, this);
    m_fabNotifications = new StaffMobileFloatingIcon(
        QStringLiteral("notification"), int(std::min<qint64>(m_unreadNotifications, 1000)),
        [self] { if (self) self->openNotifications(); }, this);
    m_fabNotifications->setObjectName(QStringLiteral("staffFloatingNotifications"));
    m_fabMessages = new StaffMobileFloatingIcon(
        QStringLiteral("send"), int(std::min<qint64>(m_unreadMessages, 1000)),
        [self] { if (self) self->openConversations(); }, this);
    m_fabMessages->setObjectName(QStringLiteral("staffFloatingMessages"));
    relayout();
}

void StaffHomeScreen::relayout()
{
    const bool wide = isWide();
    m_sidebar->setVisible(wide);
    for (QWidget* w : {static_cast<QWidget*>(m_bottomNav), static_cast<QWidget*>(m_fabNotifications),
                       static_cast<QWidget*>(m_fabMessages)})
        if (w)
            w->setVisible(!wide);
    if (wide || !m_bottomNav)
        return;
    const QSize nav = m_bottomNav->sizeHint();
    const int navH = std::max(nav.height(), 64);
    m_bottomNav->setGeometry(0, height() - navH - 12, width(), navH);
    const QSize fab = m_fabMessages->sizeHint().expandedTo(QSize(38, 38));
    m_fabMessages->setGeometry(width() - 16 - fab.width(), 12, fab.width(), fab.height());
    m_fabNotifications->setGeometry(m_fabMessages->x() - 8 - fab.width(), 12, fab.width(), fab.height());
    m_bottomNav->raise();
    m_fabMessages->raise();
    m_fabNotifications->raise();
}

void StaffHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

void StaffHomeScreen::showEvent(QShowEvent*)
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    // After the first frame: the phone poll, and the showcase read warm for later.
    QPointer<StaffHomeScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_alerts->startPollIfPhone();
        self->m_container.state(pinnedShowcaseProvider(std::nullopt));
    });
}
