// Command lines of the WebAssembly program. Its JavaScript side (web/engine/pre.js) hands over
// each line as it comes, from a worker message or from standard input under Node.js, through
// velloric_push_line, and says when the input has ended. The threaded program reads them on a
// thread of its own, the command loop's, while the runtime's thread stays free for messages; the
// program without threads reads them on the runtime's thread, which sleeps (Asyncify) until a
// line is there.
#include <emscripten.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/line_input.h"

namespace {

std::mutex QUEUE_LOCK;
std::condition_variable LINE_ARRIVED;  // the threaded program's command loop waits on it
std::deque<std::string> LINES;         // under QUEUE_LOCK, as is INPUT_ENDED
bool INPUT_ENDED = false;

#ifndef __EMSCRIPTEN_PTHREADS__
// Sleeps until pre.js wakes the program with a line or the end of the input.
EM_JS(void, waitForWorkerLine, (), { Asyncify.handleSleep(function(wakeUp) { Module["velloricWake"] = wakeUp; }); });
#endif

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void velloric_push_line(const char* line) {
    std::lock_guard<std::mutex> guard(QUEUE_LOCK);
    LINES.emplace_back(line);
    LINE_ARRIVED.notify_one();
}

EMSCRIPTEN_KEEPALIVE void velloric_end_input() {
    std::lock_guard<std::mutex> guard(QUEUE_LOCK);
    INPUT_ENDED = true;
    LINE_ARRIVED.notify_one();
}

}  // extern "C"

long readInputLine(std::FILE*, char** buffer, std::size_t* capacity) {
    std::string line;
    {
        std::unique_lock<std::mutex> guard(QUEUE_LOCK);
#ifdef __EMSCRIPTEN_PTHREADS__
        LINE_ARRIVED.wait(guard, [] { return !LINES.empty() || INPUT_ENDED; });
#else
        while (LINES.empty() && !INPUT_ENDED) {
            guard.unlock();
            waitForWorkerLine();
            guard.lock();
        }
#endif
        if (LINES.empty()) return -1;
        line = std::move(LINES.front());
        LINES.pop_front();
    }
    line += '\n';
    if (line.size() + 1 > *capacity) {
        char* larger = static_cast<char*>(std::realloc(*buffer, line.size() + 1));
        if (!larger) return -1;
        *buffer = larger;
        *capacity = line.size() + 1;
    }
    std::memcpy(*buffer, line.c_str(), line.size() + 1);
    return static_cast<long>(line.size());
}

bool peekInputLine(std::string& line) {
    std::lock_guard<std::mutex> guard(QUEUE_LOCK);
    if (LINES.empty()) return false;
    line = LINES.front();
    return true;
}

bool inputHasEnded() {
    std::lock_guard<std::mutex> guard(QUEUE_LOCK);
    return LINES.empty() && INPUT_ENDED;
}

void dropInputLine() {
    std::lock_guard<std::mutex> guard(QUEUE_LOCK);
    if (!LINES.empty()) LINES.pop_front();
}

#ifndef __EMSCRIPTEN_PTHREADS__
void letInputArrive(int milliseconds) { emscripten_sleep(milliseconds); }
#endif
