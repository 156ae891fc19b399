/*
 * Supplies the building blocks of the owner's dashboard: painted icons, a gradient title,
 * collapsible zones, role badges, the banner of pending staff and two scrolling containers. A zone
 * section owns a header and a clip widget around its body; a click on the header calls back into
 * the section's toggle, which builds a deferred body if needed, turns the header's arrow and
 * animates the clip's height. The section's two flags decide the resting state, and applyHeight is
 * the one place that turns an open share into geometry. The banner is filled once from its list
 * and passes taps on through callbacks that carry the trainer's id.
 */
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "kit/draggable_sheet_frame.h"
#include "workspaces/owner/team/owner_team_rules.h"

#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The pending card's avatar: the initial on a circle of the primary colour at 20 %.
class OwnerPendingAvatar : public QWidget {
public:
    OwnerPendingAvatar(const QString& initial, QWidget* parent)
        : QWidget(parent)
        , m_initial(initial)
    {
        setObjectName(QStringLiteral("ownerPendingAvatar"));
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(AppColors::primary, 0.20));
        p.drawEllipse(QRectF(rect()));
        p.setFont(AppTheme::font(14, 700));
        p.setPen(AppColors::primary);
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// The banner's heading square: the warning icon on yellow at 20 %.
class OwnerPendingSquare : public QWidget {
public:
    explicit OwnerPendingSquare(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(OwnerPalette::pending, 0.20));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        paintOwnerDashboardIcon(p, QRectF(6, 6, 16, 16), QStringLiteral("warning"), OwnerPalette::pending);
    }
};

// A tappable round icon button of the pending cards.
class OwnerDashboardRoundButton : public QWidget {
public:
    // onTap may be empty; the button is then painted as usual and ignores taps.
    OwnerDashboardRoundButton(const QString& icon, const QColor& colour, std::function<void()> onTap,
                              QWidget* parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_colour(colour)
        , m_onTap(std::move(onTap))
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintOwnerDashboardIcon(p, QRectF(4, 4, 28, 28), m_icon, m_colour);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt delivers the release to the widget that got the press even if the pointer has left
        // it. The rect test lets a user cancel by dragging off the button before letting go.
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    QString m_icon;
    QColor m_colour;
    std::function<void()> m_onTap;
};

QLabel* ownerLayoutText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // The colour is set through the palette role QLabel draws plain text with, so the label needs
    // no style sheet of its own.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace

// Draws on a grid of 24 by 24 units scaled to the box, so one set of coordinates serves every
// size. In a box 16 wide a unit is 0.67 pixels, and at(12, 3) lies 8 right and 2 down from the
// corner. Both axes scale by the width, so the box should be square. A name matching no branch
// draws nothing, and the painter's state is restored at the end.
void paintOwnerDashboardIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = box.width() / 24.0;
    auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    // Shared by the outlined shapes below; the filled ones switch it off and set their own. The
    // round cap is also what turns drawPoint into a visible dot.
    QPen pen(colour, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // These four names have glyphs in the icon set and go to IconsaxIcon; the other branches are
    // drawn by hand.
    if (name == QLatin1String("inventory") || name == QLatin1String("people")
        || name == QLatin1String("dumbbell") || name == QLatin1String("cutlery")) {
        const QString glyph = name == QLatin1String("inventory") ? QStringLiteral("diamonds")
                              : name == QLatin1String("people")  ? QStringLiteral("contact")
                              : name == QLatin1String("dumbbell") ? QStringLiteral("dumbbell")
                                                                  : QStringLiteral("meal");
        IconsaxIcon::paint(p, box.topLeft(), glyph, box.width(), colour);
    } else if (name == QLatin1String("money")) {
        // The size follows the box, 10 for a box 16 wide, with a floor of 6 that takes over below
        // a width of 9.6.
        QFont f = AppTheme::font(std::max(6.0, 15 * u), 800);
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("€"));
    } else if (name == QLatin1String("bolt")) {
        QPainterPath bolt;
        bolt.moveTo(at(13, 2));
        bolt.lineTo(at(5, 14));
        bolt.lineTo(at(11, 14));
        bolt.lineTo(at(10, 22));
        bolt.lineTo(at(19, 9));
        bolt.lineTo(at(13, 9));
        bolt.closeSubpath();
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawPath(bolt);
    } else if (name == QLatin1String("warning")) {
        QPainterPath tri;
        tri.moveTo(at(12, 3));
        tri.lineTo(at(22, 21));
        tri.lineTo(at(2, 21));
        tri.closeSubpath();
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawPath(tri);
        // The exclamation mark is drawn over the filled triangle in the page's colour, so it looks
        // cut out. On another background the mark would still show the page's colour.
        p.setPen(QPen(OwnerPalette::page, 2 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(12, 9), at(12, 14));
        p.drawPoint(at(12, 17.5));
    } else if (name == QLatin1String("check") || name == QLatin1String("cancel")) {
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(box.adjusted(u, u, -u, -u));
        p.setPen(QPen(OwnerPalette::page, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (name == QLatin1String("check")) {
            QPainterPath tick;
            tick.moveTo(at(7, 12.5));
            tick.lineTo(at(10.5, 16));
            tick.lineTo(at(17, 9));
            // QPainter fills an open path as if it were closed, so with the brush still set the
            // tick would become a solid triangle.
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.drawLine(at(8, 8), at(16, 16));
            p.drawLine(at(16, 8), at(8, 16));
        }
    } else if (name == QLatin1String("info")) {
        p.drawEllipse(box.adjusted(2 * u, 2 * u, -2 * u, -2 * u));
        p.drawLine(at(12, 11), at(12, 17));
        p.drawPoint(at(12, 7.5));
    } else if (name == QLatin1String("wallet") || name == QLatin1String("card")) {
        // Wallet and card share this outline; the clasp at the right edge or the stripe across the
        // top tells them apart.
        p.drawRoundedRect(QRectF(at(3, 6), at(21, 19)), 2.5 * u, 2.5 * u);
        if (name == QLatin1String("wallet"))
            p.drawRoundedRect(QRectF(at(14, 10.5), at(21, 14.5)), 1.5 * u, 1.5 * u);
        else
            p.drawLine(at(3, 10), at(21, 10));
    } else if (name == QLatin1String("chevron") || name == QLatin1String("arrow-down")) {
        if (name == QLatin1String("chevron")) {
            p.drawLine(at(9, 6), at(15, 12));
            p.drawLine(at(15, 12), at(9, 18));
        } else {
            p.drawLine(at(7, 10), at(12, 15));
            p.drawLine(at(12, 15), at(17, 10));
        }
    } else if (name == QLatin1String("trend-up") || name == QLatin1String("trend-down")) {
        // The falling line is the rising one mirrored at the grid's middle height of 12: 17
        // becomes 7, 11 becomes 13 and 15 becomes 9. The arrow head's upright ends at 12, which
        // the mirror leaves in place.
        const bool up = name == QLatin1String("trend-up");
        QPainterPath line;
        line.moveTo(at(3, up ? 17 : 7));
        line.lineTo(at(9, up ? 11 : 13));
        line.lineTo(at(13, up ? 15 : 9));
        line.lineTo(at(21, up ? 7 : 17));
        p.drawPath(line);
        p.drawLine(at(21, up ? 7 : 17), at(16, up ? 7 : 17));
        p.drawLine(at(21, up ? 7 : 17), at(21, up ? 12 : 12));
    }
    p.restore();
}

OwnerDashboardIcon::OwnerDashboardIcon(const QString& name, int size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_colour(colour)
{
    setFixedSize(size, size);
    // Lets clicks pass through to the widget below, so an icon placed on a tappable card doesn't
    // swallow the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OwnerDashboardIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintOwnerDashboardIcon(p, QRectF(rect()), m_name, m_colour);
}

// ---- gym title

OwnerGymTitle::OwnerGymTitle(QWidget* parent)
    : QLabel(parent)
{
    setFont(AppTheme::font(24, 900));
}

// Measured from the font because paintEvent draws the text itself; the 4 extra pixels leave a
// little room around the glyphs.
QSize OwnerGymTitle::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 4, fm.height() + 4);
}

// A minimum width of 0 lets a layout squeeze a long name, which paintEvent then shortens with an
// ellipsis. A plain QLabel would insist on the width of its text.
QSize OwnerGymTitle::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height() + 4);
}

// Paints the name as a path filled with a gradient, in place of QLabel's own drawing. Label
// features such as word wrap or rich text therefore have no effect here.
void OwnerGymTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const QString shown = fm.elidedText(text(), Qt::ElideRight, width());
    const int w = fm.horizontalAdvance(shown);
    // Horizontal centring is honoured and any other alignment starts at the left edge. A text 120
    // wide in a label 200 wide starts at 40.
    const qreal left = (alignment() & Qt::AlignHCenter) ? (width() - w) / 2.0 : 0.0;
    // The gradient spans the shown text, not the label, so a short name still runs through both
    // colours. The minimum of 1 keeps the start and end points apart when the text is empty.
    QLinearGradient g(left, 0, left + std::max(1, w), 0);
    g.setColorAt(0, AppColors::primary);
    g.setColorAt(1, OwnerPalette::latest);
    QPainterPath path;
    // addText takes the baseline, not the top. With height 40, ascent 22 and descent 6 the
    // baseline is 28, so the text covers 6 to 34 with equal margins.
    path.addText(QPointF(left, (height() + fm.ascent() - fm.descent()) / 2.0), font(), shown);
    p.fillPath(path, g);
}

// ---- zone header

OwnerZoneHeader::OwnerZoneHeader(const QColor& colour, const QString& icon, const QString& subtitle,
                                 const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_title(title)
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ownerZoneHeader"));
    setAccessibleName(title);
    setFixedHeight(36);
    m_turn->setDuration(kTurnMs);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only moves m_angle; paintEvent reads it when it draws the arrow.
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toReal();
        update();
    });
}

QSize OwnerZoneHeader::sizeHint() const
{
    return QSize(320, 36);
}

// The header takes ownership of the widget and schedules the one it replaces for deletion, so pass
// a different widget from the current one, or null to clear the place.
void OwnerZoneHeader::setTrailing(QWidget* trailing)
{
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // setParent hides a widget, so it has to be shown again explicitly.
        trailing->show();
    }
    // Called directly to place the new widget at once, as no real resize follows; the handler
    // never looks at its event, so null is fine.
    resizeEvent(nullptr);
}

// An empty function makes the header plain again: no arrow, no pointing hand, and the trailing
// widget moves back into the 28 pixels kept for the arrow.
void OwnerZoneHeader::setToggle(std::function<void()> onToggle)
{
    m_onToggle = std::move(onToggle);
    setCursor(m_onToggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    resizeEvent(nullptr);
    update();
}

// Only turns the arrow; the section handles the body. At 0 degrees it points down for open, and at
// -90 it points right for collapsed.
void OwnerZoneHeader::setCollapsed(bool collapsed, bool animate)
{
    const qreal target = collapsed ? -90.0 : 0.0;
    m_turn->stop();
    if (!animate) {
        m_angle = target;
        update();
        return;
    }
    // Starts from the angle now on screen, so a second click during the turn reverses it without a
    // jump.
    m_turn->setStartValue(m_angle);
    m_turn->setEndValue(target);
    m_turn->start();
}

void OwnerZoneHeader::resizeEvent(QResizeEvent*)
{
    if (!m_trailing)
        return;
    // The trailing widget keeps its own size at the right end, centred in height. In a header 320
    // wide with a toggle, a widget 60 wide ends at 292 and starts at 232.
    const QSize s = m_trailing->sizeHint();
    const int right = width() - (m_onToggle ? 28 : 0);
    m_trailing->setGeometry(right - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

void OwnerZoneHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawRoundedRect(QRectF(0, cy - 16, 4, 32), 2, 2);
    const QRectF square(14, cy - 16, 32, 32);
    p.setBrush(AppColors::withOpacity(m_colour, 0.20));
    p.drawRoundedRect(square, 8, 8);
    paintOwnerDashboardIcon(p, QRectF(square.center() - QPointF(8, 8), QSizeF(16, 16)), m_icon, m_colour);
    const qreal x = square.right() + 10;
    qreal right = width();
    if (m_onToggle)
        right -= 28;
    // The trailing widget's position already leaves room for the arrow, so its left edge replaces
    // the limit computed above instead of reducing it further. With the widget at 232 the texts
    // end at 226.
    if (m_trailing)
        right = m_trailing->x() - 6;
    QFont titleFont = AppTheme::font(12, 700);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(titleFont);
    p.setPen(m_colour);
    p.drawText(QRectF(x, cy - 17, right - x, 17), Qt::AlignLeft | Qt::AlignBottom, m_title);
    p.setFont(AppTheme::font(11, 400));
    p.setPen(AppColors::textSecondary);
    p.drawText(QRectF(x, cy + 1, right - x, 16), Qt::AlignLeft | Qt::AlignTop, m_subtitle);
    if (m_onToggle) {
        p.save();
        // Moves the origin to the arrow's centre so that it turns on the spot. The arrow is 22
        // wide and ends at the header's edge, which leaves 6 of the reserved 28 pixels as a gap.
        p.translate(width() - 11, cy);
        p.rotate(m_angle);
        paintOwnerDashboardIcon(p, QRectF(-11, -11, 22, 22), QStringLiteral("arrow-down"),
                                AppColors::withOpacity(m_colour, 0.85));
        p.restore();
    }
}

void OwnerZoneHeader::mouseReleaseEvent(QMouseEvent* e)
{
    // The whole header is the tap target, not just the arrow, and a release outside it cancels the
    // tap.
    if (m_onToggle && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_onToggle();
}

// ---- zone section

OwnerZoneSection::OwnerZoneSection(const QColor& colour, const QString& icon, const QString& subtitle,
                                   const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_header(new OwnerZoneHeader(colour, icon, subtitle, title, this))
    , m_clip(new QWidget(this))
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ownerZone_") + title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(m_header);
    col->addWidget(m_clip);
    m_clipLayout = new QVBoxLayout(m_clip);
    m_clipLayout->setContentsMargins(0, 0, 0, 0);
    m_anim->setDuration(kCollapseMs);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyHeight(v.toReal()); });
    // Settles on the state the flags ask for, whatever the last animated value was. Qt sends
    // finished when an animation runs to its end, not on stop, so the restart in toggle doesn't
    // come through here.
    connect(m_anim, &QVariantAnimation::finished, this, [this] { applyHeight(bodyShown() ? 1.0 : 0.0); });
}

// The section owns the body and schedules the previous one for deletion. The new body takes the
// resting state at once, without animation; null leaves the section with its header alone.
void OwnerZoneSection::setBody(QWidget* body)
{
    if (m_body)
        m_body->deleteLater();
    m_body = body;
    if (body)
        m_clipLayout->addWidget(body);
    applyHeight(bodyShown() ? 1.0 : 0.0);
}

// Defers building the body until it is needed. Nothing is created here, so a section that is
// already open shows its content only after ensureBody is called.
void OwnerZoneSection::setBodyMaker(std::function<QWidget*()> make)
{
    m_makeBody = std::move(make);
}

QWidget* OwnerZoneSection::ensureBody()
{
    if (m_makeBody) {
        // The maker is taken out of the member before it runs, so it runs once even if it leads
        // back into ensureBody. The explicit null is needed because a moved-from std::function has
        // no guaranteed state.
        const std::function<QWidget*()> make = std::move(m_makeBody);
        m_makeBody = nullptr;
        setBody(make());
    }
    return m_body;
}

// m_collapsed counts only while the section is collapsible; a section that isn't is open whatever
// the flag says.
bool OwnerZoneSection::bodyShown() const
{
    return !m_collapsible || !m_collapsed;
}

bool OwnerZoneSection::isAnimating() const
{
    return m_anim->state() == QAbstractAnimation::Running;
}

// Meant for switching between layouts: m_collapsed isn't reset, so a section made collapsible
// again returns to the state the user left it in. Arrow and body jump to that state, and a running
// animation is stopped first so that it can't overwrite it.
void OwnerZoneSection::setCollapsible(bool collapsible)
{
    m_collapsible = collapsible;
    if (collapsible)
        m_header->setToggle([this] { toggle(); });
    else
        m_header->setToggle({});
    m_header->setCollapsed(m_collapsible && m_collapsed, false);
    m_anim->stop();
    applyHeight(bodyShown() ? 1.0 : 0.0);
}

void OwnerZoneSection::toggle()
{
    if (!m_collapsible)
        return;
    m_collapsed = !m_collapsed;
    // Built before the animation starts because applyHeight measures the clip's content to find
    // the full height; an empty clip would have nothing to unfold.
    if (!m_collapsed)
        ensureBody();
    m_header->setCollapsed(m_collapsed, true);
    // Must be read before stop, after which the animation no longer counts as running. Reversing
    // at 0.4 goes on from 0.4. At rest the start is the opposite of the new state, as m_collapsed
    // has already been flipped: 1 when closing, 0 when opening.
    const qreal from = m_anim->state() == QAbstractAnimation::Running ? m_anim->currentValue().toReal()
                                                                      : (m_collapsed ? 1.0 : 0.0);
    m_anim->stop();
    m_anim->setStartValue(from);
    m_anim->setEndValue(m_collapsed ? 0.0 : 1.0);
    m_clip->show();
    m_anim->start();
    Q_EMIT collapsedChanged(m_collapsed);
}

// Takes the open share from 0 to 1. The two ends are handled apart: fully open removes the height
// limit so the body can grow later, and fully closed hides the clip.
void OwnerZoneSection::applyHeight(qreal open)
{
    if (open >= 1.0) {
        m_clip->setMaximumHeight(QWIDGETSIZE_MAX);
        m_clip->setVisible(m_body != nullptr);
    } else if (open <= 0.0) {
        m_clip->setMaximumHeight(0);
        m_clip->setVisible(false);
    } else {
        // The hint comes from the clip's layout and is not reduced by the limit set on the
        // previous step. It is asked anew each time, so content that changes during the animation
        // is followed: with 200 pixels of content, a share of 0.25 gives 50.
        const int full = m_clip->sizeHint().height();
        m_clip->setMaximumHeight(int(std::lround(full * open)));
        m_clip->setVisible(true);
    }
    if (QLayout* l = layout())
        l->setSpacing(m_clip->isVisibleTo(this) ? 12 : 0);
}

// ---- role badge

QString OwnerRoleBadge::labelFor(const QString& role)
{
    // Text and colour both come from ownerRoleBadge, so the badge follows the roles defined for
    // the team pages.
    return ownerRoleBadge(role).text;
}

OwnerRoleBadge::OwnerRoleBadge(const QString& role, QWidget* parent)
    : QWidget(parent)
    , m_text(labelFor(role))
    , m_colour(ownerRoleBadge(role).colour)
{
    setObjectName(QStringLiteral("ownerRoleBadge"));
    // The size is fixed from the text at construction, which works because m_text is set in the
    // initialiser list before this runs.
    setFixedSize(sizeHint());
}

QSize OwnerRoleBadge::sizeHint() const
{
    // Measures with the same font paintEvent uses, not the widget's own; a change to one needs the
    // other. The 16 extra pixels give 8 on each side.
    return QSize(QFontMetrics(AppTheme::font(10, 600)).horizontalAdvance(m_text) + 16, 20);
}

void OwnerRoleBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(m_colour, 0.15));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setFont(AppTheme::font(10, 600));
    p.setPen(m_colour);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- pending banner

QString OwnerPendingBanner::initialOf(const QString& username)
{
    return username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper();
}

// Builds one card per entry and has no way to update them, so a changed list needs a new banner.
// The heading is added even for an empty list, which leaves hiding the banner to the caller.
// Either callback may be empty; its button then does nothing.
OwnerPendingBanner::OwnerPendingBanner(const QList<QVariantMap>& pending,
                                       std::function<void(const QString&)> approve,
                                       std::function<void(const QString&, const QString&)> reject,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerPendingBanner"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new OwnerPendingSquare(this));
    QFont headFont = AppTheme::font(12, 700);
    headFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    heading->addWidget(ownerLayoutText(QStringLiteral("Approvazioni Staff in Attesa"), headFont,
                                       OwnerPalette::pending, this),
                       1);
    col->addLayout(heading);
    col->addSpacing(4);
    for (const QVariantMap& item : pending) {
        const QString id = item.value(QStringLiteral("id")).toString();
        const QString username = item.value(QStringLiteral("username")).toString();
        const QString email = item.value(QStringLiteral("email")).toString();
        // The more specific sub_role wins, then role, then "trainer". An entry with an empty
        // sub_role and the role "nutritionist" gets the badge for "nutritionist".
        QString role = item.value(QStringLiteral("sub_role")).toString();
        if (role.isEmpty())
            role = item.value(QStringLiteral("role")).toString();
        if (role.isEmpty())
            role = QStringLiteral("trainer");
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new OwnerPendingAvatar(initialOf(username), body));
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(ownerLayoutText(username, AppTheme::font(14, 600), AppColors::text, body));
        // An entry without an address gets no second label, so the card keeps no blank line under
        // the name.
        if (!email.isEmpty())
            names->addWidget(ownerLayoutText(email, AppTheme::font(11, 400), AppColors::textSecondary, body));
        row->addLayout(names, 1);
        row->addWidget(new OwnerRoleBadge(role, body));
        // Records what the card shows together with its two buttons. The texts are given by
        // position, so they must stay in the order of Card's fields.
        Card card{initialOf(username), username, email, OwnerRoleBadge::labelFor(role)};
        // The callback and the id are captured by value because the button lives on after this
        // loop and after the list passed in.
        card.approve = new OwnerDashboardRoundButton(QStringLiteral("check"), OwnerPalette::approve,
                                                     [approve, id] { if (approve) approve(id); }, body);
        card.approve->setObjectName(QStringLiteral("ownerPendingApprove"));
        card.reject = new OwnerDashboardRoundButton(QStringLiteral("cancel"), OwnerPalette::reject,
                                                    [reject, id, username] { if (reject) reject(id, username); },
                                                    body);
        card.reject->setObjectName(QStringLiteral("ownerPendingReject"));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addWidget(card.approve);
        buttons->addWidget(card.reject);
        row->addLayout(buttons);
        auto* glass = new GlassCard(body, GlassVariant::base, this);
        glass->setPadding(12, 12);
        glass->setRadius(16);
        col->addWidget(glass);
        // Added last because the list stores a copy: the button pointers have to be set by then.
        // They don't own the buttons, which belong to the widget tree.
        m_cards << card;
    }
}

// Puts the content into a scroll area inside a draggable frame. The scroll area takes ownership of
// content; the frame is returned without a parent, so the caller must give it one or delete it.
DraggableSheetFrame* ownerDraggableSheet(QWidget* content, double initial, double min, double max,
                                         const QString& name)
{
    auto* frame = new DraggableSheetFrame(initial, min, max);
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The first selector reaches the viewport and the content widget, which would otherwise paint
    // an opaque background over the sheet. The handle's colour is written with HexArgb because the
    // plain name of a QColor drops its alpha.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                         " QScrollBar:vertical { width: 6px; background: transparent; }"
                                         " QScrollBar::handle:vertical { background: %1; border-radius: 3px; }"
                                         " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
                              .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    frame->body()->addWidget(scroll, 1);
    return frame;
}

// Creates the page's scrolling container with no content yet, which the caller adds. Being
// resizable, it fits that content to its own width, and sideways scrolling is off.
PullRefreshArea* ownerPullArea(const QString& name, QWidget* parent)
{
    auto* pull = new PullRefreshArea(parent);
    pull->setObjectName(name);
    pull->setWidgetResizable(true);
    pull->setFrameShape(QFrame::NoFrame);
    pull->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Styled on the bar alone: the page's widgets keep the plain style.
    pull->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; }"
                       " QScrollBar::handle:vertical { background: %1; border-radius: 3px; }"
                       " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
            .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    return pull;
}
