#pragma once
// The search's reports as protocol lines: "info" lines per depth, currmove, the tablebase root
// answer and the line of a root without moves.
#include <cstddef>
#include <cstdio>

#include "search/report.h"

// A reporter that writes every report as its line to out; with showWdl (UCI_ShowWDL) every line
// with a score also carries "wdl W D L" after it.
Reporter uciReporter(FILE* out, bool showWdl = false);

// The info line of a depth report, newline included, into text; returns its length. Moves are
// written as the root's game writes them (Chess960 castles); without a root, in standard text
// (and without wdl figures, which need the root's material).
std::size_t formatDepthReport(char* text, std::size_t size, const DepthReport& report, bool showWdl = false);
