#pragma once
// A built program driven line by line, as a GUI drives it: send a command, wait for a reply and
// see how long it took, timed with the program's own clock.
#include <cstdint>
#include <string>
#include <vector>

#include "../../tools/match/child_process.h"

struct EngineSession {
    ChildProcess process;
    std::vector<std::string> lines;  // every line returned so far
};

// Starts binary; a non-zero addressSpace (bytes) limits the program's address space.
inline bool startEngine(EngineSession& session, const char* binary, std::uint64_t addressSpace = 0) {
    return startChild(session.process, {binary}, addressSpace);
}

inline void sendLine(EngineSession& session, const std::string& line) { writeLine(session.process, line); }

// The next line that starts with prefix (the lines before it are kept in session.lines), or ""
// when none came within timeoutMs.
inline std::string awaitLine(EngineSession& session, const std::string& prefix, double timeoutMs) {
    const double deadline = getRealTime() + timeoutMs;
    for (std::string line; readLine(session.process, line, deadline) == ReadResult::LINE;) {
        session.lines.push_back(line);
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
}

// Ends the program ("quit", then a kill if it does not go) and returns its exit status.
inline int endEngine(EngineSession& session) {
    sendLine(session, "quit");
    closeInput(session.process);
    awaitExit(session.process, 10000);
    stopChild(session.process);
    return exitStatus(session.process);
}
