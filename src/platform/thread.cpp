#include "platform/thread.h"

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
