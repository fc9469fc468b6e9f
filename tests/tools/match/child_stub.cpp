// A small program for the child-process tests, the same on every system (where /bin/cat and a
// shell are not to be had):
//   child_stub echo           copies its input to its output, line by line, until the input ends
//   child_stub args WORD...   writes each word between brackets, one a line
//   child_stub partial        writes "a\r\nb\n\npart" as it stands, then waits five seconds
//   child_stub exit N         ends with status N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* mode = argv[1];
    if (std::strcmp(mode, "echo") == 0) {
        char line[4096];
        while (std::fgets(line, sizeof line, stdin)) {
            std::fputs(line, stdout);
            std::fflush(stdout);
        }
        return 0;
    }
    if (std::strcmp(mode, "args") == 0) {
        for (int i = 2; i < argc; i++) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (std::strcmp(mode, "partial") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // the bytes as given, with no "\r" added
#endif
        std::fputs("a\r\nb\n\npart", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return 0;
    }
    if (std::strcmp(mode, "exit") == 0 && argc > 2) return std::atoi(argv[2]);
    return 2;
}
