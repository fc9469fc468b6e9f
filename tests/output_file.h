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

// A temporary file opened for reading and writing, removed once closed. Windows' own tmpfile
// takes names in a fixed sequence that test programs running side by side can both take.
inline FILE* temporaryFile() {
#ifdef _WIN32
    char folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "vel", 0, name)) return nullptr;
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    return descriptor < 0 ? nullptr : _fdopen(descriptor, "w+b");
#else
    return std::tmpfile();
#endif
}

struct OutputFile {
    FILE* file = temporaryFile();

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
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
        HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
        if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &got, &where)) return -1;  // also at the end
        return got;
#else
        return pread(fileno(file), buffer, size, static_cast<off_t>(at));
#endif
    }
};

// What a printer writes to its stream.
template <typename Print>
std::string printedText(Print print) {
    OutputFile out;
    print(out.file);
    return out.text();
}
