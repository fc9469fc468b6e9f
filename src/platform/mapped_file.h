#pragma once
// Read-only access to whole files through memory mapping (mmap, or Windows' file mappings).
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
using FileHandle = void*;  // a HANDLE
constexpr FileHandle NO_FILE = nullptr;
#else
using FileHandle = int;  // a descriptor
constexpr FileHandle NO_FILE = -1;
#endif

struct MappedFile {
    const uint8_t* data = nullptr;  // first byte of the view; a static empty buffer for a zero-length file
    std::size_t size = 0;           // length of the file and of the view
#ifdef _WIN32
    void* object = nullptr;  // the mapping object's HANDLE, closed with the view
#endif
};

// Opens an existing regular file for reading (others may read it too); NO_FILE when it is
// missing, unreadable or not a regular file (a directory that happens to carry a table's name is
// not a table).
FileHandle openReadOnlyFile(const char* path);
void closeFile(FileHandle file);

// Mapping takes two steps, each of which the system can refuse. First a read-only mapping
// object of the whole open file, whose size it takes from the file (false when that fails).
bool createFileMapping(FileHandle file, MappedFile* mapping);

// Then the view of the whole file. A zero-length file cannot be mapped by the system: it gets a
// non-null view of size 0 that needs no unmapping. On failure returns false with the system's
// error code in *error, and nothing is left to release.
bool mapFileView(FileHandle file, MappedFile* mapping, unsigned long* error);

// Releases a view made by mapFileView; false (with the system's code) when the system refuses.
bool unmapFile(MappedFile* mapping, int* error);
