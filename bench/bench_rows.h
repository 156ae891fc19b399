#pragma once

// One line of the table that scripts/bench prints: figure, goal, measured, ratio, verdict.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

} // namespace benchrows
