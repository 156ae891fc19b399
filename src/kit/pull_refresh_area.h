#pragma once

#include <QScrollArea>

class ProgressRing;

// A scroll area that refreshes when pulled down past its top: a mouse drag of kPullThreshold
// or more that starts at the top, or the wheel turned up there (half its turn counts as pull).
// One request per gesture and none while a refresh runs; the indicator, in the primary colour,
// shows until the owner ends the refresh with setRefreshing(false).
class PullRefreshArea : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPullThreshold = 80;
    explicit PullRefreshArea(QWidget* parent = nullptr);
    bool isRefreshing() const { return m_refreshing; }
    void setRefreshing(bool refreshing);
    ProgressRing* indicator() const { return m_indicator; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pulled(int distance);

    ProgressRing* m_indicator;
    bool m_refreshing = false;
    bool m_pressed = false;
    int m_pressY = 0;
    int m_wheelPull = 0;
};
