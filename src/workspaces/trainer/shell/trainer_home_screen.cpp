/*
 * Builds the trainer's home shell: a sidebar on wide layouts, and on narrow ones a top bar with a
 * floating bottom bar whose round button opens a layer of quick actions. Every entry, tab and
 * action carries a branch number; a tab tap goes to goTo(), and the shell's index change comes
 * back through relayout(), which marks the current tab. The quick actions cover the screen with a
 * blurred capture and their own copy of the bottom bar, and navigate only once their closing
 * animation has ended. The number of pending appointment requests is watched once for the sidebar
 * and once for the bars.
 */
#include "workspaces/trainer/shell/trainer_home_screen.h"

#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_palette.h"
#include "core/utils/haptics.h"
#include "features/community/community_provider.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/glass_nav.h"
#include "kit/glass_pill.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/shell_buttons.h"
#include "workspaces/trainer/trainer_provider.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

struct TrainerBranchEntry {
    const char* iconName;
    const char* label;
};
// The position in this table is the branch number: the screen's constructor numbers each entry by
// the length of the list so far, so "Agenda", the fourth, gets 3. tabs(), actions() and
// kTrainerProfileBranch repeat these numbers by hand, so a reordering has to change them too.
constexpr TrainerBranchEntry kTrainerBranchEntries[] = {
    {"contact", "Utenti"},          {"dumbbell", "Allenamenti"}, {"document-copy", "Corsi"},
    {"calendar", "Agenda"},         {"conversation-box", "Community"}, {"profile", "Profilo"},
};
// Position of "Profilo" in the table above; relayout() hides the top bar on this branch.
constexpr int kTrainerProfileBranch = 5;
constexpr int kTrainerTopBarHeight = 48;
// Space between the pill and the round button, used both for drawing the pill and for placing its
// tabs.
constexpr int kTrainerFabGap = 10;
// The floating bar's gap above the bottom edge.
constexpr int kTrainerBarMargin = 12;

// A red count disc (at least 18 by 18).
void paintTrainerBadge(QPainter& p, const QPointF& centre, int count)
{
    const QString text = QString::number(count);
    QFont f = AppTheme::font(10, 700);
    p.setFont(f);
    // Text plus 8 of padding, but no less than the height of 18: a text 7 wide gives a circle, one
    // 16 wide gives a capsule of 24. The corner radius of 9 is half the height, so the ends stay
    // round in both cases.
    const qreal w = std::max<qreal>(18.0, QFontMetricsF(f).horizontalAdvance(text) + 8.0);
    const QRectF box(centre.x() - w / 2, centre.y() - 9, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::error);
    p.drawRoundedRect(box, 9, 9);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

// The downscaled capture of the window, stretched back: the blurred backdrop.
QPixmap trainerBlurredSnapshot(QWidget* area)
{
    // An area without size gives a null image; the empty pixmap returned then makes the layer's
    // paintEvent() skip the backdrop and draw only the dimming.
    const QImage shot = area->grab().toImage();
    if (shot.isNull())
        return {};
    // Shrinking by 14 and stretching back with smooth filtering is what blurs: 1400 by 840 pixels
    // pass through 100 by 60. A side that would round to 0 is kept at 1, since scaling to an empty
    // size gives a null image.
    const QSize small = (shot.size() / 14).expandedTo(QSize(1, 1));
    const QImage down = shot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap out = QPixmap::fromImage(down.scaled(shot.size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
    // The copy has as many physical pixels as the capture, so it needs the same ratio to keep the
    // same logical size on high-density screens.
    out.setDevicePixelRatio(shot.devicePixelRatio());
    return out;
}

// A glyph of the standard icons named in words, drawn with lines.
void paintTrainerGlyph(QPainter& p, const QRectF& r, const QString& name, const QColor& c)
{
    // The icon font comes first; the shapes below serve only the names it has no glyph for.
    if (IconsaxIcon::hasGlyphs(name)) {
        IconsaxIcon::paint(p, r.topLeft(), name, r.width(), c);
        return;
    }
    QPen pen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Points are fractions of the box, so the shapes scale with it, while the pen stays 2.2 wide
    // at any size.
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (name == QLatin1String("close")) {
        p.drawLine(QPointF(x + w * .25, y + h * .25), QPointF(x + w * .75, y + h * .75));
        p.drawLine(QPointF(x + w * .75, y + h * .25), QPointF(x + w * .25, y + h * .75));
    } else if (name == QLatin1String("chevron-up")) {
        p.drawPolyline(QPolygonF({QPointF(x + w * .25, y + h * .62), QPointF(x + w * .5, y + h * .38),
                                  QPointF(x + w * .75, y + h * .62)}));
    } else if (name == QLatin1String("pencil")) {
        p.drawLine(QPointF(x + w * .25, y + h * .75), QPointF(x + w * .72, y + h * .28));
        p.drawLine(QPointF(x + w * .22, y + h * .78), QPointF(x + w * .36, y + h * .76));
    } else if (name == QLatin1String("school")) {
        p.drawPolygon(QPolygonF({QPointF(x + w * .1, y + h * .42), QPointF(x + w * .5, y + h * .22),
                                 QPointF(x + w * .9, y + h * .42), QPointF(x + w * .5, y + h * .62)}));
        p.drawLine(QPointF(x + w * .3, y + h * .52), QPointF(x + w * .3, y + h * .74));
        p.drawLine(QPointF(x + w * .7, y + h * .52), QPointF(x + w * .7, y + h * .74));
    } else if (name == QLatin1String("plus-box")) {
        p.drawRoundedRect(r.adjusted(w * .18, h * .18, -w * .18, -h * .18), 3, 3);
        p.drawLine(QPointF(x + w * .5, y + h * .34), QPointF(x + w * .5, y + h * .66));
        p.drawLine(QPointF(x + w * .34, y + h * .5), QPointF(x + w * .66, y + h * .5));
    } else if (name == QLatin1String("logout")) {
        p.drawPolyline(QPolygonF({QPointF(x + w * .45, y + h * .2), QPointF(x + w * .2, y + h * .2),
                                  QPointF(x + w * .2, y + h * .8), QPointF(x + w * .45, y + h * .8)}));
        p.drawLine(QPointF(x + w * .4, y + h * .5), QPointF(x + w * .85, y + h * .5));
        p.drawPolyline(QPolygonF({QPointF(x + w * .7, y + h * .35), QPointF(x + w * .85, y + h * .5),
                                  QPointF(x + w * .7, y + h * .65)}));
    } else {
        // A name known neither to the icon font nor to the branches above gets no shape here; it
        // is only reported.
        IconsaxIcon::reportUnknown(name);
    }
}

ShellIconPainter trainerShellGlyph(const QString& name)
{
    return glyphPainter(paintTrainerGlyph, name);
}

// The logo is given as a function, not as a widget, so the icon is created only when its parent
// exists, and that parent owns it.
SidebarLook trainerSidebarLook()
{
    return {.background = TrainerColors::sidebar,
            .objectName = QStringLiteral("trainerSidebar"),
            .logo =
                [](QWidget* parent) {
                    return new IconsaxIcon(QStringLiteral("dumbbell"), 32, AppColors::primary,
                                           parent);
                },
            .role = boldRolePill(QStringLiteral("Trainer"), AppColors::primary,
                                 QStringLiteral("trainerRoleBadge")),
            .brand = {QMargins(12, 20, 12, 0), 4, 20},
            .bottomMargin = 16,
            .item = {.height = 42,
                     .textX = 40,
                     .selectedWeight = 600,
                     .badgeAfterLabel = true,
                     .badgeCapped = false}};
}

} // namespace

// ---- bottom bar

const QList<TrainerBottomNav::Tab>& TrainerBottomNav::tabs()
{
    // Built on the first call and shared by all bars, so the returned reference stays valid. A
    // tab's position is not its branch: "Community" is at position 2 but stands for branch 4.
    static const QList<Tab> list{{QStringLiteral("contact"), QStringLiteral("Utenti"), 0},
                                 {QStringLiteral("dumbbell"), QStringLiteral("Allenamenti"), 1},
                                 {QStringLiteral("ai-ac"), QStringLiteral("Community"), 4},
                                 {QStringLiteral("profile"), QStringLiteral("Profilo"), 5}};
    return list;
}

// The same class serves as the shell's own bar and, with open set, as the copy inside the quick
// actions. The flag changes only the object name and the button's glyph.
TrainerBottomNav::TrainerBottomNav(bool open, QWidget* parent)
    : QWidget(parent)
    , m_open(open)
{
    setObjectName(open ? QStringLiteral("trainerBottomNavOpen") : QStringLiteral("trainerBottomNav"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Balanced by the release in the destructor. While the quick actions are showing, two bars
    // hold the tilt at once, so each must acquire and release exactly once.
    acquireNavTilt();
}

TrainerBottomNav::~TrainerBottomNav()
{
    releaseNavTilt();
}

void TrainerBottomNav::setCurrentBranch(int branch)
{
    m_branch = branch;
    update();
}

void TrainerBottomNav::setBadge(int count)
{
    m_badge = count;
    update();
}

// Sizes follow the window rather than the bar, so the shell's bar and its copy in the quick
// actions choose the same tab and label sizes.
int TrainerBottomNav::windowWidth() const
{
    return window() ? window()->width() : width();
}

int TrainerBottomNav::itemWidth() const
{
    return windowWidth() < kNarrowWidth ? 56 : 64;
}

int TrainerBottomNav::labelPixelSize() const
{
    return windowWidth() < kNarrowWidth ? 9 : 11;
}

// A square as high as the bar, 16 in from the right edge. Drawing, hit testing and the pill's
// width all start from it.
QRect TrainerBottomNav::fabRect() const
{
    return {width() - 16 - kPillHeight, 0, kPillHeight, kPillHeight};
}

QRect TrainerBottomNav::tabRect(int tab) const
{
    // Must stay equal to the pill in paintEvent(), or the tabs would no longer sit evenly inside
    // the drawn shape.
    const QRect pill(16, 0, fabRect().left() - kTrainerFabGap - 16, kPillHeight);
    const int n = int(tabs().size());
    const int item = itemWidth();
    // The free width is split evenly before, between and after the tabs. With a pill 300 wide and
    // four tabs of 64, the gap is (300 - 256) / 5 = 8.8, so tab 1 starts 8.8 + 72.8 = 81.6 into
    // the pill.
    const qreal gap = (pill.width() - n * item) / qreal(n + 1);
    return {int(pill.left() + gap + tab * (item + gap)), 0, item, kPillHeight};
}

// The open state is tested first, so the copy shows the close glyph even on the community branch.
TrainerBottomNav::FabGlyph TrainerBottomNav::fabGlyph() const
{
    if (m_open)
        return FabGlyph::close;
    return m_branch == kCommunityBranch ? FabGlyph::pencil : FabGlyph::chevron;
}

// Takes a position in tabs() and emits the branch behind it; a position out of range is ignored.
void TrainerBottomNav::tapTab(int tab)
{
    if (tab >= 0 && tab < tabs().size())
        Q_EMIT tabTapped(tabs().at(tab).branchIndex);
}

// Only announces the tap. The shell's bar and the copy in the quick actions are connected to
// different reactions.
void TrainerBottomNav::tapFab()
{
    Haptics::medium();
    Q_EMIT fabTapped();
}

void TrainerBottomNav::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(16, 0, fabRect().left() - kTrainerFabGap - 16, kPillHeight);
    // The glass: a translucent body, a thin rim, and a shine that follows the shared tilt.
    p.setPen(QPen(AppColors::white(0.12), 1));
    p.setBrush(AppColors::withOpacity(AppColors::surface, 0.82));
    // The inset of half a pixel keeps the rim, 1 wide and centred on its path, inside the pill
    // instead of cut off at the widget's top edge.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    QLinearGradient shine(pill.topLeft(), pill.topRight());
    // Maps a tilt of -1 to 1 onto 0 to 1 along the pill. A tilt of 0.4 gives 0.7, so the shine
    // starts at 0.4, peaks at 0.7 and fades out at 1.0.
    const qreal tilt = std::clamp(0.5 + navTiltX() * 0.5, 0.0, 1.0);
    // The outer stops are clamped because QGradient accepts only positions from 0 to 1.
    shine.setColorAt(std::max(0.0, tilt - 0.3), AppColors::white(0.0));
    shine.setColorAt(tilt, AppColors::white(0.22));
    shine.setColorAt(std::min(1.0, tilt + 0.3), AppColors::white(0.0));
    p.setPen(QPen(QBrush(shine), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(pill.adjusted(1, 1, -1, -1), 27, 27);
    for (int i = 0; i < tabs().size(); ++i) {
        const Tab& t = tabs().at(i);
        const QRect r = tabRect(i);
        const bool on = t.branchIndex == m_branch;
        const QColor c = on ? AppColors::primary : AppColors::white(0.45);
        // QRect::center() rounds down for an even width, and the 1 makes up for it: in a tab from
        // 0 to 64 the centre is 31, so the icon runs from 18 to 46, around the true middle of 32.
        const QRectF icon(r.center().x() - 14 + 1, 10, 28, 28);
        IconsaxIcon::paint(p, icon.topLeft(), t.icon, 28, c);
        p.setPen(c);
        QFont f = AppTheme::font(labelPixelSize(), on ? 600 : 400);
        p.setFont(f);
        const QString label = QFontMetrics(f).elidedText(t.label, Qt::ElideRight, r.width());
        p.drawText(QRect(r.left(), 42, r.width(), 18), Qt::AlignCenter, label);
        // Only the tab of branch 0 carries the count, and a count of zero draws no disc.
        if (t.branchIndex == 0 && m_badge > 0)
            paintTrainerBadge(p, icon.topRight() + QPointF(-2, 4), m_badge);
    }
    const QRectF fab = fabRect();
    QLinearGradient fill(fab.topLeft(), fab.bottomRight());
    fill.setColorAt(0, AppColors::withOpacity(AppColors::primary, 0.95));
    fill.setColorAt(1, AppColors::withOpacity(AppColors::primaryHover, 0.95));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(fab, 28, 28);
    const QString glyph = fabGlyph() == FabGlyph::close   ? QStringLiteral("close")
                          : fabGlyph() == FabGlyph::pencil ? QStringLiteral("pencil")
                                                           : QStringLiteral("chevron-up");
    paintTrainerGlyph(p, QRectF(fab.center() - QPointF(14, 14), QSizeF(28, 28)), glyph, Qt::white);
}

// Tests the same rectangles that paintEvent() draws from. A release that hits nothing is ignored
// and so passes to the parent; in the copy that is the quick actions layer, which then handles it
// as a tap of its own.
void TrainerBottomNav::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (fabRect().contains(pos)) {
        tapFab();
        return;
    }
    for (int i = 0; i < tabs().size(); ++i)
        if (tabRect(i).contains(pos)) {
            tapTab(i);
            return;
        }
    e->ignore();
}

// ---- quick actions

const QList<TrainerQuickActions::Action>& TrainerQuickActions::actions()
{
    // Listed from left to right as actionCircle() places them. The numbers are positions in
    // kTrainerBranchEntries, so "Nuovo" leads to "Allenamenti".
    static const QList<Action> list{{QStringLiteral("calendar"), QStringLiteral("Agenda"), 3},
                                    {QStringLiteral("school"), QStringLiteral("Corsi"), 2},
                                    {QStringLiteral("plus-box"), QStringLiteral("Nuovo"), 1}};
    return list;
}

// The area must already be sized and placed in its window, because the capture and the measures
// are taken here. The layer starts without a parent, then becomes a child of the area, shows
// itself and starts the opening animation.
TrainerQuickActions::TrainerQuickActions(QWidget* area, int branch, int badge,
                                         std::function<void(int)> goTo,
                                         std::function<void()> newPost)
    : QWidget(nullptr)
    , m_anim(new QVariantAnimation(this))
    , m_bar(nullptr)
    , m_goTo(std::move(goTo))
    , m_width(area->window()->width())
    , m_inset(0)
{
    // W is the window's width and bottoms are measured from the window's bottom edge.
    m_origin = area->mapTo(area->window(), QPoint(0, 0));
    m_windowHeight = area->window()->height();
    setObjectName(QStringLiteral("trainerQuickActions"));
    setAccessibleName(QStringLiteral("Azioni rapide del trainer"));
    // Taken before this layer joins the window, so it holds only what lies beneath.
    m_blurred = trainerBlurredSnapshot(area);
    setParent(area);
    setGeometry(area->rect());
    m_bar = new TrainerBottomNav(true, this);
    m_bar->setCurrentBranch(branch);
    m_bar->setBadge(badge);
    connect(m_bar, &TrainerBottomNav::tabTapped, this, [this](int b) {
        // The step takes its own copy of the navigation function, so it does not reach back into
        // this layer when it runs at the end of the closing.
        close([go = m_goTo, b] { go(b); });
    });
    // The copy's action button shows the close glyph and only closes.
    connect(m_bar, &TrainerBottomNav::fabTapped, this, [this] { close(); });
    Q_UNUSED(newPost);
    m_anim->setDuration(kDurationMs);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    // m_v stays linear; the curves are applied in eased(), which lets close() turn back from the
    // raw value.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_v = v.toReal();
        update();
    });
    // Fires at the end of the opening as well as of the closing, and m_closing tells them apart.
    // After closing, the layer is hidden first, so the queued steps navigate with it out of sight.
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        if (!m_closing) {
            Q_EMIT opened();
            return;
        }
        hide();
        // The steps run from a local copy, so a call to close() from inside one of them cannot
        // change the list being walked. Empty steps are skipped, as an empty std::function must
        // not be called.
        const auto then = m_then;
        deleteLater();
        for (const auto& f : then)
            if (f)
                f();
    });
    // Qt holds back the resize event of a hidden widget until it is shown, so the bar is placed
    // directly. Null is fine because the handler never reads the event.
    resizeEvent(nullptr);
    show();
    raise();
    m_anim->start();
}

// Both directions move fast at first and slow down at the end, since m_v falls from 1 to 0 while
// closing. At m_v = 0.5 the result is 0.875 when opening and 0.125 when closing.
qreal TrainerQuickActions::eased() const
{
    return QEasingCurve(m_closing ? QEasingCurve::InCubic : QEasingCurve::OutCubic).valueForProgress(m_v);
}

qreal TrainerQuickActions::actionProgress(int i) const
{
    // Each action starts 0.06 later than the one before, yet all reach 1 together. For action 2
    // the start is 0.12, so an eased value of 0.5 gives 0.38 / 0.88, about 0.43. OutBack then
    // overshoots 1 before settling, so callers must expect values above 1.
    const qreal start = 0.06 * i;
    const qreal t = std::clamp((eased() - start) / (1.0 - start), 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
}

// Gives the circle in this layer's coordinates, at its current place in the animation or, with
// full set, at its final one. Painting and hit testing make the same call, so taps follow the
// moving circles.
QRectF TrainerQuickActions::actionCircle(int i, bool full) const
{
    const int n = int(actions().size());
    const qreal t = n < 2 ? 0.5 : qreal(i) / (n - 1);
    const qreal a = full ? 1.0 : actionProgress(i);
    // Horizontal places come from the window's width: at 400 the three circles start at 50, 172
    // and 294. The division by 2 is the number of steps between three actions, so a different
    // count needs a different divisor.
    const qreal left = 50 + i * (m_width - 156) / 2.0 - m_origin.x();
    // The term t * (1 - t) lifts the middle into an arc: with t at 0, 0.5 and 1 the heights are
    // 90, 120 and 90. Multiplying by the progress makes the circles rise from the bottom edge.
    const qreal bottomAbove = (90 + 120 * t * (1 - t)) * a + m_inset;
    // The circle and its label (18 under it) stand on the bottom edge.
    const qreal bottom = m_windowHeight - m_origin.y() - bottomAbove;
    return {left, bottom - 18 - kCircle, qreal(kCircle), qreal(kCircle)};
}

// Plays the animation backwards and runs the given step at its end. The step is queued before the
// check, so calls made during the closing still have theirs run, in order, without restarting the
// animation.
void TrainerQuickActions::close(std::function<void()> then)
{
    m_then << std::move(then);
    if (m_closing)
        return;
    m_closing = true;
    // Stopping part way does not emit finished(), so a layer closed while still opening never
    // reports opened().
    m_anim->stop();
    m_anim->setStartValue(m_v);
    m_anim->setEndValue(0.0);
    // The time is in proportion to how far the layer had opened; the extra millisecond keeps it
    // above zero when closing starts at m_v = 0.
    m_anim->setDuration(int(kDurationMs * m_v) + 1);
    m_anim->start();
}

void TrainerQuickActions::tapAction(int i)
{
    if (i < 0 || i >= actions().size())
        return;
    close([go = m_goTo, b = actions().at(i).branch] { go(b); });
}

// The bar is tested because it is null until the constructor has made it. The 12 matches
// kTrainerBarMargin, which keeps the copy as far above the bottom edge as the shell's own bar.
void TrainerQuickActions::resizeEvent(QResizeEvent*)
{
    if (m_bar)
        m_bar->setGeometry(0, height() - TrainerBottomNav::kPillHeight - 12 - m_inset, width(),
                           TrainerBottomNav::kPillHeight);
}

void TrainerQuickActions::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal v = eased();
    if (!m_blurred.isNull()) {
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        // The source rectangle counts the pixmap's physical pixels, which is what its rect()
        // returns, so the whole capture is stretched over the layer at any density.
        p.drawPixmap(QRectF(rect()), m_blurred, QRectF(m_blurred.rect()));
        p.setOpacity(1.0);
    }
    p.fillRect(rect(), AppColors::black(0.5 * std::clamp(v, 0.0, 1.0)));
    for (int i = 0; i < actions().size(); ++i) {
        const qreal a = actionProgress(i);
        const QRectF c = actionCircle(i);
        p.save();
        // The overshoot is cut off for the opacity but kept for the scale below, which makes the
        // circle swell briefly past its full size.
        p.setOpacity(std::clamp(a, 0.0, 1.0));
        // Moving the origin to the centre and back makes the circle and its label grow around that
        // centre, not from the layer's corner.
        p.translate(c.center());
        p.scale(std::max(0.0, a), std::max(0.0, a));
        p.translate(-c.center());
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary);
        p.drawEllipse(c);
        paintTrainerGlyph(p, QRectF(c.center() - QPointF(12, 12), QSizeF(24, 24)),
                          actions().at(i).icon, Qt::white);
        p.setPen(Qt::white);
        p.setFont(AppTheme::font(11, 600));
        p.drawText(QRectF(c.left() - 20, c.bottom() + 2, c.width() + 40, 16), Qt::AlignCenter,
                   actions().at(i).label);
        p.restore();
    }
}

// A target is the circle widened by 8, and by 26 at the bottom to take in the label, which ends 18
// below it. A release anywhere else closes the layer without navigating.
void TrainerQuickActions::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    for (int i = 0; i < actions().size(); ++i)
        if (actionCircle(i).adjusted(-8, -8, 8, 26).contains(pos)) {
            tapAction(i);
            return;
        }
    close();
}

// ---- shell

TrainerHomeScreen::TrainerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleHomeScreen(container, shell, AppColors::background, parent)
{
    setObjectName(QStringLiteral("TrainerHomeScreen"));
    QList<SidebarEntry> entries;
    for (const TrainerBranchEntry& e : kTrainerBranchEntries)
        entries << SidebarEntry{.label = QString::fromLatin1(e.label),
                                .icon = trainerShellGlyph(QString::fromLatin1(e.iconName)),
                                .branch = int(entries.size())};
    // Only "Utenti" counts: the appointment requests waiting for an answer.
    entries[0].badge = [](ProviderContainer& c, QObject* context, std::function<void(qint64)> set) {
        // Without a loaded value the count is 0. This watch serves only the sidebar; the one
        // further down keeps m_pending and the bottom bar up to date from the same provider.
        c.watch(
            trainerPendingAppointmentsProvider, context,
            std::function<void(const AsyncValue<QJsonArray>&)>(
                [set](const AsyncValue<QJsonArray>& v) { set(v.value ? v.value->size() : 0); }));
    };
    // The messages and the notifications, as the narrow layout's top bar has them.
    entries << messagesEntry(trainerShellGlyph(QStringLiteral("send")),
                             &trainerUnreadMessagesProvider,
                             QStringLiteral("trainerSidebarMessages"))
            << notificationsEntry(trainerShellGlyph(QStringLiteral("notification")),
                                  &trainerUnreadNotificationsProvider,
                                  QStringLiteral("trainerSidebarNotifications"))
            << signOutEntry(trainerShellGlyph(QStringLiteral("logout")), TrainerColors::signOut);
    ShellTopBarLook top;
    top.objectName = QStringLiteral("trainerTopBar");
    top.height = kTrainerTopBarHeight;
    top.logo = [](QWidget* parent) {
        return new IconsaxIcon(QStringLiteral("dumbbell"), 34, AppColors::primary, parent);
    };
    m_topBar = makeTopBar(top, trainerUnreadNotificationsProvider, trainerUnreadMessagesProvider);
    buildFrame(trainerSidebarLook(), entries, m_topBar);

    // The bar is a direct child of the screen and not handed to buildFrame(), so relayout() has to
    // place it and keep it on top.
    m_bottomNav = new TrainerBottomNav(false, this);
    connect(m_bottomNav, &TrainerBottomNav::tabTapped, this, &TrainerHomeScreen::goTo);
    connect(m_bottomNav, &TrainerBottomNav::fabTapped, this, [this] {
        // This choice has to agree with fabGlyph(): the pencil on the community branch asks for a
        // new post, the chevron elsewhere opens the quick actions.
        if (m_shell.currentIndex() == TrainerBottomNav::kCommunityBranch)
            requestNewPost();
        else
            showQuickActions();
    });

    // The bar's selection follows the shell's index rather than the tap, so it is also right when
    // the branch changes by another route.
    connect(&shell, &TabShell::currentIndexChanged, this, [this](int) { relayout(); });
    // The pinned showcase of the community starts loading now; its outcome does not matter.
    container.state(pinnedShowcaseProvider(std::nullopt));
    // The guarded pointer turns null once the screen is destroyed, and the callback then does
    // nothing. The bottom bar has to exist before this watch, because the callback sets its badge.
    QPointer<TrainerHomeScreen> self = this;
    container.watch(
        trainerPendingAppointmentsProvider, this,
        std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
            if (!self)
                return;
            // Kept as well as shown, since showQuickActions() hands the count to the copy of the
            // bar.
            self->m_pending = v.value ? int(v.value->size()) : 0;
            self->m_bottomNav->setBadge(self->m_pending);
        }));
    relayout();
}

TrainerHomeScreen::~TrainerHomeScreen() = default;

// Height hidden behind the floating bar, including the gap under it; on wide layouts nothing is
// covered.
int TrainerHomeScreen::bottomCover() const
{
    return isWide() ? 0 : TrainerBottomNav::kPillHeight + kTrainerBarMargin;
}

void installTrainerCommunityInset(ProviderContainer& container)
{
    CommunityBottomInset& inset = *container.read(communityBottomInsetProvider);
    // The previous function is copied into the new one before being replaced, so it still answers
    // for widgets outside a trainer screen. Inside one, the nearest screen up the parent chain
    // decides, asked anew on each call so the result follows the current layout. A null context
    // skips the walk.
    inset = [other = inset](const QWidget* context) {
        for (const QWidget* w = context; w; w = w->parentWidget())
            if (const auto* home = qobject_cast<const TrainerHomeScreen*>(w))
                return home->bottomCover();
        return other ? other(context) : 0;
    };
}

// The provider holds a counter, not a flag: going from 3 to 4 and then to 5 keeps two requests in
// a row distinct.
void TrainerHomeScreen::requestNewPost()
{
    m_container.set(pendingCreatePostProvider, m_container.get(pendingCreatePostProvider) + 1);
}

// While m_quick is set, further calls return that same layer instead of stacking another on it.
TrainerQuickActions* TrainerHomeScreen::showQuickActions()
{
    if (m_quick)
        return m_quick;
    OverlayHost* host = OverlayHost::of(this);
    QWidget* area = host && host->parentWidget() ? host->parentWidget() : window();
    // The layer belongs to the area and not to this screen, so it may outlive the screen; the
    // guarded pointer turns its callbacks into no-ops in that case.
    QPointer<TrainerHomeScreen> self = this;
    m_quick = new TrainerQuickActions(
        area, m_shell.currentIndex(), m_pending,
        [self](int b) {
            if (self)
                self->goTo(b);
        },
        [self] {
            if (self)
                self->requestNewPost();
        });
    return m_quick;
}

void TrainerHomeScreen::resizeEvent(QResizeEvent*)
{
    relayout();
}

// Brings both bars in line with the current width and branch. It runs at the end of construction,
// on each resize and on each branch change, so it must be harmless to repeat.
void TrainerHomeScreen::relayout()
{
    const bool wide = showLayout(m_bottomNav);
    const int branch = m_shell.currentIndex();
    // The top bar shows only on narrow layouts, and even there not on the profile branch.
    m_topBar->setVisible(!wide && branch != kTrainerProfileBranch);
    m_bottomNav->setCurrentBranch(branch);
    m_bottomNav->setGeometry(0, height() - TrainerBottomNav::kPillHeight - kTrainerBarMargin,
                             width(), TrainerBottomNav::kPillHeight);
    // Siblings created or raised later would otherwise cover the floating bar and take its taps.
    m_bottomNav->raise();
}
