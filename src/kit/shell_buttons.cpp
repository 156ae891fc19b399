/*
 * Offers a shell's round buttons in two forms: a bar that holds several, and a single circle that
 * floats over the content. Both hand the shell to the entry's action on a mouse release, and both
 * give the badge source a callback that takes the count. The bar builds its buttons from plain
 * widgets and watches them through one event filter, while the floating button paints its glyph
 * and badge itself. The callbacks hold guarded pointers, so a count that arrives after its widget
 * is gone is dropped.
 */
#include "kit/shell_buttons.h"

#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Stays hidden until a positive count arrives. The object name is derived from the button's, so
// that must be set before this is called. At the minimum 16 by 16 the 8-pixel radius makes a
// circle; longer numbers widen it into a pill.
QLabel* shellTopBarBadge(QWidget* button)
{
    auto* badge = new QLabel(button);
    badge->setObjectName(button->objectName() + QStringLiteral("Badge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 9px;"
                                        " font-weight: 700; border-radius: 8px; padding: 0 3px;")
                             .arg(AppColors::error.name()));
    badge->setMinimumSize(16, 16);
    badge->hide();
    return badge;
}

} // namespace

// ---- top bar

ShellTopBar::ShellTopBar(ProviderContainer& container, const ShellTopBarLook& look,
                         const QList<ShellButtonEntry>& buttons, QWidget* shell)
    : QWidget(shell)
    , m_shell(shell)
{
    setObjectName(look.objectName);
    setFixedHeight(look.height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    if (look.logo)
        row->addWidget(look.logo(this));
    row->addStretch();
    // Centres the glyph; an odd remainder goes to the right and bottom: (36 - 19) / 2 = 8, leaving
    // 9 on the far side.
    const int inset = (look.buttonSize - look.glyphSize) / 2;
    for (const ShellButtonEntry& entry : buttons) {
        if (!m_buttons.isEmpty())
            row->addSpacing(8);
        auto* button = new QWidget(this);
        button->setObjectName(entry.objectName);
        button->setFixedSize(look.buttonSize, look.buttonSize);
        button->setCursor(Qt::PointingHandCursor);
        if (look.buttonFillAlpha > 0) {
            // A plain QWidget paints a style sheet background only with this attribute. The rule
            // names the button by its object name, so the fill does not spread to the glyph and
            // badge inside.
            button->setAttribute(Qt::WA_StyledBackground);
            button->setStyleSheet(
                QStringLiteral("QWidget#%1 { background: %2; border-radius: %3px; }")
                    .arg(entry.objectName,
                         AppColors::white(look.buttonFillAlpha).name(QColor::HexArgb))
                    .arg(look.buttonSize / 2));
        }
        auto* glyph =
            new IconsaxIcon(entry.icon, look.glyphSize, AppColors::white(look.glyphAlpha), button);
        glyph->move(inset, inset);
        QLabel* badge = shellTopBarBadge(button);
        button->installEventFilter(this);
        row->addWidget(button);
        // The two lists run in parallel: eventFilter finds a button's action by its index, so an
        // entry without a badge must be appended here too, before the loop moves on.
        m_buttons << button;
        m_actions << entry.action;
        if (!entry.badge)
            continue;
        // Counts in full here, at the button's top-right corner.
        QPointer<QLabel> guard(badge);
        entry.badge(container, badge, [guard](qint64 count) {
            if (!guard)
                return;
            guard->setVisible(count > 0);
            // Text, size, then place: the position depends on the final width. A badge 16 wide on
            // a button 36 wide lands at x = 20.
            guard->setText(QString::number(count));
            guard->adjustSize();
            guard->move(guard->parentWidget()->width() - guard->width(), 0);
        });
    }
}

bool ShellTopBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const int i = int(m_buttons.indexOf(static_cast<QWidget*>(watched)));
        // An entry with an empty action lets the release go on to the base class.
        if (i >= 0 && m_actions.at(i)) {
            m_actions.at(i)(m_shell);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- floating button

ShellFloatingButton::ShellFloatingButton(ProviderContainer& container,
                                         const ShellButtonEntry& entry, const QColor& fill,
                                         QWidget* shell)
    : QWidget(shell)
    , m_icon(entry.icon)
    , m_fill(fill)
    , m_action(entry.action)
    , m_shell(shell)
{
    setObjectName(entry.objectName);
    // The circle at (0, 6), room above and at the right for the badge outside it.
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    if (!entry.badge)
        return;
    QPointer<ShellFloatingButton> self = this;
    entry.badge(container, this, [self](qint64 count) {
        if (!self)
            return;
        // Kept as received; badge() makes the text from it at each paint.
        self->m_count = count;
        self->update();
    });
}

void ShellFloatingButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 6, 38, 38);
    p.setPen(QPen(AppColors::white(0.08), 0.5));
    p.setBrush(AppColors::withOpacity(m_fill, 0.85));
    p.drawEllipse(circle);
    // Half of the 19-pixel glyph, 9.5, is taken from the centre to get its top-left corner.
    IconsaxIcon::paint(p, circle.center() - QPointF(9.5, 9.5), m_icon, 19, AppColors::white(0.55));
    const std::optional<QString> text = badge();
    if (!text)
        return;
    const QFont font = AppTheme::font(9, 700);
    // At least as wide as high, so one digit sits in a circle: text 6 wide gives 14, raised to 18,
    // while text 14 wide gives a pill of 22.
    const qreal w = std::max<qreal>(18, QFontMetricsF(font).horizontalAdvance(*text) + 8);
    const QRectF r(width() - w, 0, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::error);
    p.drawRoundedRect(r, 9, 9);
    p.setFont(font);
    p.setPen(AppColors::onPrimary);
    p.drawText(r, Qt::AlignCenter, *text);
}

// Runs on a left release inside the widget's rectangle; dragging off before letting go cancels the
// tap.
void ShellFloatingButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_action && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_action(m_shell);
}

void ShellFloatingButton::placeTopRight(const QList<ShellFloatingButton*>& rightToLeft, int width)
{
    // x is the left edge of the circle, which is also the widget's. In an area 400 wide the first
    // goes to 346, its circle ending at 384, and the next to 300; that widget ends at 344, so its
    // badge stays clear of the first.
    int x = width - 16 - 38;
    for (ShellFloatingButton* button : rightToLeft) {
        // The circle starts 6 below the widget's top, so the widget sits at 6 for the circle to
        // sit at 12.
        button->move(x, 12 - 6);
        button->raise();
        x -= 8 + 38;
    }
}
