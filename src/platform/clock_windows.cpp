#include "platform/clock.h"

#include <windows.h>

namespace {

// Ticks per second of the performance counter, fixed at boot.
long long counterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

}  // namespace

double getRealTime() {
    static const long long frequency = counterFrequency();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole milliseconds, as on the other systems; split so that the product cannot overflow.
    const long long seconds = now.QuadPart / frequency;
    const long long rest = now.QuadPart % frequency;
    return static_cast<double>(seconds) * 1000.0 + static_cast<double>(rest * 1000 / frequency);
}
