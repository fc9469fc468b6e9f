#include "search/driver.h"

#include <algorithm>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>

#include "board/bitboards.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/skill.h"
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

        if (mainThread && elapsedTime(*thread.info) >= 5000 && thread.info->currentLine <= thread.info->reportedLines)
            uciReport(thread.pool, alpha, beta, value);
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

// One depth of a MultiPV search on the main thread: each line's search leaves out the first
// moves of the lines before it. The lines end sorted best first, line 1 in thread.pv and value.
static bool searchLines(Thread& thread, int depth, int& value) {
    SearchInfo& info = *thread.info;
    const int outside = thread.rootExcludedCount;
    bool complete = true;
    for (int k = 0; k < info.lineCount && complete; k++) {
        RootLine& line = info.lines[k];
        info.currentLine = k + 1;
        thread.lastValue = line.value;  // the line's score one depth ago centres its window
        int lineValue = 0;
        complete = searchDepth(thread, depth, lineValue) && thread.pv.length > 0;
        if (!complete) break;
        line.value = lineValue;
        line.seldepth = thread.seldepth.load(std::memory_order_relaxed);
        line.pv = thread.pv;
        thread.rootExcluded[thread.rootExcludedCount++] = thread.pv.line[0];
    }
    thread.rootExcludedCount = outside;
    info.currentLine = 1;
    if (!complete) return false;

    RootLine* lines = info.lines;
    std::stable_sort(lines, lines + info.lineCount, [](const RootLine& a, const RootLine& b) { return a.value > b.value; });
    thread.pv = lines[0].pv;
    value = lines[0].value;
    // The later lines' searches left the root's entry naming a worse move: put line 1 back.
    storeTTEntry(thread.board.key, lines[0].pv.line[0], valueToTT(value, 0), VALUE_NONE, depth, BOUND_EXACT);
    return true;
}

// The lines of a completed MultiPV depth, one info line each.
static void reportLines(Thread* pool, int depth) {
    const Thread& main = pool[0];
    const SearchInfo& info = *main.info;
    const int elapsed = std::max(0, static_cast<int>(elapsedTime(info)));
    const uint64_t nodes = nodesSearchedThreadPool(pool), tbhits = tbhitsSearchedThreadPool(pool);
    const int hashfull = hashfullTT();
    FILE* out = reportOutput(*main.limits);
    for (int k = 0; k < info.reportedLines; k++) {
        const RootLine& line = info.lines[k];
        char text[2048];
        const std::size_t length = formatUciReport(text, sizeof(text), depth, line.seldepth, -MATE, MATE, line.value,
                                                   elapsed, nodes, tbhits, hashfull, line.pv, info.multiPV ? k + 1 : 0,
                                                   &main.board);
        std::fwrite(text, 1, length, out);
    }
    std::fflush(out);
}

void iterativeDeepening(Thread& thread) {
    const bool mainThread = &thread == thread.pool;
    SearchInfo& info = *thread.info;
    const Limits& limits = *thread.limits;

    for (int depth = 1; depth < MAX_PLY; depth++) {
        if (!claimSearchDepth(thread, depth)) continue;

        int value = 0;
        if (mainThread && info.lineCount > 1) {
            if (!searchLines(thread, depth, value)) break;
        } else if (!searchDepth(thread, depth, value))
            break;
        thread.lastValue = value;

        if (!mainThread) continue;

        info.depth = depth;
        info.values[depth] = value;
        info.bestMoves[depth] = thread.pv.length ? thread.pv.line[0] : NO_MOVE;
        info.ponderMove = thread.pv.length > 1 ? thread.pv.line[1] : NO_MOVE;
        if (info.settled) {
            if (depth > 1) std::copy(info.settled, info.settled + info.lineCount, info.settledBefore);
            std::copy(info.lines, info.lines + info.lineCount, info.settled);
            info.settledCount = depth > 1 ? info.lineCount : 0;
        }
        if (info.lineCount > 1) reportLines(thread.pool, depth);
        else uciReport(thread.pool, -MATE, MATE, value);

        // Until "ponderhit" only "stop" ends a ponder search.
        if (!ponderhitSeen(info, limits)) continue;
        if (limits.selfManaged && depth >= 4) updateTimeManagment(info, depth);
        if (searchIsOver(info, limits, depth, budgetElapsed(info, limits))) break;
        if (mateLimitReached(limits, value)) break;
        if (limits.nodeLimit && depth >= limits.leastDepth && nodesSearchedThreadPool(thread.pool) >= limits.nodeLimit)
            break;
        if (limits.selfManaged && mateIsSettled(info, depth)) break;
    }

    if (mainThread) ABORT_SIGNAL.store(1);
}

Move playableMove(const Board& root, Move best) {
    Board board = root;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    if (count == 0) return NO_MOVE;
    return std::find(moves, moves + count, best) != moves + count ? best : moves[0];
}

static bool listed(const Move* moves, int count, Move move) { return std::find(moves, moves + count, move) != moves + count; }

// A root the tables cover, for several lines or some of its moves: one line per allowed move, up
// to lines of them, best first. False when the tables do not answer.
static bool tablebaseRootLines(const Board& board, const Move* allowed, int allowedCount, int lines, bool numbered,
                               FILE* out, Move* best) {
    Move ranked[MAX_MOVES];
    int scores[MAX_MOVES];
    const int count = tablebasesRankRoot(board, ranked, scores);
    int shown = 0;
    for (int i = 0; i < count && shown < lines; i++) {
        if (!listed(allowed, allowedCount, ranked[i])) continue;
        if (shown == 0) *best = ranked[i];
        shown++;
        uciReportTBRootLine(out, ranked[i], scores[i], numbered ? shown : 0);
    }
    return shown > 0;
}

Move getBestMove(Thread* pool, Board& board, Limits& limits, SearchOutcome* outcome) {
    // The previous search's helpers may still be unwinding; the flag must stay up until they have.
    waitForHelpers();
    ABORT_SIGNAL.store(0);
    updateTT();
    if (outcome) *outcome = SearchOutcome{};
    FILE* out = reportOutput(limits);

    // The root moves to search: the legal ones, or those of them that "searchmoves" names.
    Move legal[MAX_MOVES], allowed[MAX_MOVES];
    Board root = board;
    const int legalCount = genAllLegalMoves(root, legal);
    int allowedCount = 0;
    for (int i = 0; i < legalCount; i++)
        if (limits.searchMoveCount == 0 || listed(limits.searchMoves, limits.searchMoveCount, legal[i]))
            allowed[allowedCount++] = legal[i];
    if (allowedCount == 0) {
        if (legalCount == 0) {
            std::fputs(board.checkers ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n", out);
            std::fflush(out);
            return NO_MOVE;
        }
        std::copy(legal, legal + legalCount, allowed);
        allowedCount = legalCount;
    }
    const bool restricted = allowedCount < legalCount;
    const bool numbered = limits.multiPV > 1;
    const int reportedLines = std::clamp(limits.multiPV, 1, allowedCount);
    // A weakened search scores the lines it chooses from, shows those asked for, and does its
    // work alone: its node budget then buys the same play whatever the Threads value.
    const SkillPlan plan = limits.skill ? skillPlan(*limits.skill) : SkillPlan{};
    const bool weakened = plan.nodes > 0;
    const int lineCount = weakened ? std::clamp(std::max(limits.multiPV, plan.lines), 1, allowedCount) : reportedLines;

    if (popcount(occupied(board)) <= TB_LARGEST && !board.castlingRights) {
        Move move = NO_MOVE;
        if (!numbered && !restricted) {
            if (tablebasesProbeDTZ(board, &move, out)) return move;
        } else if (tablebaseRootLines(board, allowed, allowedCount, lineCount, numbered, out, &move))
            return move;
    }

    // Helpers read these after this call has returned: they live with the pool.
    PoolShared& shared = *pool->shared;
    shared.limits = limits;
    // The budget's own depths are kept whole; a smaller "go nodes" is kept as at full strength.
    if (weakened && (!limits.nodeLimit || limits.nodeLimit >= plan.nodes)) {
        shared.limits.nodeLimit = plan.nodes;
        shared.limits.leastDepth = SKILL_LEAST_DEPTH;
    }
    SearchInfo& info = shared.info;
    info = SearchInfo{};
    info.startTime = limits.startTime;
    initializeTimeManagment(info, limits);
    info.pondering = limits.ponder;
    ponderhitSeen(info, limits);
    std::fill_n(shared.lines, lineCount, RootLine{});
    info.lines = shared.lines;
    info.lineCount = lineCount;
    info.reportedLines = reportedLines;
    info.settled = weakened && lineCount > 1 ? shared.settled : nullptr;
    info.settledBefore = shared.settledBefore;
    info.multiPV = numbered;
    info.currentLine = 1;
    info.currmoveAfter = 3000;

    newSearchThreadPool(pool, board, &shared.limits, &info);
    if (restricted)
        for (int t = 0; t < pool->threadCount; t++)
            for (int i = 0; i < legalCount; i++)
                if (!listed(allowed, allowedCount, legal[i])) pool[t].rootExcluded[pool[t].rootExcludedCount++] = legal[i];

    // The main thread decides: once it is done its helpers are told to stop (ABORT_SIGNAL) and
    // its answer goes out without waiting for them to notice. A clock already spent stops the
    // search after its first depth: waking helpers for that costs more time than the depth does.
    if (!weakened && !(limits.selfManaged && !limits.ponder && info.hardLimit <= 0)) startHelpers(pool);
    iterativeDeepening(pool[0]);

    Move searched = info.bestMoves[info.depth];
    if (info.settled && info.depth > 0) {
        const RootLine& chosen = info.settled[chooseSkillLine(*limits.skill, plan, info.settled, lineCount,
                                                              info.settledBefore, info.settledCount)];
        searched = chosen.pv.line[0];
        info.ponderMove = chosen.pv.length > 1 ? chosen.pv.line[1] : NO_MOVE;
        info.values[info.depth] = chosen.value;
    }
    const Move best = listed(allowed, allowedCount, searched) ? searched : allowed[0];
    if (outcome) {
        outcome->value = info.values[info.depth];
        if (best == searched && info.ponderMove != NO_MOVE) {
            Board after = board;
            Undo undo;
            applyMove(after, best, undo);
            Move replies[MAX_MOVES];
            if (listed(replies, genAllLegalMoves(after, replies), info.ponderMove)) outcome->ponder = info.ponderMove;
        }
    }
    return best;
}

std::size_t formatUciReport(char* out, std::size_t size, int depth, int seldepth, int alpha, int beta,
                            int value, int elapsed, uint64_t nodes, uint64_t tbhits, int hashfull,
                            const PVariation& pv, int multipv, const Board* board) {
    const int v = std::max(alpha, std::min(value, beta));

    // Mate in p plies shows (p + 1) / 2 moves, being mated in p plies -(p / 2); table wins
    // stay below the mate range and show in centipawns.
    const char* kind = "cp";
    int n = v;
    if (v > MATE_IN_MAX - 1) kind = "mate", n = (MATE + 1 - v) / 2;
    else if (v < -MATE_IN_MAX + 1) kind = "mate", n = (-MATE - v) / 2;

    const char* bound = v >= beta ? " lowerbound " : v <= alpha ? " upperbound " : " ";
    const int nps = static_cast<int>(1000 * (nodes / (static_cast<uint64_t>(elapsed) + 1)));

    char field[24] = "";
    if (multipv > 0) std::snprintf(field, sizeof field, " multipv %d", multipv);
    int length = std::snprintf(out, size,
                               "info depth %d seldepth %d%s score %s %d%stime %d nodes %" PRIu64 " nps %d tbhits %" PRIu64
                               " hashfull %d pv ",
                               depth, seldepth, field, kind, n, bound, elapsed, nodes, nps, tbhits, hashfull);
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
        main.pv, main.info->multiPV ? main.info->currentLine : 0, &main.board);

    // One write per line, so lines never interleave with other output.
    FILE* out = reportOutput(*main.limits);
    std::fwrite(line, 1, length, out);
    std::fflush(out);
}

void reportRootMove(const Thread& thread, int depth, Move move, int number) {
    if (&thread != thread.pool) return;
    const SearchInfo& info = *thread.info;
    if (info.currmoveAfter <= 0 || elapsedTime(info) < info.currmoveAfter) return;
    char text[8];
    moveToString(thread.board, move, text);
    FILE* out = reportOutput(*thread.limits);
    std::fprintf(out, "info depth %d currmove %s currmovenumber %d\n", depth, text, number);
    std::fflush(out);
}
