/*
 * Draws a rounded button by hand and keeps everything that depends on its settings in step. The
 * setters store their value and call refresh(), which works out the enabled state, cursor, spinner
 * and size from the fields; paintEvent() then draws from the same fields. A click goes through
 * QAbstractButton::clicked to runAction(). Width is measured in contentWidth() and again in
 * paintEvent(), so a change to the icon size, gap or padding has to hold in both.
 */
#include "kit/primary_button.h"

#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"

#include <QEvent>
#include <QPainter>

namespace {
const QColor kDisabledContent = AppColors::grey600;
constexpr int kPadH = 20;
constexpr int kPadV = 15;
constexpr int kLabelSize = 16;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
constexpr int kSpinnerSize = 20;
} // namespace

PrimaryButton::PrimaryButton(QWidget* parent)
    : PrimaryButton(QString(), {}, parent)
{
}

// The spinner is made in the initialiser list because setFont() can deliver a FontChange at once,
// and changeEvent() then runs refresh(), which uses it.
PrimaryButton::PrimaryButton(const QString& label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
    , m_spinner(new ProgressRing(kSpinnerSize, 2.0, kDisabledContent, this))
{
    setText(label);
    setFont(AppTheme::font(kLabelSize, 700));
    setAttribute(Qt::WA_Hover);
    m_spinner->hide();
    connect(this, &QAbstractButton::clicked, this, &PrimaryButton::runAction);
    refresh();
}

void PrimaryButton::setLabel(const QString& label)
{
    setText(label);
    refresh();
}

void PrimaryButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    refresh();
}

void PrimaryButton::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    refresh();
}

void PrimaryButton::setIconName(const QString& name)
{
    m_iconName = name;
    refresh();
}

// An invalid colour, such as QColor(), gives the spinner the content colour again.
void PrimaryButton::setSpinnerColor(const QColor& colour)
{
    m_spinnerColor = colour;
    refresh();
}

void PrimaryButton::setFullWidth(bool fullWidth)
{
    m_fullWidth = fullWidth;
    refresh();
}

// The fill at rest; paintEvent() picks the pressed shade itself.
QColor PrimaryButton::backgroundColor() const
{
    return isEnabled() ? AppColors::primary : AppColors::white(0.06);
}

QColor PrimaryButton::contentColor() const
{
    return isEnabled() ? AppColors::onPrimary : kDisabledContent;
}

// Enabling comes first, since the cursor and contentColor() read isEnabled(). That also answers
// false under a disabled parent, whatever is set here. An enabled state set from outside lasts
// only until the next refresh.
void PrimaryButton::refresh()
{
    setEnabled(m_action && !m_loading);
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_spinner->setVisible(m_loading);
    m_spinner->setColor(m_spinnerColor.isValid() ? m_spinnerColor : contentColor());
    const QSize hint = sizeHint();
    setFixedHeight(hint.height());
    if (m_fullWidth) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Undoes an earlier setFixedWidth(), which sets both the minimum and the maximum.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedWidth(hint.width());
    }
    updateGeometry();
    update();
}

void PrimaryButton::runAction()
{
    if (!m_action || m_loading)
        return;
    // Copied: the action may replace itself or close the screen holding the button.
    const auto action = m_action;
    // Nothing may touch the members after this call, as the button may be gone by then.
    action();
}

// While loading the label and icon don't count, so a button that is not full width shrinks to 20 +
// 2 * 20 = 60 pixels.
int PrimaryButton::contentWidth() const
{
    if (m_loading)
        return kSpinnerSize;
    int w = fontMetrics().horizontalAdvance(text());
    if (!m_iconName.isEmpty() || !icon().isNull())
        w += kIconSize + kIconGap;
    return w;
}

QSize PrimaryButton::sizeHint() const
{
    // The spinner's size is a lower bound in both states, so loading never changes the height: a
    // 19 pixel font gives 20 + 2 * 15 = 50 either way.
    const int contentHeight = qMax(fontMetrics().height(), kSpinnerSize);
    return {contentWidth() + 2 * kPadH, contentHeight + 2 * kPadV};
}

// Room for the padding and spinner only, so a full-width button can get narrower than its label,
// which is then elided.
QSize PrimaryButton::minimumSizeHint() const
{
    return {2 * kPadH + kSpinnerSize, sizeHint().height()};
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() && isDown() ? AppColors::primaryHover : backgroundColor());
    p.drawRoundedRect(QRectF(rect()), AppTheme::buttonRadius, AppTheme::buttonRadius);
    if (m_loading)
        return; // the spinner child shows instead
    const QColor content = contentColor();
    const QRect inner = rect().adjusted(kPadH, 0, -kPadH, 0);
    const bool withIcon = !m_iconName.isEmpty() || !icon().isNull();
    // The icon keeps its room and the text gives way. In a 200 pixel button the inner width is
    // 160, leaving at most 134 for text beside an icon. A 100 pixel label makes a row of 126, so
    // the icon starts at 20 + 17 = 37 and the text at 63.
    const int textWidth = qMin(fontMetrics().horizontalAdvance(text()),
                               inner.width() - (withIcon ? kIconSize + kIconGap : 0));
    const int rowWidth = textWidth + (withIcon ? kIconSize + kIconGap : 0);
    int x = inner.left() + qMax(0, (inner.width() - rowWidth) / 2);
    if (withIcon) {
        const QPointF topLeft(x, (height() - kIconSize) / 2.0);
        if (!m_iconName.isEmpty())
            IconsaxIcon::paint(p, topLeft, m_iconName, kIconSize, content);
        else
            icon().paint(&p, QRect(topLeft.toPoint(), QSize(kIconSize, kIconSize)));
        x += kIconSize + kIconGap;
    }
    p.setPen(content);
    const QString shown = fontMetrics().horizontalAdvance(text()) <= textWidth
                              ? text()
                              : fontMetrics().elidedText(text(), Qt::ElideRight, textWidth);
    p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void PrimaryButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // No layout holds the spinner, so it is centred again on each resize.
    m_spinner->setGeometry((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2,
                           kSpinnerSize, kSpinnerSize);
}

// A new font changes the measured size, hence the full refresh. An enabled change only recolours
// the spinner, because refresh() itself calls setEnabled() and comes through here halfway through
// its work.
void PrimaryButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A disabled parent greys the button as its own state does.
    if (event->type() == QEvent::EnabledChange)
        m_spinner->setColor(m_spinnerColor.isValid() ? m_spinnerColor : contentColor());
    else if (event->type() == QEvent::FontChange)
        refresh();
}
