#pragma once
// Test helpers: play moves given as text, as the command loop does, and capture printed output.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "board/move.h"
#include "movegen/movegen.h"

// Plays each space-separated move by matching it against the generated moves, in the text of
// the board's game; false if one is not among them.
inline bool playMoves(Board& board, const std::string& moves) {
    std::istringstream in(moves);
    std::string token;
    while (in >> token) {
        Move list[MAX_MOVES];
        const int count = genAllMoves(board, list);
        bool played = false;
        for (int i = 0; i < count && !played; i++) {
            char text[8];
            moveToString(board, list[i], text);
            if (token == text) {
                Undo undo;
                applyMove(board, list[i], undo);
                played = true;
            }
        }
        if (!played) return false;
    }
    return true;
}

inline std::string printedBoard(const Board& board) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    printBoard(board, out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

inline std::string fenOf(const Board& board) {
    char text[128];
    boardToFEN(board, text);
    return text;
}
