#pragma once

#include <QString>

// Navigation and messages from outside a screen. The application's window installs the real
// handlers; until then (and in tests) they are ignored.
class AppNavigator {
public:
    virtual ~AppNavigator() = default;
    virtual void go(const QString& location) { m_last = location; }
    virtual void showSnack(const QString& text, int durationMs) { m_lastSnack = text; (void)durationMs; }
    QString lastLocation() const { return m_last; }
    QString lastSnack() const { return m_lastSnack; }

private:
    QString m_last;
    QString m_lastSnack;
};
