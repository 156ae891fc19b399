#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace testutil {

// The process in another zone for one scope (TZ set, then restored as it was), so that a time
// shown or read as local differs from UTC even on a machine set to UTC.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_saved;
};

} // namespace testutil
