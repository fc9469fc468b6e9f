#pragma once
// Runs a built program on a script of UCI lines and collects what it writes. A script line
// "#wait PREFIX" holds back the rest of the script until the program has written a line that
// starts with PREFIX, as a GUI waits for "bestmove" before it sends "quit"; "#sleep MS" holds it
// back for that many milliseconds, as the opponent's thinking time does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

struct EngineRun {
    std::string out;
    int status;
    double milliseconds;
};

inline std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::stringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

inline EngineRun runEngine(const std::string& script, const std::string& arguments = "",
                           const char* binary = VELLORIC_BINARY, int timeoutMs = 120000) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {"", -1, 0};
    std::vector<std::string> argv = {binary};
    std::stringstream words(arguments);
    for (std::string w; words >> w;) argv.push_back(w);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(binary, args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };

    std::string output;
    std::size_t scanned = 0;  // output before this offset has been searched for the awaited prefix
    bool ended = false;
    auto readSome = [&](int waitMs) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) ended = true;
        else output.append(buffer, static_cast<std::size_t>(n));
    };
    auto awaitPrefix = [&](const std::string& prefix) {
        while (!ended && elapsed() < timeoutMs) {
            for (std::size_t nl; (nl = output.find('\n', scanned)) != std::string::npos; scanned = nl + 1)
                if (output.compare(scanned, prefix.size(), prefix) == 0) {
                    scanned = nl + 1;
                    return;
                }
            readSome(50);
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
            while (!ended && elapsed() < until) readSome(static_cast<int>(std::max(1.0, until - elapsed())));
            continue;
        }
        line += "\n";
        if (write(in[1], line.data(), line.size()) < 0) break;
    }
    close(in[1]);
    while (!ended && elapsed() < timeoutMs) readSome(50);
    if (!ended) kill(pid, SIGKILL);
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(out[0]);
    return {output, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, elapsed()};
}
