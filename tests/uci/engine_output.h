#pragma once
// Reading what a program wrote: the fields of its info lines, its answer, the legal moves it may
// answer with, and its output without the clock readings that differ from run to run.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "movegen/movegen.h"
#include "uci/engine_process.h"

// The value of a field of an info line ("depth", "multipv", "nodes", ...), or -1.
inline long long field(const std::string& line, const std::string& name) {
    std::istringstream in(line);
    for (std::string word; in >> word;)
        if (word == name && in >> word) return std::stoll(word);
    return -1;
}

inline std::vector<std::string> linesStarting(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : outputLines(out))
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

inline std::string bestmoveOf(const std::string& out) {
    const std::vector<std::string> lines = linesStarting(out, "bestmove ");
    return lines.empty() ? "" : lines.back();
}

inline std::set<std::string> legalMoves(const std::string& fen) {
    Board board = boardOf(fen);
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    std::set<std::string> texts;
    for (int i = 0; i < count; i++) texts.insert(moveText(moves[i]));
    return texts;
}

// The output without its clock readings, which differ from run to run.
inline std::string withoutTimes(const std::string& out) {
    std::string kept;
    for (const std::string& line : outputLines(out)) {
        std::istringstream in(line);
        std::string word, text;
        while (in >> word) {
            if (word == "time" || word == "nps") {
                in >> word;
                continue;
            }
            text += word + " ";
        }
        kept += text + "\n";
    }
    return kept;
}
