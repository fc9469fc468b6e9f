#pragma once
// Per-thread move-ordering memory: killer moves, counter moves and the two history tables.
// A node is read through its position and its previous move, the move that led to it; only a
// real previous move (not NO_MOVE at the root, not NULL_MOVE) carries counter-move information.
#include <cstdint>

#include "board/board.h"
#include "board/move.h"

// One search thread's tables, zeroed when the pool is made and on "ucinewgame".
struct OrderingTables {
    Move killers[MAX_PLY][2];              // by height, most recent first
    int16_t history[2][64][64];            // [side to move][from][to]
    int16_t counterHistory[6][64][6][64];  // [previous mover's type][its to][mover's type][to]
    Move counterMoves[2][6][64];           // [previous mover's colour][its type][its to]
};

void clearOrderingTables(OrderingTables& tables);

// Indexed by the search's improving flag: quiet moves whose counter-move history falls below the
// entry may be pruned at low depth.
inline constexpr int CounterMoveHistoryLimit[2] = {0, -2000};

// Quiet moves tried before the search stops trying quiet moves, by improving flag and depth 0..8.
inline constexpr int LateMoveCounts[2][9] = {
    {0, 3, 4, 7, 12, 16, 21, 28, 34},
    {0, 5, 7, 12, 18, 27, 38, 50, 65},
};

// The board is the node's position: the side to move and the pieces on the squares of the move
// and of the previous move are read from it.
int getHistoryScore(const OrderingTables& tables, const Board& board, Move move);
int getCMHistoryScore(const OrderingTables& tables, const Board& board, Move previous, Move move);
Move getCounterMove(const OrderingTables& tables, const Board& board, Move previous);

// The same two scores for every quiet move of one node at once: the node's history rows are
// looked up once instead of per move. values[i] = history + counter-move history of moves[i].
void scoreQuietMoves(const OrderingTables& tables, const Board& board, Move previous, const Move* moves, int count,
                     int* values);

// entry += 32 * delta - entry * |delta| / 512: bonuses drive an entry toward +16384 and maluses
// toward -16384, never past them while |delta| <= 400.
void updateHistory(OrderingTables& tables, const Board& board, Move move, int delta);
void updateCMHistory(OrderingTables& tables, const Board& board, Move previous, Move move, int delta);
void updateCounterMove(OrderingTables& tables, const Board& board, Move previous, Move move);
void updateKillerMoves(OrderingTables& tables, int height, Move move);
