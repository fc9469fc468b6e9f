/*
 * Scores a node by taking its static evaluation as a floor and trying to raise it with the moves
 * the picker yields in its noisy mode. Each move is made on the thread's board, answered by a
 * recursive call with the window negated and swapped, then unmade. Nothing here reads or writes
 * the transposition table.
 */
#include "search/qsearch.h"

#include <cstring>

#include "board/bitboards.h"
#include "eval/evaluate.h"
#include "movegen/movepicker.h"
#include "movegen/see.h"
#include "search/make_move.h"
#include "search/stop_rule.h"

int qsearch(Thread& thread, PVariation& pv, int alpha, int beta, int height) {
    Board& board = thread.board;

    // Cleared before any return, because the parent copies childPv.length moves when the score
    // raises its alpha.
    pv.length = 0;
    bumpCounter(thread.nodes);
    if (height > thread.seldepth.load(std::memory_order_relaxed))
        thread.seldepth.store(height, std::memory_order_relaxed);

    if (pollAbort(thread)) return 0;

    if (height >= MAX_PLY) return staticEvaluation(board, thread.pawnKingTable, thread.nnue);

    // Standing pat: the side to move is never forced to capture.
    const int eval = staticEvaluation(board, thread.pawnKingTable, thread.nnue);
    int best = eval;
    if (eval > alpha) alpha = eval;
    if (alpha >= beta) return eval;

    // Not even the best capture on the board would reach alpha.
    const int margin = thread.params->value[QSEARCH_DELTA_MARGIN];
    if (eval + margin + bestTacticalMoveValue(board) < alpha) return eval;

    MovePicker picker;
    initializeMovePicker(picker, thread.ordering, board, thread.moveStack[height - 1], NO_MOVE, height);
    Undo undo;

    while (true) {
        const Move move = selectNextMove(picker, board, 1);
        // Captures that lose material by exchange are never worth searching here.
        if (move == NO_MOVE || picker.stage == STAGE_BAD_NOISY) break;

        // Alpha 500, eval 100, margin 150 and a move worth 200 give 450, so the move is skipped.
        if (eval + margin + thisTacticalMoveValue(board, move) < alpha) continue;

        if (!makeLegalSearchMove(thread, move, undo)) continue;

        thread.moveStack[height] = move;
        PVariation childPv;
        const int value = -qsearch(thread, childPv, -beta, -alpha, height + 1);
        // Leaves the move on the board, since an abandoned search unwinds without restoring
        // anything.
        if (thread.abandoned) return 0;
        unmakeSearchMove(thread, move, undo);

        // With eval 20 and alpha 50, a reply scoring 35 lifts best but leaves alpha and the line
        // alone.
        if (value > best) {
            best = value;
            if (value > alpha) {
                alpha = value;
                pv.line[0] = move;
                std::memcpy(pv.line + 1, childPv.line, sizeof(Move) * childPv.length);
                pv.length = childPv.length + 1;
            }
        }
        if (alpha >= beta) return best;
    }

    return best;
}
