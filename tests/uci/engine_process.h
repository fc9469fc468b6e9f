#pragma once
// Runs a built program on a script of UCI lines and collects what it writes. A script line
// "#wait PREFIX" holds back the rest of the script until the program has written a line that
// starts with PREFIX, as a GUI waits for "bestmove" before it sends "quit"; "#sleep MS" holds it
// back for that many milliseconds, as the opponent's thinking time does.
#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/match/child_process.h"

struct EngineRun {
    std::string out;  // lines ended by "\n"
    int status;
    double milliseconds;
};

inline std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::stringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The program's output with "\n" line ends. On Windows it writes "\r\n", as GUIs there expect.
inline std::string linesAsWritten(const std::string& out) {
#ifdef _WIN32
    std::string lines;
    for (std::size_t i = 0; i < out.size(); i++)
        if (out[i] != '\r' || i + 1 == out.size() || out[i + 1] != '\n') lines += out[i];
    return lines;
#else
    return out;
#endif
}

inline EngineRun runEngine(const std::string& script, const std::string& arguments = "",
                           const char* binary = VELLORIC_BINARY, int timeoutMs = 120000) {
    std::vector<std::string> argv = {binary};
    std::stringstream words(arguments);
    for (std::string w; words >> w;) argv.push_back(w);
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child;
    if (!startChild(child, argv)) return {"", -1, 0};
    auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };

    const std::string& output = child.pending;  // everything the program wrote
    std::size_t scanned = 0;                    // output before this offset has been searched for the awaited prefix
    bool ended = false;
    auto readSomeFor = [&](int waitMs) { ended = ended || readSome(child, waitMs) == ReadResult::CLOSED; };
    auto awaitPrefix = [&](const std::string& prefix) {
        while (!ended && elapsed() < timeoutMs) {
            for (std::size_t nl; (nl = output.find('\n', scanned)) != std::string::npos; scanned = nl + 1)
                if (output.compare(scanned, prefix.size(), prefix) == 0) {
                    scanned = nl + 1;
                    return;
                }
            readSomeFor(50);
        }
    };

    std::stringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#wait ", 0) == 0) {
            awaitPrefix(line.substr(6));
            continue;
        }
        if (line.rfind("#sleep ", 0) == 0) {
            const double until = elapsed() + std::stod(line.substr(7));
            while (!ended && elapsed() < until) readSomeFor(static_cast<int>(std::max(1.0, until - elapsed())));
            continue;
        }
        if (!writeLine(child, line)) break;
    }
    closeInput(child);
    while (!ended && elapsed() < timeoutMs) readSomeFor(50);
    // A program whose output has ended is exiting; one still writing at the timeout is killed.
    if (ended) awaitExit(child, std::max(0.0, timeoutMs - elapsed()));
    EngineRun run{linesAsWritten(output), 0, 0};
    stopChild(child);
    run.status = exitStatus(child);
    run.milliseconds = elapsed();
    return run;
}
