/*
 * Keeps one process-wide tilt with a count of its holders, and emits changed() only when the value
 * really differs.
 */
#include "kit/glass_nav.h"

NavTilt& NavTilt::instance()
{
    static NavTilt tilt;
    return tilt;
}

void NavTilt::setValue(qreal value)
{
    // qFuzzyCompare is no use against 0, hence the shift by 1.
    if (qFuzzyCompare(value + 1.0, m_value + 1.0))
        return;
    m_value = value;
    Q_EMIT changed(m_value);
}

void NavTilt::acquire()
{
    ++m_holders;
}

void NavTilt::release()
{
    if (m_holders > 0)
        --m_holders;
    if (m_holders == 0)
        setValue(0.0);
}
