#pragma once
// Per-thread move-ordering memory: killer moves, counter moves and the two history tables.
// The previous move of a node is moveStack[height - 1]; only a real move (not NO_MOVE after the
// root, not NULL_MOVE) carries counter-move information.
#include "board/move.h"

struct Thread;  // the search's per-thread record, which holds these tables

// Indexed by the search's improving flag: quiet moves whose counter-move history falls below the
// entry may be pruned at low depth.
inline constexpr int CounterMoveHistoryLimit[2] = {0, -2000};

// Quiet moves tried before the search stops trying quiet moves, by improving flag and depth 0..8.
inline constexpr int LateMoveCounts[2][9] = {
    {0, 3, 4, 7, 12, 16, 21, 28, 34},
    {0, 5, 7, 12, 18, 27, 38, 50, 65},
};

// The board of the thread must be the node's position: the side to move and the pieces on the
// squares of the move and of the previous move are read from it.
int getHistoryScore(const Thread& thread, Move move);
int getCMHistoryScore(const Thread& thread, int height, Move move);
Move getCounterMove(const Thread& thread, int height);

// The same two scores for every quiet move of one node at once: the node's history rows are
// looked up once instead of per move. values[i] = history + counter-move history of moves[i].
void scoreQuietMoves(const Thread& thread, int height, const Move* moves, int count, int* values);

// entry += 32 * delta - entry * |delta| / 512: bonuses drive an entry toward +16384 and maluses
// toward -16384, never past them while |delta| <= 400.
void updateHistory(Thread& thread, Move move, int delta);
void updateCMHistory(Thread& thread, int height, Move move, int delta);
void updateCounterMove(Thread& thread, int height, Move move);
void updateKillerMoves(Thread& thread, int height, Move move);
