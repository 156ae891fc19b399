// The wall clock of the picture taker stands still: every page shows the same dates, "ore fa"
// and countdowns on every run. Defined in the program, these take the place of the C library's
// for Qt and the standard library too; the steady clocks (timers, time-outs) keep running.
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Tuesday 15 December 2026, 10:30 in Rome.
constexpr time_t kShotsFrozenAt = 1797327000;

bool isWallClock(clockid_t id)
{
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE || id == CLOCK_TAI;
}

// The zone is set before anything reads it.
const bool kShotsZoneSet = [] {
    setenv("TZ", "Europe/Rome", 1);
    tzset();
    return true;
}();

} // namespace

extern "C" {

int clock_gettime(clockid_t id, struct timespec* ts) __THROW
{
    if (isWallClock(id)) {
        ts->tv_sec = kShotsFrozenAt;
        ts->tv_nsec = 0;
        return 0;
    }
    return int(syscall(SYS_clock_gettime, id, ts));
}

int gettimeofday(struct timeval* tv, void*) __THROW
{
    tv->tv_sec = kShotsFrozenAt;
    tv->tv_usec = 0;
    return 0;
}

time_t time(time_t* out) __THROW
{
    if (out)
        *out = kShotsFrozenAt;
    return kShotsFrozenAt;
}

} // extern "C"
