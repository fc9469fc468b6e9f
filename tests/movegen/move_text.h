#pragma once
// Test helpers: boards from FEN and moves from their coordinate text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "movegen/movegen.h"
#include "test_init.h"

inline Board boardFrom(const char* fen) {
    initEngineTables();
    Board board{};
    std::string why;
    EXPECT_TRUE(boardFromFEN(board, fen, &why)) << fen << ": " << why;
    return board;
}

// The generated move with this text (promotions as "e7e8q"); NO_MOVE if there is none.
inline Move moveFromText(const Board& board, const char* text) {
    Move moves[MAX_MOVES];
    const int count = genAllMoves(board, moves);
    for (int i = 0; i < count; i++) {
        char buffer[8];
        moveToString(board, moves[i], buffer);
        if (std::strcmp(buffer, text) == 0) return moves[i];
    }
    ADD_FAILURE() << "no move " << text;
    return NO_MOVE;
}

inline std::string moveText(Move move) {
    char buffer[8];
    moveToString(move, buffer);
    return buffer;
}
