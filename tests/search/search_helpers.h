#pragma once
// What the search tests share: a one-thread pool, fixed-depth searches and limits records.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "board/move.h"
#include "helpers.h"
#include "output_file.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "uci/uci_reporter.h"

inline Limits depthLimits(int depth) { return limitsForDepth(depth); }

// The table the search tests search with: one for the test program, of the engine's default size.
inline TTable& testTable() {
    static TTable table{};
    [[maybe_unused]] static const int megabytes = initTT(table, 16);
    return table;
}

// The settings of a bare search (full strength, hand-made evaluation) on testTable().
inline SearchSettings testSettings() {
    SearchSettings settings;
    settings.table = &testTable();
    return settings;
}

// "go infinite": a search that runs until it is stopped.
inline Limits infiniteLimits() {
    Limits limits = depthLimits(-1);
    limits.infinite = 1;
    return limits;
}

// "go movetime": a fixed time for the move.
inline Limits moveTimeLimits(double milliseconds) {
    Limits limits = depthLimits(-1);
    limits.moveTime = milliseconds;
    return limits;
}

// A clock game: the side to move's clock, increment and moves to go (-1: none).
inline Limits clockLimits(double timeLeft, double increment = 0, double movesToGo = -1) {
    Limits limits = depthLimits(-1);
    limits.timeLeft = timeLeft;
    limits.increment = increment;
    limits.movesToGo = movesToGo;
    return limits;
}

// A search's info lines as the command loop writes them, read back as text.
struct ReportLines {
    OutputFile file;
    Reporter reporter = uciReporter(file.file);
    std::string text() const { return file.text(); }
};

struct SearchResult {
    Move move;
    int value;
    uint64_t nodes;
};

// A fresh fixed-depth search (empty table, empty ordering memory) of one position. The value is
// the one this search gives (0 when it completed no depth), never what a thread kept from an
// earlier one: a root answered without searching leaves the threads' records as they were.
inline SearchResult searchToDepth(Thread* pool, const std::string& fen, int depth) {
    Board board = boardOf(fen);
    resetThreadPool(pool);
    clearTT(testTable());
    Limits limits = depthLimits(depth);
    SearchOutcome outcome;
    const Move move = getBestMove(pool, board, limits, testSettings(), nullptr, &outcome);
    return {move, outcome.value, nodesSearchedThreadPool(pool)};
}

// One pool for a whole test suite: the records are large. Nodes searched by hand (searchNode)
// probe testTable(), as the pool's settings say until a search gives it others.
class SearchTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        pool = createThreadPool(1);
        pool->shared->settings = testSettings();
    }
    static void TearDownTestSuite() {
        deleteThreadPool(pool);
        pool = nullptr;
    }

    // Runs search itself on board, as a node at the given height of some root search.
    int searchNode(const Board& board, int alpha, int beta, int depth, int height) {
        limits = depthLimits(depth);
        info = SearchInfo{};
        newSearchThreadPool(pool, board, &limits, &info);
        pool->shared->ABORT_SIGNAL.store(0);
        // No real move led to the node: the counter-move tables must not read one.
        for (int h = -1; h < height; h++) pool[0].moveStack[h] = NO_MOVE;
        return search(pool[0], pool[0].pv, alpha, beta, depth, height);
    }

    static inline Thread* pool = nullptr;
    Limits limits{};
    SearchInfo info{};
};
