/*
 * Gives the nutritionist's shell its navigation in two forms, a sidebar and a floating bottom bar,
 * both filled from one table of branches. A tap on the bar only emits a signal, which goes to
 * goTo(); when the tab shell then reports a new index, relayout() passes it back to the bar. The
 * shell's current index is thus the single source for the bar's highlight, and relayout() also
 * runs on each resize to choose between the layouts.
 */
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
#include "kit/shell_buttons.h"
#include "workspaces/nutritionist/nutritionist_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kNutritionistTopBarHeight = 52;

struct NutritionistBranchEntry {
    const char* label;
    const char* icon;
};
// The position in this table is the branch number used by the sidebar entries, the bar's cells and
// the comparison with the shell's current index, so the order has to agree with the shell's tabs.
constexpr NutritionistBranchEntry kNutritionistBranches[nutritionistshell::kBranchCount] = {
    {"Dashboard", "home"},
    {"Agenda", "calendar"},
    {"Community", "ai-ac"},
    {"Impostazioni", "setting"}};

// Designated initialisers must follow the order in which the struct declares its members, so a new
// field cannot be put just anywhere in this list.
SidebarLook nutritionistSidebarLook()
{
    return {.background = NutritionistColors::sidebar,
            .objectName = QStringLiteral("nutritionistSidebar"),
            .logo = appLogo(36, QStringLiteral("nutritionistShellLogo")),
            .role = boldRolePill(QStringLiteral("Nutrizionista"), NutritionistColors::role,
                                 QStringLiteral("nutritionistRoleBadge")),
            .brand = {QMargins(12, 24, 12, 0), 10, 24},
            .bottomMargin = 20,
            .item = {.height = 44,
                     .iconSize = 20,
                     .selectedWeight = 600,
                     .selectedFill = 0.08,
                     .selectedRim = 0.12,
                     .plainColouredAlpha = 0.50}};
}

} // namespace

// The range is checked before the table is read, so a number such as -1 gives an empty string;
// branchIcon() does the same.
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

// ---- bottom bar

NutritionistBottomNav::NutritionistBottomNav(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("nutritionistBottomNav"));
    setAttribute(Qt::WA_TranslucentBackground);
}

// Changes the highlight only and emits nothing, so relayout() can call it without starting another
// navigation.
void NutritionistBottomNav::setCurrentBranch(int branch)
{
    m_branch = branch;
    update();
}

// The window's width decides, not the bar's: relayout() makes the bar 32 px narrower than the
// screen, so its own width would cross the limit too early.
int NutritionistBottomNav::itemWidth() const
{
    return (window() ? window()->width() : width()) < kNarrowWidth ? 56 : 64;
}

// Uses the same limit as itemWidth(), so the text shrinks together with the cells.
int NutritionistBottomNav::labelPixelSize() const
{
    return (window() ? window()->width() : width()) < kNarrowWidth ? 9 : 11;
}

// Spreads the cells with equal gaps, also before the first and after the last. With four branches,
// 64 px cells and a 388 px bar, the gap is (388 - 256) / 5 = 26.4, so cell 0 starts at 26 and cell
// 1 at 26.4 + 90.4 = 116.8, cut to 116. Painting and hit testing both use this, so a tap lands on
// what is drawn.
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
    // Half a pixel is taken off each side so that the 1 px outline falls inside the widget and is
    // not clipped at its edges.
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
        // QRect::center() rounds down for an even width, and the + 1 makes up for it: a 64 px cell
        // starting at 26 has its centre at 57, so the 24 px icon starts at 46, with 20 px free on
        // both sides.
        IconsaxIcon::paint(p, QPointF(r.center().x() - 12 + 1, 12), nutritionistshell::branchIcon(i), 24, c);
        p.setPen(c);
        p.setFont(on ? labelOn : label);
        // The text is measured with the painter's font, so setFont() has to come first: the
        // selected label is heavier and may be cut at another point.
        const QString text = QFontMetrics(p.font()).elidedText(nutritionistshell::branchLabel(i),
                                                               Qt::ElideRight, r.width());
        p.drawText(QRect(r.left(), 42, r.width(), 18), Qt::AlignCenter, text);
    }
}

// The first cell that holds the point wins. A release in a gap between cells is ignored, which
// lets it pass on to the parent widget.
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
    : RoleHomeScreen(container, shell, AppColors::background, parent)
{
    setObjectName(QStringLiteral("NutritionistHomeScreen"));
    QList<SidebarEntry> entries;
    for (int i = 0; i < nutritionistshell::kBranchCount; ++i)
        entries << SidebarEntry{.label = nutritionistshell::branchLabel(i),
                                .icon = iconSetGlyph(nutritionistshell::branchIcon(i)),
                                .branch = i};
    entries << notificationsEntry(iconSetGlyph(QStringLiteral("notification")), nullptr,
                                  QStringLiteral("nutritionistSidebarNotifications"))
            << signOutEntry(iconSetGlyph(QStringLiteral("logout")), NutritionistColors::signOut,
                            QStringLiteral("logoutButton"));
    ShellTopBarLook top;
    top.objectName = QStringLiteral("nutritionistTopBar");
    top.height = kNutritionistTopBarHeight;
    top.logo = appLogo(32, QStringLiteral("nutritionistShellLogo"));
    top.buttonSize = 40;
    top.buttonFillAlpha = 0.05;
    top.glyphSize = 20;
    top.glyphAlpha = 0.7;
    m_topBar = makeTopBar(top, nutritionistUnreadNotificationsProvider,
                          nutritionistUnreadMessagesProvider);
    // The frame takes the top bar as an argument, so the bar has to be made before this call.
    buildFrame(nutritionistSidebarLook(), entries, m_topBar);

    // The bar is a direct child of the screen and is not given to buildFrame(); relayout() sets
    // its geometry by hand.
    m_bottomNav = new NutritionistBottomNav(this);
    connect(m_bottomNav, &NutritionistBottomNav::cellTapped, this, &NutritionistHomeScreen::goTo);
    // Tab changes that do not start from the bar, such as those from the sidebar, also come
    // through here and move the highlight.
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { relayout(); });

    // The community's pinned showcase starts loading now; its outcome does not matter here.
    container.state(pinnedShowcaseProvider(std::nullopt));
    relayout();
}

NutritionistHomeScreen::~NutritionistHomeScreen() = default;

// The badge is looked up by object name on each call, so the result is null if the top bar has no
// label of that name.
QLabel* NutritionistHomeScreen::notificationsBadge() const
{
    return m_topBar->findChild<QLabel*>(QStringLiteral("topBarNotificationsBadge"));
}

QLabel* NutritionistHomeScreen::messagesBadge() const
{
    return m_topBar->findChild<QLabel*>(QStringLiteral("topBarMessagesBadge"));
}

void NutritionistHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

// Applies the layout choice and the current branch together; it needs both bars to exist, so the
// constructor calls it last. The top bar shows only in the narrow layout.
void NutritionistHomeScreen::relayout()
{
    const bool wide = showLayout(m_bottomNav);
    const int branch = m_shell.currentIndex();
    m_topBar->setVisible(!wide);
    m_bottomNav->setCurrentBranch(branch);
    // Floating: inset from the sides and the bottom edge.
    m_bottomNav->setGeometry(16, height() - NutritionistBottomNav::kHeight - 16, std::max(0, width() - 32),
                             NutritionistBottomNav::kHeight);
    // The bar overlaps the page content, so it is put back on top of its sibling widgets after
    // each layout.
    m_bottomNav->raise();
}
