/*
 * Draws and assembles the widgets the account forms share. Glyphs are built as SVG text, rendered
 * once at device resolution and kept in the pixmap cache, from which the icon widgets paint. The
 * role selector owns one segment per role and is the single place that changes the selection; each
 * segment animates its own fill and text colour from one fraction. A consent row forwards clicks
 * on its text to its check box, while its links keep their own clicks.
 */
#include "features/session/screens/account_form_kit.h"

#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

const QColor kCheckBorderGrey = AppColors::grey500;
constexpr int kSegmentRadius = 10;
constexpr int kSelectorRadius = 14;
constexpr int kSelectorPadding = 4;
constexpr int kAnimationMs = 200;
constexpr int kMarkSize = 56;
constexpr int kColumnMaxWidth = 400;
constexpr int kSidePadding = 32;

// Line drawings on a 24 x 24 grid, stroke 2, round caps (the style of the bundled icons).
const char* glyphBody(SignupGlyph glyph)
{
    // The fragments name no colour or stroke of their own; they inherit both from the svg element
    // that signupGlyphPixmap puts around them.
    switch (glyph) {
    case SignupGlyph::personAdd:
        return R"(<path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2"/><circle cx="9" cy="7" r="4"/>)"
               R"(<path d="M19 8v6"/><path d="M22 11h-6"/>)";
    case SignupGlyph::cake:
        // The strokes of length 0.01 at the end show as dots, because the round caps give them the
        // full stroke width.
        return R"(<path d="M20 21v-8a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8"/>)"
               R"(<path d="M4 16s.5-1 2-1 2.5 2 4 2 2.5-2 4-2 2.5 2 4 2 2-1 2-1"/>)"
               R"(<path d="M2 21h20"/><path d="M7 8v3"/><path d="M12 8v3"/><path d="M17 8v3"/>)"
               R"(<path d="M7 4h.01"/><path d="M12 4h.01"/><path d="M17 4h.01"/>)";
    case SignupGlyph::eye:
        return R"(<path d="M2 12s3-7 10-7 10 7 10 7-3 7-10 7-10-7-10-7Z"/>)"
               R"(<circle cx="12" cy="12" r="3"/>)";
    case SignupGlyph::eyeOff:
        return R"(<path d="M9.88 9.88a3 3 0 1 0 4.24 4.24"/>)"
               R"(<path d="M10.73 5.08A10.43 10.43 0 0 1 12 5c7 0 10 7 10 7a13.16 13.16 0 0 1-1.67 2.68"/>)"
               R"(<path d="M6.61 6.61A13.53 13.53 0 0 0 2 12s3 7 10 7a9.74 9.74 0 0 0 5.39-1.61"/>)"
               R"(<path d="M2 2l20 20"/>)";
    case SignupGlyph::envelope:
        return R"(<rect width="20" height="16" x="2" y="4" rx="2"/>)"
               R"(<path d="m22 7-8.97 5.7a1.94 1.94 0 0 1-2.06 0L2 7"/>)";
    case SignupGlyph::padlock:
        return R"(<rect width="18" height="11" x="3" y="11" rx="2"/>)"
               R"(<path d="M7 11V7a5 5 0 0 1 10 0v4"/>)";
    case SignupGlyph::arrowBack:
        return R"(<path d="m12 19-7-7 7-7"/><path d="M19 12H5"/>)";
    }
    return "";
}

} // namespace

// Works in device pixels and labels the result with the ratio: size 20 at ratio 1.5 is rendered 30
// pixels wide and still covers 20 logical pixels when drawn.
QPixmap signupGlyphPixmap(SignupGlyph glyph, qreal size, const QColor& color, qreal dpr)
{
    // Rounds up, so 15 at ratio 1.25 (18.75) becomes 19 pixels. The minimum of 1 avoids a null
    // image, on which a painter could not start.
    const int side = qMax(1, int(std::ceil(size * dpr)));
    // rgba() includes the alpha, so two opacities of one colour get separate entries.
    const QString key =
        QStringLiteral("signupGlyph:%1:%2:%3").arg(int(glyph)).arg(side).arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // HexRgb leaves the alpha out, so it is written separately as stroke-opacity; an alpha of 128
    // becomes 0.502.
    const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                             "viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"") +
                           color.name(QColor::HexRgb).toLatin1() + "\" stroke-opacity=\"" +
                           QByteArray::number(color.alphaF(), 'f', 3) +
                           "\" stroke-width=\"2\" stroke-linecap=\"round\" "
                           "stroke-linejoin=\"round\">" +
                           glyphBody(glyph) + "</svg>";
    QSvgRenderer renderer(svg);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    // The painter has to let go of the image before the image is moved into the pixmap.
    p.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

SignupGlyphIcon::SignupGlyphIcon(SignupGlyph glyph, int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_color(color)
{
    // Lets clicks through to the widget beneath, so an icon lying on a button does not swallow
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
}

void SignupGlyphIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The ratio is read at every paint, so the icon is rendered anew when its window moves to a
    // screen with another scale.
    p.drawPixmap(0, 0, signupGlyphPixmap(m_glyph, m_size, m_color, devicePixelRatioF()));
}

RoleMark::RoleMark(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roleIcon"));
    setFixedSize(kMarkSize, kMarkSize);
}

// The text is not checked: any role other than "trainer" and "nutritionist" is drawn as the person
// glyph.
void RoleMark::setRole(const QString& role)
{
    m_role = role;
    update();
}

void RoleMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_role == QLatin1String("trainer"))
        IconsaxIcon::paint(p, {0, 0}, QStringLiteral("dumbbell"), kMarkSize, AppColors::primary);
    else if (m_role == QLatin1String("nutritionist"))
        IconsaxIcon::paint(p, {0, 0}, QStringLiteral("meal"), kMarkSize, AppColors::primary);
    else
        p.drawPixmap(0, 0,
                     signupGlyphPixmap(SignupGlyph::personAdd, kMarkSize, AppColors::primary,
                                       devicePixelRatioF()));
}

RoleSegment::RoleSegment(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    setText(label);
    setFont(AppTheme::font(14, 600));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(kAnimationMs);
    // The animation only moves this fraction; paintEvent derives both the fill and the text colour
    // from it, so the two cannot drift apart.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_selection = v.toReal();
        update();
    });
}

void RoleSegment::setSelected(bool selected, bool animate)
{
    // The same target is ignored only at rest. During an animation the call goes on, so that a
    // call without animation can still jump straight to the end value.
    if (selected == m_selected && m_animation->state() != QAbstractAnimation::Running)
        return;
    m_selected = selected;
    // Without the stop, a running animation would overwrite the value set directly below at its
    // next step.
    m_animation->stop();
    if (!animate) {
        m_selection = selected ? 1.0 : 0.0;
        update();
        return;
    }
    // Starts from the current fraction, not from 0 or 1: a segment deselected at 0.4 fades from
    // 0.4 to 0 without a jump.
    m_animation->setStartValue(m_selection);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

QSize RoleSegment::sizeHint() const
{
    // The 16 spare pixels cover the inset of 6 on either side used when painting, with 4 left
    // over, so the label is not shortened at this width.
    return {fontMetrics().horizontalAdvance(text()) + 16, 40};
}

void RoleSegment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selection > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(AppColors::primary, m_selection));
        p.drawRoundedRect(QRectF(rect()), kSegmentRadius, kSegmentRadius);
    }
    const QColor plain = AppColors::textSecondary;
    const QColor on = AppColors::onPrimary;
    // Linear blend of one colour channel: from 100 to 200 at a selection of 0.25 gives 125.
    const auto mix = [this](int a, int b) { return int(a + (b - a) * m_selection); };
    p.setPen(QColor(mix(plain.red(), on.red()), mix(plain.green(), on.green()),
                    mix(plain.blue(), on.blue()), mix(plain.alpha(), on.alpha())));
    p.setFont(font());
    const QRect inner = rect().adjusted(6, 0, -6, 0);
    p.drawText(inner, Qt::AlignCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
}

RoleSelector::RoleSelector(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roleSelector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSelectorPadding, kSelectorPadding, kSelectorPadding, kSelectorPadding);
    row->setSpacing(kSelectorPadding);
    const QStringList labels{QStringLiteral("Cliente"), QStringLiteral("Trainer"),
                             QStringLiteral("Nutrizionista")};
    const QStringList keys = roles();
    // Labels, keys and m_segments are matched by index. A new role has to be added at the same
    // position in labels and in roles(), or a segment would show one role and select another.
    for (int i = 0; i < keys.size(); ++i) {
        auto* segment = new RoleSegment(labels[i], this);
        segment->setObjectName(QStringLiteral("role_") + keys[i]);
        // Set without animation, so the default role is already filled at the first paint.
        segment->setSelected(keys[i] == m_role, false);
        row->addWidget(segment, 1);
        m_segments.append(segment);
        const QString key = keys[i];
        connect(segment, &QAbstractButton::clicked, this, [this, key] { setRole(key); });
    }
}

QStringList RoleSelector::roles()
{
    return {QStringLiteral("client"), QStringLiteral("trainer"), QStringLiteral("nutritionist")};
}

RoleSegment* RoleSelector::segment(const QString& role) const
{
    // An unknown role gives index -1 and so a null pointer, which callers have to expect.
    const qsizetype i = roles().indexOf(role);
    return i < 0 ? nullptr : m_segments.value(i);
}

void RoleSelector::setRole(const QString& role)
{
    // Clicking the selected segment or passing an unknown role does nothing, so roleChanged is
    // emitted only for a real change.
    if (role == m_role || !roles().contains(role))
        return;
    m_role = role;
    const QStringList keys = roles();
    // Every segment is told its state; one that was and stays unselected returns early unless it
    // is still fading.
    for (int i = 0; i < keys.size(); ++i)
        m_segments[i]->setSelected(keys[i] == role, true);
    // Emitted last, so a slot that calls role() or looks at the segments already sees the new
    // selection.
    Q_EMIT roleChanged(role);
}

void RoleSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(QRectF(rect()), kSelectorRadius, kSelectorRadius);
}

ConsentCheckBox::ConsentCheckBox(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
}

void ConsentCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the pen width of 1.5. The stroke is centred on the outline, so it fits
    // exactly inside the 20-pixel widget instead of being clipped at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const bool on = isChecked();
    p.setPen(QPen(on ? AppColors::primary : kCheckBorderGrey, 1.5));
    p.setBrush(on ? QBrush(AppColors::primary) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(box, 4, 4);
    if (!on)
        return;
    // The points are absolute pixels and fit only because the constructor fixes the size at 20 x
    // 20; another size needs other points.
    QPainterPath tick;
    tick.moveTo(5.0, 10.2);
    tick.lineTo(8.6, 13.8);
    tick.lineTo(15.0, 6.6);
    p.setPen(QPen(AppColors::onPrimary, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

ConsentRow::ConsentRow(QWidget* parent)
    : QWidget(parent)
    , m_box(new ConsentCheckBox(this))
    , m_texts(new QHBoxLayout)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(m_box, 0, Qt::AlignTop);
    m_texts->setSpacing(0);
    m_texts->setContentsMargins(0, 0, 0, 0);
    // m_texts was created without a parent; adding it here hands its ownership to the row's
    // layout.
    row->addLayout(m_texts, 1);
}

QLabel* ConsentRow::addText(const QString& text, bool wrap)
{
    auto* label = new QLabel(this);
    label->setFont(AppTheme::font(12));
    if (wrap) {
        // Line height 1.4 of the consent texts.
        label->setTextFormat(Qt::RichText);
        // Rich text is needed for the line height, so the text is escaped first: a "<" or "&" in
        // it appears as written and is not read as markup.
        label->setText(
            QStringLiteral("<div style=\"line-height:140%\">%1</div>").arg(text.toHtmlEscaped()));
        label->setWordWrap(true);
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    StyledText::setTextColour(label, AppColors::textSecondary);
    // The label passes the mouse on to the row, which makes the text toggle the box. addLink
    // leaves this out, so a link receives its own clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A wrapping text takes the remaining width. A plain one gets no stretch, and as m_texts has
    // no spacing, spaces between a text and a link must be part of the text.
    m_texts->addWidget(label, wrap ? 1 : 0, Qt::AlignTop);
    return label;
}

QLabel* ConsentRow::addLink(const QString& text, const QString& objectName)
{
    auto* link = new LinkLabel(text, this);
    link->setObjectName(objectName);
    QFont font = AppTheme::font(12, 600);
    font.setUnderline(true);
    link->setFont(font);
    StyledText::setTextColour(link, AppColors::primary);
    m_texts->addWidget(link, 0, Qt::AlignTop);
    return link;
}

void ConsentRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release inside the row counts, so dragging off it before letting go cancels.
    // click() goes through the button, so the box emits its usual signals, as if it had been
    // pressed itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_box->click();
    event->accept();
}

CenteredScrollOptions accountColumn(CenteredScrollOptions::Vertical vertical)
{
    CenteredScrollOptions options;
    options.maxWidth = kColumnMaxWidth;
    options.margins = QMargins(kSidePadding, 0, kSidePadding, 0);
    options.vertical = vertical;
    return options;
}
