#pragma once
// A program run as a child process with its standard input and output on pipes, as the match
// tool runs its engines and the tests run the built programs. Each system starts and watches its
// processes in its own way, behind the same functions:
//
//   startChild(child, argv, addressSpace)  argv[0] with the arguments after it; false if it could
//                                          not be started
//   writeLine(child, line)                 a line and its line end; false once the child reads no more
//   closeInput(child)                      the child's standard input reaches its end
//   readSome(child, waitMs)                what the child writes within waitMs, appended to pending
//   readLine(child, line, deadline)        the next whole line
//   awaitExit(child, timeoutMs)            true once the child has ended
//   stopChild(child)                       kills it unless it has ended, and closes its pipes
//   childStarted, exitStatus, describeExit how it stands, and how it ended
#include <string>

#include "platform/clock.h"

enum class ReadResult { LINE, TIMEOUT, CLOSED };

#ifdef _WIN32
#include "child_process_windows.h"
#else
#include "child_process_posix.h"
#endif

// The next line before deadline, a reading of getRealTime; the line end, "\n" or "\r\n", is
// not part of it.
inline ReadResult readLine(ChildProcess& child, std::string& line, double deadline) {
    while (true) {
        const std::size_t nl = child.pending.find('\n');
        if (nl != std::string::npos) {
            line = child.pending.substr(0, nl);
            child.pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return ReadResult::LINE;
        }
        const double left = deadline - getRealTime();
        if (left <= 0) return ReadResult::TIMEOUT;
        if (readSome(child, static_cast<int>(left) + 1) == ReadResult::CLOSED) return ReadResult::CLOSED;
    }
}
