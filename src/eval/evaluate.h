#pragma once
// Static evaluation from the side to move's point of view.
#include <cstdio>

#include "board/board.h"
#include "eval/pawnking.h"

int evaluateBoard(const Board& board, PawnKingTable& pawnKingTable);

// The "eval" command: a table of the term groups and, last, the line "eval N".
void printEvaluation(const Board& board, std::FILE* out = stdout);
