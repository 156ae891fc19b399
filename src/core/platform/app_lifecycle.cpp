/*
 * Keeps the current application state and announces its changes. AppLifecycleObserver listens to
 * Qt, translates each state with fromQt and passes it to setState, which drops repeats and emits
 * the signals.
 */
#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

void AppLifecycle::requestQuit()
{
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}

void AppLifecycle::setState(State state)
{
    if (state == m_state)
        return;
    // The new state is stored before the signals go out, so a slot that calls state() already sees
    // it; previous keeps the old one for changed, which comes before resumed.
    const State previous = m_state;
    m_state = state;
    Q_EMIT changed(previous, state);
    if (state == State::resumed)
        Q_EMIT resumed();
}

QString AppLifecycle::name(State state)
{
    switch (state) {
    case State::resumed:
        return QStringLiteral("resumed");
    case State::inactive:
        return QStringLiteral("inactive");
    case State::hidden:
        return QStringLiteral("hidden");
    case State::paused:
        return QStringLiteral("paused");
    case State::detached:
        return QStringLiteral("detached");
    }
    return QStringLiteral("resumed");
}

AppLifecycle::State AppLifecycle::fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return State::resumed;
    case Qt::ApplicationInactive:
        return State::inactive;
    case Qt::ApplicationHidden:
        return State::hidden;
    case Qt::ApplicationSuspended:
        return State::paused;
    }
    return State::inactive;
}

AppLifecycleObserver::AppLifecycleObserver(std::shared_ptr<AppLifecycle> lifecycle, QObject* parent)
    : QObject(parent)
    , m_lifecycle(std::move(lifecycle))
{
    // The cast gives null when there is no application or it is a plain QCoreApplication; the
    // lifecycle then stays as it is unless setState is called directly.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !m_lifecycle)
        return;
    connect(
        app, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { m_lifecycle->setState(AppLifecycle::fromQt(state)); });
}
