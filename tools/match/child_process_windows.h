#pragma once
// The Windows side of child_process.h. The child's standard output is a named pipe read with
// overlapped reads, so that a wait for output can time out; its standard input an anonymous pipe.
// A child inherits only its own two pipe ends and this process's standard error, named in its
// start-up attributes: an inherited write end of another child's output would keep that output
// open after the other child ended, and its end would go unseen.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The read under way on the child's output. The system writes into it until the read completes
// or is cancelled, so it lives apart from the record, which may be moved meanwhile.
struct ChildRead {
    OVERLAPPED overlapped{};
    char buffer[4096];
    bool underWay = false;
};

struct ChildProcess {
    HANDLE process = nullptr;
    DWORD pid = 0;
    HANDLE toChild = nullptr;    // the child's standard input
    HANDLE fromChild = nullptr;  // the child's standard output
    std::unique_ptr<ChildRead> read;
    std::string pending;  // read from the child and not yet taken
    bool reaped = false;  // waited for: status tells how it ended
    bool killed = false;  // ended by stopChild
    DWORD status = 0;     // the exit code
};

// One argument as the C runtime's command-line parser reads it back: quoted when it is empty or
// holds a blank or a quote; inside quotes, a quote is escaped and so are the backslashes right
// before a quote or before the closing quote (elsewhere backslashes stand for themselves).
inline std::string quotedArgument(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string quoted = "\"";
    for (std::size_t i = 0;; i++) {
        std::size_t backslashes = 0;
        for (; i < word.size() && word[i] == '\\'; i++) backslashes++;
        if (i == word.size()) {
            quoted.append(2 * backslashes, '\\');
            break;
        }
        if (word[i] == '"')
            quoted.append(2 * backslashes + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        quoted += word[i];
    }
    return quoted + '"';
}

inline std::string commandLineOf(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& word : argv) {
        if (!line.empty()) line += ' ';
        line += quotedArgument(word);
    }
    return line;
}

// Starts argv[0] with the arguments that follow it. The program is found as the command line's
// first word ("velloric" finds velloric.exe beside this program or on the PATH). A Windows
// process cannot be held to an address-space limit (a job limits committed memory, and a
// thread's stack is only reserved), so a child asked to keep within one is not started.
inline bool startChild(ChildProcess& child, const std::vector<std::string>& argv, std::uint64_t addressSpace = 0) {
    if (argv.empty() || addressSpace) return false;
    static std::atomic<unsigned> serial{0};
    char name[96];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\velloric-child-%lu-%u",
                  static_cast<unsigned long>(GetCurrentProcessId()), serial.fetch_add(1));
    HANDLE fromChild = CreateNamedPipeA(
        name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16, 1 << 16, 0, nullptr);
    if (fromChild == INVALID_HANDLE_VALUE) return false;
    // The child's ends are inheritable, but only a process that names them in its handle list
    // gets them.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childOut = CreateFileA(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
    HANDLE childIn = nullptr, toChild = nullptr, childErr = nullptr;
    bool made = childOut != INVALID_HANDLE_VALUE && CreatePipe(&childIn, &toChild, &inheritable, 0) &&
                SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
    if (childOut == INVALID_HANDLE_VALUE) childOut = nullptr;
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (errors && errors != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), errors, GetCurrentProcess(), &childErr, 0, TRUE, DUPLICATE_SAME_ACCESS);

    PROCESS_INFORMATION started{};
    if (made) {
        HANDLE handles[3] = {childIn, childOut, childErr};
        const DWORD handleCount = childErr ? 3 : 2;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> storage(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        made = InitializeProcThreadAttributeList(attributes, 1, 0, &size);
        if (made) {
            made = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                             handleCount * sizeof(HANDLE), nullptr, nullptr);
            STARTUPINFOEXA info{};
            info.StartupInfo.cb = sizeof info;
            info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            info.StartupInfo.hStdInput = childIn;
            info.StartupInfo.hStdOutput = childOut;
            info.StartupInfo.hStdError = childErr;
            info.lpAttributeList = attributes;
            std::string commandLine = commandLineOf(argv);
            made = made && CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &info.StartupInfo, &started);
            DeleteProcThreadAttributeList(attributes);
        }
    }
    for (HANDLE h : {childIn, childOut, childErr})
        if (h) CloseHandle(h);
    HANDLE readDone = made ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (!readDone) {
        if (made) {
            TerminateProcess(started.hProcess, 1);
            CloseHandle(started.hProcess);
            CloseHandle(started.hThread);
        }
        if (toChild) CloseHandle(toChild);
        CloseHandle(fromChild);
        return false;
    }
    CloseHandle(started.hThread);
    child = ChildProcess{};
    child.process = started.hProcess;
    child.pid = started.dwProcessId;
    child.toChild = toChild;
    child.fromChild = fromChild;
    child.read = std::make_unique<ChildRead>();
    child.read->overlapped.hEvent = readDone;
    return true;
}

// Writes the line and a line end; false when the child no longer reads (it has ended).
inline bool writeLine(const ChildProcess& child, const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    return child.toChild && WriteFile(child.toChild, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// The child's standard input reaches its end, as when a controller goes away.
inline void closeInput(ChildProcess& child) {
    if (child.toChild) CloseHandle(child.toChild);
    child.toChild = nullptr;
}

// Appends what the child writes within waitMs to pending: LINE when something came (not
// necessarily a whole line), TIMEOUT when nothing did, CLOSED once its output has ended. A read
// that has not completed stays under way for the next call.
inline ReadResult readSome(ChildProcess& child, int waitMs) {
    if (!child.fromChild) return ReadResult::CLOSED;
    ChildRead& read = *child.read;
    if (!read.underWay) {
        ResetEvent(read.overlapped.hEvent);
        if (!ReadFile(child.fromChild, read.buffer, sizeof read.buffer, nullptr, &read.overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return ReadResult::CLOSED;
        read.underWay = true;
    }
    if (WaitForSingleObject(read.overlapped.hEvent, static_cast<DWORD>(waitMs < 0 ? 0 : waitMs)) != WAIT_OBJECT_0)
        return ReadResult::TIMEOUT;
    DWORD n = 0;
    const bool done = GetOverlappedResult(child.fromChild, &read.overlapped, &n, FALSE);
    read.underWay = false;
    if (!done) return ReadResult::CLOSED;
    // A write of nothing completes a read with nothing: not an end.
    if (n == 0) return ReadResult::TIMEOUT;
    child.pending.append(read.buffer, n);
    return ReadResult::LINE;
}

// Waits up to timeoutMs for the child to end; true once it has (status then tells how).
inline bool awaitExit(ChildProcess& child, double timeoutMs) {
    if (!child.reaped && child.process &&
        WaitForSingleObject(child.process, static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs)) == WAIT_OBJECT_0)
        child.reaped = GetExitCodeProcess(child.process, &child.status);
    return child.reaped;
}

// Kills the child unless it has ended, waits for it and closes both pipes.
inline void stopChild(ChildProcess& child) {
    if (!child.process) return;
    if (!child.reaped) {
        // Fails when the child has just ended by itself: then its own exit code stands.
        child.killed = TerminateProcess(child.process, 1);
        WaitForSingleObject(child.process, INFINITE);
        GetExitCodeProcess(child.process, &child.status);
        child.reaped = true;
    }
    closeInput(child);
    if (child.read->underWay) {
        DWORD n = 0;
        CancelIoEx(child.fromChild, &child.read->overlapped);
        GetOverlappedResult(child.fromChild, &child.read->overlapped, &n, TRUE);
        child.read->underWay = false;
    }
    CloseHandle(child.read->overlapped.hEvent);
    CloseHandle(child.fromChild);
    CloseHandle(child.process);
    child.fromChild = nullptr;
    child.process = nullptr;
}

inline bool childStarted(const ChildProcess& child) { return child.process != nullptr; }

// Exit codes from 0xC0000000 up are the system's own for a process ended by an exception (an
// access violation is 0xC0000005): such a child did not end by itself.
inline bool endedByException(DWORD code) { return code >= 0xC0000000u; }

// The exit status of a child that ended by itself, or -1 (killed, crashed, or still running).
inline int exitStatus(const ChildProcess& child) {
    return child.reaped && !child.killed && !endedByException(child.status) ? static_cast<int>(child.status) : -1;
}

// How a child that has ended ended, in words.
inline std::string describeExit(const ChildProcess& child) {
    if (!child.reaped) return "still running";
    if (child.killed) return "killed";
    if (endedByException(child.status)) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(child.status));
        return std::string("ended by exception ") + code;
    }
    return "exited with status " + std::to_string(child.status);
}
