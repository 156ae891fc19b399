/*
 * Draws a progress chart that follows the pointer, and builds the legend for such charts. Mouse
 * events only change the stored pointer position; each change triggers a repaint, for which the
 * maker supplies a new painter. The costly base is cached as an image under the painter's key, and
 * the pointer layer is drawn fresh on top.
 */
#include "workspaces/client/client_progress_chart.h"

#include "core/platform/provider_container.h"
#include "core/theme/client_progress_palette.h"
#include "features/live/websocket_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

const Provider<TimerSource> progressChartTimersProvider{
    QStringLiteral("progressChartTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

InteractiveChart::InteractiveChart(qreal height, PainterMaker maker,
                                   std::shared_ptr<TimerSource> timers, QWidget* parent)
    : QWidget(parent)
    , m_maker(std::move(maker))
    , m_timers(std::move(timers))
{
    setFixedHeight(int(height));
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

InteractiveChart::~InteractiveChart() = default;

void InteractiveChart::setPointerPosition(std::optional<QPointF> position)
{
    // An unchanged position causes no repaint.
    if (position == m_pointer)
        return;
    m_pointer = position;
    update();
}

void InteractiveChart::paintChart(QPainter& p)
{
    const std::unique_ptr<ProgressChartPainter> painter = m_maker(m_pointer);
    if (!painter)
        return;
    const QSizeF size = QSizeF(this->size());
    const QByteArray key = painter->baseKey();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The cache is sized in device pixels: a 300 by 180 chart at a ratio of 1.5 needs 450 by 270.
    const QSize pixels = (size * dpr).toSize();
    // An empty key opts out of caching, so the base is redrawn on every paint.
    if (key.isEmpty()) {
        painter->paintBase(p, size);
    } else {
        // Either a new key or a new pixel size makes the cached base stale; moving the pointer
        // alone leaves it valid as long as the key stays the same.
        if (key != m_baseKey || m_base.size() != pixels) {
            m_base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so paintBase can draw in the same logical coordinates
            // as on the widget.
            m_base.setDevicePixelRatio(dpr);
            m_base.fill(Qt::transparent);
            QPainter bp(&m_base);
            painter->paintBase(bp, size);
            m_baseKey = key;
            ++m_baseRenders;
        }
        p.drawImage(QPointF(0, 0), m_base);
    }
    painter->paintPointer(p, size);
}

void InteractiveChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChart(p);
}

void InteractiveChart::mousePressEvent(QMouseEvent* e)
{
    m_pressed = true;
    setPointerPosition(e->position());
}

void InteractiveChart::mouseMoveEvent(QMouseEvent* e)
{
    // Hover and drag updates alike follow the pointer.
    setPointerPosition(e->position());
}

void InteractiveChart::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
    scheduleClear();
}

void InteractiveChart::leaveEvent(QEvent*)
{
    // During a press the position stays when the pointer leaves; the release then clears it after
    // a delay.
    if (!m_pressed)
        setPointerPosition(std::nullopt);
}

void InteractiveChart::scheduleClear()
{
    // Without a timer source the position stays until a later move, press or leave changes it.
    if (!m_timers)
        return;
    // Owned by the chart: a delay dies with it, so none fires on a chart that is gone.
    m_delays.push_back(m_timers->singleShot(std::chrono::milliseconds(kClearMs),
                                            [this] { setPointerPosition(std::nullopt); }));
}

namespace {

class ChartLegendBar : public QWidget {
public:
    explicit ChartLegendBar(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(10, 3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(rect(), 2, 2);
    }

private:
    QColor m_color;
};

} // namespace

// The bar and label belong to the returned widget, which belongs to parent; with a null parent the
// caller owns it.
QWidget* makeChartLegend(const QString& label, const QColor& color, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("chartLegend"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new ChartLegendBar(color, w), 0, Qt::AlignVCenter);
    auto* text = new QLabel(label, w);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; background: transparent;")
                            .arg(ClientProgressPalette::legendText.name()));
    row->addWidget(text);
    return w;
}
