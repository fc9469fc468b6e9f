#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

uint64_t availablePhysicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    uint64_t bytes = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                               : UINT64_MAX;

    // A container's memory limit kills the process long before the machine runs out.
    static const char* const limitFiles[] = {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"};
    for (const char* path : limitFiles) {
        std::FILE* file = std::fopen(path, "r");
        if (!file) continue;
        unsigned long long limit = 0;  // "max" (no limit) does not parse and is ignored
        if (std::fscanf(file, "%llu", &limit) == 1 && limit > 0 && limit < bytes) bytes = limit;
        std::fclose(file);
    }
    return bytes;
}

void* allocatePages(std::size_t bytes) {
    // Without MAP_NORESERVE the kernel accounts the whole block now, so a size it cannot commit
    // fails here rather than on a later page fault.
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);  // fewer TLB misses on random probes; a hint only
#endif
    return block;
}

void releasePages(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}

void zeroPages(void* block, std::size_t bytes) {
    // Dropping private anonymous pages makes them read back as zeros; it also gives the memory
    // back, so clearing a huge table neither takes long nor commits it.
#ifdef __linux__
    if (madvise(block, bytes, MADV_DONTNEED) == 0) return;
#endif
    std::memset(block, 0, bytes);
}
