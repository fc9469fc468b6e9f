#pragma once
// Runs a built program on a script of UCI lines and collects what it writes.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct EngineRun {
    std::string out;
    int status;
    double milliseconds;
};

inline EngineRun runEngine(const std::string& input, const std::string& arguments = "",
                           const char* binary = VELLORIC_BINARY) {
    char inName[] = "/tmp/velloric-in-XXXXXX";
    char outName[] = "/tmp/velloric-out-XXXXXX";
    int inFd = mkstemp(inName), outFd = mkstemp(outName);
    close(outFd);
    (void)!write(inFd, input.data(), input.size());
    close(inFd);
    std::string command = std::string("timeout 120 ") + binary + " " + arguments + " < " + inName + " > " + outName;
    auto start = std::chrono::steady_clock::now();
    int raw = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    std::ifstream file(outName);
    std::stringstream text;
    text << file.rdbuf();
    unlink(inName);
    unlink(outName);
    return {text.str(), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
            std::chrono::duration<double, std::milli>(end - start).count()};
}

inline std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::stringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}
