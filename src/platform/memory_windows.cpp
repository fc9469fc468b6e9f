#include "platform/memory.h"

#include <windows.h>

#include <cstring>

uint64_t availablePhysicalMemory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<uint64_t>(status.ullTotalPhys) : UINT64_MAX;
}

namespace {

// Large pages need the "Lock pages in memory" privilege. A process that holds it (granted to the
// account by its administrator) must still switch it on; anyone else gets normal pages.
bool largePagesAllowed() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // ERROR_NOT_ALL_ASSIGNED: not held
    CloseHandle(token);
    return enabled;
}

}  // namespace

void* allocatePages(std::size_t bytes) {
    static const bool largePages = largePagesAllowed();
    const std::size_t largePage = largePages ? GetLargePageMinimum() : 0;
    if (largePage && bytes >= largePage && bytes + largePage > bytes) {
        // Large pages are committed and locked at once, in whole pages.
        const std::size_t rounded = (bytes + largePage - 1) / largePage * largePage;
        if (void* block = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE))
            return block;
    }
    // Committing now charges the whole block against the system's commit limit, so a size it
    // cannot back fails here rather than on a later page fault; pages become real when touched.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releasePages(void* block, std::size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

void zeroPages(void* block, std::size_t bytes) {
    // Cleared in place. Decommitting and committing again would also give zeros, but every page
    // then faults in afresh, 4 KB at a time (Windows has no transparent huge pages), and a cleared
    // table is made real again at once anyway: under Wine, bench 13 with its 50 clears of 16 MB
    // ran some 25% slower that way.
    std::memset(block, 0, bytes);
}

void populatePages(void* block, std::size_t bytes) {
    // Write every page with the byte it already holds.
    volatile char* bytesOf = static_cast<volatile char*>(block);
    for (std::size_t at = 0; at < bytes; at += 4096) bytesOf[at] = bytesOf[at];
}
