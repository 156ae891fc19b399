#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The application's lifecycle as the toolkit reports it; starts resumed.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    enum class State { resumed, inactive, hidden, paused, detached };
    Q_ENUM(State)

    using QObject::QObject;

    State state() const { return m_state; }
    // Emits changed on a real change, and resumed on a return to resumed.
    void setState(State state);

    // Asks the system to close the application (the exit confirmation); quits the event loop
    // unless another way was installed.
    void requestQuit();
    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }

    static QString name(State state);
    static State fromQt(Qt::ApplicationState state);

Q_SIGNALS:
    void changed(AppLifecycle::State previous, AppLifecycle::State current);
    void resumed();

private:
    State m_state = State::resumed;
    std::function<void()> m_quit;
};

// Feeds the application's state changes into an AppLifecycle while it lives.
class AppLifecycleObserver : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleObserver(std::shared_ptr<AppLifecycle> lifecycle,
                                  QObject* parent = nullptr);

private:
    std::shared_ptr<AppLifecycle> m_lifecycle;
};
