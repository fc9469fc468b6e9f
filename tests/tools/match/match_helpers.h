#pragma once
// For tests that run the match tool: where it is, and Velloric held to a fixed depth as an
// opponent whose games come out the same on every run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

inline std::string matchToolPath() { return VELLORIC_MATCH_BINARY; }

#define REQUIRE_MATCH_TOOL() \
    ASSERT_TRUE(std::filesystem::exists(matchToolPath())) << matchToolPath() << " is missing: build everything (make)"

// The scripted engines and the strength ladder are POSIX shell scripts, which Windows cannot start.
#ifdef _WIN32
#define REQUIRE_SHELL_SCRIPTS() GTEST_SKIP() << "needs POSIX shell scripts (scripted engines, the strength ladder)"
#else
#define REQUIRE_SHELL_SCRIPTS() static_cast<void>(0)
#endif

// A script in `dir` that runs Velloric but turns every `go` into `go depth DEPTH`; with a log
// path it also appends each command it receives there.
inline std::string depthEngine(const std::string& dir, int depth, const std::string& log = "") {
    std::string path = dir + "/depth" + std::to_string(depth) + (log.empty() ? "" : "-logged");
    std::ofstream out(path);
    out << "#!/bin/sh\n"
           "while read -r line; do\n";
    if (!log.empty()) out << "  echo \"$line\" >> '" << log << "'\n";
    out << "  case \"$line\" in go*) echo 'go depth " << depth << "' ;; *) echo \"$line\" ;; esac\n"
        << "done | " << VELLORIC_BINARY << "\n";
    out.close();
    chmod(path.c_str(), 0755);
    return path;
}
