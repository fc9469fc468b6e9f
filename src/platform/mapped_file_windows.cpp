/*
 * Maps whole files in two system steps: createFileMapping makes the mapping object, mapFileView
 * its view, and unmapFile releases the view, then the object. An empty file skips both and leaves
 * object null.
 */
#include "platform/mapped_file.h"

#include "platform/user_file.h"

#include <windows.h>

namespace {
const uint8_t EmptyView[8] = {};
}

FileHandle openReadOnlyFile(const char* path) { return openRegularFile(path, nullptr); }

void closeFile(FileHandle file) {
    if (file != NO_FILE) CloseHandle(file);
}

bool createFileMapping(FileHandle file, MappedFile* mapping) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return false;
    *mapping = MappedFile{};
    mapping->size = static_cast<std::size_t>(size.QuadPart);
    if (mapping->size == 0) return true;  // the system maps no empty file; mapFileView stands in
    // The size goes in as two 32-bit halves: 5 GiB is HighPart 1, LowPart 0x40000000.
    mapping->object = CreateFileMappingA(file, nullptr, PAGE_READONLY, size.HighPart, size.LowPart, nullptr);
    return mapping->object != nullptr;
}

bool mapFileView(FileHandle, MappedFile* mapping, unsigned long* error) {
    if (mapping->size == 0) {
        mapping->data = EmptyView;
        return true;
    }
    void* view = MapViewOfFile(mapping->object, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        *error = GetLastError();
        // The error code is read before this call, which may overwrite it.
        CloseHandle(mapping->object);
        *mapping = MappedFile{};
        return false;
    }
    mapping->data = static_cast<const uint8_t*>(view);
    return true;
}

bool unmapFile(MappedFile* mapping, int* error) {
    bool ok = true;
    if (mapping->data && mapping->size > 0 && !UnmapViewOfFile(mapping->data)) {
        *error = static_cast<int>(GetLastError());
        ok = false;
    }
    // Tried even when the view would not unmap; if both fail, *error keeps this later code.
    if (mapping->object && !CloseHandle(mapping->object)) {
        *error = static_cast<int>(GetLastError());
        ok = false;
    }
    *mapping = MappedFile{};
    return ok;
}
