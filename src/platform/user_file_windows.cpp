#include "platform/user_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <exception>
#include <system_error>

#include "platform/wide_path.h"

namespace {

bool fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

std::string systemWords(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// Opening never waits here: a pipe's name opens at once or fails (busy, or no such pipe). What was
// opened is judged by its type: a disk file, or a character device where devices are taken.
bool isTaken(HANDLE file, bool devices) {
    const DWORD type = GetFileType(file);
    return type == FILE_TYPE_DISK || (devices && type == FILE_TYPE_CHAR);
}

HANDLE openPath(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(widePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

}  // namespace

FileHandle openRegularFile(const char* path, std::string* why) {
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, so it is refused here.
    HANDLE file =
        openPath(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS);
    if (file == INVALID_HANDLE_VALUE) {
        fail(why, systemWords(GetLastError()));
        return NO_FILE;
    }
    if (!isTaken(file, false)) {
        CloseHandle(file);
        fail(why, "not a regular file");
        return NO_FILE;
    }
    return file;
}

long long readFromFile(FileHandle file, uint8_t* to, std::size_t count, std::string* why) {
    std::size_t length = 0;
    while (length < count) {
        const std::size_t room = count - length;
        DWORD n = 0;
        if (!ReadFile(file, to + length, room > 1u << 30 ? 1u << 30 : static_cast<DWORD>(room), &n, nullptr)) {
            fail(why, systemWords(GetLastError()));
            return -1;
        }
        if (n == 0) break;
        length += n;
    }
    return static_cast<long long>(length);
}

bool readRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    HANDLE file = openRegularFile(path.c_str(), why);
    if (file == NO_FILE) return false;
    // A file too large for memory (a wrong name, most likely) is refused, not fatal.
    std::vector<uint8_t> read;
    std::size_t length = 0;
    try {
        LARGE_INTEGER size;
        read.resize(GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) : 0);
        // The size is a hint: the file may grow or shrink while it is read.
        for (;;) {
            if (length == read.size()) read.resize(read.size() + 65536);
            const std::size_t room = read.size() - length;
            DWORD n = 0;
            if (!ReadFile(file, read.data() + length, room > 1u << 30 ? 1u << 30 : static_cast<DWORD>(room), &n,
                          nullptr)) {
                fail(why, systemWords(GetLastError()));
                CloseHandle(file);
                return false;
            }
            if (n == 0) break;
            length += n;
        }
        CloseHandle(file);
    } catch (const std::exception&) {  // bad_alloc, or length_error for a size beyond any vector
        CloseHandle(file);
        fail(why, "too large to read into memory");
        return false;
    }
    read.resize(length);
    *bytes = std::move(read);
    return true;
}

std::FILE* openForAppending(const std::string& path, bool devices, std::string* why) {
    HANDLE file =
        openPath(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        fail(why, systemWords(GetLastError()));
        return nullptr;
    }
    if (!isTaken(file, devices)) {
        CloseHandle(file);
        fail(why, devices ? "not a regular file or a device" : "not a regular file");
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(file);
        fail(why, "cannot make a stream of it");
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "a");
    if (!stream) {
        _close(fd);
        fail(why, "cannot make a stream of it");
    }
    return stream;
}
