#pragma once
// A temporary file that stands in for standard output, read back as text at any time.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#ifdef _WIN32
// A temporary file opened for reading and writing, removed once closed, and a second handle on it
// for reading back: on Windows a read at an offset moves the handle's own position, which would
// send the writer's next line over earlier ones. Windows' own tmpfile takes names in a fixed
// sequence that test programs running side by side can both take.
inline FILE* temporaryFile(HANDLE* reader) {
    char folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "vel", 0, name)) return nullptr;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    *reader = CreateFileA(name, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    return descriptor < 0 ? nullptr : _fdopen(descriptor, "w+b");
}
#else
// A temporary file opened for reading and writing, removed once closed.
inline FILE* temporaryFile() { return std::tmpfile(); }
#endif

struct OutputFile {
#ifdef _WIN32
    HANDLE reader = INVALID_HANDLE_VALUE;  // set by temporaryFile below
    FILE* file = temporaryFile(&reader);
#else
    FILE* file = temporaryFile();
#endif

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
#ifdef _WIN32
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
#endif
        if (file) std::fclose(file);
    }

    // Everything written so far. Read at explicit offsets, never moving the file's own position,
    // so another thread may go on writing.
    std::string text() const {
        std::fflush(file);
        std::string all;
        char buffer[4096];
        for (long long at = 0, n; (n = readAt(buffer, sizeof buffer, at)) > 0; at += n)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }

    long long readAt(char* buffer, std::size_t size, long long at) const {
#ifdef _WIN32
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(reader, buffer, static_cast<DWORD>(size), &got, &where)) return -1;  // also at the end
        return got;
#else
        return pread(fileno(file), buffer, size, static_cast<off_t>(at));
#endif
    }
};

// What a printer writes to its stream.
template <typename Print> std::string printedText(Print print) {
    OutputFile out;
    print(out.file);
    return out.text();
}
