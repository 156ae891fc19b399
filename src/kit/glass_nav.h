#pragma once

#include <QObject>

// The tilt that the rim shine of the glass pills follows: one value for the process, moved by
// the bottom navigations while any of them is shown.
class NavTilt : public QObject {
    Q_OBJECT
public:
    static NavTilt& instance();

    qreal value() const { return m_value; }
    void setValue(qreal value);
    int holders() const { return m_holders; }

    void acquire();
    // Never below 0; the last release puts the tilt back to 0.
    void release();

Q_SIGNALS:
    void changed(qreal value);

private:
    qreal m_value = 0.0;
    int m_holders = 0;
};

inline qreal navTiltX()
{
    return NavTilt::instance().value();
}
// How many navigations show the tilt now.
inline int navTiltCount()
{
    return NavTilt::instance().holders();
}
inline void acquireNavTilt()
{
    NavTilt::instance().acquire();
}
inline void releaseNavTilt()
{
    NavTilt::instance().release();
}
