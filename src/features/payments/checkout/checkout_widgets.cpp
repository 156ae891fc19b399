/*
 * Builds ready-styled buttons and labels, and a card that paints its own background and border.
 * The functions connect no signals, so callers wire up clicked() themselves, and a widget made
 * without a parent belongs to the caller until a layout or parent takes it. AccentCard takes its
 * content through column(); its look setters store a value and ask for a repaint, and a left click
 * comes out as tapped() once taps are enabled.
 */
#include "features/payments/checkout/checkout_widgets.h"

#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace checkoutui {

QPushButton* textButton(const QString& text, const QColor& color, bool bold, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // Without bold the weight is still 600, so the two variants differ only slightly.
    b->setFont(AppTheme::font(15, bold ? 700 : 600));
    b->setMinimumHeight(40);
    // HexArgb keeps the alpha in the style sheet; the default name() drops it and would turn a
    // faint hover tint opaque.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                    " padding: 8px 12px; }"
                                    "QPushButton:hover { background: %2; border-radius: 10px; }"
                                    "QPushButton:disabled { color: %3; }")
                         .arg(color.name(QColor::HexArgb), AppColors::white(0.06).name(QColor::HexArgb),
                              AppColors::textHint.name(QColor::HexArgb)));
    return b;
}

QPushButton* outlinedButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(14, 600));
    b->setMinimumHeight(40);
    // %1 stands twice, so one argument colours both the text and the border.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                                    " border-radius: 12px; padding: 8px 16px; }"
                                    "QPushButton:hover { background: %2; }")
                         .arg(color.name(QColor::HexArgb), AppColors::white(0.05).name(QColor::HexArgb)));
    return b;
}

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    QLabel* l = StyledText::label(title.toUpper(), 12, 700, AppColors::textSecondary, parent,
                                  StyledText::Option::plain);
    l->setObjectName(QStringLiteral("sectionHeader"));
    l->setContentsMargins(4, 12, 4, 4);
    return l;
}

QLabel* valueRow(const QString& labelText, const QString& value, const QColor& valueColor,
                 QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    l->setFont(AppTheme::font(14, 500));
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    // Both texts are escaped so that a "<" shows as a character instead of starting a tag. Passing
    // all four arguments in one arg() call also keeps a "%1" inside a label or value from being
    // replaced.
    l->setText(QStringLiteral("<span style=\"color:%1\">%2: </span><span style=\"color:%3\">%4</span>")
                   .arg(AppColors::textSecondary.name(), labelText.toHtmlEscaped(),
                        valueColor.name(), value.toHtmlEscaped()));
    // The plain text, for the screen's readers and tests.
    l->setAccessibleName(labelText + QStringLiteral(": ") + value);
    // Otherwise the colour exists only inside the HTML; the property lets other code read it back.
    l->setProperty("valueColor", valueColor);
    return l;
}

} // namespace checkoutui

AccentCard::AccentCard(const QColor& accent, QWidget* parent)
    : QFrame(parent)
    , m_column(new QVBoxLayout(this))
    , m_accent(accent)
{
    m_column->setContentsMargins(16, 14, 16, 14);
    m_column->setSpacing(6);
    setAttribute(Qt::WA_StyledBackground, false);
}

void AccentCard::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

void AccentCard::setBorderless(bool borderless)
{
    m_borderless = borderless;
    update();
}

void AccentCard::setTapEnabled(bool enabled)
{
    m_tapEnabled = enabled;
    // Disabling sets the arrow explicitly, so the card does not take over its parent's cursor.
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AccentCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 1.5 pen, which keeps the whole stroke inside the widget. It also
    // applies without a border, so the filled area stays in place.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(AppColors::white(0.04));
    if (m_borderless)
        p.setPen(Qt::NoPen);
    else
        p.setPen(QPen(AppColors::withOpacity(m_accent, 0.7), 1.5));
    p.drawRoundedRect(r, 16, 16);
}

void AccentCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so pressing and then dragging off it cancels the tap.
    if (m_tapEnabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QFrame::mouseReleaseEvent(event);
}
