#include "platform/system_thread.h"

#include <sched.h>

#include <cerrno>
#include <thread>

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
