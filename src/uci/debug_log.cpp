#include "uci/debug_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/user_file.h"

namespace {

// The command loop and the search's main thread both write; the flag spares them the lock
// while no log is open.
std::mutex LOG_MUTEX;
FILE* LOG_FILE = nullptr;
std::string LOG_PATH;
std::atomic<bool> LOG_OPEN{false};

// "2026-12-24 17:03:12.345", UTC.
void stamp(char (&text)[32]) {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);  // the same call, its arguments the other way round
#else
    gmtime_r(&seconds, &parts);
#endif
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(ms % 1000));
}

}  // namespace

bool setDebugLog(std::string_view path, std::string* why) {
    FILE* opened = nullptr;
    if (!path.empty() && path != "<empty>") {
        // A device such as /dev/null is a fine place for a log; a pipe nothing reads would block.
        opened = openForAppending(std::string(path), true, why);
        if (!opened) return false;
    }
    std::lock_guard<std::mutex> guard(LOG_MUTEX);
    if (LOG_FILE) std::fclose(LOG_FILE);
    LOG_FILE = opened;
    LOG_PATH = opened ? std::string(path) : std::string();
    LOG_OPEN.store(opened != nullptr, std::memory_order_relaxed);
    return true;
}

std::string debugLogLines(bool in, std::string_view text) {
    if (!LOG_OPEN.load(std::memory_order_relaxed)) return "";
    char time[32];
    stamp(time);
    std::lock_guard<std::mutex> guard(LOG_MUTEX);
    if (!LOG_FILE) return "";
    bool written = true;
    // One log line per line of text; an empty text is one empty line (an empty command).
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        written = std::fprintf(LOG_FILE, "%s %s %.*s\n", time, in ? "in " : "out", static_cast<int>(line.size()),
                               line.data()) >= 0 &&
                  written;
        if (end == std::string_view::npos || end + 1 == text.size()) break;
        start = end + 1;
    }
    written = std::fflush(LOG_FILE) == 0 && written;
    if (written) return "";
    // Each later line would fail the same way, unseen: the log ends here, and says so once.
    const std::string reason = std::strerror(errno);
    std::fclose(LOG_FILE);
    LOG_FILE = nullptr;
    LOG_OPEN.store(false, std::memory_order_relaxed);
    return "info string Debug Log File: cannot write " + LOG_PATH + " (" + reason + "); the log is closed\n";
}
