#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "core/platform/page_transitions.h"

#include <functional>

// Navigation and messages from outside a screen (the session, push routing, links). The
// application view installs the real handlers; until then (and in tests) only the last
// request is remembered.
class AppNavigator : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const QString&, const QVariant&)> go;
        std::function<void(const QString&, const QVariant&, PageTransition)> push;
        std::function<void()> pop;
        std::function<bool()> canPop;
        std::function<QString()> location;
        std::function<void(const QString&, bool isError, int durationMs)> snack;
    };

    virtual ~AppNavigator() = default;

    void install(Handlers handlers) { m_handlers = std::move(handlers); }
    void uninstall() { m_handlers = {}; }
    bool hasView() const { return bool(m_handlers.go); }

    virtual void go(const QString& location, const QVariant& extra = {})
    {
        m_last = location;
        if (m_handlers.go)
            m_handlers.go(location, extra);
    }
    void push(const QString& location, const QVariant& extra = {},
              PageTransition transition = PageTransition::none)
    {
        m_last = location;
        if (m_handlers.push)
            m_handlers.push(location, extra, transition);
    }
    void pop()
    {
        if (m_handlers.pop)
            m_handlers.pop();
    }
    bool canPop() const { return m_handlers.canPop && m_handlers.canPop(); }
    // Where the view is now; the last requested location without a view.
    QString location() const { return m_handlers.location ? m_handlers.location() : m_last; }

    virtual void showSnack(const QString& text, int durationMs, bool isError = false)
    {
        m_lastSnack = text;
        if (m_handlers.snack)
            m_handlers.snack(text, isError, durationMs);
    }
    // The view tells where it is after every navigation.
    void notifyLocation(const QString& location) { Q_EMIT locationChanged(location); }
    QString lastLocation() const { return m_last; }
    QString lastSnack() const { return m_lastSnack; }

Q_SIGNALS:
    void locationChanged(const QString& location);

private:
    Handlers m_handlers;
    QString m_last;
    QString m_lastSnack;
};
