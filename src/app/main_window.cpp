/*
 * Builds a frameless top-level window and gives it back the resizing that a system frame would
 * offer. edgesAt turns a point in window coordinates into the set of edges it is near; event picks
 * the cursor from that set and mousePressEvent starts the resize with it, so the cursor shown and
 * the drag begun follow one rule.
 */
#include "app/main_window.h"

#include "app/gym_app.h"
#include "core/theme/theme.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Corvanta"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);
    // Without tracking, moves arrive only while a button is held, and hovering an edge would not
    // change the cursor.
    setMouseTracking(true);
    setMinimumSize(360, 480);
    resize(1280, 720);
    auto* layout = new QVBoxLayout(this);
    // A thin rim of the page colour is left to the window itself, for resizing.
    layout->setContentsMargins(4, 4, 4, 4);
}

void MainWindow::mount(GymApp* app)
{
    m_app = app;
    // The layout reparents the view to this window, which then deletes it with its other children.
    layout()->addWidget(app);
}

Qt::Edges MainWindow::edgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen())
        return edges;
    // At 1280 x 720 the point (3, 716) gives left and bottom: 3 <= 6 and 716 >= 714.
    if (p.x() <= kResizeMargin)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (p.y() <= kResizeMargin)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool MainWindow::event(QEvent* e)
{
    // The edges of a window without a system frame resize it, as a framed one would.
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::HoverMove) {
        const QPoint p = mapFromGlobal(QCursor::pos());
        const Qt::Edges edges = edgesAt(p);
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
    return QWidget::event(e);
}

void MainWindow::mousePressEvent(QMouseEvent* e)
{
    const Qt::Edges edges = edgesAt(e->position().toPoint());
    // windowHandle() is null until the native window exists, and only that window can start a
    // system resize.
    if (e->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(e);
}
