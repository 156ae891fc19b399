#pragma once

#include "app/main_window.h"
#include "support/demo_backend.h"
#include "support/test_app.h"

#include <QSize>
#include <QString>
#include <QWidget>

class GymApp;
class OverlayHost;
class AppSheet;

namespace testutil {

// The whole application in its frameless window at a real size, against the shipped demo
// data: what a user of one of the demo accounts meets.
class AppWindow {
public:
    explicit AppWindow(QSize size = QSize(1280, 720));
    ~AppWindow();

    // Restores username's stored session, starts the application and waits for its home,
    // its first reads answered; false when it did not get there.
    bool startAs(const char* username);
    // Starts the application signed out; true once the login page shows.
    bool startSignedOut();
    // Starts the application signed out and signs username in through the login form.
    bool startAndSignInThroughTheForm(const char* username);

    // The window at width x height, laid out.
    void resize(int width, int height);
    QString location() const;
    // Goes to location and waits until it shows and its reads are answered.
    bool go(const QString& location);
    bool push(const QString& location);
    // No load running, nothing in flight, and no new request for several turns of the loop.
    bool settle(int timeoutMs = 20000);

    OverlayHost* overlay() const;
    // The open sheets, the newest last.
    QList<AppSheet*> sheets() const;
    // The page the router shows now.
    QWidget* currentPage() const;

    template <typename W> W* find(const char* name) const
    {
        return window().findChild<W*>(QString::fromLatin1(name));
    }
    // The one of type W shown in the window now; nullptr when none is.
    template <typename W> W* shown() const
    {
        for (W* w : window().findChildren<W*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }

    TestApp& app() { return m_app; }
    MainWindow& window() const { return *m_window; }
    GymApp* gym() const { return m_gym; }
    const standin::DemoBackend& demo() const { return m_demo; }

private:
    bool start();

    TestApp m_app;
    standin::DemoBackend m_demo;
    MainWindow* m_window;
    GymApp* m_gym = nullptr;
    QSize m_size;
};

} // namespace testutil
