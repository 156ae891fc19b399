#pragma once

#include <QDateTime>

// The time seam: everything that compares times (staleness, queue order, countdowns) asks a
// Clock, so tests move time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const { return QDateTime::currentDateTimeUtc(); }
    qint64 nowMs() const { return nowUtc().toMSecsSinceEpoch(); }
};

// A clock whose time only moves when told (tests).
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }
    QDateTime nowUtc() const override { return m_now; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void set(const QDateTime& t) { m_now = t; }

private:
    QDateTime m_now;
};
