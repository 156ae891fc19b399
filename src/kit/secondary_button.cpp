/*
 * Draws a rounded button by hand and runs a stored callback when it is clicked. The click
 * handling, the pressed state and the label text come from QAbstractButton; this class adds the
 * size, the painting and the action. The padding constants serve both sizeHint and paintEvent, so
 * a button at its hinted width shows its label whole.
 */
#include "kit/secondary_button.h"

#include "core/theme/theme.h"

#include <QPainter>

namespace {
const QColor kBackground = AppColors::raised;
const QColor kPressed = AppColors::raisedPressed;
const QColor kContent = AppColors::grey300;
constexpr int kSecondaryPadH = 20;
constexpr int kSecondaryPadV = 15;
} // namespace

SecondaryButton::SecondaryButton(QWidget* parent)
    : SecondaryButton(QString(), {}, parent)
{
}

SecondaryButton::SecondaryButton(const QString& label, std::function<void()> action,
                                 QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
{
    setText(label);
    setFont(AppTheme::font(16, 700));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Copied: the action may close the screen holding the button.
        const auto action = m_action;
        // An empty action, as the short constructor leaves it, makes the click do nothing.
        if (action)
            action();
    });
}

// The hinted width follows the text, so the layout is asked to measure again as well as the button
// to repaint.
void SecondaryButton::setLabel(const QString& label)
{
    setText(label);
    updateGeometry();
    update();
}

// Counts from the next click: one already running works on its own copy.
void SecondaryButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

QColor SecondaryButton::backgroundColor()
{
    return kBackground;
}

QColor SecondaryButton::contentColor()
{
    return kContent;
}

QSize SecondaryButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // A label 60 wide in a font 19 high asks for 60 + 40 = 100 by 19 + 30 = 49.
    return {fm.horizontalAdvance(text()) + 2 * kSecondaryPadH, fm.height() + 2 * kSecondaryPadV};
}

// The width may shrink to the padding alone, 40 pixels; paintEvent then shortens the label with an
// ellipsis.
QSize SecondaryButton::minimumSizeHint() const
{
    return {2 * kSecondaryPadH, sizeHint().height()};
}

void SecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? kPressed : kBackground);
    p.drawRoundedRect(QRectF(rect()), AppTheme::buttonRadius, AppTheme::buttonRadius);
    p.setPen(kContent);
    const QRect inner = rect().adjusted(kSecondaryPadH, 0, -kSecondaryPadH, 0);
    p.drawText(inner, Qt::AlignCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
}
