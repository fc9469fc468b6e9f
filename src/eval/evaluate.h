#pragma once
// Static evaluation from the side to move's point of view.
#include <cstdio>

#include "board/board.h"
#include "eval/nnue/accumulator.h"
#include "eval/pawnking.h"

int evaluateBoard(const Board& board, PawnKingTable& pawnKingTable);

// The evaluation a search sees of board, the position its line has reached: the network's when
// nnue follows the line with one, else the hand-made one.
inline int staticEvaluation(const Board& board, PawnKingTable& pawnKingTable, NnueStack& nnue) {
    if (nnue.network) return nnueEvaluate(nnue, board);
    return evaluateBoard(board, pawnKingTable);
}

// The "eval" command: a table of the term groups and, last, the line "eval N".
void printEvaluation(const Board& board, std::FILE* out = stdout);
