#pragma once
// What the tests share: squares by name, boards from FEN, moves from and to text, setup lines
// played move by move, and a board's printed form. Every test program sees these same bodies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "board/board.h"
#include "board/move.h"
#include "movegen/movegen.h"
#include "output_file.h"

// "e4" -> 28.
constexpr int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
constexpr Bitboard bb(const char* name) { return 1ull << sq(name); }

// The position of a FEN (read as Chess960 with chess960); a FEN the reader refuses fails the test.
inline Board boardOf(std::string_view fen, bool chess960 = false) {
    Board board{};
    std::string why;
    EXPECT_TRUE(boardFromFEN(board, fen, &why, chess960)) << fen << ": " << why;
    return board;
}

inline std::string fenOf(const Board& board) {
    char text[128];
    boardToFEN(board, text);
    return text;
}

inline std::string moveText(Move move) {
    char text[8];
    moveToString(move, text);
    return text;
}

// The legal move with this text; a text that names none fails the test (and gives NO_MOVE).
inline Move moveOf(const Board& board, std::string_view text) {
    Board copy = board;
    const Move move = moveFromText(copy, text);
    if (move == NO_MOVE) ADD_FAILURE() << "no legal move " << text << " in " << fenOf(board);
    return move;
}

// Plays space-separated moves as the command loop does. A move that is not legal where it
// stands fails the test and stops there (false); the moves before it stay played.
inline bool playMoves(Board& board, const std::string& moves) {
    std::istringstream in(moves);
    std::string token;
    while (in >> token) {
        const Move move = moveOf(board, token);
        if (move == NO_MOVE) return false;
        Undo undo;
        applyMove(board, move, undo);
    }
    return true;
}

inline std::string printedBoard(const Board& board) {
    return printedText([&](std::FILE* out) { printBoard(board, out); });
}
