#include "search/driver.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "search/time_management.h"
#include "search_helpers.h"

namespace {

TEST(TimeManagement, BudgetsFromTheClock) {
    struct Case {
        const char* name;
        Limits limits;
        double targetTime, targetCap, hardLimit;
    };
    const Case cases[] = {
        // Moves to go 0: the hard limit would be the whole clock, less the overhead.
        {"movestogo 0", clockLimits(60000, 0, 0), 9000, 4.0 * 60000 / 7, 59900},
        {"sudden death with increment", clockLimits(60000, 1000, -1), 1726.4, 13280, 33200},
        {"movestogo 20", clockLimits(60000, 500, 20), 0.75 * 60000 / 25 + 500, 4.0 * 60000 / 27 + 500,
         10.0 * 60000 / 30 + 500},
        // No clock for the side to move: every budget is negative.
        {"no clock", clockLimits(-1, 0, -1), -101, -101, -101},
        // Less time left than the overhead.
        {"flagging", clockLimits(50, 0, -1), -50, -50, -50},
        {"movetime", moveTimeLimits(500), 500, 500, 500},
        {"fixed depth", depthLimits(6), 0, 0, 0},
    };
    SearchSettings settings;
    settings.MoveOverhead = 100;
    for (const Case& c : cases) {
        SearchInfo info{};
        info.modes = limitModes(c.limits);
        initializeTimeManagment(info, c.limits, settings);
        EXPECT_NEAR(info.targetTime, c.targetTime, 1e-6) << c.name;
        EXPECT_NEAR(info.targetCap, c.targetCap, 1e-6) << c.name;
        EXPECT_NEAR(info.hardLimit, c.hardLimit, 1e-6) << c.name;
    }
}

TEST(TimeManagement, BetweenDepthsFollowsScoreAndBestMove) {
    SearchInfo info{};
    info.targetTime = 1000;
    info.targetCap = 5000;
    info.bestMoves[4] = 100;
    info.bestMoves[5] = 200;
    info.values[4] = 50;
    info.values[5] = 30;

    // The best move changed and the score dropped by 20.
    updateTimeManagment(info, 5);
    EXPECT_NEAR(info.targetTime, 1000 * 1.05 * 1.48, 1e-6);
    EXPECT_EQ(info.changeCountdown, 6);

    // Unchanged since: 0.935 per depth while the countdown runs.
    info.bestMoves[6] = 200;
    info.values[6] = 35;
    updateTimeManagment(info, 6);
    EXPECT_NEAR(info.targetTime, 1000 * 1.05 * 1.48 * 0.935, 1e-6);
    EXPECT_EQ(info.changeCountdown, 5);

    // A change soon after the last one adds less; the cap holds.
    info.bestMoves[7] = 300;
    info.values[7] = 35;
    info.targetCap = 1500;
    updateTimeManagment(info, 7);
    EXPECT_EQ(info.targetTime, 1500);
    EXPECT_EQ(info.changeCountdown, 6);

    // The countdown stops at zero, and then an unchanged move no longer saves time.
    info.changeCountdown = 0;
    info.targetTime = 800;
    info.bestMoves[8] = 300;
    info.values[8] = 35;
    updateTimeManagment(info, 8);
    EXPECT_EQ(info.targetTime, 800);
    EXPECT_EQ(info.changeCountdown, 0);
}

TEST(AspirationWindow, WidensTowardTheFailedSide) {
    // Failing low at depth 7 after a score of 20: (6, 34) becomes (-8, 20).
    int alpha = 6, beta = 34, delta = 14;
    widenAspirationWindow(0, alpha, beta, delta);
    EXPECT_EQ(alpha, -8);
    EXPECT_EQ(beta, 20);
    EXPECT_EQ(delta, 21);

    // Failing high only moves beta.
    widenAspirationWindow(40, alpha, beta, delta);
    EXPECT_EQ(alpha, -8);
    EXPECT_EQ(beta, 41);
    EXPECT_EQ(delta, 31);

    // The window never leaves the score range.
    alpha = -MATE + 5, beta = -MATE + 40, delta = 100;
    widenAspirationWindow(-MATE + 1, alpha, beta, delta);
    EXPECT_EQ(alpha, -MATE);
    beta = MATE - 3;
    widenAspirationWindow(MATE - 1, alpha, beta, delta);
    EXPECT_EQ(beta, MATE);
}

TEST(HelperThreads, SkipDepthsHalfThePoolIsSearching) {
    Thread* pool = createThreadPool(4);
    pool[2].depth.store(5);
    pool[3].depth.store(6);

    // Two other helpers at depth 5 or deeper: helper 1 leaves depth 5 to them.
    EXPECT_FALSE(claimSearchDepth(pool[1], 5));
    EXPECT_EQ(pool[1].depth.load(), 6);
    // Only one at depth 6 or deeper.
    EXPECT_TRUE(claimSearchDepth(pool[1], 6));
    EXPECT_EQ(pool[1].depth.load(), 6);
    // Depth 1 is never skipped, and the main thread never skips.
    pool[2].depth.store(1), pool[3].depth.store(1);
    EXPECT_TRUE(claimSearchDepth(pool[1], 1));
    pool[1].depth.store(9), pool[2].depth.store(9), pool[3].depth.store(9);
    EXPECT_TRUE(claimSearchDepth(pool[0], 5));
    // The main thread's own depth does not count for a helper.
    pool[0].depth.store(9), pool[2].depth.store(0);
    EXPECT_TRUE(claimSearchDepth(pool[3], 5));
    deleteThreadPool(pool);
}

class Driver : public SearchTest {};

TEST_F(Driver, DepthOneSearchPrintsOneInfoLine) {
    Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Limits limits = depthLimits(1);
    ReportLines reports;
    const Move move = getBestMove(pool, board, limits, testSettings(), &reports.reporter);
    const std::string out = reports.text();

    EXPECT_EQ(out.rfind("info depth 1 seldepth ", 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_NE(out.find(" pv " + moveText(move) + " "), std::string::npos) << out;
}

// "go nodes": the threads' nodes are read where the clock is, every 1024 nodes of a thread.
TEST_F(Driver, NodeLimitStopsWithinOneReadingOfItAndRepeats) {
    const Board board = boardOf("r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10");
    for (uint64_t limit : {3000u, 25000u}) {
        uint64_t counts[2];
        Move moves[2];
        for (int run = 0; run < 2; run++) {
            resetThreadPool(pool);
            clearTT(testTable());
            Board root = board;
            Limits limits = infiniteLimits();
            limits.nodeLimit = limit;
            moves[run] = getBestMove(pool, root, limits, testSettings());
            counts[run] = nodesSearchedThreadPool(pool);
        }
        EXPECT_GE(counts[0], limit);
        EXPECT_LE(counts[0], limit + 1024);
        EXPECT_EQ(counts[1], counts[0]);
        EXPECT_EQ(moves[1], moves[0]);
    }
}

// A depth stopped by the node limit is left at once: the search ends on the node whose reading
// saw the limit (the last of a reading of 1024), so no frame went on to search another move once
// the stop had come. A search that ended after a completed depth ends on that depth's count.
TEST_F(Driver, NodeLimitStopEndsOnTheNodeThatSawIt) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    };
    int stoppedInDepth = 0;
    for (const char* fen : fens)
        for (uint64_t limit : {2500u, 9000u, 40000u, 150000u}) {
            resetThreadPool(pool);
            clearTT(testTable());
            Board root = boardOf(fen);
            Limits limits = infiniteLimits();
            limits.nodeLimit = limit;
            ReportLines reports;
            getBestMove(pool, root, limits, testSettings(), &reports.reporter);
            const uint64_t nodes = nodesSearchedThreadPool(pool);
            const std::string text = reports.text();
            const std::size_t at = text.rfind(" nodes ");
            ASSERT_NE(at, std::string::npos) << text;
            if (nodes == std::stoull(text.substr(at + 7))) continue;  // stopped after a depth
            stoppedInDepth++;
            EXPECT_EQ(nodes % 1024, 1023u) << fen << " limit " << limit << ": " << nodes << " nodes";
            EXPECT_LT(nodes, limit + 1024) << fen << " limit " << limit;
        }
    // The cases must reach the stop inside a depth, or they test nothing of it.
    EXPECT_GE(stoppedInDepth, 8);
}

// With four threads the limit is on their sum: each thread stops within one reading (1024 of its
// own nodes) of the moment the sum reaches it.
TEST(DriverThreads, NodeLimitCountsEveryThread) {
    Thread* pool = createThreadPool(4);
    ASSERT_EQ(pool->threadCount, 4);
    for (uint64_t limit : {20000u, 200000u}) {
        Board root = boardOf("r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10");
        clearTT(testTable());
        Limits limits = infiniteLimits();
        limits.nodeLimit = limit;
        ReportLines reports;
        getBestMove(pool, root, limits, testSettings(), &reports.reporter);
        waitForHelpers(pool);
        const uint64_t total = nodesSearchedThreadPool(pool);
        EXPECT_GE(total, limit);
        EXPECT_LE(total, limit + 4 * 1024 + 1024) << limit;
        std::istringstream lines(reports.text());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(" nodes ");
            ASSERT_NE(at, std::string::npos) << line;
            EXPECT_LE(std::stoull(line.substr(at + 7)), limit + 4 * 1024 + 1024) << line;
        }
    }
    deleteThreadPool(pool);
}

// Failed aspiration windows are reported once a search has run five seconds (the clock here says
// it has). A fail low leaves the root without a line: its report carries the line of the depth
// before for the same multipv number, never a "pv" with no move.
TEST_F(Driver, BoundLinesCarryALine) {
    for (int lines : {1, 3}) {
        Board board = boardOf("r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 1");
        resetThreadPool(pool);
        clearTT(testTable());
        Limits limits = depthLimits(13);
        limits.startTime -= 10000;
        SearchSettings settings = testSettings();
        settings.multiPV = lines;
        ReportLines reports;
        getBestMove(pool, board, limits, settings, &reports.reporter);

        std::map<int, std::string> previous, current;  // the exact line of each multipv number, by depth
        int depth = 0, upper = 0;
        std::istringstream text(reports.text());
        for (std::string line; std::getline(text, line);) {
            if (line.find(" currmove ") != std::string::npos) continue;
            std::istringstream words(line);
            std::string word;
            int d = 0, multipv = 1;
            while (words >> word && word != "pv")
                if (word == "depth")
                    words >> d;
                else if (word == "multipv")
                    words >> multipv;
            std::string moves;
            std::getline(words, moves);
            if (d != depth) previous = current, depth = d;
            EXPECT_NE(moves.find_first_not_of(' '), std::string::npos) << line;
            if (line.find(" upperbound ") != std::string::npos) {
                upper++;
                EXPECT_EQ(moves, previous[multipv]) << line;
            } else if (line.find(" lowerbound ") == std::string::npos)
                current[multipv] = moves;
        }
        EXPECT_GT(upper, 3) << reports.text();
    }
}

TEST_F(Driver, SelfManagedWithoutClockStopsAfterDepthOne) {
    Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Limits limits = clockLimits(-1, 0, -1);
    ReportLines reports;
    const Move move = getBestMove(pool, board, limits, testSettings(), &reports.reporter);
    const std::string out = reports.text();
    EXPECT_NE(move, NO_MOVE);
    EXPECT_EQ(out.rfind("info depth 1 ", 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST_F(Driver, MoveToPlayIsAlwaysLegal) {
    const Board start = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // No completed depth: the first legal move.
    const Move first = playableMove(start, NO_MOVE);
    EXPECT_NE(first, NO_MOVE);
    // A move of another position is replaced as well.
    EXPECT_EQ(playableMove(start, makeMove(60, 52, NORMAL_MOVE)), first);
    EXPECT_EQ(playableMove(start, makeMove(12, 28, NORMAL_MOVE)), makeMove(12, 28, NORMAL_MOVE));
    // Mate and stalemate: nothing to play.
    EXPECT_EQ(playableMove(boardOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"), NO_MOVE), NO_MOVE);
    EXPECT_EQ(playableMove(boardOf("k7/8/1Q6/8/8/8/8/7K b - - 0 1"), NO_MOVE), NO_MOVE);
}

}  // namespace
