#pragma once
// The POSIX side of child_process.h. Every pipe end is opened close-on-exec, so no child inherits
// another child's pipes: an inherited write end would keep that child's output open after it
// ended, and its end would go unseen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int toChild = -1;     // the child's standard input
    int fromChild = -1;   // the child's standard output
    std::string pending;  // read from the child and not yet taken
    bool reaped = false;  // waited for: status tells how it ended
    int status = 0;       // as waitpid gives it
};

// Starts argv[0] with the arguments that follow it; a non-zero addressSpace (bytes) limits the
// child's address space. Writing to a child that has ended must not end this process, so
// SIGPIPE is ignored here from then on (the child gets the default back).
inline bool startChild(ChildProcess& child, const std::vector<std::string>& argv, std::uint64_t addressSpace = 0) {
    signal(SIGPIPE, SIG_IGN);
    // Made before fork: a process with other threads may not allocate in the child.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);

    int in[2], out[2];
    if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (addressSpace) {
            const rlimit limit{static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace)};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Both stay open across exec even where a pipe already had the number (dup2 then leaves
        // close-on-exec set).
        fcntl(0, F_SETFD, 0);
        fcntl(1, F_SETFD, 0);
        signal(SIGPIPE, SIG_DFL);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    child = ChildProcess{};
    child.pid = pid;
    child.toChild = in[1];
    child.fromChild = out[0];
    return true;
}

// Writes the line and a line end; false when the child no longer reads (it has ended).
inline bool writeLine(const ChildProcess& child, const std::string& line) {
    const std::string text = line + "\n";
    return write(child.toChild, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The child's standard input reaches its end, as when a controller goes away.
inline void closeInput(ChildProcess& child) {
    if (child.toChild >= 0) close(child.toChild);
    child.toChild = -1;
}

// Appends what the child writes within waitMs to pending: LINE when something came (not
// necessarily a whole line), TIMEOUT when nothing did, CLOSED once its output has ended.
inline ReadResult readSome(ChildProcess& child, int waitMs) {
    pollfd p{child.fromChild, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return ReadResult::TIMEOUT;
    char buffer[4096];
    ssize_t n;
    while ((n = read(child.fromChild, buffer, sizeof buffer)) < 0 && errno == EINTR) {}
    if (n <= 0) return ReadResult::CLOSED;
    child.pending.append(buffer, static_cast<std::size_t>(n));
    return ReadResult::LINE;
}

// Waits up to timeoutMs for the child to end; true once it has (status then tells how).
inline bool awaitExit(ChildProcess& child, double timeoutMs) {
    const double deadline = getRealTime() + timeoutMs;
    while (!child.reaped) {
        child.reaped = waitpid(child.pid, &child.status, WNOHANG) == child.pid;
        if (child.reaped || getRealTime() >= deadline) break;
        usleep(5000);
    }
    return child.reaped;
}

// Kills the child unless it has ended, waits for it and closes both pipes.
inline void stopChild(ChildProcess& child) {
    if (child.pid <= 0) return;
    if (!child.reaped) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &child.status, 0);
        child.reaped = true;
    }
    closeInput(child);
    close(child.fromChild);
    child.fromChild = -1;
    child.pid = -1;
}

inline bool childStarted(const ChildProcess& child) { return child.pid > 0; }

// The exit status of a child that ended by itself, or -1 (killed by a signal, or still running).
inline int exitStatus(const ChildProcess& child) {
    return child.reaped && WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}

// How a child that has ended ended, in words.
inline std::string describeExit(const ChildProcess& child) {
    if (!child.reaped) return "still running";
    if (WIFSIGNALED(child.status)) return "killed by signal " + std::to_string(WTERMSIG(child.status));
    return "exited with status " + std::to_string(WEXITSTATUS(child.status));
}
