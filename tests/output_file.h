#pragma once
// A temporary file that stands in for standard output, read back as text at any time.
#include <unistd.h>

#include <cstdio>
#include <string>

struct OutputFile {
    FILE* file = std::tmpfile();

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (file) std::fclose(file);
    }

    // Everything written so far. Read through the descriptor, so another thread may go on writing.
    std::string text() const {
        std::fflush(file);
        std::string all;
        char buffer[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(fileno(file), buffer, sizeof buffer, at)) > 0; at += n)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
};
