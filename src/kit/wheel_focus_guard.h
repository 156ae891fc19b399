#pragma once

#include <QObject>

class QApplication;

// Choice boxes and number fields (combo boxes, spin boxes, date and time fields) take the
// wheel only while they have the focus: over one that has not, the wheel goes on to what is
// around it (the scrolled page). They take the focus from a click or the keyboard, never from
// the wheel. Installed once on the application.
class WheelFocusGuard : public QObject {
public:
    // Installs the guard on app; a second call does nothing.
    static void install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QObject* parent);
};
