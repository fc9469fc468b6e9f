#include "search/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "movegen/movegen.h"
#include "search/stop_rule.h"
#include "search/time_management.h"
#include "search_helpers.h"

namespace {

bool isLegal(const Board& root, Move move) {
    Board board = root;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    for (int i = 0; i < count; i++)
        if (moves[i] == move) return true;
    return false;
}

const char* const MIDDLEGAME = "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10";

TEST(ThreadPool, CreatedRecordsPointIntoTheirBuffersAndAreZeroed) {
    Thread* pool = createThreadPool(3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pool[i].evalStack, pool[i].evalStackBuffer + 4);
        EXPECT_EQ(pool[i].moveStack, pool[i].moveStackBuffer + 4);
        EXPECT_EQ(pool[i].moveStack[-1], NO_MOVE);
        EXPECT_EQ(pool[i].threadCount, 3);
        EXPECT_EQ(pool[i].pool, pool);
        EXPECT_EQ(pool[i].ordering.history[1][63][63], 0);
        EXPECT_EQ(pool[i].nodes.load(), 0u);
    }
    pool[2].ordering.history[0][12][28] = 77;
    pool[1].ordering.killers[5][0] = 1234;
    pool[0].ordering.counterHistory[1][2][3][4] = -5;
    pool[2].ordering.counterMoves[1][2][3] = 99;
    resetThreadPool(pool);
    EXPECT_EQ(pool[2].ordering.history[0][12][28], 0);
    EXPECT_EQ(pool[1].ordering.killers[5][0], NO_MOVE);
    EXPECT_EQ(pool[0].ordering.counterHistory[1][2][3][4], 0);
    EXPECT_EQ(pool[2].ordering.counterMoves[1][2][3], NO_MOVE);
    deleteThreadPool(pool);
}

TEST(ThreadSearch, FourThreadsReturnALegalMoveAndSumTheirNodes) {
    Thread* pool = createThreadPool(4);
    Board board = boardOf(MIDDLEGAME);
    clearTT(testTable());
    Limits limits = depthLimits(7);
    ReportLines reports;
    const Move move = getBestMove(pool, board, limits, testSettings(), &reports.reporter);
    const std::string out = reports.text();

    EXPECT_TRUE(isLegal(board, move)) << moveText(move);
    waitForHelpers(pool);  // the answer does not wait for them; the totals are final only now
    uint64_t sum = 0;
    for (int i = 0; i < 4; i++) {
        EXPECT_GT(pool[i].nodes.load(), 0u) << "thread " << i << " did not search";
        sum += pool[i].nodes.load();
    }
    EXPECT_EQ(nodesSearchedThreadPool(pool), sum);
    // Only the main thread reports: one line per depth.
    EXPECT_NE(out.find("info depth 7 "), std::string::npos);
    EXPECT_EQ(out.find("info depth 8 "), std::string::npos);
    deleteThreadPool(pool);
}

// Below the move overhead the clock allows one depth, which the main thread does alone: waking
// helpers for it cost a many-threaded engine its last milliseconds in fast games.
TEST(ThreadSearch, SpentClockIsSearchedByTheMainThreadAlone) {
    Thread* pool = createThreadPool(4);
    Board board = boardOf(MIDDLEGAME);
    for (double timeLeft : {50.0, 3000.0}) {
        clearTT(testTable());
        Limits limits = clockLimits(timeLeft);
        const Move move = getBestMove(pool, board, limits, testSettings());
        EXPECT_TRUE(isLegal(board, move)) << moveText(move);
        waitForHelpers(pool);
        for (int i = 1; i < 4; i++) {
            if (timeLeft < SearchSettings{}.MoveOverhead)
                EXPECT_EQ(pool[i].nodes.load(), 0u) << "helper " << i << " searched";
            else
                EXPECT_GT(pool[i].nodes.load(), 0u) << "helper " << i << " did not search";
        }
    }
    deleteThreadPool(pool);
}

// Runs the per-node stop test; true when it abandoned the search, which the thread then knows.
bool pollAbandons(Thread& thread) {
    thread.abandoned = false;
    const bool abandons = pollAbort(thread);
    EXPECT_EQ(thread.abandoned, abandons);
    return abandons;
}

// The hard limit applies to clock games as well as to movetime, tested once per 1024 nodes and
// never during depth 1. A clock game of wtime 1000 winc 5000 has a hard limit of 900 ms.
TEST(ThreadStop, HardLimitAbandonsTimedSearchesOnly) {
    const Limits clock = clockLimits(1000, 5000), movetime = moveTimeLimits(200), depth = depthLimits(20);
    const struct {
        const char* what;
        const Limits& limits;
        double hardLimit, elapsed;
        int depth;
        uint64_t nodes;
        bool abandons;
    } cases[] = {
        {"clock game past its hard limit", clock, 900, 950, 2, 1023, true},
        {"clock game within its hard limit", clock, 900, 800, 2, 1023, false},
        {"clock game past it at depth 1", clock, 900, 950, 1, 1023, false},
        {"clock game past it between clock readings", clock, 900, 950, 2, 1024, false},
        {"movetime past its hard limit", movetime, 200, 250, 2, 2047, true},
        {"depth limit: no clock to watch", depth, 200, 250, 2, 1023, false},
    };
    Thread* pool = createThreadPool(1);
    pool->shared->ABORT_SIGNAL.store(0);
    for (const auto& c : cases) {
        SearchInfo info{};
        info.modes = limitModes(c.limits);
        info.hardLimit = c.hardLimit;
        info.startTime = getRealTime() - c.elapsed;
        pool[0].limits = &c.limits;
        pool[0].info = &info;
        pool[0].depth.store(c.depth);
        pool[0].nodes.store(c.nodes);
        EXPECT_EQ(pollAbandons(pool[0]), c.abandons) << c.what;
    }
    deleteThreadPool(pool);
}

// A stop leaves the search at the node where it came, whichever frames stand between that node
// and the root: with the node limit's reading placed on the k-th node of a search, for every k
// of its first nodes, the search returns having counted no node after it. The stop sets
// ABORT_SIGNAL, so a frame that went on would count its next child. A cold table puts those
// nodes under the shallower searches that find a first move; a table filled one depth short
// puts them under the singular tests of the line it holds, at PV nodes or (with a null window
// at the filled score) at the others; and all of them meet null moves and probcuts.
TEST(ThreadStop, StopAtAnyNodeCountsNothingAfterIt) {
    const struct {
        const char* fen;
        int fillDepth;  // 0: the table starts empty
        int depth;
        bool nullWindow;
    } cases[] = {
        {MIDDLEGAME, 0, 9, false},
        {MIDDLEGAME, 11, 12, false},
        {MIDDLEGAME, 11, 12, true},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 10, 11, true},
    };
    constexpr uint64_t READING = 1023;  // the stop test reads the limit when nodes & 1023 == 1023
    Thread* pool = createThreadPool(1);
    for (const auto& c : cases) {
        resetThreadPool(pool);
        clearTT(testTable());
        const int filled = c.fillDepth ? searchToDepth(pool, c.fen, c.fillDepth).value : 0;
        const int alpha = c.nullWindow ? filled - 1 : -MATE, beta = c.nullWindow ? filled : MATE;
        uint64_t stops = 0;
        for (uint64_t k = 0; k < 400; k++, stops++) {
            const Board board = boardOf(c.fen);
            Limits limits = infiniteLimits();
            limits.nodeLimit = 1;
            SearchInfo info{};
            newSearchThreadPool(pool, board, &limits, &info);
            pool->shared->settings = testSettings();
            pool->shared->ABORT_SIGNAL.store(0);
            pool[0].depth.store(c.depth);  // past the limit's least depth
            pool[0].moveStack[-1] = NO_MOVE;
            pool[0].nodes.store(READING - 1 - k);
            search(pool[0], pool[0].pv, alpha, beta, c.depth, 0);
            // A tree smaller than k nodes ends before the reading.
            if (!pool[0].abandoned) {
                EXPECT_LT(pool[0].nodes.load(), READING) << c.fen << " depth " << c.depth;
                break;
            }
            ASSERT_EQ(pool[0].nodes.load(), READING) << c.fen << " depth " << c.depth << ", stopped at node " << k;
        }
        EXPECT_GE(stops, 100u) << c.fen << " depth " << c.depth << ": the search ended before most stops";
    }
    deleteThreadPool(pool);
}

// A "go infinite" on a launcher thread, ended by "stop" from another.
Move stoppedSearch(Thread* pool, Board& board, int waitMs) {
    Limits limits = infiniteLimits();
    Move move = NO_MOVE;
    std::thread launcher([&] { move = getBestMove(pool, board, limits, testSettings()); });
    // The search clears the flag when it starts: wait until it is counting nodes.
    while (nodesSearchedThreadPool(pool) == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    abortSearch(pool);
    launcher.join();
    return move;
}

TEST(ThreadSearch, StopEndsAnInfiniteSearch) {
    for (int threads : {1, 3}) {
        Thread* pool = createThreadPool(threads);
        for (int i = 0; i < threads; i++) pool[i].nodes.store(0);
        Board board = boardOf(MIDDLEGAME);
        clearTT(testTable());
        const auto start = std::chrono::steady_clock::now();
        const Move move = stoppedSearch(pool, board, 100);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(isLegal(board, move)) << threads << " threads: " << moveText(move);
        EXPECT_LT(spent, std::chrono::seconds(10));
        deleteThreadPool(pool);
    }
}

TEST(ThreadSearch, MoveTimeEndsTheSearchOnItsOwn) {
    Thread* pool = createThreadPool(2);
    Board board = boardOf(MIDDLEGAME);
    clearTT(testTable());
    Limits limits = moveTimeLimits(200);
    const auto start = std::chrono::steady_clock::now();
    const Move move = getBestMove(pool, board, limits, testSettings());
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(isLegal(board, move));
    // Abandoned at the hard limit, or after the first depth that ends past it.
    EXPECT_GE(spent, std::chrono::milliseconds(190));
    EXPECT_LT(spent, std::chrono::seconds(5));
    deleteThreadPool(pool);
}

// The table does not know who reads it: whoever clears it waits for the pool's helpers first, and
// that wait holds while a helper is still searching.
TEST(ThreadPoolRace, TableIsClearedOnlyOnceNoHelperSearches) {
    Thread* pool = createThreadPool(2);
    ASSERT_EQ(pool->threadCount, 2);
    Board board = boardOf(MIDDLEGAME);
    clearTT(testTable());
    Limits limits = infiniteLimits();
    std::thread launcher([&] { getBestMove(pool, board, limits, testSettings()); });
    while (pool[1].nodes.load() == 0) std::this_thread::yield();  // the helper is searching
    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        waitForHelpers(pool);
        clearTT(testTable());
        cleared.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cleared.load()) << "the table was cleared under a searching helper";
    abortSearch(pool);
    launcher.join();
    clearer.join();
    EXPECT_TRUE(cleared.load());
    deleteThreadPool(pool);
}

// The command loop's sequence at speed: a search is stopped (or ends on its own) and at once
// followed by what comes next, while the helpers are still unwinding.
TEST(ThreadPoolRace, StopAndWhatFollowsRaceTheUnwindingHelpers) {
    Thread* pool = createThreadPool(24);
    ASSERT_EQ(pool->threadCount, 24);
    Board board = boardOf(MIDDLEGAME);
    clearTT(testTable());
    for (int round = 0; round < 6; round++) {
        const bool timed = round % 3 == 2;
        Limits limits = timed ? moveTimeLimits(30) : infiniteLimits();
        std::atomic<bool> answered{false};
        Move move = NO_MOVE;
        std::thread launcher([&] {
            move = getBestMove(pool, board, limits, testSettings());
            answered.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 4));
        // As "stop" does: the search clears the flag when it starts, so raise it until answered.
        if (!timed)
            while (!answered.load()) {
                abortSearch(pool);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        launcher.join();
        EXPECT_TRUE(isLegal(board, move)) << "round " << round << ": " << moveText(move);
        if (round % 2 == 0)
            resetThreadPool(pool);
        else {
            waitForHelpers(pool);  // as the command loop does before it changes the table
            clearTT(testTable());
        }
    }
    deleteThreadPool(pool);
}

}  // namespace
