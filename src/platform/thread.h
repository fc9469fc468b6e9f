#pragma once
// Threads with a stack deep enough for a full-depth search.
#include <pthread.h>

#include <cstddef>

constexpr std::size_t SEARCH_STACK_SIZE = 64u * 1024u * 1024u;

struct PlatformThread {
    pthread_t handle;
    bool running;
};

// Starts body(arg) on a new thread with the given stack size; false if it could not start.
bool startThread(PlatformThread& thread, void* (*body)(void*), void* arg,
                 std::size_t stackSize = SEARCH_STACK_SIZE);
void joinThread(PlatformThread& thread);
// Waits at most the given milliseconds; true once the thread has ended (or was never started).
bool joinThreadFor(PlatformThread& thread, int milliseconds);

// Processors this process may run on (its affinity mask), at least 1.
int usableProcessors();
