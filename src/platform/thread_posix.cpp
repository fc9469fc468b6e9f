#include "platform/thread.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

namespace {

void* runBody(void* record) {
    PlatformThread& thread = *static_cast<PlatformThread*>(record);
    void* result = thread.body(thread.arg);
    thread.finished.store(1, std::memory_order_release);
    return result;
}

}  // namespace

bool startThread(PlatformThread& thread, void* (*body)(void*), void* arg, std::size_t stackSize) {
    thread.body = body;
    thread.arg = arg;
    thread.finished.store(0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    thread.running = pthread_create(&thread.handle, &attr, runBody, &thread) == 0;
    pthread_attr_destroy(&attr);
    return thread.running;
}

void joinThread(PlatformThread& thread) {
    if (thread.running) pthread_join(thread.handle, nullptr);
    thread.running = false;
}

bool joinThreadFor(PlatformThread& thread, int milliseconds) {
    if (!thread.running) return true;
#ifdef __linux__
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    deadline.tv_sec += milliseconds / 1000 + deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    if (pthread_timedjoin_np(thread.handle, nullptr, &deadline) != 0) return false;
#else
    // No timed join elsewhere (macOS): watch for the end of the body, a millisecond at a time.
    for (int waited = 0; !thread.finished.load(std::memory_order_acquire); waited++) {
        if (waited >= milliseconds) return false;
        const timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
    pthread_join(thread.handle, nullptr);
#endif
    thread.running = false;
    return true;
}

int usableProcessors() {
#ifdef __linux__
    // The mask can be wider than the default set on very large machines: grow it until it fits.
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int status = sched_getaffinity(0, size, set);
        const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (status == 0) return count > 0 ? count : 1;
        if (errno != EINVAL) break;
    }
#endif
    // Systems without affinity masks (macOS) let a process use every processor.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
