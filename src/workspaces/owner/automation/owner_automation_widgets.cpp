/*
 * Supplies the widgets of a message automation editor, most of them painted by hand from a few
 * stored members. Clicks and taps are only reported: the current step, the switch, the chosen
 * delivery row and the busy state change when the owning code calls the matching setter, which
 * stores the value and repaints. Chip and message field work as a pair: a dragged chip carries its
 * raw placeholder under a private MIME type, and the field accepts that type alone and passes the
 * text to its onDrop callback. The field does not insert it; the callback's owner can ask
 * insertionAnchor() for the place.
 */
#include "workspaces/owner/automation/owner_automation_widgets.h"

#include "core/theme/automation_palette.h"
#include "core/theme/theme.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "kit/switch_paint.h"
#include "workspaces/owner/automation/owner_automation_catalog.h"
#include "workspaces/owner/automation/owner_automation_format.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>

namespace {

// Sizes the glyph from the tile, so a 42 high tile asks for a font of 18.9. The painter's pen,
// brush and font stay changed afterwards, so callers set their own before drawing on.
void paintGlyphTile(QPainter& p, const QRectF& tile, const QString& glyph, const QColor& accent)
{
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(accent, 0.12));
    p.drawRoundedRect(tile, 10, 10);
    p.setPen(accent);
    p.setFont(AppTheme::font(tile.height() * 0.45, 600));
    p.drawText(tile, Qt::AlignCenter, glyph);
}

} // namespace

QLabel* automationSectionLabel(const QString& text, QWidget* parent)
{
    auto* l = StyledText::label(text, 12, 700, AppColors::grey500, parent,
                                StyledText::Option::fontInSheet);
    // font() hands back the label's font by const reference and f is a copy, so the spacing takes
    // effect only once it is set back on the label.
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    l->setFont(f);
    return l;
}

// The column passes into the ownership of the scroll area and is deleted with it. Being resizable,
// the area makes the column follow the viewport's width, which suits the horizontal bar being
// switched off.
QScrollArea* automationScroll(QWidget* column, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    return scroll;
}

// --- AutomationPickCard

AutomationPickCard::AutomationPickCard(const QString& glyph, const QString& title, const QString& subtitle,
                                       const QColor& accent, bool tinted, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_accent(accent)
    , m_tinted(tinted)
{
    // The painting uses m_title; the base class text is what Qt's accessibility support reads as
    // the button's name.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

QSize AutomationPickCard::sizeHint() const
{
    return {320, heightForWidth(320)};
}

// Mirrors the geometry of paintEvent, so change both together. The width loses the left margin,
// tile, gap and 38 on the right for the chevron: 320 leaves 214 for the subtitle. The height is 50
// plus the wrapped subtitle, and the floor of 70 decides until the subtitle is taller than 20. The
// 1000 only gives the wrapping room to grow downwards.
int AutomationPickCard::heightForWidth(int width) const
{
    const int textWidth = std::max(60, width - 14 - 42 - 12 - 14 - 24);
    const QFontMetrics sub(AppTheme::font(12));
    const int subHeight = sub.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, m_subtitle).height();
    return std::max(70, 14 + 20 + 2 + subHeight + 14);
}

void AutomationPickCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the 1 px outline wholly inside the widget instead of having its
    // outer half cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hover = underMouse();
    if (m_tinted) {
        p.setBrush(AppColors::withOpacity(m_accent, hover ? 0.10 : 0.06));
        p.setPen(QPen(AppColors::withOpacity(m_accent, 0.15), 1));
    } else {
        p.setBrush(AppColors::white(hover ? 0.06 : 0.03));
        p.setPen(QPen(AppColors::white(0.06), 1));
    }
    p.drawRoundedRect(r, 14, 14);
    const QRectF tile(14, (height() - 42) / 2.0, 42, 42);
    paintGlyphTile(p, tile, m_glyph, m_accent);
    const qreal textLeft = tile.right() + 12;
    const qreal textWidth = width() - textLeft - 38;
    p.setPen(AppColors::text);
    p.setFont(AppTheme::font(14, 600));
    const QFontMetrics tm(p.font());
    // The title has a single line of 20 and is elided to fit, while the subtitle below wraps,
    // which is why only the subtitle enters heightForWidth.
    p.drawText(QRectF(textLeft, 14, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_title, Qt::ElideRight, int(textWidth)));
    p.setPen(AppColors::grey500);
    p.setFont(AppTheme::font(12));
    p.drawText(QRectF(textLeft, 36, textWidth, height() - 44), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               m_subtitle);
    p.setPen(QPen(AppColors::grey600, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The chevron spans from 25 to 19 px off the right edge, inside the 38 px that textWidth
    // leaves free.
    const qreal cx = width() - 22, cy = height() / 2.0;
    p.drawPolyline(QPolygonF({QPointF(cx - 3, cy - 6), QPointF(cx + 3, cy), QPointF(cx - 3, cy + 6)}));
}

// --- AutomationTwoColumn

AutomationTwoColumn::AutomationTwoColumn(QList<QWidget*> cards, QWidget* parent)
    : QWidget(parent)
    , m_cards(std::move(cards))
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    // The cards become children of this widget and are deleted with it, so the list must hold no
    // null entries.
    for (QWidget* c : m_cards)
        c->setParent(this);
    // Starts with one column until the first resize gives a real width. m_columns is 0 at this
    // point, so the early return in arrange() does not swallow this call.
    arrange(1);
}

void AutomationTwoColumn::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Rearranging does not feed back into itself: a further resize at an unchanged width asks for
    // the same column count, and arrange() returns at once.
    arrange(width() >= 700 ? 2 : 1);
}

// Fills the grid row by row in list order: with two columns, the card at index 4 lands in row 2,
// column 0. Cards are taken out first because their cells depend on the column count; removal
// neither deletes nor reparents them.
void AutomationTwoColumn::arrange(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget* c : m_cards)
        m_grid->removeWidget(c);
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / columns, i % columns, Qt::AlignTop);
    // Both stretches are set each time, so that going back to one column clears the second one's
    // stretch; left at 1, the empty column would go on claiming width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// --- AutomationStepIndicator

AutomationStepIndicator::AutomationStepIndicator(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(58);
    setCursor(Qt::PointingHandCursor);
}

// The step is not clamped. Columns below it are drawn as done and the equal one as current, so 3
// shows all three done and a negative value shows none reached.
void AutomationStepIndicator::setState(int step, const QColor& accent)
{
    m_step = step;
    m_accent = accent;
    update();
}

// Has to agree with the circle centres in paintEvent: at a width of 300 they lie at x 50, 150 and
// 250, with y at 18.
QPoint AutomationStepIndicator::columnCenter(int index) const
{
    const qreal w = width() / 3.0;
    return QPoint(int(w * index + w / 2), 18);
}

void AutomationStepIndicator::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the widget counts as a cancelled tap.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    // Maps x to a third of the width: at 300 wide, x 199 gives 1.99 and so column 1. The clamp
    // holds the result within 0 to 2, and the max avoids dividing by a zero width.
    Q_EMIT columnTapped(std::clamp(int(e->position().x() * 3 / std::max(1, width())), 0, 2));
}

void AutomationStepIndicator::paintEvent(QPaintEvent*)
{
    static const char* const labels[] = {"Quando", "Condizioni", "Messaggio"};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width() / 3.0;
    for (int i = 0; i < 3; ++i) {
        const QPointF c(w * i + w / 2, 18);
        const bool done = i < m_step, current = i == m_step;
        // The lines to the neighbours.
        if (i > 0) {
            p.setPen(QPen((done || current) ? AppColors::withOpacity(m_accent, 0.5) : AppColors::white(0.08), 2));
            p.drawLine(QPointF(w * i, 18), QPointF(c.x() - 14, 18));
        }
        if (i < 2) {
            p.setPen(QPen(done ? AppColors::withOpacity(m_accent, 0.5) : AppColors::white(0.08), 2));
            p.drawLine(QPointF(c.x() + 14, 18), QPointF(w * (i + 1), 18));
        }
        const QRectF circle(c.x() - 14, 4, 28, 28);
        if (done) {
            p.setBrush(AppColors::withOpacity(m_accent, 0.3));
            p.setPen(QPen(m_accent, 1.5));
            p.drawEllipse(circle);
            p.setPen(QPen(m_accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({c + QPointF(-5, 0), c + QPointF(-1.5, 4), c + QPointF(5, -4)}));
        } else {
            p.setBrush(current ? m_accent : AppColors::white(0.05));
            p.setPen(current ? Qt::NoPen : QPen(AppColors::white(0.1), 1));
            p.drawEllipse(circle);
            p.setPen(current ? AppColors::onPrimary : AppColors::grey500);
            p.setFont(AppTheme::font(12, 700));
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        p.setPen(current ? m_accent : AppColors::grey500);
        p.setFont(AppTheme::font(11, current ? 700 : 500));
        p.drawText(QRectF(w * i, 36, w, 18), Qt::AlignCenter, QString::fromLatin1(labels[i]));
    }
}

// --- AutomationSwitch

AutomationSwitch::AutomationSwitch(const QColor& onColor, QWidget* parent)
    : QAbstractButton(parent)
    , m_onColor(onColor)
{
    setFixedSize(48, 28);
    setCursor(Qt::PointingHandCursor);
}

// isOn() and the track colour change at once; only the knob takes time to follow. Setting the
// present value again starts no animation, and no signal is sent for the change.
void AutomationSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // The name must match the Q_PROPERTY in the class, through which every animation step reaches
    // setKnob() and repaints.
    auto* a = new QPropertyAnimation(this, "knob", this);
    a->setDuration(200);
    // Starting from the knob's present place, not from an end, lets a flip in mid-slide turn back
    // without a jump.
    a->setStartValue(m_knob);
    a->setEndValue(on ? 1.0 : 0.0);
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void AutomationSwitch::setOnColor(const QColor& c)
{
    m_onColor = c;
    update();
}

void AutomationSwitch::setKnob(qreal k)
{
    m_knob = k;
    update();
}

void AutomationSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSwitch(p, QRectF(0, 0, 48, 28), m_on ? m_onColor : AutomationPalette::switchOff, m_knob);
}

// --- AutomationVariableChip

AutomationVariableChip::AutomationVariableChip(const QString& placeholder, const QColor& accent, QWidget* parent)
    : QAbstractButton(parent)
    , m_placeholder(placeholder)
    , m_accent(accent)
{
    // The chip shows a readable label, while the raw placeholder stays in the tooltip and is what
    // a drag carries.
    setText(automationPlaceholderLabel(placeholder));
    setCursor(Qt::OpenHandCursor);
    setToolTip(placeholder);
}

// The one key shared by the drag source and the message field's handlers; both sides call this
// function so they cannot drift apart.
QString AutomationVariableChip::mimeType()
{
    return QStringLiteral("application/x-corvanta-placeholder");
}

QSize AutomationVariableChip::sizeHint() const
{
    // Must be the font used in paintEvent, or the label would no longer fit with its 12 px on
    // either side.
    const QFontMetrics fm(AppTheme::font(12, 600));
    return {fm.horizontalAdvance(text()) + 24, 30};
}

void AutomationVariableChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_dragging ? 0.3 : 1.0);
    p.setBrush(AppColors::withOpacity(m_accent, 0.10));
    p.setPen(QPen(AppColors::withOpacity(m_accent, 0.20), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.setPen(m_accent);
    p.setFont(AppTheme::font(12, 600));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// Works in logical pixels on a pixmap scaled for the screen. A chip of 100 x 30 becomes 110 x 33,
// plus 12 px all round for the glow: 134 x 57, or 268 x 114 real pixels at a ratio of 2.
QPixmap AutomationVariableChip::dragImage() const
{
    const qreal dpr = devicePixelRatioF();
    const QSizeF chip = QSizeF(sizeHint()) * 1.1;
    const QSizeF size = chip + QSizeF(24, 24);
    QPixmap pm((size * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels, so it is cleared before the translucent layers go on.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(12, 12), chip);
    // The glow: the accent at 30 % fading over 12 px.
    for (int i = 12; i > 0; i -= 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(m_accent, 0.3 * (1.0 - i / 12.0) / 6));
        p.drawRoundedRect(r.adjusted(-i, -i, i, i), 10 + i, 10 + i);
    }
    p.setBrush(AppColors::withOpacity(m_accent, 0.25));
    p.setPen(QPen(AppColors::withOpacity(m_accent, 0.5), 1));
    p.drawRoundedRect(r, 10, 10);
    p.setPen(m_accent);
    p.setFont(AppTheme::font(13, 700));
    p.drawText(r, Qt::AlignCenter, text());
    return pm;
}

void AutomationVariableChip::mousePressEvent(QMouseEvent* e)
{
    // Kept for mouseMoveEvent, which measures the drag distance from here and places the drag
    // image by it.
    m_pressAt = e->position().toPoint();
    QAbstractButton::mousePressEvent(e);
}

void AutomationVariableChip::mouseMoveEvent(QMouseEvent* e)
{
    // Until the pointer has gone the platform's drag distance with the left button held, moves go
    // to the base class, so a slightly shaky click still counts as a click. A drag already running
    // starts no second one.
    if (!(e->buttons() & Qt::LeftButton) || m_dragging
        || (e->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractButton::mouseMoveEvent(e);
        return;
    }
    // Lifts the pressed look without emitting clicked, so a drag does not also count as a tap on
    // the chip.
    setDown(false);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The drag object owns the MIME data. The plain text copy is for other drop targets that take
    // text; the message field looks only at the private type.
    mime->setData(mimeType(), m_placeholder.toUtf8());
    mime->setText(m_placeholder);
    drag->setMimeData(mime);
    drag->setPixmap(dragImage());
    // Follows the image's 12 px margin and 1.1 scale, so the pointer keeps its spot on the chip: a
    // press at (10, 10) becomes (23, 23).
    drag->setHotSpot(QPoint(12, 12) + m_pressAt * 1.1);
    m_dragging = true;
    update();
    // exec() runs until the drop ends and handles events meanwhile, in which the chip may be
    // deleted. The guarded pointer is then null, and no member may be touched.
    QPointer<AutomationVariableChip> self = this;
    drag->exec(Qt::CopyAction);
    if (!self)
        return;
    m_dragging = false;
    update();
}

// --- AutomationDeliveryRow

AutomationDeliveryRow::AutomationDeliveryRow(const QString& key, const QString& glyph, const QString& title,
                                             const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_key(key)
    , m_glyph(glyph)
    , m_title(title)
    , m_subtitle(subtitle)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(58);
}

// Affects this row alone; whoever owns several rows has to deselect the others.
void AutomationDeliveryRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void AutomationDeliveryRow::paintEvent(QPaintEvent*)
{
    const QColor green = AutomationPalette::delivery;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_selected ? AppColors::withOpacity(green, 0.06) : AppColors::white(0.02));
    p.setPen(QPen(m_selected ? AppColors::withOpacity(green, 0.2) : AppColors::white(0.06), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(m_selected ? green : AppColors::grey600);
    p.setFont(AppTheme::font(18));
    p.drawText(QRectF(12, 0, 28, height()), Qt::AlignCenter, m_glyph);
    // The text ends 48 px before the right edge, leaving a 12 px gap to the 22 px mark and 14 px
    // beyond it.
    const qreal left = 50, w = width() - left - 48;
    p.setPen(m_selected ? AppColors::text : AppColors::grey500);
    p.setFont(AppTheme::font(13, 600));
    p.drawText(QRectF(left, 10, w, 18), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setPen(AppColors::grey500);
    p.setFont(AppTheme::font(11));
    const QFontMetrics fm(p.font());
    p.drawText(QRectF(left, 30, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_subtitle, Qt::ElideRight, int(w)));
    const QRectF mark(width() - 36, (height() - 22) / 2.0, 22, 22);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawEllipse(mark);
        p.setPen(QPen(AppColors::onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = mark.center();
        p.drawPolyline(QPolygonF({c + QPointF(-5, 0), c + QPointF(-1.5, 4), c + QPointF(5, -4)}));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppColors::grey600, 1.5));
        // The inset leaves room for the 1.5 px outline, so the empty ring stays within the bounds
        // of the filled mark.
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
}

// --- AutomationMessageField

AutomationMessageField::AutomationMessageField(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_accent(AppColors::primary)
{
    setAcceptDrops(true);
    setPlaceholderText(QStringLiteral("Scrivi il tuo messaggio..."));
    setTabChangesFocus(true);
    // Five lines of 14 px text.
    setFixedHeight(5 * 20 + 24);
    // Any caret or selection change outside replaceText() counts as placing the caret, typing
    // included.
    const auto placed = [this] {
        if (!m_replacing)
            m_caretKnown = true;
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, placed);
    connect(this, &QPlainTextEdit::selectionChanged, this, placed);
    restyle();
}

// Loading the text moves the caret too; m_replacing stops those signals from passing as the
// owner's doing. The caret is then marked unknown even if it was known before.
void AutomationMessageField::replaceText(const QString& text)
{
    m_replacing = true;
    setPlainText(text);
    m_replacing = false;
    m_caretKnown = false;
}

// An empty result leaves the choice of place to the caller. Without a selection the anchor is the
// caret itself; for a selection made from 10 back to 4 it is 10.
std::optional<int> AutomationMessageField::insertionAnchor() const
{
    if (!m_caretKnown)
        return std::nullopt;
    return textCursor().anchor();
}

void AutomationMessageField::setAccent(const QColor& accent)
{
    m_accent = accent;
    restyle();
}

void AutomationMessageField::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    restyle();
}

// Rebuilds the whole sheet from m_accent and m_hover, so both setters must call it after a change.
// While a chip hovers, the border is 2 px in the accent; otherwise 1 px, pale unless the field has
// focus.
void AutomationMessageField::restyle()
{
    const QColor border = m_hover ? m_accent : AppColors::white(0.08);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: %3px solid %4;"
                                 " border-radius: 12px; font-size: 14px; padding: 8px; }"
                                 " QPlainTextEdit:focus { border: %3px solid %5; }")
                      .arg(automationCss(m_hover ? AppColors::withOpacity(m_accent, 0.08) : AppColors::white(0.04)),
                           automationCss(AppColors::text), m_hover ? QStringLiteral("2") : QStringLiteral("1"),
                           automationCss(border), automationCss(m_accent)));
}

void AutomationMessageField::dragEnterEvent(QDragEnterEvent* e)
{
    // The base handler is not called, so ordinary text drags, even of the field's own selection,
    // are refused.
    if (!e->mimeData()->hasFormat(AutomationVariableChip::mimeType())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    setHover(true);
}

void AutomationMessageField::dragMoveEvent(QDragMoveEvent* e)
{
    // The caret stays where the owner left it: no drop cursor follows the pointer.
    if (e->mimeData()->hasFormat(AutomationVariableChip::mimeType()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void AutomationMessageField::dragLeaveEvent(QDragLeaveEvent* e)
{
    setHover(false);
    e->accept();
}

void AutomationMessageField::dropEvent(QDropEvent* e)
{
    // Qt sends no leave event when a drag ends in a drop, so the glow has to be cleared here as
    // well.
    setHover(false);
    const QByteArray data = e->mimeData()->data(AutomationVariableChip::mimeType());
    if (data.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Only the placeholder is passed on, not the drop position. With no callback set, the text
    // stays as it is.
    if (onDrop)
        onDrop(QString::fromUtf8(data));
}

// --- AutomationActionButton

AutomationActionButton::AutomationActionButton(const QString& label, const QColor& accent, int height, QWidget* parent)
    : QAbstractButton(parent)
    , m_accent(accent)
    , m_height(height)
{
    setText(label);
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A child widget outside any layout, so resizeEvent has to keep it centred.
    m_spinner = new ProgressRing(20, 2.2, AppColors::onPrimary, this);
    m_spinner->hide();
}

// Disabling the button blocks further clicks while work runs. Leaving the busy state enables it in
// every case, so a caller that wants it disabled must call setEnabled(false) afterwards.
void AutomationActionButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

void AutomationActionButton::resizeEvent(QResizeEvent* e)
{
    QAbstractButton::resizeEvent(e);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void AutomationActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A busy button is disabled too, so the spinner turns over the faded fill.
    p.setBrush(isEnabled() ? m_accent : AppColors::withOpacity(m_accent, 0.3));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    if (m_busy)
        return;
    p.setPen(AppColors::onPrimary);
    p.setFont(AppTheme::font(15, 700));
    p.drawText(rect(), Qt::AlignCenter, text());
}
