#pragma once
// Static exchange evaluation: does a move win at least a threshold once every recapture is played?
#include "board/move.h"

// Indexed by piece type; entry 6 is what the EMPTY code selects, so an empty square is worth 0.
inline constexpr int SEEPieceValues[8] = {100, 450, 450, 675, 1300, 0, 0, 0};

// Every piece of either colour attacking sq when only the pieces on occupied stand on the board.
Bitboard allAttackersToSquare(const Board& board, Bitboard occupied, int sq);

// 1 if the exchange started by move (pseudo-legal, not necessarily a capture) gains at least
// threshold for the side to move, each side recapturing with its least valuable piece and free
// to stop; else 0. The board is only read.
int staticExchangeEvaluation(const Board& board, Move move, int threshold);
