/*
 * Assembles a statistic tile from a glass card holding an icon, a value and a caption in one
 * centred column. The labels themselves hold the texts, so the getters read them back from there.
 * The accent colours the value through its palette and the frame through frameColor; the frame is
 * the only thing this widget paints itself.
 */
#include "kit/stat_card.h"

#include "core/theme/theme.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal kFrameWidth = 1.5;
constexpr qreal kFrameRadius = 16.0;

void setTextColor(QLabel* label, const QColor& color)
{
    // The label's palette is copied and only WindowText changed, the role a QLabel draws its text
    // with, so its other colours stay.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QLabel* makeLabel(int size, int weight, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(AppTheme::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the label to the widgets beneath, so the text does not block a
    // click on the tile.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

StatCard::StatCard(QWidget* parent)
    : StatCard(QString(), QString(), QString(), std::nullopt, false, parent)
{
}

StatCard::StatCard(const QString& label, const QString& value, const QString& iconName,
                   std::optional<QColor> accent, bool highlighted, QWidget* parent)
    : QWidget(parent)
    , m_card(new GlassCard(this))
    , m_accent(accent)
    , m_highlighted(highlighted)
{
    auto* outer = new QVBoxLayout(this);
    // Without margins the card covers the whole tile, and the frame takes no layout space of its
    // own.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_card->setVariant(GlassVariant::base);
    m_card->setPadding(12, 14);
    m_card->setRadius(24);

    auto* column = m_card->contentLayout();
    column->setAlignment(Qt::AlignCenter);
    m_icon = new IconsaxIcon(iconName, 20, AppColors::textSecondary, m_card);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    m_value = makeLabel(22, 800, m_card);
    m_value->setObjectName(QStringLiteral("statValue"));
    m_value->setText(value);
    column->addWidget(m_value);
    column->addSpacing(4);
    m_label = makeLabel(11, 500, m_card);
    m_label->setObjectName(QStringLiteral("statLabel"));
    m_label->setWordWrap(true);
    m_label->setText(label);
    setTextColor(m_label, AppColors::textSecondary);
    column->addWidget(m_label);
    // This must come after m_value is made, because it colours that label; with no accent it
    // applies the default one.
    setAccentColor(accent);
}

void StatCard::setLabel(const QString& label)
{
    m_label->setText(label);
}

QString StatCard::label() const
{
    return m_label->text();
}

void StatCard::setValue(const QString& value)
{
    m_value->setText(value);
}

QString StatCard::value() const
{
    return m_value->text();
}

void StatCard::setIconName(const QString& name)
{
    m_icon->setName(name);
}

void StatCard::setAccentColor(std::optional<QColor> accent)
{
    // The member is set first because accentColor() reads it; the repaint is for the frame, which
    // uses the same colour.
    m_accent = accent;
    setTextColor(m_value, accentColor());
    update();
}

void StatCard::setHighlighted(bool highlighted)
{
    // Only a repaint is needed, since switching the frame on or off moves nothing in the layout.
    m_highlighted = highlighted;
    update();
}

QColor StatCard::defaultAccent()
{
    return AppColors::primary;
}

QColor StatCard::frameColor() const
{
    return AppColors::withOpacity(accentColor(), 0.6);
}

void StatCard::paintEvent(QPaintEvent*)
{
    if (!m_highlighted)
        return;
    // Drawn behind the card, whose 3% fill lets it show; the frame lies inside the bounds.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(frameColor(), kFrameWidth));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so half its width, 0.75, is taken off each side to keep it
    // within the bounds. The radius shrinks by the same amount: the path gets 15.25, and the
    // stroke's outer edge comes out at 16.
    const qreal inset = kFrameWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFrameRadius - inset,
                      kFrameRadius - inset);
}
