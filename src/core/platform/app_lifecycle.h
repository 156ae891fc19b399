#pragma once

#include <QObject>
#include <QString>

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

    static QString name(State state);
    static State fromQt(Qt::ApplicationState state);

Q_SIGNALS:
    void changed(AppLifecycle::State previous, AppLifecycle::State current);
    void resumed();

private:
    State m_state = State::resumed;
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
