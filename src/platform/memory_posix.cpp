#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint64_t availablePhysicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    uint64_t bytes =
        pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : UINT64_MAX;

#ifdef __linux__
    // A container's memory limit kills the process long before the machine runs out.
    static const char* const limitFiles[] = {"/sys/fs/cgroup/memory.max",
                                             "/sys/fs/cgroup/memory/memory.limit_in_bytes"};
    for (const char* path : limitFiles) {
        std::FILE* file = std::fopen(path, "r");
        if (!file) continue;
        unsigned long long limit = 0;  // "max" (no limit) does not parse and is ignored
        if (std::fscanf(file, "%llu", &limit) == 1 && limit > 0 && limit < bytes) bytes = limit;
        std::fclose(file);
    }
#endif
    return bytes;
}

#ifdef __EMSCRIPTEN__
// WebAssembly has one linear memory, which Emscripten's mmap only carves with malloc (and its
// threaded runtime hung in the aligned mapping below): the block comes from the allocator.
void* allocatePages(std::size_t bytes) {
    void* block = std::calloc(bytes, 1);
    return block;
}

void releasePages(void* block, std::size_t) { std::free(block); }
#else
namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
}

void* allocatePages(std::size_t bytes) {
    // Blocks of huge-page size or more start on a huge-page boundary, so that the whole block can
    // use huge pages: random probes of a large table then miss the TLB far less often.
    const std::size_t slack = bytes >= HUGE_PAGE ? HUGE_PAGE : 0;
    if (bytes + slack < bytes) return nullptr;

    // Without MAP_NORESERVE the kernel accounts the whole block now, so a size it cannot commit
    // fails here rather than on a later page fault.
    void* mapped = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;

    char* start = static_cast<char*>(mapped);
    if (slack) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(mapped);
        char* aligned = start + ((HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE);
        if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
        const std::size_t tail = static_cast<std::size_t>(start + bytes + slack - (aligned + bytes));
        if (tail) munmap(aligned + bytes, tail);
        start = aligned;
    }
#ifdef MADV_HUGEPAGE
    madvise(start, bytes, MADV_HUGEPAGE);  // a hint only
#endif
    return start;
}

void releasePages(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}
#endif

void zeroPages(void* block, std::size_t bytes) {
    // Dropping private anonymous pages makes them read back as zeros; it also gives the memory
    // back, so clearing a huge table neither takes long nor commits it.
#ifdef __linux__
    if (madvise(block, bytes, MADV_DONTNEED) == 0) return;
#endif
    std::memset(block, 0, bytes);
}

void populatePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Only a kernel that lacks it (EINVAL) leaves the work to the loop below; one that ran out of
    // memory is not pushed further.
    if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL) return;
#endif
    // Write every page with the byte it already holds.
    volatile char* bytesOf = static_cast<volatile char*>(block);
    for (std::size_t at = 0; at < bytes; at += 4096) bytesOf[at] = bytesOf[at];
}
