#include "search/driver.h"

#include <algorithm>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "board/bitboards.h"
#include "movegen/movegen.h"
#include "platform/thread.h"
#include "search/search.h"
#include "search/time_management.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

std::mutex LOCK;

bool claimSearchDepth(Thread& thread, int depth) {
    std::lock_guard<std::mutex> guard(LOCK);
    thread.depth.store(depth, std::memory_order_relaxed);

    const bool helper = &thread != thread.pool;
    if (!helper || thread.threadCount == 1 || depth == 1) return true;

    int deeper = 0;
    for (int i = 1; i < thread.threadCount; i++)
        if (&thread.pool[i] != &thread && thread.pool[i].depth.load(std::memory_order_relaxed) >= depth) deeper++;

    if (deeper < thread.threadCount / 2) return true;
    thread.depth.store(depth + 1, std::memory_order_relaxed);
    return false;
}

void widenAspirationWindow(int value, int& alpha, int& beta, int& delta) {
    if (value <= alpha) {
        beta = (alpha + beta) / 2;
        alpha = std::max(alpha - delta, -MATE);
    }
    if (value >= beta) beta = std::min(beta + delta, MATE);
    delta = delta + delta / 2;
}

int aspirationWindow(Thread& thread, int depth) {
    const bool mainThread = &thread == thread.pool;
    int delta = 14;
    int alpha = std::max(thread.lastValue - 14, -MATE);
    int beta = std::min(thread.lastValue + 14, MATE);

    while (true) {
        const int value = search(thread, thread.pv, alpha, beta, depth, 0);
        if (alpha < value && value < beta) return value;

        // A window already open to the end of the scale cannot fail again: the value is exact
        // (a mated root scores -MATE whatever the window).
        if ((value <= alpha && alpha == -MATE) || (value >= beta && beta == MATE)) return value;

        if (mainThread && elapsedTime(*thread.info) >= 5000) uciReport(thread.pool, alpha, beta, value);
        widenAspirationWindow(value, alpha, beta, delta);
    }
}

// One depth of the thread's search; false when it was abandoned. setjmp lives in this small
// frame so that nothing the loop keeps is live across the jump.
static bool searchDepth(Thread& thread, int depth, int& value) {
    if (setjmp(thread.abortTarget)) return false;
    value = depth <= 4 ? search(thread, thread.pv, -MATE, MATE, depth, 0) : aspirationWindow(thread, depth);
    return true;
}

void iterativeDeepening(Thread& thread) {
    const bool mainThread = &thread == thread.pool;
    SearchInfo& info = *thread.info;
    const Limits& limits = *thread.limits;

    for (int depth = 1; depth < MAX_PLY; depth++) {
        if (!claimSearchDepth(thread, depth)) continue;

        int value = 0;
        if (!searchDepth(thread, depth, value)) break;
        thread.lastValue = value;

        if (!mainThread) continue;

        info.depth = depth;
        info.values[depth] = value;
        info.bestMoves[depth] = thread.pv.length ? thread.pv.line[0] : NO_MOVE;
        uciReport(thread.pool, -MATE, MATE, value);

        if (limits.selfManaged && depth >= 4) updateTimeManagment(info, depth);
        if (searchIsOver(info, limits, depth, elapsedTime(info))) break;
    }

    if (mainThread) ABORT_SIGNAL.store(1);
}

static void* helperBody(void* arg) {
    iterativeDeepening(*static_cast<Thread*>(arg));
    return nullptr;
}

Move playableMove(const Board& root, Move best) {
    Board board = root;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    if (count == 0) return NO_MOVE;
    return std::find(moves, moves + count, best) != moves + count ? best : moves[0];
}

Move getBestMove(Thread* pool, Board& board, Limits& limits) {
    ABORT_SIGNAL.store(0);
    updateTT();

    if (popcount(occupied(board)) <= TB_LARGEST && !board.castlingRights) {
        Move move = NO_MOVE;
        if (tablebasesProbeDTZ(board, &move, reportOutput(limits))) return move;
    }

    SearchInfo info{};
    info.startTime = limits.startTime;
    initializeTimeManagment(info, limits);

    newSearchThreadPool(pool, board, &limits, &info);

    std::vector<PlatformThread> helpers(pool->threadCount);
    for (int i = 1; i < pool->threadCount; i++) startThread(helpers[i], helperBody, &pool[i]);
    iterativeDeepening(pool[0]);
    for (int i = 1; i < pool->threadCount; i++) joinThread(helpers[i]);

    return playableMove(board, info.bestMoves[info.depth]);
}

std::size_t formatUciReport(char* out, std::size_t size, int depth, int seldepth, int alpha, int beta,
                            int value, int elapsed, uint64_t nodes, uint64_t tbhits, int hashfull,
                            const PVariation& pv, const Board* board) {
    const int v = std::max(alpha, std::min(value, beta));

    // Mate in p plies shows (p + 1) / 2 moves, being mated in p plies -(p / 2); table wins
    // stay below the mate range and show in centipawns.
    const char* kind = "cp";
    int n = v;
    if (v > MATE_IN_MAX - 1) kind = "mate", n = (MATE + 1 - v) / 2;
    else if (v < -MATE_IN_MAX + 1) kind = "mate", n = (-MATE - v) / 2;

    const char* bound = v >= beta ? " lowerbound " : v <= alpha ? " upperbound " : " ";
    const int nps = static_cast<int>(1000 * (nodes / (static_cast<uint64_t>(elapsed) + 1)));

    int length = std::snprintf(out, size,
                               "info depth %d seldepth %d score %s %d%stime %d nodes %" PRIu64 " nps %d tbhits %" PRIu64
                               " hashfull %d pv ",
                               depth, seldepth, kind, n, bound, elapsed, nodes, nps, tbhits, hashfull);
    for (int i = 0; i < pv.length && length + 8 < static_cast<int>(size); i++) {
        if (board) moveToString(*board, pv.line[i], out + length);
        else moveToString(pv.line[i], out + length);
        while (out[length]) length++;
        out[length++] = ' ';
    }
    out[length++] = '\n';
    out[length] = '\0';
    return static_cast<std::size_t>(length);
}

FILE* reportOutput(const Limits& limits) { return limits.output ? limits.output : stdout; }

void uciReport(Thread* pool, int alpha, int beta, int value) {
    const Thread& main = pool[0];
    // The clock is monotonic, so elapsed is never negative; the clamp only guards the division.
    const int elapsed = std::max(0, static_cast<int>(elapsedTime(*main.info)));

    char line[2048];
    const std::size_t length = formatUciReport(
        line, sizeof(line), main.depth.load(std::memory_order_relaxed), main.seldepth.load(std::memory_order_relaxed),
        alpha, beta, value, elapsed, nodesSearchedThreadPool(pool), tbhitsSearchedThreadPool(pool), hashfullTT(),
        main.pv, &main.board);

    // One write per line, so lines never interleave with other output.
    FILE* out = reportOutput(*main.limits);
    std::fwrite(line, 1, length, out);
    std::fflush(out);
}
