#include "uci/protocol_output.h"

#include <cstdarg>
#include <string>

#include "uci/debug_log.h"

void protocolWrite(FILE* out, std::string_view text) {
    // Logged before it is sent: a GUI's answer to a line can then never reach the log ahead of it.
    const std::string logFailed = debugLogLines(false, text);
    // One write per piece, so that lines of the search and of the command loop never interleave.
    std::fwrite(text.data(), 1, text.size(), out);
    if (!logFailed.empty()) std::fwrite(logFailed.data(), 1, logFailed.size(), out);
    std::fflush(out);
}

void protocolWritef(FILE* out, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        protocolWrite(out, std::string_view(small, static_cast<std::size_t>(length)));
        return;
    }
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    large.resize(static_cast<std::size_t>(length));
    protocolWrite(out, large);
}
