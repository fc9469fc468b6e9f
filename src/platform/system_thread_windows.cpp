#include "platform/system_thread.h"

#include <windows.h>

namespace {

DWORD WINAPI runBody(void* record) {
    PlatformThread& thread = *static_cast<PlatformThread*>(record);
    thread.body(thread.arg);
    return 0;
}

}  // namespace

bool startThread(PlatformThread& thread, void* (*body)(void*), void* arg, std::size_t stackSize) {
    thread.body = body;
    thread.arg = arg;
    // The size is reserved, not committed: pages of the stack become real as the search goes deep.
    thread.handle = CreateThread(nullptr, stackSize, runBody, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    thread.running = thread.handle != nullptr;
    return thread.running;
}

void joinThread(PlatformThread& thread) {
    if (thread.running) {
        WaitForSingleObject(thread.handle, INFINITE);
        CloseHandle(thread.handle);
    }
    thread.running = false;
}

int usableProcessors() {
    // The mask covers the process's processor group only, at most 64 processors: threads are
    // not spread over groups.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return __builtin_popcountll(static_cast<unsigned long long>(process));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
