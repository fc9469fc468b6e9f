#pragma once
// Material plus piece-square bonus per piece code and square, signed per colour.
#include "board/types.h"
#include "eval/score.h"

extern int PSQT[32][64];

inline constexpr int edgeDistance[8] = {0, 1, 2, 3, 3, 2, 1, 0};
constexpr int relativeSquare32(int colour, int sq) { return 4 * relativeRankOf(colour, sq) + edgeDistance[fileOf(sq)]; }

void initializePSQT();
