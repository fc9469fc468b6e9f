#pragma once
// For tests that run the match tool: where it is, and Velloric held to a fixed depth as an
// opponent whose games come out the same on every run.
#include <sys/stat.h>

#include <fstream>
#include <string>

inline std::string matchToolPath() {
    std::string engine = VELLORIC_BINARY;
    return engine.substr(0, engine.rfind('/') + 1) + "match";
}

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
