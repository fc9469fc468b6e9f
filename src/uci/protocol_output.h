#pragma once
// Every line the engine writes for the protocol goes through protocolWrite, so one place sees the
// whole conversation's output (and flushes it).
#include <cstdio>
#include <string_view>

// Writes text (whole lines, newlines included) to out in one piece and flushes it; with Debug Log
// File set, the lines go to the log too.
void protocolWrite(FILE* out, std::string_view text);

// protocolWrite of a printf-formatted text.
[[gnu::format(printf, 2, 3)]] void protocolWritef(FILE* out, const char* format, ...);
