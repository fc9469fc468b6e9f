#include "platform/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <exception>

namespace {

bool fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

// O_NONBLOCK makes opening a pipe return at once (for writing, with ENXIO while nothing reads);
// on a regular file or a device it changes nothing that matters here, and is cleared after.
int openWithoutWaiting(const char* path, int flags, std::string* why) {
    const int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        fail(why, std::strerror(errno));
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool isTaken(const struct stat& st, bool devices) { return S_ISREG(st.st_mode) || (devices && S_ISCHR(st.st_mode)); }

}  // namespace

FileHandle openRegularFile(const char* path, std::string* why) {
    struct stat st;
    if (stat(path, &st) != 0) {
        fail(why, std::strerror(errno));
        return NO_FILE;
    }
    if (!isTaken(st, false)) {
        fail(why, "not a regular file");
        return NO_FILE;
    }
    const int fd = openWithoutWaiting(path, O_RDONLY, why);
    if (fd < 0) return NO_FILE;
    if (fstat(fd, &st) != 0 || !isTaken(st, false)) {
        close(fd);
        fail(why, "not a regular file");
        return NO_FILE;
    }
    return fd;
}

long long readFromFile(FileHandle file, uint8_t* to, std::size_t count, std::string* why) {
    std::size_t length = 0;
    while (length < count) {
        const ssize_t n = ::read(file, to + length, count - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(why, std::strerror(errno));
            return -1;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(length);
}

bool readRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    const int fd = openRegularFile(path.c_str(), why);
    if (fd < 0) return false;
    // A file too large for memory (a wrong name, most likely) is refused, not fatal.
    std::vector<uint8_t> read;
    std::size_t length = 0;
    try {
        struct stat st;
        read.resize(fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
        // The size is a hint: the file may grow or shrink while it is read.
        for (;;) {
            if (length == read.size()) read.resize(read.size() + 65536);
            const ssize_t n = ::read(fd, read.data() + length, read.size() - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                fail(why, std::strerror(errno));
                close(fd);
                return false;
            }
            if (n == 0) break;
            length += static_cast<std::size_t>(n);
        }
        close(fd);
    } catch (const std::exception&) {  // bad_alloc, or length_error for a size beyond any vector
        close(fd);
        fail(why, "too large to read into memory");
        return false;
    }
    read.resize(length);
    *bytes = std::move(read);
    return true;
}

std::FILE* openForAppending(const std::string& path, bool devices, std::string* why) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !isTaken(st, devices)) {
        fail(why, devices ? "not a regular file or a device" : "not a regular file");
        return nullptr;
    }
    const int fd = openWithoutWaiting(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, why);
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0 || !isTaken(st, devices)) {
        close(fd);
        fail(why, devices ? "not a regular file or a device" : "not a regular file");
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (!file) {
        fail(why, std::strerror(errno));
        close(fd);
    }
    return file;
}
