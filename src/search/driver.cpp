#include "search/driver.h"

#include <algorithm>

#include "board/bitboards.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/stop_rule.h"
#include "search/time_management.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

bool claimSearchDepth(Thread& thread, int depth) {
    std::lock_guard<std::mutex> guard(thread.shared->depthMutex);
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
    int delta = thread.params->value[ASPIRATION_WINDOW];
    int alpha = std::max(thread.lastValue - delta, -MATE);
    int beta = std::min(thread.lastValue + delta, MATE);

    while (true) {
        const int value = search(thread, thread.pv, alpha, beta, depth, 0);
        if (thread.abandoned) return 0;
        if (alpha < value && value < beta) return value;

        // A window already open to the end of the scale cannot fail again: the value is exact
        // (a mated root scores -MATE whatever the window).
        if ((value <= alpha && alpha == -MATE) || (value >= beta && beta == MATE)) return value;

        if (mainThread && elapsedTime(*thread.info) >= 5000 && thread.info->currentLine <= thread.info->reportedLines)
            uciReport(thread.pool, alpha, beta, value);
        widenAspirationWindow(value, alpha, beta, delta);
    }
}

// One depth of the thread's search; false when it was abandoned (value is then left as it was).
static bool searchDepth(Thread& thread, int depth, int& value) {
    const int searched =
        depth <= 4 ? search(thread, thread.pv, -MATE, MATE, depth, 0) : aspirationWindow(thread, depth);
    if (thread.abandoned) return false;
    value = searched;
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
    std::stable_sort(lines, lines + info.lineCount,
                     [](const RootLine& a, const RootLine& b) { return a.value > b.value; });
    thread.pv = lines[0].pv;
    value = lines[0].value;
    // The later lines' searches left the root's entry naming a worse move: put line 1 back.
    storeTTEntry(tableOf(thread), thread.board.key, lines[0].pv.line[0], valueToTT(value, 0), VALUE_NONE, depth,
                 BOUND_EXACT);
    return true;
}

// A report with the pool's figures of this moment: time, nodes, tablebase hits, the table's fill.
static DepthReport poolReport(Thread* pool, int depth) {
    const Thread& main = pool[0];
    DepthReport report{};
    report.depth = depth;
    // The clock is monotonic, so elapsed is never negative; the clamp only guards the division.
    report.elapsed = std::max(0, static_cast<int>(elapsedTime(*main.info)));
    report.nodes = nodesSearchedThreadPool(pool);
    report.nps = static_cast<int>(1000 * (report.nodes / (static_cast<uint64_t>(report.elapsed) + 1)));
    report.tbhits = tbhitsSearchedThreadPool(pool);
    report.hashfull = hashfullTT(tableOf(main));
    report.root = &main.board;
    report.network = main.shared->settings.network != nullptr;
    return report;
}

void setReportLine(DepthReport& report, int alpha, int beta, int value, const PVariation& pv) {
    report.score = std::max(alpha, std::min(value, beta));
    report.bound = report.score >= beta    ? ScoreBound::Lower
                   : report.score <= alpha ? ScoreBound::Upper
                                           : ScoreBound::Exact;
    report.line = pv.line;
    report.length = pv.length;
}

// The lines of a completed MultiPV depth, one report each, best first.
static void reportLines(Thread* pool, int depth) {
    const Reporter& reporter = pool->shared->reporter;
    if (!reporter.depth) return;
    const SearchInfo& info = *pool[0].info;
    DepthReport report = poolReport(pool, depth);
    for (int k = 0; k < info.reportedLines; k++) {
        const RootLine& line = info.lines[k];
        report.seldepth = line.seldepth;
        report.multipv = info.multiPV ? k + 1 : 0;
        setReportLine(report, -MATE, MATE, line.value, line.pv);
        reporter.depth(reporter.context, report);
    }
}

void iterativeDeepening(Thread& thread) {
    const bool mainThread = &thread == thread.pool;
    SearchInfo& info = *thread.info;
    startNnueStack(thread.nnue, thread.shared->settings.network, thread.board);
    // The tuned values belong to the network: the hand-made evaluation keeps its own.
    thread.params = thread.shared->settings.network ? thread.shared->settings.networkParams : &SpecifiedSearch;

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
        info.depthDoneAt = elapsedTime(info);
        if (info.lineCount > 1)
            reportLines(thread.pool, depth);
        else {
            info.lines[0].pv = thread.pv;  // what a fail low at the next depth reports
            uciReport(thread.pool, -MATE, MATE, value);
        }

        // The budget moves only once a ponder search has its "ponderhit".
        takePonderhit(info);
        if (info.modes.selfManaged && depth >= 4 && ponderhitSeen(info)) updateTimeManagment(info, depth);
        if (searchMustStop(thread, StopPoint::DepthDone, depth, value)) break;
    }

    if (mainThread) thread.shared->ABORT_SIGNAL.store(1);
}

Move playableMove(const Board& root, Move best) {
    Board board = root;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    if (count == 0) return NO_MOVE;
    return std::find(moves, moves + count, best) != moves + count ? best : moves[0];
}

static bool listed(const Move* moves, int count, Move move) {
    return std::find(moves, moves + count, move) != moves + count;
}

static void reportTablebaseRoot(const Reporter& reporter, const Board& root, Move move, int score, int multipv) {
    if (reporter.tablebaseRoot) reporter.tablebaseRoot(reporter.context, {move, score, multipv, &root});
}

// A root the tables cover, for several lines or some of its moves: one line per allowed move, up
// to lines of them, best first. False when the tables do not answer.
static bool tablebaseRootLines(const TBRegistry& tables, const Board& board, const Move* allowed, int allowedCount,
                               int lines, bool numbered, bool fiftyMoveRule, const Reporter& reporter, Move* best) {
    Move ranked[MAX_MOVES];
    int scores[MAX_MOVES];
    const int count = tablebasesRankRoot(tables, board, ranked, scores, fiftyMoveRule);
    int shown = 0;
    for (int i = 0; i < count && shown < lines; i++) {
        if (!listed(allowed, allowedCount, ranked[i])) continue;
        if (shown == 0) *best = ranked[i];
        shown++;
        reportTablebaseRoot(reporter, board, ranked[i], scores[i], numbered ? shown : 0);
    }
    return shown > 0;
}

void readySearch(Thread* pool) {
    // The previous search's helpers may still be unwinding; the flag must stay up until they have.
    waitForHelpers(pool);
    pool->shared->ABORT_SIGNAL.store(0);
}

Move getBestMove(Thread* pool, Board& board, const Limits& limits, const SearchSettings& settings,
                 const Reporter* reporter, SearchOutcome* outcome) {
    readySearch(pool);
    return searchReadyPool(pool, board, limits, settings, reporter, outcome);
}

Move searchReadyPool(Thread* pool, Board& board, const Limits& limits, const SearchSettings& settings,
                     const Reporter* reporter, SearchOutcome* outcome) {
    // Helpers read the shared record after this call has returned: it lives with the pool.
    PoolShared& shared = *pool->shared;
    updateTT(*settings.table);
    if (outcome) *outcome = SearchOutcome{};
    shared.reporter = reporter ? *reporter : Reporter{};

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
            if (shared.reporter.noLegalMove) shared.reporter.noLegalMove(shared.reporter.context, board.checkers != 0);
            return NO_MOVE;
        }
        std::copy(legal, legal + legalCount, allowed);
        allowedCount = legalCount;
    }
    const bool restricted = allowedCount < legalCount;
    const bool numbered = settings.multiPV > 1;
    const int reportedLines = std::clamp(settings.multiPV, 1, allowedCount);
    // A weakened search scores the lines it chooses from, shows those asked for, and does its
    // work alone: its node budget then buys the same play whatever the Threads value.
    const SkillPlan plan = settings.skill ? skillPlan(*settings.skill) : SkillPlan{};
    const bool weakened = plan.nodes > 0;
    const int lineCount =
        weakened ? std::clamp(std::max(settings.multiPV, plan.lines), 1, allowedCount) : reportedLines;

    if (popcount(occupied(board)) <= std::min(tablebasesLargest(settings.tables), settings.TB_PROBE_LIMIT) &&
        !board.castlingRights) {
        Move move = NO_MOVE;
        if (!numbered && !restricted) {
            int score = 0;
            if (tablebasesProbeDTZ(*settings.tables, board, &move, &score, settings.TB_FIFTY_MOVE_RULE)) {
                reportTablebaseRoot(shared.reporter, board, move, score, 0);
                return move;
            }
        } else if (tablebaseRootLines(*settings.tables, board, allowed, allowedCount, lineCount, numbered,
                                      settings.TB_FIFTY_MOVE_RULE, shared.reporter, &move))
            return move;
    }

    shared.limits = limits;
    shared.settings = settings;
    // The strength levels were measured with the hand-made evaluation, and keep it.
    if (weakened) shared.settings.network = nullptr;
    // The budget's own depths are kept whole; a smaller "go nodes" is kept as at full strength.
    if (weakened && (!limits.nodeLimit || limits.nodeLimit >= plan.nodes)) {
        shared.limits.nodeLimit = plan.nodes;
        shared.limits.leastDepth = SKILL_LEAST_DEPTH;
    }
    SearchInfo& info = shared.info;
    info = SearchInfo{};
    // The caller's limits: the node budget a weakened search adds above leaves a clock game one.
    info.modes = limitModes(limits);
    info.startTime = limits.startTime;
    initializeTimeManagment(info, limits, settings);
    info.ponder = &shared.ponder;
    shared.ponder.pondering = limits.ponder;
    shared.ponder.clockStart = 0;
    shared.ponder.wentDeep = 0;
    takePonderhit(info);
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
                if (!listed(allowed, allowedCount, legal[i]))
                    pool[t].rootExcluded[pool[t].rootExcludedCount++] = legal[i];

    // The main thread decides: once it is done its helpers are told to stop (ABORT_SIGNAL) and
    // its answer goes out without waiting for them to notice. A clock already spent stops the
    // search after its first depth: waking helpers for that costs more time than the depth does.
    if (!weakened && !clockSpentAtStart(limits, info)) startHelpers(pool);
    iterativeDeepening(pool[0]);

    Move searched = info.bestMoves[info.depth];
    if (info.settled && info.depth > 0) {
        const RootLine& chosen = info.settled[chooseSkillLine(*settings.skill, plan, info.settled, lineCount,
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

void uciReport(Thread* pool, int alpha, int beta, int value) {
    const Reporter& reporter = pool->shared->reporter;
    if (!reporter.depth) return;
    const Thread& main = pool[0];
    const SearchInfo& info = *main.info;
    DepthReport report = poolReport(pool, main.depth.load(std::memory_order_relaxed));
    report.seldepth = main.seldepth.load(std::memory_order_relaxed);
    report.multipv = info.multiPV ? info.currentLine : 0;
    // A fail low leaves the root without a line: the line of the depth before stands for it.
    setReportLine(report, alpha, beta, value, main.pv.length ? main.pv : info.lines[info.currentLine - 1].pv);
    reporter.depth(reporter.context, report);
}
