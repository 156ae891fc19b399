/*
 * Lays out, paints and hit-tests a floating bottom bar with four tabs and an action button.
 * tabPillRect is the base of the geometry: the button, the tab items, the child widgets and the
 * hit test all derive from it, so drawing and taps agree. The painting children hold no state but
 * a pointer to the bar and read selection and sizes from it at paint time, so a change needs an
 * update() on them. A left press is stored as a target number, and a release on the same target
 * goes to tapTab or tapFab, which call the owner's callbacks or open and close the quick actions.
 * The clock and the time of the last opening are shared by all bars in the process.
 */
#include "workspaces/client/app_bottom_nav.h"

#include "core/theme/theme.h"
#include "core/utils/haptics.h"
#include "kit/glass_nav.h"
#include "kit/glass_pill.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/client/quick_actions_overlay.h"

#include <QDateTime>
#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <optional>

namespace {

constexpr int kSideMargin = 14;
// This margin and the pill height add up to kBarHeight in the header (4 + 72 = 76), which puts the
// pill's top at 0. Change them together, or the pill is shifted or cut off.
constexpr int kBottomMargin = 4;
constexpr int kPillHeight = 72;
constexpr int kFabSide = 72;
constexpr int kGap = 10;
// Shared by both pills and the button's face, so that the face's corners follow the pill beneath
// it.
constexpr qreal kRadius = 28.0;
constexpr int kTabIconSize = 24;
constexpr int kIconLabelGap = 4;
constexpr qreal kFabFillOpacity = 0.95;

// Returns a reference so that setClock can replace the function in place. It starts out empty,
// which now() takes as the system clock.
AppBottomNav::Clock& clockRef()
{
    static AppBottomNav::Clock clock;
    return clock;
}

// Process-wide and never reset: every bar shares one guard against a double open.
std::optional<qint64>& lastQuickActionsOpen()
{
    // Empty until the first accepted opening, so that one is never held back by the guard.
    static std::optional<qint64> last;
    return last;
}

// The navigation glyphs that the kit's icon set has no drawing for, in the same outline
// style (24 grid, stroke 2, round ends). Home and Dieta use the kit's own drawings, whose
// glyphs are the same code points.
const QHash<QString, QByteArray>& navSvgs()
{
    static const QHash<QString, QByteArray> svgs = {
        {QStringLiteral("community"),
         "<circle cx='9' cy='8' r='4'/><path d='M2 21v-1a6 6 0 0 1 6-6h2a6 6 0 0 1 6 6v1'/>"
         "<path d='M16 4.13a4 4 0 0 1 0 7.75'/><path d='M22 21v-1a6 6 0 0 0-4-5.65'/>"},
        {QStringLiteral("profile"),
         "<circle cx='12' cy='8' r='4.5'/><path d='M4 21a8 8 0 0 1 16 0'/>"},
        {QStringLiteral("pencil"),
         "<path d='M16.5 3.5a2.12 2.12 0 0 1 3 3L8 18l-4 1 1-4z'/><path d='M14.5 5.5l3 3'/>"},
        {QStringLiteral("arrow-up"), "<path d='M12 19V5'/><path d='M6 11l6-6 6 6'/>"},
        {QStringLiteral("close"), "<path d='M6 6l12 12'/><path d='M18 6L6 18'/>"},
    };
    return svgs;
}

// Draws a glyph from navSvgs in the given colour and keeps the result in QPixmapCache. The key
// holds name, pixel side and colour, so a new tint or screen scale gets its own entry. An unknown
// name gives a null pixmap.
QPixmap navGlyph(const QString& name, qreal size, const QColor& color, qreal dpr)
{
    // Device pixels, rounded up so a fractional scale loses no detail: 26 at 1.25 is 32.5 and
    // becomes 33. The minimum of 1 keeps the image valid for a size of zero.
    const int side = qMax(1, int(std::ceil(size * dpr)));
    const QString key =
        QStringLiteral("navglyph:%1:%2:%3").arg(name).arg(side).arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QByteArray body = navSvgs().value(name);
    // This return comes before the cache insert, so an unknown name is reported again on each
    // call.
    if (body.isEmpty()) {
        IconsaxIcon::reportUnknown(name);
        return {};
    }
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' "
                           "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round' "
                           "stroke-linejoin='round'>" +
                           body + "</svg>";
    QSvgRenderer renderer(svg);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    // SourceIn keeps the alpha of what is already drawn and takes the colour from the fill. The
    // black stroke therefore serves as a mask, and this must come after the render.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    // The painter has to let go of the image before it is moved into the pixmap.
    p.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// A glyph centred on centre.
void paintGlyph(QPainter& p, const QString& name, const QPointF& centre, qreal size,
                const QColor& color)
{
    const QPointF topLeft = centre - QPointF(size / 2, size / 2);
    // The kit's own drawing wins; navSvgs is consulted for names the kit lacks.
    if (IconsaxIcon::hasGlyphs(name)) {
        IconsaxIcon::paint(p, topLeft, name, size, color);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = navGlyph(name, size, color, dpr);
    if (!pm.isNull())
        p.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pm, QRectF(pm.rect()));
}

// Indexed like tabLabels, and the position of "community" must stay equal to kCommunityTab. A new
// tab needs an entry here, a label there and a larger kTabCount.
const char* const kTabGlyphs[AppBottomNav::kTabCount] = {"home", "salad2", "community", "profile"};

// The four items inside the tab pill; the bar owns the geometry and the taps.
class TabRow : public QWidget {
public:
    TabRow(AppBottomNav* bar, QWidget* parent)
        : QWidget(parent)
        , m_bar(bar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // tabRect answers in the bar's coordinates while this painter works in the row's own, so
        // the row's position is subtracted. mapTo requires the bar to be an ancestor of the row.
        const QPoint offset = mapTo(m_bar, QPoint(0, 0));
        const QStringList labels = AppBottomNav::tabLabels();
        const int labelSize = m_bar->labelPixelSize();
        for (int i = 0; i < AppBottomNav::kTabCount; ++i) {
            const bool selected = i == m_bar->selectedIndex();
            const QColor color = selected ? AppColors::primary : AppColors::white(1.0);
            const QFont font = AppTheme::font(labelSize, selected ? 600 : 400);
            const QFontMetrics fm(font);
            const QRect item = m_bar->tabRect(i).translated(-offset);
            // Icon, gap and label are centred as one block. With a font height of 14 the block is
            // 24 + 4 + 14 = 42, which leaves 14 above it in an item 70 high.
            const int column = kTabIconSize + kIconLabelGap + fm.height();
            const int top = item.top() + (item.height() - column) / 2;
            paintGlyph(p, QString::fromLatin1(kTabGlyphs[i]),
                       QPointF(item.center().x() + 0.5, top + kTabIconSize / 2.0), kTabIconSize,
                       color);
            p.setFont(font);
            p.setPen(color);
            const QRect labelRect(item.left(), top + kTabIconSize + kIconLabelGap, item.width(),
                                  fm.height());
            p.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine,
                       fm.elidedText(labels.at(i), Qt::ElideRight, item.width()));
        }
    }

private:
    AppBottomNav* m_bar;
};

// The action button's face: the rounded orange square with its white glyph.
class FabFace : public QWidget {
public:
    explicit FabFace(AppBottomNav* bar)
        : QWidget(bar)
        , m_bar(bar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0.0, AppColors::withOpacity(AppColors::primary, kFabFillOpacity));
        fill.setColorAt(1.0, AppColors::withOpacity(AppColors::primaryHover, kFabFillOpacity));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
        // The arrow at size 28 is the default that the switch leaves untouched.
        QString glyph = QStringLiteral("arrow-up");
        qreal size = 28;
        switch (m_bar->fabIcon()) {
        case AppBottomNav::FabIcon::close:
            glyph = QStringLiteral("close");
            size = 26;
            break;
        case AppBottomNav::FabIcon::pencil:
            glyph = QStringLiteral("pencil");
            size = 24;
            break;
        case AppBottomNav::FabIcon::arrow:
            break;
        }
        paintGlyph(p, glyph, box.center(), size, AppColors::white(1.0));
    }

private:
    AppBottomNav* m_bar;
};

} // namespace

AppBottomNav::AppBottomNav(int selectedIndex, TabCallback onTab, FabCallback onFabAction,
                           bool isOverlay, QWidget* parent)
    : QWidget(parent)
    , m_selected(selectedIndex)
    , m_onTab(std::move(onTab))
    , m_onFab(std::move(onFabAction))
    , m_isOverlay(isOverlay)
{
    setObjectName(QStringLiteral("AppBottomNav"));
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not appear on hover.
    setMouseTracking(true);
    m_tabPill = new GlassPill(nullptr, true, this);
    m_tabPill->setRadius(kRadius);
    m_tabRow = new TabRow(this, m_tabPill);
    m_tabPill->setChild(m_tabRow);
    m_fabPill = new GlassPill(nullptr, false, this);
    m_fabPill->setRadius(kRadius);
    // The pills' shadow margins overlap each other, so the bar does the hit testing itself.
    m_tabPill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fabPill->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A sibling over the pill rather than its child: the pill's 1 px inset would shrink the
    // face below 72.
    m_fabFace = new FabFace(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(sizeHint());
    // Paired with the release in the destructor; each bar, the overlay copy included, holds one
    // acquisition for its whole life.
    acquireNavTilt();
}

AppBottomNav::~AppBottomNav()
{
    releaseNavTilt();
}

// The action button is repainted too, because its glyph depends on the selected tab. The index is
// not range-checked: a value outside 0 to 3 highlights no tab.
void AppBottomNav::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    m_tabRow->update();
    m_fabFace->update();
}

QSize AppBottomNav::sizeHint() const
{
    return {kNarrowWidth, bottomInset(this) + kBarHeight};
}

int AppBottomNav::bottomInset(const QWidget*)
{
    // A desktop window has no system area over its bottom edge.
    return 0;
}

int AppBottomNav::heightOf(QWidget* context)
{
    return bottomInset(context) + kBarHeight;
}

QStringList AppBottomNav::tabLabels()
{
    return {QStringLiteral("Home"), QStringLiteral("Dieta"), QStringLiteral("Community"),
            QStringLiteral("Profilo")};
}

// Item and label sizes follow the top-level window, not the bar, so a bar in a narrow column of a
// wide window keeps the large sizes until tabRect shrinks its items.
int AppBottomNav::windowWidth() const
{
    const QWidget* w = window();
    return w ? w->width() : width();
}

int AppBottomNav::itemWidth() const
{
    return windowWidth() < kNarrowWidth ? 56 : 64;
}

int AppBottomNav::labelPixelSize() const
{
    return windowWidth() < kNarrowWidth ? 9 : 11;
}

// The overlay flag is tested first, so the copy shows the close glyph on the community tab as
// well. tapFab decides in the same order, and the two must stay in step.
AppBottomNav::FabIcon AppBottomNav::fabIcon() const
{
    if (m_isOverlay)
        return FabIcon::close;
    return m_selected == kCommunityTab ? FabIcon::pencil : FabIcon::arrow;
}

// The pill takes what the side margins, the gap and the button leave over: a bar 380 wide gives
// 380 - 28 - 10 - 72 = 270. The width stops at 0 for bars narrower than 110.
QRect AppBottomNav::tabPillRect() const
{
    const int top = height() - bottomInset(this) - kBottomMargin - kPillHeight;
    const int w = qMax(0, width() - 2 * kSideMargin - kGap - kFabSide);
    return {kSideMargin, top, w, kPillHeight};
}

QRect AppBottomNav::fabRect() const
{
    const QRect pill = tabPillRect();
    // QRect::right() is the last column inside the rectangle, hence the + 1. For a bar 380 wide
    // the button starts at 283 + 1 + 10 = 294 and ends 14 short of the edge.
    return {pill.right() + 1 + kGap, pill.top(), kFabSide, kFabSide};
}

QRect AppBottomNav::tabRect(int index) const
{
    if (index < 0 || index >= kTabCount)
        return {};
    // Inside the pill's 1 px border, the items spaced evenly; a pill too narrow for four
    // items shrinks them rather than letting the last one spill out.
    const QRect inner = tabPillRect().adjusted(1, 1, -1, -1);
    // In a window and bar 380 wide the inner width is 268, so items are 64 and the five spaces
    // (268 - 256) / 5 = 2.4 each. At 320 the inner width is 208, which cuts the items from 56 to
    // 52 and leaves no space.
    const int item = qMin(itemWidth(), inner.width() / kTabCount);
    const qreal space = qMax(0.0, (inner.width() - kTabCount * item) / qreal(kTabCount + 1));
    // Rounding the whole offset, not the space, keeps errors from adding up: at 380 the lefts are
    // 17, 84, 150 and 217.
    const int left = inner.left() + qRound(space * (index + 1) + item * index);
    return {left, inner.top(), item, inner.height()};
}

void AppBottomNav::relayout()
{
    // The pill widgets are grown by their shadow margins so that the visible pill, not the widget,
    // lands on the computed rectangle.
    const QRect pill = tabPillRect();
    m_tabPill->setGeometry(pill.marginsAdded(m_tabPill->shadowMargins()));
    m_fabPill->setGeometry(fabRect().marginsAdded(m_fabPill->shadowMargins()));
    m_fabFace->setGeometry(fabRect());
    m_fabFace->raise();
    m_tabRow->update();
}

void AppBottomNav::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AppBottomNav::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window may have changed width while the bar was hidden.
    relayout();
}

int AppBottomNav::targetAt(const QPoint& pos) const
{
    if (fabRect().contains(pos))
        return kTabCount;
    for (int i = 0; i < kTabCount; ++i)
        if (tabRect(i).contains(pos))
            return i;
    return -1;
}

void AppBottomNav::mousePressEvent(QMouseEvent* event)
{
    // Other buttons store -1, so they cannot start a tap.
    m_pressed = event->button() == Qt::LeftButton ? targetAt(event->position().toPoint()) : -1;
    if (m_pressed < 0) {
        // Not on a tab or the button: the press belongs to what lies behind.
        event->ignore();
        return;
    }
    event->accept();
}

void AppBottomNav::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before any callback runs, so no stale target survives. A release of another button
    // also clears it and so cancels a left press in progress.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 ||
        targetAt(event->position().toPoint()) != pressed) {
        event->ignore();
        return;
    }
    event->accept();
    if (pressed == kTabCount)
        tapFab();
    else
        tapTab(pressed);
}

void AppBottomNav::mouseMoveEvent(QMouseEvent* event)
{
    const bool onTarget = targetAt(event->position().toPoint()) >= 0;
    if (onTarget)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

// Reports the tap without changing the selection; the owner does that through setSelectedIndex.
// Tapping the current tab is reported too.
void AppBottomNav::tapTab(int index)
{
    if (index >= 0 && index < kTabCount && m_onTab)
        m_onTab(index);
}

void AppBottomNav::tapFab()
{
    Haptics::medium();
    // Must precede the community test, or the overlay copy on that tab would start a post instead
    // of closing.
    if (m_isOverlay) {
        if (QuickActionsOverlay* overlay = QuickActionsOverlay::of(this))
            overlay->close();
        return;
    }
    if (m_selected == kCommunityTab) {
        if (m_onFab)
            m_onFab(QStringLiteral("create_post"));
        return;
    }
    openQuickActions();
}

QuickActionsOverlay* AppBottomNav::openQuickActions()
{
    const qint64 t = now();
    std::optional<qint64>& last = lastQuickActionsOpen();
    // After an opening accepted at 1000, a tap at 1400 is refused and one at 1500 passes. A
    // refused tap leaves the stored time alone, so repeated tapping does not prolong the wait.
    if (last && t - *last < kReopenGuardMs)
        return nullptr;
    last = t;
    return QuickActionsOverlay::open(this);
}

void AppBottomNav::setClock(Clock clock)
{
    // Replaces the clock for all bars but leaves the last opening time, which the next guard check
    // compares with the new clock's reading.
    clockRef() = std::move(clock);
}

qint64 AppBottomNav::now()
{
    const Clock& clock = clockRef();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}
