/*
 * Runs a body on a pthread of the given stack size; running marks a thread still owed a join, and
 * a successful join clears it.
 */
#include "platform/thread.h"

#include <ctime>

bool startThread(PlatformThread& thread, void* (*body)(void*), void* arg, std::size_t stackSize) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    thread.running = pthread_create(&thread.handle, &attr, body, arg) == 0;
    pthread_attr_destroy(&attr);
    return thread.running;
}

void joinThread(PlatformThread& thread) {
    if (thread.running) pthread_join(thread.handle, nullptr);
    thread.running = false;
}

bool joinThreadFor(PlatformThread& thread, int milliseconds) {
    if (!thread.running) return true;
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    // The nanoseconds must stay below one second: 1500 ms added at 700000000 ns makes 1200000000,
    // carried as 2 s and 200000000 ns.
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    deadline.tv_sec += milliseconds / 1000 + deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    // After a timeout running stays true, so the thread can still be joined later.
    if (pthread_timedjoin_np(thread.handle, nullptr, &deadline) != 0) return false;
    thread.running = false;
    return true;
}
