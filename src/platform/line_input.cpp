/*
 * Reads one line into a reusable heap buffer, through getline or, on Windows, a byte loop that
 * grows it.
 */
#include "platform/line_input.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/types.h>
#endif

long readInputLine(std::FILE* in, char** buffer, std::size_t* capacity) {
#ifndef _WIN32
    const ssize_t length = getline(buffer, capacity, in);
    return length < 0 ? -1 : static_cast<long>(length);
#else
    // The Windows C library has no getline: read byte by byte (commands are short and rare).
    std::size_t length = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        // Leaves room for this byte and the final zero: at capacity 256, length 255 grows the
        // buffer to 512.
        if (length + 2 > *capacity) {
            const std::size_t grown = *capacity < 256 ? 256 : *capacity * 2;
            char* larger = static_cast<char*>(std::realloc(*buffer, grown));
            if (!larger) return -1;
            *buffer = larger;
            *capacity = grown;
        }
        (*buffer)[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // A last line without a newline still returns its bytes.
    if (length == 0) return -1;
    (*buffer)[length] = '\0';
    return static_cast<long>(length);
#endif
}
