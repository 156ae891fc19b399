#include "workspaces/nutritionist/shell/nutritionist_home_screen.h"

#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "features/community/community_provider.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "workspaces/nutritionist/nutritionist_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kNutritionistTopBarHeight = 52;

struct NutritionistBranchEntry {
    const char* label;
    const char* icon;
};
constexpr NutritionistBranchEntry kNutritionistBranches[nutritionistshell::kBranchCount] = {
    {"Dashboard", "home"},
    {"Agenda", "calendar"},
    {"Community", "ai-ac"},
    {"Impostazioni", "setting"}};

// The application's logo, drawn from its SVG.
class NutritionistShellLogo : public QWidget {
public:
    NutritionistShellLogo(int side, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("nutritionistShellLogo"));
        setFixedSize(side, side);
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

QString nutritionistshell::branchLabel(int branch)
{
    return branch >= 0 && branch < kBranchCount ? QString::fromLatin1(kNutritionistBranches[branch].label)
                                                 : QString();
}

QString nutritionistshell::branchIcon(int branch)
{
    return branch >= 0 && branch < kBranchCount ? QString::fromLatin1(kNutritionistBranches[branch].icon)
                                                 : QString();
}

// ---- sidebar entry

NutritionistSidebarItem::NutritionistSidebarItem(QString iconName, QString label, QColor color,
                                                 QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(std::move(iconName))
    , m_label(std::move(label))
    , m_color(color)
{
    setText(m_label);
    connect(this, &QAbstractButton::clicked, this, &NutritionistSidebarItem::tapped);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_level = v.toReal();
        update();
    });
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_label);
}

void NutritionistSidebarItem::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        animateLevel();
    }
}

void NutritionistSidebarItem::animateLevel()
{
    const qreal target = m_selected ? 1.0 : m_hovered ? 0.5 : 0.0;
    m_anim->stop();
    if (!isVisible()) {
        m_level = target;
        update();
        return;
    }
    m_anim->setStartValue(m_level);
    m_anim->setEndValue(target);
    m_anim->start();
}

QSize NutritionistSidebarItem::sizeHint() const
{
    return {176, 44};
}

void NutritionistSidebarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor base = m_color.isValid() ? m_color : QColor(Qt::white);
    if (m_level > 0.0) {
        // Selected: a light fill and border; hovered: a fainter fill.
        const qreal rim = std::clamp((m_level - 0.5) * 2.0, 0.0, 1.0);
        p.setPen(rim > 0 ? QPen(AppColors::withOpacity(base, 0.12 * rim), 1) : Qt::NoPen);
        p.setBrush(AppColors::withOpacity(base, 0.08 * m_level));
        p.drawRoundedRect(box, 12, 12);
    }
    const QColor fg = AppColors::withOpacity(base, m_selected ? 1.0 : 0.5 + 0.7 * std::min<qreal>(m_level, 0.5));
    IconsaxIcon::paint(p, QPointF(12, (height() - 20) / 2.0), m_icon, 20, fg);
    p.setPen(fg);
    p.setFont(AppTheme::font(14, m_selected ? 600 : 500));
    p.drawText(QRectF(42, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void NutritionistSidebarItem::enterEvent(QEnterEvent* e)
{
    QAbstractButton::enterEvent(e);
    m_hovered = true;
    animateLevel();
}

void NutritionistSidebarItem::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    m_hovered = false;
    animateLevel();
}

// ---- bottom bar

NutritionistBottomNav::NutritionistBottomNav(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("nutritionistBottomNav"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void NutritionistBottomNav::setCurrentBranch(int branch)
{
    m_branch = branch;
    update();
}

int NutritionistBottomNav::itemWidth() const
{
    return (window() ? window()->width() : width()) < kNarrowWidth ? 56 : 64;
}

int NutritionistBottomNav::labelPixelSize() const
{
    return (window() ? window()->width() : width()) < kNarrowWidth ? 9 : 11;
}

QRect NutritionistBottomNav::cellRect(int branch) const
{
    const int n = nutritionistshell::kBranchCount;
    const int item = itemWidth();
    const qreal gap = (width() - n * item) / qreal(n + 1);
    return {int(gap + branch * (item + gap)), 0, item, kHeight};
}

void NutritionistBottomNav::tapCell(int branch)
{
    if (branch >= 0 && branch < nutritionistshell::kBranchCount)
        Q_EMIT cellTapped(branch);
}

void NutritionistBottomNav::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::white(0.12), 1));
    p.setBrush(AppColors::withOpacity(AppColors::surface, 0.85));
    p.drawRoundedRect(pill, 28, 28);
    const QFont label = AppTheme::font(labelPixelSize(), 400);
    QFont labelOn = AppTheme::font(labelPixelSize(), 600);
    for (int i = 0; i < nutritionistshell::kBranchCount; ++i) {
        const QRect r = cellRect(i);
        const bool on = i == m_branch;
        const QColor c = on ? AppColors::primary : AppColors::white(0.45);
        IconsaxIcon::paint(p, QPointF(r.center().x() - 12 + 1, 12), nutritionistshell::branchIcon(i), 24, c);
        p.setPen(c);
        p.setFont(on ? labelOn : label);
        const QString text = QFontMetrics(p.font()).elidedText(nutritionistshell::branchLabel(i),
                                                               Qt::ElideRight, r.width());
        p.drawText(QRect(r.left(), 42, r.width(), 18), Qt::AlignCenter, text);
    }
}

void NutritionistBottomNav::mouseReleaseEvent(QMouseEvent* e)
{
    for (int i = 0; i < nutritionistshell::kBranchCount; ++i)
        if (cellRect(i).contains(e->position().toPoint())) {
            tapCell(i);
            return;
        }
    e->ignore();
}

// ---- shell

NutritionistHomeScreen::NutritionistHomeScreen(ProviderContainer& container, TabShell& shell,
                                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("NutritionistHomeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("nutritionistSidebar"));
    m_sidebar->setFixedWidth(200);
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setStyleSheet(QStringLiteral("QWidget#nutritionistSidebar { background: %1;"
                                            " border-right: 1px solid %2; }")
                                 .arg(NutritionistColors::sidebar.name(),
                                      AppColors::white(0.06).name(QColor::HexArgb)));
    auto* side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(12, 24, 12, 20);
    side->setSpacing(4);
    side->addWidget(new NutritionistShellLogo(36, m_sidebar), 0, Qt::AlignLeft);
    side->addSpacing(6);
    auto* role = new QLabel(QStringLiteral("Nutrizionista"), m_sidebar);
    role->setObjectName(QStringLiteral("nutritionistRoleBadge"));
    role->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;"
                                       " padding: 2px 8px; font-size: 11px; font-weight: 700;")
                            .arg(NutritionistColors::role.name(),
                                 AppColors::withOpacity(NutritionistColors::role, 0.15).name(QColor::HexArgb)));
    side->addWidget(role, 0, Qt::AlignLeft);
    side->addSpacing(20);
    for (int i = 0; i < nutritionistshell::kBranchCount; ++i) {
        auto* item = new NutritionistSidebarItem(nutritionistshell::branchIcon(i),
                                                 nutritionistshell::branchLabel(i), QColor(), m_sidebar);
        connect(item, &NutritionistSidebarItem::tapped, this, [this, i] { goTo(i); });
        side->addWidget(item);
        m_items << item;
    }
    side->addStretch();
    m_sideNotifications = new NutritionistSidebarItem(QStringLiteral("notification"), QStringLiteral("Notifiche"),
                                                      QColor(), m_sidebar);
    m_sideNotifications->setObjectName(QStringLiteral("nutritionistSidebarNotifications"));
    connect(m_sideNotifications, &NutritionistSidebarItem::tapped, this, [this] {
        if (const auto open = m_container.read(intentSheetsProvider)->notifications)
            open(this);
    });
    side->addWidget(m_sideNotifications);
    m_signOut = new NutritionistSidebarItem(QStringLiteral("logout"), QStringLiteral("Esci"),
                                            NutritionistColors::signOut, m_sidebar);
    m_signOut->setObjectName(QStringLiteral("logoutButton"));
    connect(m_signOut, &NutritionistSidebarItem::tapped, this, &NutritionistHomeScreen::signOut);
    side->addWidget(m_signOut);
    row->addWidget(m_sidebar);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("nutritionistTopBar"));
    m_topBar->setFixedHeight(kNutritionistTopBarHeight);
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(16, 0, 16, 0);
    top->addWidget(new NutritionistShellLogo(32, m_topBar));
    top->addStretch();
    auto makeTopButton = [this](const QString& icon, const QString& name, QLabel*& badge) {
        auto* button = new QWidget(m_topBar);
        button->setObjectName(name);
        button->setFixedSize(40, 40);
        button->setCursor(Qt::PointingHandCursor);
        button->setAttribute(Qt::WA_StyledBackground);
        button->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 20px; }")
                                  .arg(name, AppColors::white(0.05).name(QColor::HexArgb)));
        auto* glyph = new IconsaxIcon(icon, 20, AppColors::white(0.7), button);
        glyph->move(10, 10);
        badge = new QLabel(button);
        badge->setObjectName(name + QStringLiteral("Badge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 9px;"
                                            " font-weight: 700; border-radius: 8px; padding: 0 3px;")
                                 .arg(AppColors::error.name()));
        badge->setMinimumSize(16, 16);
        badge->hide();
        button->installEventFilter(this);
        return button;
    };
    top->addWidget(makeTopButton(QStringLiteral("notification"), QStringLiteral("topBarNotifications"),
                                 m_notifBadge));
    top->addSpacing(8);
    top->addWidget(makeTopButton(QStringLiteral("send"), QStringLiteral("topBarMessages"), m_msgBadge));
    column->addWidget(m_topBar);
    column->addWidget(shell.content(), 1);
    row->addLayout(column, 1);

    m_bottomNav = new NutritionistBottomNav(this);
    connect(m_bottomNav, &NutritionistBottomNav::cellTapped, this, &NutritionistHomeScreen::goTo);
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { relayout(); });

    // The community's pinned showcase starts loading now; its outcome does not matter here.
    container.state(pinnedShowcaseProvider(std::nullopt));
    QPointer<NutritionistHomeScreen> self = this;
    auto watchCount = [&](const AsyncProvider<qint64>& counter, qint64 NutritionistHomeScreen::*count) {
        container.watch(counter, this,
                        std::function<void(const AsyncValue<qint64>&)>([self, count](const AsyncValue<qint64>& v) {
                            if (!self)
                                return;
                            // Loading or failed counts as 0.
                            (*self).*count = v.hasError() ? 0 : v.value.value_or(0);
                            self->refreshBadges();
                        }));
    };
    watchCount(nutritionistUnreadNotificationsProvider, &NutritionistHomeScreen::m_unreadNotifications);
    watchCount(nutritionistUnreadMessagesProvider, &NutritionistHomeScreen::m_unreadMessages);
    relayout();
}

NutritionistHomeScreen::~NutritionistHomeScreen() = default;

bool NutritionistHomeScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

void NutritionistHomeScreen::goTo(int branch)
{
    m_shell.goBranch(branch, branch == m_shell.currentIndex());
}

void NutritionistHomeScreen::handleBack()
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

void NutritionistHomeScreen::signOut()
{
    fireAndForget(m_container.read(authProvider)->logout(), "[AUTH]");
}

bool NutritionistHomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && openTopBarSheet(*m_container.read(intentSheetsProvider), watched, this))
        return true;
    return QWidget::eventFilter(watched, event);
}

void NutritionistHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

void NutritionistHomeScreen::relayout()
{
    const bool wide = isWide();
    const int branch = m_shell.currentIndex();
    m_sidebar->setVisible(wide);
    m_topBar->setVisible(!wide);
    m_bottomNav->setVisible(!wide);
    m_bottomNav->setCurrentBranch(branch);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == branch);
    // Floating: inset from the sides and the bottom edge.
    m_bottomNav->setGeometry(16, height() - NutritionistBottomNav::kHeight - 16, std::max(0, width() - 32),
                             NutritionistBottomNav::kHeight);
    m_bottomNav->raise();
}

void NutritionistHomeScreen::refreshBadges()
{
    auto place = [](QLabel* badge, qint64 count) {
        badge->setVisible(count > 0);
        badge->setText(QString::number(count));
        badge->adjustSize();
        badge->move(badge->parentWidget()->width() - badge->width(), 0);
    };
    place(m_notifBadge, m_unreadNotifications);
    place(m_msgBadge, m_unreadMessages);
}
