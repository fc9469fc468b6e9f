#pragma once
// Pseudo-legal move generation, split into noisy and quiet moves.
#include "board/move.h"

void genAllNoisyMoves(const Board& board, Move* moves, int* count);
void genAllQuietMoves(const Board& board, Move* moves, int* count);
int genAllMoves(const Board& board, Move* moves);
int genAllLegalMoves(Board& board, Move* moves);
