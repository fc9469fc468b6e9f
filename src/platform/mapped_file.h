#pragma once
// Read-only access to whole files through memory mapping (POSIX).
#include <cstddef>
#include <cstdint>

struct MappedFile {
    const uint8_t* data = nullptr;  // first byte of the view; a static empty buffer for a zero-length file
    std::size_t size = 0;           // length of the file and of the view
};

// Opens an existing regular file for reading; -1 when it is missing, unreadable or not a regular
// file (a directory that happens to carry a table's name is not a table).
int openReadOnlyFile(const char* path);
void closeFile(int fd);

// Size of an open file; false when the system cannot tell.
bool fileSize(int fd, std::size_t* size);

// Maps the whole file read-only. A zero-length file cannot be mapped by the system: it gets a
// non-null view of size 0 that needs no unmapping. On failure returns false and *error holds errno.
bool mapWholeFile(int fd, std::size_t size, MappedFile* mapping, int* error);

// Releases a view made by mapWholeFile; false (with *error) when the system refuses.
bool unmapFile(MappedFile* mapping, int* error);
