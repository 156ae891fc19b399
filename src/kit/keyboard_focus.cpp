/*
 * Gives a field the keyboard whenever it is shown, and draws a ring around a widget the user
 * reached with Tab. The ring watches the whole application through one event filter: a Tab press
 * sets a flag, and the focus-in that follows uses it up and either rings the new widget or hides
 * the ring. Move, resize and paint events of the ringed widget then keep the ring around it. Both
 * filters only observe, so events still go on to their receivers.
 */
#include "kit/keyboard_focus.h"

#include "core/theme/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

// The stroke takes the outer 2 of the 3 pixels added on each side, which leaves 1 pixel clear
// between the ring and the widget.
constexpr int kRingGap = 3;
constexpr int kRingWidth = 2;
constexpr int kRingRadius = 10;

class FocusOnShowFilter : public QObject {
public:
    // The field is also the parent, so the filter is deleted together with it.
    explicit FocusOnShowFilter(QWidget* field)
        : QObject(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // After the show ends: the page shown with it may still be taking its place.
            QPointer<QWidget> field = static_cast<QWidget*>(watched);
            // With the field as context the call is dropped if the field is deleted first; the
            // checks inside cover a field hidden or disabled again by then.
            QTimer::singleShot(0, field, [field] {
                if (field && field->isVisible() && field->isEnabled())
                    field->setFocus(Qt::OtherFocusReason);
            });
        }
        return false;
    }
};

// Fields draw their own focused side.
bool showsItsOwnFocus(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    // A combo box that cannot be typed into is ringed like a button.
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

} // namespace

void focusOnShow(QWidget* field)
{
    if (field)
        new FocusOnShowFilter(field);
}

FocusRing::FocusRing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    qApp->removeEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !parentWidget() || w->window() != parentWidget()->window())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt hands the focus on with the Tab reason too when the focused widget hides: only a
        // Tab the user pressed rings.
        const bool byTab = m_tabPressed;
        // Used up by the first focus-in, so a second focus change during the same key press does
        // not ring.
        m_tabPressed = false;
        if (byTab && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
            !showsItsOwnFocus(w))
            ring(w);
        else
            drop();
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        m_tabPressed = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        break;
    }
    case QEvent::KeyRelease:
        m_tabPressed = false;
        break;
    case QEvent::FocusOut:
        if (watched == m_target)
            drop();
        break;
    case QEvent::MouseButtonPress:
        m_tabPressed = false;
        if (isVisible())
            drop();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
        // Scrolled or laid out anew: the ring goes with it.
        if (watched == m_target && isVisible())
            place();
        break;
    case QEvent::Hide:
        if (watched == m_target)
            drop();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::ring(QWidget* target)
{
    // Set before place(), which reads it.
    m_target = target;
    place();
    show();
    raise();
}

void FocusRing::drop()
{
    m_target = nullptr;
    hide();
}

void FocusRing::place()
{
    if (!m_target || !parentWidget())
        return;
    // A target of 100 x 30 at (20, 10) in the parent gives a ring of 106 x 36 at (17, 7). mapTo()
    // needs the parent to be an ancestor of the target.
    const QRect around = QRect(m_target->mapTo(parentWidget(), QPoint(0, 0)), m_target->size())
                             .adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap);
    if (around != geometry())
        setGeometry(around);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::primary, kRingWidth));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path is moved in by half the pen's width, 1 pixel, to
    // keep the stroke from being clipped at the widget's edge.
    const qreal half = kRingWidth / 2.0;
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRingRadius, kRingRadius);
}
