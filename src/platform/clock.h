#pragma once
// Millisecond clock of the search, monotonic so that time never runs backwards.
#ifdef _WIN32

// The performance counter (clock_windows.cpp).
double getRealTime();

#else
#include <time.h>

inline double getRealTime() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec / 1000000);
}
#endif
