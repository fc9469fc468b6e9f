#pragma once
// What makes the search selective: the late-move reductions and the tests that decide when a
// node or a move may be pruned. Each test is a pure function of the node's figures.
#include <algorithm>

#include "board/board.h"
#include "movegen/history.h"
#include "movegen/movepicker.h"
#include "search/tt.h"

// Late-move reductions by [depth][moves played], filled by initSearch.
extern int LMRTable[64][64];
void initSearch();

// Whether colour owns a piece other than pawns and its king.
bool hasNonPawnMaterial(const Board& board, int colour);

// Node pruning, at null-window nodes not in check.
inline bool razoringApplies(int depth, int eval, int alpha) { return depth <= 1 && eval + 350 < alpha; }
inline bool betaPruningApplies(int depth, int eval, int beta) { return depth <= 8 && eval - 85 * depth > beta; }

// Passing is tried with enough depth and material, and never twice in a row.
inline bool nullMoveApplies(const Board& board, int depth, int eval, int beta) {
    return depth >= 2 && eval >= beta && hasNonPawnMaterial(board, board.sideToMove) &&
           !(board.historyCount > 0 && board.keyHistory[board.historyCount - 1] == NULL_MOVE);
}
inline int nullMoveReduction(int depth, int eval, int beta) { return 4 + depth / 6 + std::min((eval - beta) / 200, 3); }

// Probcut needs a beta that is no mate score and a capture that could plausibly reach it.
inline bool probcutApplies(int depth, int beta, int eval, int bestTacticalValue) {
    return depth >= 5 && beta >= -TB_WIN_SCORE && beta <= TB_WIN_SCORE && eval + bestTacticalValue >= beta + 100;
}

// Move pruning, never at the root and only once a move has scored above the mated range.
inline bool futilityPrunes(int depth, int futilityMargin, int alpha, int hist, bool improving) {
    return depth <= 8 && futilityMargin <= alpha && !(hist >= 6000 && improving);
}
inline bool lateMovePrunes(int depth, int quietsTried, bool improving) {
    return depth <= 8 && quietsTried > LateMoveCounts[improving][depth];
}
inline bool counterMoveHistoryPrunes(int depth, int cmHistory, bool improving) {
    return depth <= 2 && cmHistory < CounterMoveHistoryLimit[improving];
}
// The table move and the good noisy moves (picker stage 1 or 2 after returning them) are exempt.
inline bool exchangePruningApplies(bool inCheck, int depth, int stage) {
    return !inCheck && depth <= 8 && stage > STAGE_GOOD_NOISY;
}
inline int exchangePruningThreshold(int depth) { return -20 * depth * depth; }

// The table move is tested for singularity only deep in the tree and when its entry is a fresh
// enough lower bound (a fail high or an exact score).
inline bool singularTestApplies(int depth, Move move, Move ttMove, int ttDepth, int ttBound) {
    return depth >= 10 && move == ttMove && ttDepth >= depth - 3 && (ttBound & BOUND_LOWER);
}

// R for a move (1: no reduction). refutation: the move is one of the picker's killers or its
// counter move; hist its history plus counter-move history.
int lateMoveReduction(bool quiet, int depth, int played, bool pvNode, bool improving, bool refutation, int hist);
