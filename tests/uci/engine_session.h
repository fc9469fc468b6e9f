#pragma once
// A built program driven line by line, as a GUI drives it: send a command, wait for a reply and
// see how long it took, timed with the program's own clock.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"

struct EngineSession {
    pid_t pid = -1;
    int toEngine = -1;
    int fromEngine = -1;
    std::string pending;             // read but not yet returned
    std::vector<std::string> lines;  // every line returned so far
};

// Starts binary; a non-zero addressSpace (bytes) limits the program's address space.
inline bool startEngine(EngineSession& session, const char* binary, rlim_t addressSpace = 0) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    session.pid = fork();
    if (session.pid == 0) {
        if (addressSpace) {
            rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    session.toEngine = in[1];
    session.fromEngine = out[0];
    return session.pid > 0;
}

inline void sendLine(EngineSession& session, const std::string& line) {
    const std::string text = line + "\n";
    if (write(session.toEngine, text.data(), text.size()) < 0) return;
}

// The next line that starts with prefix (the lines before it are kept in session.lines), or ""
// when none came within timeoutMs.
inline std::string awaitLine(EngineSession& session, const std::string& prefix, double timeoutMs) {
    const double deadline = getRealTime() + timeoutMs;
    while (true) {
        for (std::size_t nl; (nl = session.pending.find('\n')) != std::string::npos;) {
            std::string line = session.pending.substr(0, nl);
            session.pending.erase(0, nl + 1);
            session.lines.push_back(line);
            if (line.rfind(prefix, 0) == 0) return line;
        }
        const double left = deadline - getRealTime();
        if (left <= 0) return "";
        pollfd p{session.fromEngine, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(session.fromEngine, buffer, sizeof buffer);
        if (n <= 0) return "";
        session.pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// Ends the program ("quit", then a kill if it does not go) and returns its exit status.
inline int endEngine(EngineSession& session) {
    sendLine(session, "quit");
    close(session.toEngine);
    int raw = 0;
    for (int waited = 0; waitpid(session.pid, &raw, WNOHANG) == 0; waited += 10) {
        if (waited > 10000) {
            kill(session.pid, SIGKILL);
            waitpid(session.pid, &raw, 0);
            break;
        }
        usleep(10000);
    }
    close(session.fromEngine);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
