#pragma once
// The material and piece-square bonuses the board sums (PSQT, declared with the board), filled here.
#include "board/board.h"
#include "board/score.h"

inline constexpr int edgeDistance[8] = {0, 1, 2, 3, 3, 2, 1, 0};
constexpr int relativeSquare32(int colour, int sq) { return 4 * relativeRankOf(colour, sq) + edgeDistance[fileOf(sq)]; }

// Fills PSQT: once, at start-up.
void initializePSQT();
