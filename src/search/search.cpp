#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "board/attack_queries.h"
#include "board/bitboards.h"
#include "eval/evaluate.h"
#include "movegen/history.h"
#include "movegen/movegen.h"
#include "movegen/movepicker.h"
#include "movegen/see.h"
#include "search/make_move.h"
#include "search/qsearch.h"
#include "search/stop_rule.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

// An abandoned depth (thread.abandoned, set by the stop test) unwinds through returns: every
// frame tests the flag right after each child search returns, before it touches the board, the
// line, the table or the ordering tables, and returns at once with a value no caller uses. What
// the thread leaves behind is then what it was when the stop test fired.

namespace {

// The root move the main thread starts on, once the search has run long enough to show it.
void reportRootMove(const Thread& thread, int depth, Move move, int number) {
    if (&thread != thread.pool) return;
    const SearchInfo& info = *thread.info;
    if (info.currmoveAfter <= 0 || elapsedTime(info) < info.currmoveAfter) return;
    const Reporter& reporter = thread.shared->reporter;
    if (reporter.currmove) reporter.currmove(reporter.context, {depth, move, number, &thread.board});
}

}  // namespace

bool boardIsDrawn(const Board& board, int height) {
    // Past a hundred reversible plies the repetition scan has no meaning any more; the
    // fifty-move rule decides those positions.
    if (board.halfmoveClock > 99 || board.historyCount < 2) return false;

    const int last = std::max(0, board.historyCount - board.halfmoveClock);
    const int root = board.historyCount - height;
    int earlier = 0;

    for (int i = board.historyCount - 2; i >= last; i -= 2) {
        if (board.keyHistory[i] != board.key) continue;
        // Once after the root: the side that repeats could repeat again, so it is a draw now.
        if (i > root) return true;
        // At or before the root, only a second repetition ends the game.
        if (++earlier == 2) return true;
    }
    return false;
}

bool boardIsDrawnByFiftyMoves(Board& board) {
    if (board.halfmoveClock < 100) return false;
    if (!board.checkers) return true;
    Move moves[MAX_MOVES];
    return genAllLegalMoves(board, moves) > 0;
}

bool moveIsSingular(Thread& thread, Move ttMove, int ttValue, int depth, int height, Undo& undo) {
    Board& board = thread.board;
    unmakeSearchMove(thread, ttMove, undo);

    const int rBeta = std::max(ttValue - thread.params->value[SINGULAR_MARGIN] * depth, -MATE);
    bool singular = true;
    MovePicker picker;
    initializeMovePicker(picker, thread.ordering, board, thread.moveStack[height - 1], NO_MOVE, height);
    Undo other;
    for (Move move; singular && (move = selectNextMove(picker, board, 0)) != NO_MOVE;) {
        if (move == ttMove) continue;
        if (!makeLegalSearchMove(thread, move, other)) continue;
        thread.moveStack[height] = move;
        PVariation scratch;
        const int value = -search(thread, scratch, -rBeta - 1, -rBeta, depth / 2 - 1, height + 1);
        if (thread.abandoned) return false;
        unmakeSearchMove(thread, move, other);
        singular = value <= rBeta;
    }

    makeSearchMove(thread, ttMove, undo);
    thread.moveStack[height] = ttMove;
    return singular;
}

static void prependMove(PVariation& pv, Move move, const PVariation& child) {
    pv.line[0] = move;
    std::memcpy(pv.line + 1, child.line, sizeof(Move) * child.length);
    pv.length = child.length + 1;
}

// Win/draw/loss tables, only right after a capture or pawn move so the fifty-move count of the
// table agrees with the board's. True when the table result decides the node (its score in
// value); a win or loss that does not cut still tells the move loop which bound the node has.
static bool tablebaseDecidesNode(Thread& thread, int alpha, int beta, int depth, int height, int& ttBound, int& value) {
    const Board& board = thread.board;
    if (board.enPassantSquare != -1 || board.castlingRights || board.halfmoveClock != 0) return false;
    const int pieces = popcount(occupied(board));
    // Fewer pieces than the largest table probed, or exactly as many once the depth is enough.
    const SearchSettings& settings = thread.shared->settings;
    const int largest = std::min(tablebasesLargest(settings.tables), settings.TB_PROBE_LIMIT);
    if (pieces > largest || (pieces == largest && depth < settings.TB_PROBE_DEPTH)) return false;

    int success = 0;
    int wdl = tablebasesProbeWDL(*settings.tables, board, &success);
    if (!success) return false;
    // Without the fifty-move rule a cursed win is a win and a blessed loss a loss.
    if (!settings.TB_FIFTY_MOVE_RULE && (wdl == 1 || wdl == -1)) wdl *= 2;
    bumpCounter(thread.tbhits);
    if (wdl == -2) {
        value = -TB_WIN_SCORE + height;
        if (value <= alpha) {
            storeTTEntry(tableOf(thread), board.key, NO_MOVE, value, VALUE_NONE, 127, BOUND_UPPER);
            return true;
        }
        ttBound = BOUND_UPPER;
        return false;
    }
    if (wdl == 2) {
        value = TB_WIN_SCORE - height;
        if (value >= beta) {
            storeTTEntry(tableOf(thread), board.key, NO_MOVE, value, VALUE_NONE, 127, BOUND_LOWER);
            return true;
        }
        ttBound = BOUND_LOWER;
        return false;
    }
    storeTTEntry(tableOf(thread), board.key, NO_MOVE, 0, VALUE_NONE, 127, BOUND_EXACT);
    value = 0;
    return true;
}

// Passes the move and searches the reply with a null window around beta, reduced. True as well
// when the search was abandoned: the caller then returns at once.
static bool nullMoveFailsHigh(Thread& thread, int beta, int depth, int eval, int height) {
    const int R = nullMoveReduction(*thread.params, depth, eval, beta);
    Undo nullUndo;
    PVariation scratch;
    makeSearchNullMove(thread, nullUndo);
    thread.moveStack[height] = NULL_MOVE;
    const int value = -search(thread, scratch, -beta, -beta + 1, depth - R, height + 1);
    if (thread.abandoned) return true;
    thread.moveStack[height] = NO_MOVE;
    unmakeSearchNullMove(thread, nullUndo);
    return value >= beta;
}

// Tries the noisy moves that could clear beta by a margin: a quiescence search first, then a
// reduced search to confirm. The first score that holds, or VALUE_NONE; not VALUE_NONE when the
// search was abandoned, so that the caller returns at once.
static int probcut(Thread& thread, int beta, int depth, int eval, int height) {
    Board& board = thread.board;
    const SearchParams& p = *thread.params;
    const int rBeta = std::min(beta + p.value[PROBCUT_MARGIN], TB_WIN_SCORE);
    MovePicker picker;
    initializeMovePicker(picker, thread.ordering, board, thread.moveStack[height - 1], NO_MOVE, height);
    Undo undo;
    for (Move move; (move = selectNextMove(picker, board, 1)) != NO_MOVE;) {
        if (!staticExchangeEvaluation(board, move, rBeta - eval)) continue;
        if (!makeLegalSearchMove(thread, move, undo)) continue;
        thread.moveStack[height] = move;
        PVariation scratch;
        int value = -search(thread, scratch, -rBeta, -rBeta + 1, 0, height + 1);
        if (thread.abandoned) return 0;
        if (value >= rBeta) {
            value = -search(thread, scratch, -rBeta, -rBeta + 1, depth - p.value[PROBCUT_REDUCTION], height + 1);
            if (thread.abandoned) return 0;
        }
        unmakeSearchMove(thread, move, undo);
        if (value >= rBeta) return value;
    }
    return VALUE_NONE;
}

// Searches the node two plies shallower and reads back the move the table then holds. The
// shallower search overwrites the node's static evaluation, which is put back.
static void searchForTableMove(Thread& thread, int alpha, int beta, int depth, int height, int eval, Move& ttMove,
                               int& ttValue, int& ttDepth, int& ttBound) {
    PVariation scratch;
    search(thread, scratch, alpha, beta, depth - 2, height);
    if (thread.abandoned) return;
    thread.evalStack[height] = eval;
    int iidEval = 0;
    if (getTTEntry(tableOf(thread), thread.board.key, &ttMove, &ttValue, &iidEval, &ttDepth, &ttBound))
        ttValue = valueFromTT(ttValue, height);
    else
        ttMove = NO_MOVE;
}

// A root move left out of this search: outside "searchmoves", or the first move of a line that
// an earlier MultiPV line already holds.
static bool excludedAtRoot(const Thread& thread, Move move) {
    const Move* end = thread.rootExcluded + thread.rootExcludedCount;
    return std::find(thread.rootExcluded, end, move) != end;
}

int search(Thread& thread, PVariation& pv, int alpha, int beta, int depth, int height) {
    Board& board = thread.board;
    const bool pvNode = alpha != beta - 1;
    const bool rootNode = height == 0;
    const bool inCheck = board.checkers != 0;
    const int oldAlpha = alpha;
    const SearchParams& p = *thread.params;

    pv.length = 0;
    bumpCounter(thread.nodes);
    if (rootNode)
        thread.seldepth.store(0, std::memory_order_relaxed);
    else if (height > thread.seldepth.load(std::memory_order_relaxed))
        thread.seldepth.store(height, std::memory_order_relaxed);

    if (pollAbort(thread)) return 0;

    if (!rootNode) {
        if (boardIsDrawn(board, height) || boardIsDrawnByFiftyMoves(board)) return 0;
        if (height >= MAX_PLY) return staticEvaluation(board, thread.pawnKingTable, thread.nnue);

        // No line from here can beat a mate already found closer to the root.
        const int rAlpha = std::max(alpha, -MATE + height);
        const int rBeta = std::min(beta, MATE - height - 1);
        if (rAlpha >= rBeta) return rAlpha;
    }

    Move ttMove = NO_MOVE;
    int ttValue = 0, ttEval = 0, ttDepth = 0, ttBound = 0;
    const bool ttHit = getTTEntry(tableOf(thread), board.key, &ttMove, &ttValue, &ttEval, &ttDepth, &ttBound);
    if (ttHit) {
        ttValue = valueFromTT(ttValue, height);
        if (ttDepth >= depth && (depth == 0 || !pvNode)) {
            if (ttValue >= beta && (ttBound & BOUND_LOWER)) return beta;
            if (ttValue <= alpha && (ttBound & BOUND_UPPER)) return alpha;
            if (ttBound == BOUND_EXACT) return ttValue;
        }
    } else
        ttMove = NO_MOVE, ttValue = ttEval = ttDepth = ttBound = 0;

    if (depth <= 0) {
        if (!inCheck) {
            dropCounter(thread.nodes);  // quiescence search counts this node itself
            return qsearch(thread, pv, alpha, beta, height);
        }
        depth = 0;  // a side in check always gets to try every evasion
    }

    if (!rootNode) {
        int value = 0;
        if (tablebaseDecidesNode(thread, alpha, beta, depth, height, ttBound, value)) return value;
    }

    const int eval =
        (ttHit && ttEval != VALUE_NONE) ? ttEval : staticEvaluation(board, thread.pawnKingTable, thread.nnue);
    thread.evalStack[height] = eval;

    const int futilityMargin = eval + p.value[FUTILITY_MARGIN] * depth;
    const bool improving = height >= 2 && thread.evalStack[height - 2] < eval;

    if (!pvNode && !inCheck) {
        // Hopeless at the horizon: only a capture could save it.
        if (razoringApplies(p, depth, eval, alpha)) return qsearch(thread, pv, alpha, beta, height);

        // So far above beta that a shallow search would not bring it down.
        if (betaPruningApplies(p, depth, eval, beta)) return eval;

        // Passing the move still fails high: a real move would too.
        if (nullMoveApplies(board, depth, eval, beta) && nullMoveFailsHigh(thread, beta, depth, eval, height))
            return beta;

        // A capture that beats beta by a margin in a shallow search probably does in a deep one.
        if (probcutApplies(p, depth, beta, eval, bestTacticalMoveValue(board))) {
            const int value = probcut(thread, beta, depth, eval, height);
            if (value != VALUE_NONE) return value;
        }
    } else if (pvNode && ttMove == NO_MOVE && depth > 2) {
        // Without a table move, a shallower search of the same node finds one to try first.
        searchForTableMove(thread, alpha, beta, depth, height, eval, ttMove, ttValue, ttDepth, ttBound);
        if (thread.abandoned) return 0;
    }

    const Move previous = thread.moveStack[height - 1];
    MovePicker picker;
    initializeMovePicker(picker, thread.ordering, board, previous, ttMove, height);

    int best = -MATE, played = 0, quietCount = 0, skipQuiets = 0;
    Move bestMove = NO_MOVE;
    Move quiets[MAX_MOVES];
    Undo undo;

    for (Move move; (move = selectNextMove(picker, board, skipQuiets)) != NO_MOVE;) {
        const bool isQuiet = !moveIsTactical(board, move);
        int hist = 0, cmHist = 0;
        if (isQuiet) {
            quiets[quietCount++] = move;
            cmHist = getCMHistoryScore(thread.ordering, board, previous, move);
            hist = getHistoryScore(thread.ordering, board, move) + cmHist;
        }

        // Move pruning. A pruned quiet move stays in quiets, for the malus at a later cutoff. The
        // root prunes nothing, but may leave moves out (the root tests sit on branches the other
        // nodes take anyway).
        if (!rootNode) {
            const bool pruning = best > -MATE_IN_MAX;
            if (pruning && isQuiet) {
                if (futilityPrunes(p, depth, futilityMargin, alpha, hist, improving) ||
                    lateMovePrunes(p, depth, quietCount, improving)) {
                    skipQuiets = 1;
                    continue;
                }
                if (counterMoveHistoryPrunes(p, depth, cmHist, improving)) continue;
            }
            // The move is likely to be searched now: start loading its table entry, which takes
            // longer to arrive than the exchange test and the move itself take.
            prefetchTTEntry(tableOf(thread), keyAfterMove(board, move));
            if (pruning && exchangePruningApplies(p, inCheck, depth, picker.stage) &&
                !staticExchangeEvaluation(board, move, exchangePruningThreshold(p, depth)))
                continue;
        } else if (thread.rootExcludedCount && excludedAtRoot(thread, move)) {
            quietCount -= isQuiet;  // not searched here, so no malus either
            continue;
        }

        if (!makeLegalSearchMove(thread, move, undo)) continue;
        // From the real key as well: the early one is a guess for the other move types and a
        // double push, and the root does not make it.
        prefetchTTEntry(tableOf(thread), board.key);
        thread.moveStack[height] = move;
        played += 1;

        const bool refutation = move == picker.killer1 || move == picker.killer2 || move == picker.counter;
        const int R = lateMoveReduction(p, isQuiet, depth, played, pvNode, improving, refutation, hist);

        // Every evasion of a check is extended, and a table move far better than the rest.
        int extension = 0;
        if (!rootNode) {
            if (singularTestApplies(p, depth, move, ttMove, ttDepth, ttBound)) {
                extension = moveIsSingular(thread, ttMove, ttValue, depth, height, undo) || inCheck;
                if (thread.abandoned) return 0;
            } else
                extension = inCheck;
        } else
            reportRootMove(thread, depth, move, played);
        const int newDepth = depth + extension;

        PVariation childPv;
        int value = 0;
        if (R > 1) {
            value = -search(thread, childPv, -alpha - 1, -alpha, newDepth - R, height + 1);
            if (thread.abandoned) return 0;
            if (value > alpha) value = -search(thread, childPv, -alpha - 1, -alpha, newDepth - 1, height + 1);
        } else if (!pvNode || played > 1)
            value = -search(thread, childPv, -alpha - 1, -alpha, newDepth - 1, height + 1);
        if (thread.abandoned) return 0;

        if (pvNode && (played == 1 || value > alpha)) {
            value = -search(thread, childPv, -beta, -alpha, newDepth - 1, height + 1);
            if (thread.abandoned) return 0;
        }

        unmakeSearchMove(thread, move, undo);

        if (value > best) {
            best = value;
            bestMove = move;
            if (value > alpha) {
                alpha = value;
                prependMove(pv, move, childPv);
            }
        }

        if (alpha >= beta) {
            if (isQuiet) {
                updateKillerMoves(thread.ordering, height, move);
                updateCounterMove(thread.ordering, board, previous, move);
            }
            break;
        }
    }

    if (played == 0) return inCheck ? -MATE + height : 0;

    // The cutoff move was the last one offered, so it closes the quiet list when it is quiet.
    if (best >= beta && quietCount && quiets[quietCount - 1] == bestMove) {
        const int bonus = std::min(depth * depth, 400);
        updateHistory(thread.ordering, board, bestMove, bonus);
        updateCMHistory(thread.ordering, board, previous, bestMove, bonus);
        for (int i = 0; i < quietCount - 1; i++) {
            updateHistory(thread.ordering, board, quiets[i], -bonus);
            updateCMHistory(thread.ordering, board, previous, quiets[i], -bonus);
        }
    }

    const int bound = best >= beta ? BOUND_LOWER : best > oldAlpha ? BOUND_EXACT : BOUND_UPPER;
    storeTTEntry(tableOf(thread), board.key, bestMove, valueToTT(best, height), eval, depth, bound);
    return best;
}
