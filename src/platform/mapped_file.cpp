/*
 * Opens regular files and maps them read-only. The descriptor from openReadOnlyFile goes to
 * fileSize, and both descriptor and size go to mapWholeFile. unmapFile then resets the record,
 * even when munmap fails.
 */
#include "platform/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const uint8_t EmptyView[8] = {};
}

int openReadOnlyFile(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Opening a directory read-only succeeds too, so the type is checked, on the descriptor rather
    // than the path.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void closeFile(int fd) {
    if (fd >= 0) close(fd);
}

bool fileSize(int fd, std::size_t* size) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<std::size_t>(st.st_size);
    return true;
}

bool mapWholeFile(int fd, std::size_t size, MappedFile* mapping, int* error) {
    // mmap rejects length 0. The static buffer keeps data non-null, and size 0 makes unmapFile
    // skip munmap.
    if (size == 0) {
        mapping->data = EmptyView;
        mapping->size = 0;
        return true;
    }
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        *error = errno;
        return false;
    }
    mapping->data = static_cast<const uint8_t*>(view);
    mapping->size = size;
    return true;
}

bool unmapFile(MappedFile* mapping, int* error) {
    bool ok = true;
    if (mapping->data && mapping->size > 0 &&
        munmap(const_cast<uint8_t*>(mapping->data), mapping->size) != 0) {
        *error = errno;
        ok = false;
    }
    mapping->data = nullptr;
    mapping->size = 0;
    return ok;
}
