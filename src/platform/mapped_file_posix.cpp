/*
 * Maps whole files with mmap, one MappedFile carrying the size from createFileMapping to
 * mapFileView and then the address to unmapFile. The descriptor is needed only until the view
 * exists, because a mapping outlives the close of its file.
 */
#include "platform/mapped_file.h"

#include "platform/user_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {
const uint8_t EmptyView[8] = {};
}

FileHandle openReadOnlyFile(const char* path) { return openRegularFile(path, nullptr); }

void closeFile(FileHandle file) {
    if (file >= 0) close(file);
}

bool createFileMapping(FileHandle file, MappedFile* mapping) {
    // mmap needs no object of its own: only the size is taken here.
    struct stat st;
    if (fstat(file, &st) != 0 || st.st_size < 0) return false;
    mapping->data = nullptr;
    mapping->size = static_cast<std::size_t>(st.st_size);
    return true;
}

bool mapFileView(FileHandle file, MappedFile* mapping, unsigned long* error) {
    if (mapping->size == 0) {
        mapping->data = EmptyView;
        return true;
    }
    void* view = mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, file, 0);
    if (view == MAP_FAILED) {
        *error = static_cast<unsigned long>(errno);
        *mapping = MappedFile{};
        return false;
    }
    mapping->data = static_cast<const uint8_t*>(view);
    return true;
}

bool unmapFile(MappedFile* mapping, int* error) {
    bool ok = true;
    // Size 0 means data is EmptyView, which mmap never returned and munmap must not get.
    if (mapping->data && mapping->size > 0 && munmap(const_cast<uint8_t*>(mapping->data), mapping->size) != 0) {
        *error = errno;
        ok = false;
    }
    *mapping = MappedFile{};
    // The mapping is already reset, even after a refusal, so a second call releases nothing and
    // returns true.
    return ok;
}
