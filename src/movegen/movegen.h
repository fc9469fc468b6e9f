#pragma once
// Pseudo-legal move generation, split into noisy and quiet moves.
#include <string_view>

#include "board/move.h"

void genAllNoisyMoves(const Board& board, Move* moves, int* count);
void genAllQuietMoves(const Board& board, Move* moves, int* count);
int genAllMoves(const Board& board, Move* moves);
int genAllLegalMoves(Board& board, Move* moves);

// The legal move whose text (as moveToString writes it for the board's game, Chess960 castles as
// the king onto its rook) is `text`; NO_MOVE when there is none.
// The board is left as it was.
Move moveFromText(Board& board, std::string_view text);
