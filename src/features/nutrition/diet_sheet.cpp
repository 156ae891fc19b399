/*
 * Opens content in a bottom sheet whose height is a fraction of the sheet around it, and draws the
 * step bar of the wizards. showDietSheet wraps the content in a frame and waits for the sheet to
 * end; closeDietSheet finds that sheet from a widget inside it and ends it with a value. While it
 * is open, drags on the handle reach the frame through its event filter, become a clamped fraction
 * and move the panel at once.
 */
#include "features/nutrition/diet_sheet.h"

#include "core/theme/theme.h"
#include "features/nutrition/diet_figures.h"
#include "kit/app_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

// minimum must not exceed maximum, as std::clamp needs, and content must not be null because it is
// reparented here.
DietSheetFrame::DietSheetFrame(QWidget* content, double initial, double minimum, double maximum,
                               QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_handle(new SheetDragHandle(this))
    , m_fraction(std::clamp(initial, minimum, maximum))
    , m_min(minimum)
    , m_max(maximum)
{
    setObjectName(QStringLiteral("dietSheetFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(8);
    m_handle->setObjectName(QStringLiteral("dietSheetHandle"));
    m_handle->setCursor(Qt::SizeVerCursor);
    m_handle->installEventFilter(this);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);
    content->setParent(this);
    column->addWidget(content, 1);
}

int DietSheetFrame::windowHeight() const
{
    // Without a sheet this is the top-level ancestor, or the frame itself while it has no parent.
    const QWidget* w = window();
    if (AppSheet* sheet = AppSheet::of(const_cast<DietSheetFrame*>(this)))
        return sheet->height();
    return w ? w->height() : 0;
}

QSize DietSheetFrame::sizeHint() const
{
    return {480, std::max(80, int(windowHeight() * m_fraction))};
}

void DietSheetFrame::setFraction(double fraction)
{
    m_fraction = std::clamp(fraction, m_min, m_max);
    follow();
}

void DietSheetFrame::follow()
{
    updateGeometry();
    // The sheet's panel is this frame's parent: keep it on the bottom edge at the new height.
    AppSheet* sheet = AppSheet::of(this);
    QWidget* panel = parentWidget();
    // With no panel between frame and sheet, moving the parent would move the whole sheet, so only
    // the size hint changes.
    if (!sheet || !panel || panel == sheet)
        return;
    // Same formula as sizeHint, so layout and manual placement agree: a sheet 800 high at 0.75
    // gives a panel of 600 with its top at 200.
    const int h = std::max(80, int(sheet->height() * m_fraction));
    const QRect g = panel->geometry();
    panel->setGeometry(g.x(), sheet->height() - h, g.width(), h);
}

bool DietSheetFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle) {
        const int total = std::max(1, windowHeight());
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_dragging = true;
            // Global coordinates, because the handle moves with the panel and local ones would
            // shift during the drag.
            m_pressY = e->globalPosition().toPoint().y();
            m_pressFraction = m_fraction;
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                auto* e = static_cast<QMouseEvent*>(event);
                const int dy = e->globalPosition().toPoint().y() - m_pressY;
                // Measured from the press, not the last move: at height 800, pressing at 0.5 and
                // dragging up 80 gives 0.5 + 0.1 = 0.6.
                setFraction(m_pressFraction - double(dy) / total);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<QVariant> showDietSheet(QWidget* context, QWidget* content, double initial,
                                    double minimum, double maximum)
{
    auto* frame = new DietSheetFrame(content, initial, minimum, maximum);
    SheetOptions options;
    options.isScrollControlled = true;
    // Nothing after the wait touches frame or content, so the sheet may delete them on closing.
    const QVariant result = co_await showAppBottomSheet(context, frame, AppColors::surface, options);
    co_return result;
}

bool closeDietSheet(QWidget* widget, const QVariant& result)
{
    AppSheet* sheet = AppSheet::of(widget);
    if (!sheet)
        return false;
    sheet->close(result);
    return true;
}

OnboardingStepBar::OnboardingStepBar(int current, int total, QWidget* parent)
    : QWidget(parent)
    , m_current(current)
    , m_total(std::max(0, total))
{
    setObjectName(QStringLiteral("onboardingStepBar"));
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingStepBar::setCurrent(int current)
{
    m_current = current;
    update();
}

QList<QRectF> OnboardingStepBar::segments() const
{
    QList<QRectF> out;
    if (m_total <= 0)
        return out;
    const double each = double(width()) / m_total;
    // Width 200 with 4 steps gives 50 each: bars 46 wide at x = 2, 52, 102 and 152, with gaps of
    // 4.
    for (int i = 0; i < m_total; ++i)
        out.append(QRectF(i * each + 2, 0, std::max(0.0, each - 4), 4));
    return out;
}

void OnboardingStepBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<QRectF> rects = segments();
    for (int i = 0; i < rects.size(); ++i) {
        p.setBrush(dietfig::stepLit(i, m_current) ? AppColors::primary : AppColors::white(0.1));
        p.drawRoundedRect(rects.at(i), 2, 2);
    }
}
