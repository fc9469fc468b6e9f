#pragma once
// Threads with a stack deep enough for a full-depth search (POSIX threads, or Windows' own).
#ifndef _WIN32
#include <pthread.h>
#endif

#include <cstddef>

#ifdef __EMSCRIPTEN__
// WebAssembly keeps only the locals whose address is taken on this stack, and every thread's stack
// comes out of the one memory the page downloads into.
constexpr std::size_t SEARCH_STACK_SIZE = 8u * 1024u * 1024u;
#else
constexpr std::size_t SEARCH_STACK_SIZE = 64u * 1024u * 1024u;
#endif

struct PlatformThread {
#ifdef _WIN32
    void* handle;  // the thread's HANDLE
#else
    pthread_t handle;
#endif
    bool running;
#ifdef _WIN32
    void* (*body)(void*);  // what the new thread runs, kept here for the system's entry routine
    void* arg;
#endif
};

// Starts body(arg) on a new thread with the given stack size; false if it could not start. The
// record must stay in place until the thread is joined.
bool startThread(PlatformThread& thread, void* (*body)(void*), void* arg, std::size_t stackSize = SEARCH_STACK_SIZE);
void joinThread(PlatformThread& thread);

// Processors this process may run on (its affinity mask), at least 1. On Windows that is the
// mask of the process's processor group, so at most 64.
int usableProcessors();
