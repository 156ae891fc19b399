#pragma once

#include <QWidget>

class ProviderContainer;
class GymApp;

// The application's one window: no system title bar (the application draws its own), resized
// from its edges, 1280 x 720 on the page colour at start.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kResizeMargin = 6;
    explicit MainWindow(QWidget* parent = nullptr);

    // Puts the application view in the window.
    void mount(GymApp* app);
    GymApp* app() const { return m_app; }

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    Qt::Edges edgesAt(const QPoint& p) const;
    GymApp* m_app = nullptr;
};
