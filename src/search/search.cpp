#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "board/attack_queries.h"
#include "board/bitboards.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "movegen/movepicker.h"
#include "movegen/history.h"
#include "search/qsearch.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

// An abandoned search longjmps over every search frame; that is only defined while no frame
// holds an object with a destructor to run.
static_assert(std::is_trivially_destructible_v<MovePicker>);
static_assert(std::is_trivially_destructible_v<PVariation>);
static_assert(std::is_trivially_destructible_v<Undo>);

int TB_PROBE_DEPTH = 0;
int LMRTable[64][64];

void initSearch() {
    for (int depth = 1; depth < 64; depth++)
        for (int played = 1; played < 64; played++)
            LMRTable[depth][played] = static_cast<int>(0.75 + std::log(depth) * std::log(played) / 2.25);
}

int isNotInCheck(const Board& board, int colour) {
    return !squareIsAttacked(board, colour, getlsb(piecesOf(board, colour, KING)));
}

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

static void prependMove(PVariation& pv, Move move, const PVariation& child) {
    pv.line[0] = move;
    std::memcpy(pv.line + 1, child.line, sizeof(Move) * child.length);
    pv.length = child.length + 1;
}

int search(Thread& thread, PVariation& pv, int alpha, int beta, int depth, int height) {
    Board& board = thread.board;
    const bool pvNode = alpha != beta - 1;
    const bool rootNode = height == 0;
    const bool inCheck = board.checkers != 0;
    const int oldAlpha = alpha;

    pv.length = 0;
    bumpCounter(thread.nodes);
    if (rootNode) thread.seldepth.store(0, std::memory_order_relaxed);
    else if (height > thread.seldepth.load(std::memory_order_relaxed))
        thread.seldepth.store(height, std::memory_order_relaxed);

    pollAbort(thread);

    if (!rootNode) {
        if (boardIsDrawn(board, height) || boardIsDrawnByFiftyMoves(board)) return 0;
        if (height >= MAX_PLY) return evaluateBoard(board, thread.pawnKingTable);

        // No line from here can beat a mate already found closer to the root.
        const int rAlpha = std::max(alpha, -MATE + height);
        const int rBeta = std::min(beta, MATE - height - 1);
        if (rAlpha >= rBeta) return rAlpha;
    }

    Move ttMove = NO_MOVE;
    int ttValue = 0, ttEval = 0, ttDepth = 0, ttBound = 0;
    const bool ttHit = getTTEntry(board.key, &ttMove, &ttValue, &ttEval, &ttDepth, &ttBound);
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

    // Win/draw/loss tables, only right after a capture or pawn move so the fifty-move count
    // of the table agrees with the board's.
    if (!rootNode && board.enPassantSquare == -1 && !board.castlingRights && board.halfmoveClock == 0) {
        const int pieces = popcount(occupied(board));
        if (pieces < TB_LARGEST || (pieces == TB_LARGEST && depth >= TB_PROBE_DEPTH)) {
            int success = 0;
            const int wdl = tablebasesProbeWDL(board, &success);
            if (success) {
                bumpCounter(thread.tbhits);
                if (wdl == -2) {
                    const int value = -TB_WIN_SCORE + height;
                    if (value <= alpha) {
                        storeTTEntry(board.key, NO_MOVE, value, VALUE_NONE, 127, BOUND_UPPER);
                        return value;
                    }
                    ttBound = BOUND_UPPER;
                } else if (wdl == 2) {
                    const int value = TB_WIN_SCORE - height;
                    if (value >= beta) {
                        storeTTEntry(board.key, NO_MOVE, value, VALUE_NONE, 127, BOUND_LOWER);
                        return value;
                    }
                    ttBound = BOUND_LOWER;
                } else {
                    storeTTEntry(board.key, NO_MOVE, 0, VALUE_NONE, 127, BOUND_EXACT);
                    return 0;
                }
            }
        }
    }

    const int eval = (ttHit && ttEval != VALUE_NONE) ? ttEval : evaluateBoard(board, thread.pawnKingTable);
    thread.evalStack[height] = eval;

    if (!pvNode && !inCheck) {
        // Node pruning plugs in here: razoring, beta pruning, null move, probcut.
    } else if (pvNode && ttMove == NO_MOVE && depth > 2) {
        // Without a table move, a shallower search of the same node finds one to try first.
        PVariation scratch;
        search(thread, scratch, alpha, beta, depth - 2, height);
        thread.evalStack[height] = eval;
        int iidEval = 0;
        if (getTTEntry(board.key, &ttMove, &ttValue, &iidEval, &ttDepth, &ttBound))
            ttValue = valueFromTT(ttValue, height);
        else
            ttMove = NO_MOVE;
    }

    MovePicker picker;
    initializeMovePicker(picker, thread, ttMove, height);

    int best = -MATE, played = 0, quietCount = 0, skipQuiets = 0;
    Move bestMove = NO_MOVE;
    Move quiets[MAX_MOVES];
    Undo undo;

    for (Move move; (move = selectNextMove(picker, board, skipQuiets)) != NO_MOVE;) {
        const bool isQuiet = !moveIsTactical(board, move);
        if (isQuiet) quiets[quietCount++] = move;

        // Move pruning plugs in here; a pruned quiet move stays in quiets.

        applyMove(board, move, undo);
        if (!isNotInCheck(board, !board.sideToMove)) {
            revertMove(board, move, undo);
            continue;
        }
        thread.moveStack[height] = move;
        played += 1;

        // Extensions and late-move reductions plug in here (R = 1 means no reduction).
        const int R = 1;
        const int newDepth = depth;

        PVariation childPv;
        int value = 0;
        if (R > 1) {
            value = -search(thread, childPv, -alpha - 1, -alpha, newDepth - R, height + 1);
            if (value > alpha) value = -search(thread, childPv, -alpha - 1, -alpha, newDepth - 1, height + 1);
        } else if (!pvNode || played > 1)
            value = -search(thread, childPv, -alpha - 1, -alpha, newDepth - 1, height + 1);

        if (pvNode && (played == 1 || value > alpha))
            value = -search(thread, childPv, -beta, -alpha, newDepth - 1, height + 1);

        revertMove(board, move, undo);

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
                updateKillerMoves(thread, height, move);
                updateCounterMove(thread, height, move);
            }
            break;
        }
    }

    if (played == 0) return inCheck ? -MATE + height : 0;

    // The cutoff move was the last one offered, so it closes the quiet list when it is quiet.
    if (best >= beta && quietCount && quiets[quietCount - 1] == bestMove) {
        const int bonus = std::min(depth * depth, 400);
        updateHistory(thread, bestMove, bonus);
        updateCMHistory(thread, height, bestMove, bonus);
        for (int i = 0; i < quietCount - 1; i++) {
            updateHistory(thread, quiets[i], -bonus);
            updateCMHistory(thread, height, quiets[i], -bonus);
        }
    }

    const int bound = best >= beta ? BOUND_LOWER : best > oldAlpha ? BOUND_EXACT : BOUND_UPPER;
    storeTTEntry(board.key, bestMove, valueToTT(best, height), eval, depth, bound);
    return best;
}
