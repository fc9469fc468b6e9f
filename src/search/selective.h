#pragma once
// What makes the search selective: the late-move reductions and the tests that decide when a
// node or a move may be pruned. Each test is a pure function of the node's figures.
#include <algorithm>

#include "board/board.h"
#include "movegen/history.h"
#include "movegen/movepicker.h"
#include "search/search_values.h"
#include "search/tt.h"

// Late-move reductions by [depth][moves played], filled by initSearch (with the tunable sets of
// search_values.h, SpecifiedSearch's table being this one).
extern int LMRTable[64][64];
void initSearch();

// Whether colour owns a piece other than pawns and its king.
bool hasNonPawnMaterial(const Board& board, int colour);

// Each test reads its margins and depths from p, the search's set of tunable values.

// Node pruning, at null-window nodes not in check.
inline bool razoringApplies(const SearchParams& p, int depth, int eval, int alpha) {
    return depth <= 1 && eval + p.value[RAZOR_MARGIN] < alpha;
}
inline bool betaPruningApplies(const SearchParams& p, int depth, int eval, int beta) {
    return depth <= p.value[BETA_PRUNING_DEPTH] && eval - p.value[BETA_PRUNING_MARGIN] * depth > beta;
}

// Passing is tried with enough depth and material, and never twice in a row.
inline bool nullMoveApplies(const Board& board, int depth, int eval, int beta) {
    return depth >= 2 && eval >= beta && hasNonPawnMaterial(board, board.sideToMove) &&
           !(board.historyCount > 0 && board.keyHistory[board.historyCount - 1] == NULL_MOVE);
}
inline int nullMoveReduction(const SearchParams& p, int depth, int eval, int beta) {
    return p.value[NULL_MOVE_BASE] + depth / p.value[NULL_MOVE_DEPTH_DIVISOR] +
           std::min((eval - beta) / p.value[NULL_MOVE_EVAL_DIVISOR], p.value[NULL_MOVE_EVAL_MAX]);
}

// Probcut needs a beta that is no mate score and a capture that could plausibly reach it.
inline bool probcutApplies(const SearchParams& p, int depth, int beta, int eval, int bestTacticalValue) {
    return depth >= p.value[PROBCUT_DEPTH] && beta >= -TB_WIN_SCORE && beta <= TB_WIN_SCORE &&
           eval + bestTacticalValue >= beta + p.value[PROBCUT_MARGIN];
}

// Move pruning, never at the root and only once a move has scored above the mated range.
inline bool futilityPrunes(const SearchParams& p, int depth, int futilityMargin, int alpha, int hist, bool improving) {
    return depth <= p.value[FUTILITY_DEPTH] && futilityMargin <= alpha &&
           !(hist >= p.value[FUTILITY_HISTORY] && improving);
}
inline bool lateMovePrunes(const SearchParams& p, int depth, int quietsTried, bool improving) {
    return depth <= p.value[LMP_DEPTH] && quietsTried > p.lateMoveCounts[improving][depth];
}
inline bool counterMoveHistoryPrunes(const SearchParams& p, int depth, int cmHistory, bool improving) {
    return depth <= p.value[CMH_DEPTH] && cmHistory < p.counterMoveHistoryLimit[improving];
}
// The table move and the good noisy moves (picker stage 1 or 2 after returning them) are exempt.
inline bool exchangePruningApplies(const SearchParams& p, bool inCheck, int depth, int stage) {
    return !inCheck && depth <= p.value[SEE_PRUNING_DEPTH] && stage > STAGE_GOOD_NOISY;
}
inline int exchangePruningThreshold(const SearchParams& p, int depth) {
    return -p.value[SEE_PRUNING_MARGIN] * depth * depth;
}

// The table move is tested for singularity only deep in the tree and when its entry is a fresh
// enough lower bound (a fail high or an exact score).
inline bool singularTestApplies(const SearchParams& p, int depth, Move move, Move ttMove, int ttDepth, int ttBound) {
    return depth >= p.value[SINGULAR_DEPTH] && move == ttMove && ttDepth >= depth - p.value[SINGULAR_TT_DEPTH] &&
           (ttBound & BOUND_LOWER);
}

// R for a move (1: no reduction). refutation: the move is one of the picker's killers or its
// counter move; hist its history plus counter-move history. Inline: its eight arguments would
// otherwise not all travel in registers.
inline int lateMoveReduction(const SearchParams& p, bool quiet, int depth, int played, bool pvNode, bool improving,
                             bool refutation, int hist) {
    // Captures, shallow nodes and the first move are searched to full depth.
    if (!quiet || depth < 3 || played < 2) return 1;

    int R = p.lmr[std::min(depth, 63)][std::min(played, 63)];
    R += !pvNode;
    R += !improving;
    R -= refutation;
    // hist / divisor truncated toward zero and held to -2 .. 2, by comparisons: no division by a
    // value known only at run time on every reduced move.
    const int d = p.value[LMR_HISTORY_DIVISOR];
    R -= (hist >= d) + (hist >= 2 * d) - (hist <= -d) - (hist <= -2 * d);

    R = std::max(R, 1);
    if (R >= depth) R = depth - 1;
    return R;
}
