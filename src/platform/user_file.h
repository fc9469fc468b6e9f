#pragma once
// Files a user names in an option (a book, a log, tables, a network): taken only when they are
// what they should be, and opened so that nothing waits. A pipe under such a name would hold an
// open for reading until something writes to it (and one for writing until something reads it),
// and the engine with it; a directory or a device is no book either.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/mapped_file.h"

// Opens an existing regular file for reading (others may read it too). What the path names is
// checked before the open, which never waits, and again on what was opened, so that a file
// swapped for a pipe in between is refused as well. NO_FILE, with *why (when given) the system's
// words or "not a regular file", for anything else.
FileHandle openRegularFile(const char* path, std::string* why);

// Reads up to count bytes from the file's current place into to; fewer only where the file ends.
// The number read, or -1 (with *why) when the system refuses.
long long readFromFile(FileHandle file, uint8_t* to, std::size_t count, std::string* why);

// The whole regular file at path, read into *bytes; false, with *why, when it cannot be opened
// (as above) or read.
bool readRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);

// Opens path for appending, creating a regular file where there is none; an existing regular file
// or, when devices is true, a character device (/dev/null, NUL) is taken as it is. Null, with *why,
// for anything else (a pipe, a directory) or when the system refuses.
std::FILE* openForAppending(const std::string& path, bool devices, std::string* why);
