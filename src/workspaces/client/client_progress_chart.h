#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/client/client_progress_painters.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ArmedTimer;
class TimerSource;

// A chart surface: remembers where the pointer is (hover, press, drag) and paints a fresh
// painter for it on every change. A touch ending clears the pointer 2 s later; those delays
// are never cancelled, so an earlier one also clears a later touch.
class InteractiveChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClearMs = 2000;
    using PainterMaker = std::function<std::unique_ptr<ProgressChartPainter>(std::optional<QPointF>)>;

    InteractiveChart(qreal height, PainterMaker maker, std::shared_ptr<TimerSource> timers,
                     QWidget* parent = nullptr);
    ~InteractiveChart() override;

    std::optional<QPointF> pointerPosition() const { return m_pointer; }
    void setPointerPosition(std::optional<QPointF> position);
    // One repaint into p over the chart's size (what paintEvent draws).
    void paintChart(QPainter& p);
    // How often the base layer was drawn anew (the rest reused it).
    int baseRenders() const { return m_baseRenders; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void scheduleClear();

    PainterMaker m_maker;
    std::shared_ptr<TimerSource> m_timers;
    std::optional<QPointF> m_pointer;
    std::vector<std::unique_ptr<ArmedTimer>> m_delays;
    QImage m_base;
    QByteArray m_baseKey;
    int m_baseRenders = 0;
    bool m_pressed = false;
};

// The small legend entry under the strength overview: a 10 x 3 bar and a grey label.
QWidget* makeChartLegend(const QString& label, const QColor& color, QWidget* parent = nullptr);

// The charts' delays; tests hand in manual timers.
extern const Provider<TimerSource> progressChartTimersProvider;
