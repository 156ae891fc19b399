#pragma once

// One line of the table that scripts/bench prints: figure, goal, measured, ratio, verdict.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

namespace benchrows {

inline void row(const std::string& figure, const std::string& goal, const std::string& measured,
                const std::string& ratio, bool pass)
{
    std::printf("ROW|%s|%s|%s|%s|%s\n", figure.c_str(), goal.c_str(), measured.c_str(),
                ratio.c_str(), pass ? "pass" : "MISS");
    std::fflush(stdout);
}

// A row measured for comparison only, without a goal of its own.
inline void info(const std::string& figure, const std::string& measured, const std::string& ratio)
{
    std::printf("ROW|%s|-|%s|%s|info\n", figure.c_str(), measured.c_str(), ratio.c_str());
    std::fflush(stdout);
}

// The calling thread's CPU time in milliseconds. A figure timed on it keeps its verdict on a
// loaded machine: time spent waiting for a core (or for the disk) is not counted.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The median of a run's samples (the mean of the middle two for an even count); -1 for none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// How a cost grows with its work: the figure at n and at ten times n, measured in the same run.
// Linear growth is 10 x; the goal allows limit x (11 for a cost that should be linear, 2 for a
// first frame that shows a screenful whatever the size).
inline bool growth(const std::string& figure, const std::string& sizes, double atN, double at10N,
                   double limit, const char* unit = "ms")
{
    const double ratio = atN > 0 ? at10N / atN : 0;
    const bool pass = atN > 0 && ratio <= limit;
    row(figure + ", " + sizes, "<= " + fmt("%g", limit) + " x", fmt("%.3f", atN) + " -> " +
        fmt("%.3f", at10N) + " " + unit, fmt("%.2f x", ratio), pass);
    return pass;
}

} // namespace benchrows
