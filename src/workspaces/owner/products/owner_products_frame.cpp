/*
 * Builds the widgets of the owner dashboard's products zone: the chips, pills, add card and fields
 * it shares, and the zone with its plans and offers sections. The zone holds a header bar and a
 * collapsible body; a tap on the header goes through the zone, which flips the body and then the
 * chevron and reports the change. Each resize passes the new width on, and crossing the threshold
 * switches both sections between stacked and side by side. Each section keeps its cards in a
 * carousel that owns them and is refilled as a whole. Colours are passed into Qt style sheets as
 * text, while the rounded shapes are painted by hand.
 */
#include "workspaces/owner/products/owner_products_frame.h"

#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace {

// HexArgb keeps the alpha channel in the style sheet; the plain name() would drop it and paint the
// translucent fills solid.
QString productsFrameCss(const QColor& c) { return c.name(QColor::HexArgb); }

} // namespace

OwnerActionChip::OwnerActionChip(const QString& label, const QColor& color, std::function<void()> onTap,
                                 QWidget* parent)
    : QPushButton(label, parent)
    , m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                 " padding: 4px 10px; font-size: 12px; font-weight: 700; }")
                      .arg(productsFrameCss(color), productsFrameCss(AppColors::withOpacity(color, 0.15))));
    // An empty action is never connected, so the chip then takes clicks without calling an empty
    // std::function, which would throw.
    if (onTap)
        connect(this, &QPushButton::clicked, this, [onTap] { onTap(); });
}

OwnerStatusPill::OwnerStatusPill(const QString& label, bool active, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_active(active)
{
    // With a fixed policy the layout gives the pill exactly its sizeHint, so the hint has to
    // follow the label.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor OwnerStatusPill::color() const { return m_active ? OwnerColors::green : OwnerColors::grey; }

// Changes the pill in place. Only the label affects its width, so a mere change of active repaints
// without a new layout pass, and equal values do nothing.
void OwnerStatusPill::setState(const QString& label, bool active)
{
    if (label == m_label && active == m_active)
        return;
    const bool resized = label != m_label;
    m_label = label;
    m_active = active;
    if (resized)
        updateGeometry();
    update();
}

QSize OwnerStatusPill::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    // Left padding 8, dot 5, gap 4, the text, right padding 8: a label 30 px wide gives a pill of
    // 55 by 18. The font set above must stay the same as in paintEvent, or the text no longer fits
    // the measured width.
    return {8 + 5 + 4 + QFontMetrics(f).horizontalAdvance(m_label) + 8, 18};
}

void OwnerStatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(color(), 0.15));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(color());
    // Centred vertically: at a height of 18 the dot spans 6.5 to 11.5.
    p.drawEllipse(QRectF(8, height() / 2.0 - 2.5, 5, 5));
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color());
    // The text starts at 17, the 8 + 5 + 4 that sizeHint reserves before it; change the two
    // together.
    p.drawText(QRectF(17, 0, width() - 17, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

OwnerAddCarouselCard::OwnerAddCarouselCard(int width, const QString& label, const QColor& accent,
                                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_accent(accent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("ownerAddCarouselCard"));
    setFixedWidth(width);
    // The width is fixed here, while the height is left to the container; the carousel sets it
    // when it takes the card.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

void OwnerAddCarouselCard::tap()
{
    if (m_onTap)
        m_onTap();
}

void OwnerAddCarouselCard::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left release that is still inside the card counts, so dragging off before letting go
    // cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

void OwnerAddCarouselCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::withOpacity(m_accent, 0.45), 1.0));
    p.setBrush(AppColors::withOpacity(m_accent, 0.06));
    p.drawRoundedRect(r, 20, 20);
    // The badge sits 14 above the middle to leave room for the label. In a card 196 high its
    // centre is at 84, the circle covers 64 to 104, and the label's box runs from 112 to 148.
    const QPointF c(width() / 2.0, height() / 2.0 - 14);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(m_accent, 0.15));
    p.drawEllipse(c, 20, 20);
    p.setPen(QPen(m_accent, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-8, 0), c + QPointF(8, 0));
    p.drawLine(c + QPointF(0, -8), c + QPointF(0, 8));
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(m_accent);
    p.drawText(QRectF(8, c.y() + 28, width() - 16, 36), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               m_label);
}

QLabel* ownerModalLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700; letter-spacing: 0.5px;"
                                    " margin-bottom: 6px;")
                         .arg(productsFrameCss(AppColors::grey500)));
    return l;
}

namespace {

// Style shared by the fields. The type is the Qt class name used as the selector, so it must match
// the widget that gets the sheet. The four texts go into one arg call, which also fills both
// places of %1.
QString productsFieldCss(const char* type)
{
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 12px; color: white;"
                          " font-size: 14px; padding: 8px 12px; }"
                          " %1:focus { border-color: %4; }")
        .arg(QString::fromLatin1(type), productsFrameCss(AppColors::white(0.06)),
             productsFrameCss(AppColors::white(0.10)), productsFrameCss(AppColors::primary));
}

// Placeholder text has a palette role of its own, so the hint can stay grey beside the white of
// typed text. The palette is changed on a copy and set back.
void productsHintColour(QWidget* field)
{
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, AppColors::grey600);
    field->setPalette(pal);
}

} // namespace

// Numeric only asks the input method for a number keyboard. No validator is set, so pasted or
// typed text can still be anything and the reader of the field has to parse it.
QLineEdit* ownerModalInput(const QString& hint, QWidget* parent, bool numeric)
{
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(hint);
    e->setStyleSheet(productsFieldCss("QLineEdit"));
    productsHintColour(e);
    if (numeric)
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return e;
}

QPlainTextEdit* ownerModalTextInput(const QString& hint, int maxLines, QWidget* parent)
{
    auto* e = new QPlainTextEdit(parent);
    e->setPlaceholderText(hint);
    e->setStyleSheet(productsFieldCss("QPlainTextEdit"));
    productsHintColour(e);
    e->setInputMethodHints(Qt::ImhMultiLine);
    const int line = QFontMetrics(e->font()).lineSpacing();
    // A line count of zero or less still gives one line. The 28 takes in the style's padding (16)
    // and border (2) and leaves 10 over: three lines at a spacing of 17 make 51 + 28 = 79.
    e->setFixedHeight(std::max(1, maxLines) * line + 28);
    return e;
}

QComboBox* ownerModalChoice(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    // The drop-down list is a view of its own that the field's rule doesn't match, so its
    // background, text and selection colours are set separately.
    box->setStyleSheet(productsFieldCss("QComboBox")
                       + QStringLiteral(" QComboBox::drop-down { border: none; width: 24px; }"
                                        " QComboBox QAbstractItemView { background: %1; color: white;"
                                        " selection-background-color: %2; border: 1px solid %3; }")
                             .arg(productsFrameCss(AppColors::menuSurface), productsFrameCss(AppColors::withOpacity(AppColors::primary, 0.35)),
                                  productsFrameCss(AppColors::white(0.10))));
    return box;
}

OwnerCarousel::OwnerCarousel(QWidget* parent)
    : QScrollArea(parent)
{
    // The cards' height and room for a thin bar under them.
    setFixedHeight(kHeight + kBarRoom);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip fills the viewport while the cards fit and scrolls once their minimum width
    // exceeds it.
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                 " QScrollBar:horizontal { height: 4px; background: transparent; margin: 0; }"
                                 " QScrollBar::handle:horizontal { background: %1; border-radius: 2px; min-width: 24px; }"
                                 " QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"
                                 " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                      .arg(productsFrameCss(AppColors::white(0.18))));
    viewport()->setAutoFillBackground(false);
    m_strip = new QWidget(this);
    m_row = new QHBoxLayout(m_strip);
    // The bottom margin matches the extra height of the area: cards of 196 plus 8 make the fixed
    // 204.
    m_row->setContentsMargins(0, 0, 0, kBarRoom);
    m_row->setSpacing(12);
    m_row->addStretch(1);
    setWidget(m_strip);
    m_strip->setAutoFillBackground(false); // setWidget turns it on
}

// Cards present in both the old and the new list are kept, and the rest of the old ones are
// deleted. The pointers must not be null; an empty list leaves only the stretch.
void OwnerCarousel::setCards(const QList<QWidget*>& cards)
{
    // Deletion waits for the event loop, so a card whose own tap led here can finish handling its
    // event.
    for (QWidget* old : std::as_const(m_cards))
        if (!cards.contains(old))
            old->deleteLater();
    // This deletes the layout items, the trailing stretch among them, and not the card widgets,
    // which belong to the strip.
    while (m_row->count() > 0)
        delete m_row->takeAt(0);
    m_cards = cards;
    for (QWidget* c : cards) {
        c->setParent(m_strip);
        c->setFixedHeight(kHeight);
        m_row->addWidget(c);
        // Moving a widget to a new parent hides it, so it has to be shown again.
        c->show();
    }
    // Takes up the spare width, so a few cards stay at the left with their own size.
    m_row->addStretch(1);
}

OwnerProductSection::OwnerProductSection(const QString& title, const QString& chipLabel,
                                         std::function<void()> onChip, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // The icon has no name yet and stays hidden until setWideIcon gives it one and the section is
    // wide.
    m_icon = new IconsaxIcon(QString(), 16, OwnerColors::violet, this);
    m_icon->hide();
    head->addWidget(m_icon);
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("ownerProductSectionTitle"));
    t->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 700;"));
    head->addWidget(t);
    head->addStretch(1);
    m_chip = new OwnerActionChip(chipLabel, OwnerColors::violet, std::move(onChip), this);
    head->addWidget(m_chip);
    m_col->addLayout(head);
    m_carousel = new OwnerCarousel(this);
    m_col->addWidget(m_carousel);
}

void OwnerProductSection::setWideIcon(const QString& icon)
{
    m_icon->setName(icon);
    // Runs the same width again so that the icon's visibility follows its new name; setWide must
    // therefore not return early on an unchanged value.
    setWide(m_wide);
}

void OwnerProductSection::setWide(bool wide)
{
    m_wide = wide;
    m_col->setContentsMargins(wide ? QMargins(16, 16, 16, 16) : QMargins());
    m_icon->setVisible(wide && !m_icon->name().isEmpty());
    update();
}

void OwnerProductSection::paintEvent(QPaintEvent*)
{
    // Stacked, the section paints nothing and has no margins, so its content lies directly on the
    // zone.
    if (!m_wide)
        return;
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()), 24, GlassDecoration::Kind::card);
}

OwnerZoneHeaderBar::OwnerZoneHeaderBar(const QColor& accent, const QString& glyph, const QString& title,
                                       const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto* mark = new QLabel(glyph, this);
    mark->setFixedSize(32, 32);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; font-size: 15px;")
                            .arg(productsFrameCss(accent), productsFrameCss(AppColors::withOpacity(accent, 0.15))));
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("ownerZoneTitle"));
    t->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(productsFrameCss(AppColors::text)));
    auto* s = new QLabel(subtitle, this);
    s->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(productsFrameCss(AppColors::textSecondary)));
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    m_chevron = new QLabel(this);
    m_chevron->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(productsFrameCss(AppColors::textSecondary)));
    row->addWidget(m_chevron);
    // Sets the first chevron to match a body that starts open.
    setCollapsed(false);
}

void OwnerZoneHeaderBar::setCollapsed(bool collapsed) { m_chevron->setText(collapsed ? QStringLiteral("▾") : QStringLiteral("▴")); }

// The header keeps no collapsed state: it reports the tap, and the owner calls setCollapsed back
// to turn the chevron.
void OwnerZoneHeaderBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
}

OwnerCollapsibleBody::OwnerCollapsibleBody(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 0);
    col->addWidget(content, 0, Qt::AlignTop);
    m_anim = new QPropertyAnimation(this, "maximumHeight", this);
    m_anim->setDuration(220);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // Runs when an animation reaches its end, not when it is stopped midway. Collapsed, the
    // content is hidden; open, the height cap is lifted, since the last animated value would
    // otherwise keep the body from growing with its content.
    connect(m_anim, &QPropertyAnimation::finished, this, [this] {
        if (m_collapsed)
            m_content->hide();
        else
            setMaximumHeight(QWIDGETSIZE_MAX);
    });
}

void OwnerCollapsibleBody::setCollapsed(bool collapsed, bool animate)
{
    if (collapsed == m_collapsed)
        return;
    // Set before the animation starts because the finished handler reads it to choose the end
    // state.
    m_collapsed = collapsed;
    m_anim->stop();
    const int full = sizeHint().height();
    // The layout leaves hidden widgets out of its size, so the content must be shown before the
    // target height is measured below.
    if (!collapsed)
        m_content->show();
    // A body that isn't on screen, as before its window is shown, takes the end state at once.
    if (!animate || !isVisible()) {
        m_content->setVisible(!collapsed);
        setMaximumHeight(collapsed ? 0 : QWIDGETSIZE_MAX);
        return;
    }
    const int target = collapsed ? 0 : layout()->sizeHint().height();
    // With content 400 high the layout asks for 412, its top margin of 12 included. Opening then
    // runs the cap from 0 to 412, and collapsing runs it from 412, or from the current height if
    // larger, down to 0.
    m_anim->setStartValue(collapsed ? std::max(height(), full) : 0);
    m_anim->setEndValue(target);
    m_anim->start();
}

OwnerProductsZone::OwnerProductsZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerProductsZone"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->setSizeConstraint(QLayout::SetNoConstraint); // the minimum is minimumSizeHint's
    m_header = new OwnerZoneHeaderBar(OwnerColors::violet, QStringLiteral("▦"), QStringLiteral("Prodotti"),
                                      QStringLiteral("Piani e offerte promozionali"), this);
    col->addWidget(m_header);
    auto* content = new QWidget(this);
    m_sections = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(20);
    // The action is looked up at each tap, so it can be set or replaced after construction; while
    // it is empty the chip does nothing.
    m_plans = new OwnerProductSection(QStringLiteral("Piani"), QStringLiteral("+ Nuovo"),
                                      [this] { if (m_onNewPlan) m_onNewPlan(); }, content);
    m_offers = new OwnerProductSection(QStringLiteral("Offerte"), QStringLiteral("+ Crea"),
                                       [this] { if (m_onNewOffer) m_onNewOffer(); }, content);
    m_offers->setWideIcon(QStringLiteral("gift"));
    // Equal stretch gives the two sections the same share of the width side by side, and the top
    // alignment keeps each at its own height.
    m_sections->addWidget(m_plans, 1, Qt::AlignTop);
    m_sections->addWidget(m_offers, 1, Qt::AlignTop);
    m_body = new OwnerCollapsibleBody(content, this);
    col->addWidget(m_body);
    connect(m_header, &OwnerZoneHeaderBar::tapped, this, &OwnerProductsZone::toggle);
    applyWidth(0); // stacked until the zone has a width
}

QSize OwnerProductsZone::minimumSizeHint() const
{
    // The wider section counts, not the sum: minimums of 300 and 280 give 300. The cap at
    // kWideAbove lets a side-by-side zone always shrink to the width where it stacks again.
    const int w = std::max(m_plans->minimumSizeHint().width(), m_offers->minimumSizeHint().width());
    return {std::min(w, kWideAbove), QWidget::minimumSizeHint().height()};
}

void OwnerProductsZone::setCollapsed(bool collapsed)
{
    // Stops repeated signals. Listeners of collapsedChanged already see the new isCollapsed,
    // though the animation may still be running.
    if (collapsed == isCollapsed())
        return;
    m_body->setCollapsed(collapsed);
    m_header->setCollapsed(collapsed);
    Q_EMIT collapsedChanged(collapsed);
}

void OwnerProductsZone::toggle() { setCollapsed(!isCollapsed()); }

void OwnerProductsZone::setHeaderShown(bool shown)
{
    m_header->setVisible(shown);
    // Without the header there is nothing to tap to reopen the zone, so it is opened. Showing the
    // header again leaves the state as it is.
    if (!shown)
        setCollapsed(false);
}

void OwnerProductsZone::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyWidth(width());
}

void OwnerProductsZone::applyWidth(int width)
{
    // Strictly wider: 600 is still stacked, 601 is side by side.
    const bool wide = width > kWideAbove;
    // Resizes that stay on one side of the threshold end here, so dragging a window edge doesn't
    // rebuild the arrangement at each step.
    if (wide == m_wide && m_sections->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_wide = wide;
    m_sections->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_sections->setSpacing(wide ? 16 : 20);
    m_plans->setWide(wide);
    m_offers->setWide(wide);
}
