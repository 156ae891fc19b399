/*
 * Provides a window's title bar from plain widgets: a name, an account text and three buttons
 * painted by hand. The bar learns which window it serves when it is shown, and until then its
 * buttons and dragging have nothing to act on. It watches that window through an event filter, and
 * sync() copies the window's maximised state into the middle button's icon and label. Clicks act
 * on the window itself, so the window's own state remains the reference and the button follows it.
 */
#include "app/custom_title_bar.h"

#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {
const QColor kCloseHover = AppColors::error;
} // namespace

// Without a hover colour the button falls back to the faint white of hoverColour(). It takes no
// keyboard focus, so using it leaves the focus where it was, and as it paints no text the label
// serves as accessible name and tooltip.
WindowButton::WindowButton(Icon icon, const QString& label, std::optional<QColor> hover,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_hover(std::move(hover))
{
    setFixedSize(46, 32);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setToolTip(label);
}

// Icon and label change together, so the tooltip and screen readers name the action the new glyph
// stands for.
void WindowButton::setIcon(Icon icon, const QString& label)
{
    m_icon = icon;
    setAccessibleName(label);
    setToolTip(label);
    update();
}

QColor WindowButton::hoverColour() const
{
    return m_hover.value_or(AppColors::white(0.08));
}

void WindowButton::enterEvent(QEnterEvent*)
{
    m_over = true;
    update();
}

void WindowButton::leaveEvent(QEvent*)
{
    m_over = false;
    update();
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed state fills the background too, even when no enter event has set m_over.
    if (m_over || isDown())
        p.fillRect(rect(), hoverColour());
    p.setPen(QPen(AppColors::text, 1.2));
    p.setBrush(Qt::NoBrush);
    // Centred in the button: at 46 x 32 it spans x 18 to 28 and y 11 to 21.
    const QRectF box(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10);   // a 14 px glyph's body
    switch (m_icon) {
    case Icon::minimise:
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case Icon::maximise:
        p.drawRect(box);
        break;
    case Icon::restore:
        // The front square covers (18, 13) to (26, 21). The line after it draws only the part of
        // the back square that shows, from (20, 13) round the top right to (26, 19), so no stroke
        // crosses the front one.
        p.drawRect(box.adjusted(0, 2, -2, 0));
        p.drawPolyline(QPolygonF{QPointF(box.left() + 2, box.top() + 2), QPointF(box.left() + 2, box.top()),
                                 QPointF(box.right(), box.top()), QPointF(box.right(), box.bottom() - 2),
                                 QPointF(box.right() - 2, box.bottom() - 2)});
        break;
    case Icon::close:
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
}

CustomTitleBar::CustomTitleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customTitleBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* name = new QLabel(QStringLiteral("Corvanta"), this);
    name->setObjectName(QStringLiteral("titleBarName"));
    QFont font = AppTheme::font(12, 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    name->setFont(font);
    StyledText::setColour(name, AppColors::primary);
    // Presses on the text reach the bar beneath, so the window can be dragged by its name as well.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addSpacing(12);
    row->addWidget(name);
    row->addStretch(1);
    // Who is signed in, and at which gym; empty and hidden while nobody is.
    m_account = new QLabel(this);
    m_account->setObjectName(QStringLiteral("titleBarAccount"));
    m_account->setFont(AppTheme::font(12, 500));
    StyledText::setColour(m_account, AppColors::textSecondary);
    m_account->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_account->hide();
    row->addWidget(m_account);
    row->addSpacing(16);
    m_minimise = new WindowButton(WindowButton::Icon::minimise, QStringLiteral("Riduci"), {}, this);
    m_maximise = new WindowButton(WindowButton::Icon::maximise, QStringLiteral("Ingrandisci"), {}, this);
    m_close = new WindowButton(WindowButton::Icon::close, QStringLiteral("Chiudi"), kCloseHover, this);
    m_minimise->setObjectName(QStringLiteral("minimiseButton"));
    m_maximise->setObjectName(QStringLiteral("maximiseButton"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(m_minimise);
    row->addWidget(m_maximise);
    row->addWidget(m_close);
    // m_window is looked up at the click, not captured here, because the window is only known once
    // the bar is shown.
    connect(m_minimise, &QAbstractButton::clicked, this, [this] {
        if (m_window)
            m_window->showMinimized();
    });
    connect(m_maximise, &QAbstractButton::clicked, this, &CustomTitleBar::toggleMaximise);
    // close() sends the window a close event, so the window can still refuse.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_window)
            m_window->close();
    });
}

// The label is the only store of the text; an empty string hides it.
void CustomTitleBar::setAccount(const QString& text)
{
    m_account->setText(text);
    m_account->setVisible(!text.isEmpty());
}

QString CustomTitleBar::account() const
{
    return m_account->text();
}

// The top-level window can differ between shows if the bar is reparented, so the filter moves from
// the old window to the new one.
void CustomTitleBar::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    QWidget* w = window();
    if (w != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = w;
        m_window->installEventFilter(this);
    }
    // The window may already be maximised, with no state change left for the filter to see.
    sync();
}

bool CustomTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // Maximising or restoring from elsewhere (the system, a shortcut) moves the button too.
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        sync();
    // The base class does not consume the event, so the window still handles its own state change.
    return QWidget::eventFilter(watched, event);
}

void CustomTitleBar::sync()
{
    const bool now = m_window && m_window->isMaximized();
    // Several paths lead here for one change; after the first, the others stop at this test
    // without a repaint.
    if (now == m_maximised)
        return;
    m_maximised = now;
    m_maximise->setIcon(now ? WindowButton::Icon::restore : WindowButton::Icon::maximise,
                        now ? QStringLiteral("Ripristina") : QStringLiteral("Ingrandisci"));
}

void CustomTitleBar::toggleMaximise()
{
    if (!m_window)
        return;
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
    sync();
}

void CustomTitleBar::mousePressEvent(QMouseEvent* e)
{
    // windowHandle() is null until the window has a native counterpart. Other buttons take the
    // default handling.
    if (e->button() == Qt::LeftButton && m_window && m_window->windowHandle()) {
        // The empty parts of the bar drag the window as its system title bar would.
        m_window->windowHandle()->startSystemMove();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    // QWidget's default treats a double click as another press, so it comes back to
    // mousePressEvent() and does not maximise.
    QWidget::mouseDoubleClickEvent(e);
}

// Fills the whole bar; the child widgets are painted on top afterwards.
void CustomTitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}
