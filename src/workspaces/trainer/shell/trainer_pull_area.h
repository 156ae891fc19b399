#pragma once

#include <QScrollArea>

// A scrolling area that can be pulled down to refresh with a mouse: dragging down by 64 or
// more while at the top, or turning the wheel up there, asks for a refresh (once per gesture,
// none while one runs).
class TrainerPullArea : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 64;
    explicit TrainerPullArea(QWidget* parent = nullptr);
    bool isRefreshing() const { return m_refreshing; }
    // The owner ends the refresh when its new data has been read.
    void endRefresh();
    void beginRefresh();

Q_SIGNALS:
    void refreshRequested();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    bool m_refreshing = false;
    bool m_dragging = false;
    qreal m_pressY = 0;
};
