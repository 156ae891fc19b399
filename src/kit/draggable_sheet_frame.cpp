/*
 * Holds a sheet's height as a fraction of the area around it and changes it by mouse drags on the
 * grab strip. The event filter turns press, move and release into beginDrag, dragTo and endDrag.
 * dragTo passes the new value to setFraction, which clamps it and has the sheet lay out again, and
 * sizeHint turns the fraction into pixels. The unclamped value is kept beside it for endDrag to
 * judge.
 */
#include "kit/draggable_sheet_frame.h"

#include "kit/app_overlay.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Below min by more than this part of the window, a released drag closes the sheet.
constexpr double kDraggableSheetCloseSlack = 0.1;
} // namespace

// min must not be greater than max, as std::clamp requires here and in setFraction.
DraggableSheetFrame::DraggableSheetFrame(double initial, double min, double max, QWidget* parent)
    : QWidget(parent)
    , m_fraction(std::clamp(initial, min, max))
    , m_min(min)
    , m_max(max)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_grab = new QWidget(this);
    m_grab->setObjectName(QStringLiteral("sheetGrabZone"));
    m_grab->setCursor(Qt::SizeVerCursor);
    auto* grabRow = new QVBoxLayout(m_grab);
    grabRow->setContentsMargins(0, 10, 0, 6);
    grabRow->addWidget(new SheetDragHandle(m_grab), 0, Qt::AlignHCenter);
    m_grab->installEventFilter(this);
    col->addWidget(m_grab);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    col->addLayout(m_body, 1);
}

int DraggableSheetFrame::areaHeight() const
{
    if (AppSheet* sheet = AppSheet::of(const_cast<DraggableSheetFrame*>(this)))
        if (sheet->height() > 0)
            return sheet->height();
    // Used outside a sheet or while the sheet has no height yet; 800 serves when the frame is
    // itself the window.
    const QWidget* w = window();
    return w && w != this ? w->height() : 800;
}

QSize DraggableSheetFrame::sizeHint() const
{
    if (!m_draggable)
        return QWidget::sizeHint();
    const int width = QWidget::sizeHint().width();
    // In an area 900 high, a fraction of 0.5 asks for 450 pixels, while 0.05 would give 45 and is
    // raised to 80.
    return {width, std::max(80, int(areaHeight() * m_fraction))};
}

QSize DraggableSheetFrame::minimumSizeHint() const
{
    if (!m_draggable)
        return QWidget::minimumSizeHint();
    return {QWidget::minimumSizeHint().width(), 80};
}

void DraggableSheetFrame::setFraction(double fraction)
{
    const double clamped = std::clamp(fraction, m_min, m_max);
    // Pulling on beyond a stop ends here, with no relayout and no signal.
    if (qFuzzyCompare(clamped, m_fraction))
        return;
    m_fraction = clamped;
    updateGeometry();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
    Q_EMIT fractionChanged(m_fraction);
}

void DraggableSheetFrame::setDraggable(bool draggable)
{
    if (draggable == m_draggable)
        return;
    m_draggable = draggable;
    // A drag under way is dropped without endDrag, so this switch cannot close the sheet.
    m_dragging = false;
    m_grab->setVisible(draggable);
    updateGeometry();
}

void DraggableSheetFrame::beginDrag()
{
    if (!m_draggable)
        return;
    m_dragging = true;
    m_dragStart = m_fraction;
    m_dragRaw = m_fraction;
}

void DraggableSheetFrame::dragTo(qreal dy)
{
    if (!m_dragging)
        return;
    const int h = std::max(1, areaHeight());
    // Down is positive and shrinks the sheet: from 0.5 in an area of 800, 80 pixels down gives
    // 0.4. Counting from the start of the drag keeps rounding from adding up.
    m_dragRaw = m_dragStart - dy / h;
    setFraction(m_dragRaw);
}

void DraggableSheetFrame::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // With min at 0.3, a release at 0.25 leaves the sheet at 0.3, and one at 0.15 closes it.
    if (m_dragRaw < m_min - kDraggableSheetCloseSlack)
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
}

bool DraggableSheetFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grab) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Global, because the strip itself moves as the sheet changes height and local
            // positions would shift with it.
            m_pressY = e->globalPosition().y();
            beginDrag();
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                dragTo(static_cast<QMouseEvent*>(event)->globalPosition().y() - m_pressY);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            endDrag();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
