#include "kit/loading_overlay.h"

#include "core/state/startup_gate.h"
#include "core/theme/theme.h"
#include "kit/progress_ring.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Paints the veil and swallows the pointer so nothing under it reacts.
class Veil : public QWidget {
public:
    explicit Veil(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_NoMousePropagation);
        // The busy pointer is an animated cursor of some sixty frames read from the theme:
        // loaded once the first page is on screen, not in its way.
        StartupGate::run(this, [this] { setCursor(Qt::BusyCursor); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // In bands of rows: one translucent fill this tall is handed to the raster engine's
        // thread pool and waited for, which costs more than the fill.
        QPainter p(this);
        const QColor veil = AppColors::withOpacity(AppColors::background, 0.7);
        constexpr int kBand = 64;
        for (int y = 0; y < height(); y += kBand)
            p.fillRect(QRect(0, y, width(), qMin(kBand, height() - y)), veil);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

} // namespace

LoadingOverlay::LoadingOverlay(QWidget* parent)
    : LoadingOverlay(nullptr, false, parent)
{
}

LoadingOverlay::LoadingOverlay(QWidget* child, bool loading, QWidget* parent)
    : QWidget(parent)
    , m_holder(new QWidget(this))
    , m_veil(new Veil(this))
    , m_spinner(new ProgressRing(36, 4.0, AppColors::primary, m_veil))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_holder);
    auto* inner = new QVBoxLayout(m_holder);
    inner->setContentsMargins(0, 0, 0, 0);
    m_veil->hide();
    setChild(child);
    setLoading(loading);
}

void LoadingOverlay::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        m_holder->layout()->addWidget(child);
}

void LoadingOverlay::setLoading(bool loading)
{
    m_loading = loading;
    // The child sits in a holder of ours, so disabling the holder keeps the keyboard away
    // without touching the child's own enabled state.
    m_holder->setEnabled(!loading);
    m_veil->setVisible(loading);
    if (loading)
        m_veil->raise();
}

void LoadingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_veil->setGeometry(rect());
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                           s.height());
}
