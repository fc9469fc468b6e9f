#pragma once
// The search's reports as protocol lines: "info" lines per depth, currmove, the tablebase root
// answer and the line of a root without moves.
#include <cstddef>
#include <cstdio>

#include "search/report.h"

// A reporter that writes every report as its line to out.
Reporter uciReporter(FILE* out);

// The info line of a depth report, newline included, into text; returns its length. Moves are
// written as the root's game writes them (Chess960 castles); without a root, in standard text.
std::size_t formatDepthReport(char* text, std::size_t size, const DepthReport& report);
