/*
 * Checks when a search may stop by itself and when its answer has to be held back for a command.
 * No search runs here: the first test writes the state a finished depth would leave into a thread
 * and its SearchInfo, then asks searchMustStop about it. Elapsed time is faked by moving start
 * times into the past, so nothing sleeps. The second test needs no thread, since answerWaits and
 * endsOnlyOnCommand decide from the limits, the former also from the score.
 */
#include "search/stop_rule.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "search_helpers.h"

namespace {

// After a completed depth, on the main thread of a one-thread pool whose clock shows elapsed ms
// (from "go", or from "ponderhit" for a ponder search).
TEST(StopRule, AfterADepth) {
    // The row at 600 ms is still under the 1000 ms target given to every row, so only this limit
    // can explain its stop.
    const Limits movetime = moveTimeLimits(500);
    Limits nodes;
    nodes.nodeLimit = 5000;
    Limits mate;
    // Mate scores count plies: MATE - 3 is mate on the third ply, the second move, and so meets
    // this limit, while MATE - 5 takes three moves.
    mate.mateLimit = 2;
    Limits ponderDepth = depthLimits(6);
    ponderDepth.ponder = 1;
    Limits ponderClock = clockLimits(60000);
    ponderClock.ponder = 1;
    const struct {
        const char* what;
        Limits limits;
        int depth, value;
        double elapsed;
        uint64_t nodes;
        bool settledMate;
        // Milliseconds before now, not after "go"; 0 means the command has just come.
        int ponderhitAgo;  // -1: no "ponderhit" yet
        bool stops;
        double depthDoneAt;  // when the last depth completed, ms after "go"
    } cases[] = {
        {"depth limit reached", depthLimits(6), 6, 0, 0, 0, false, -1, true, 0},
        {"depth limit not reached, whatever the time", depthLimits(6), 5, 0, 1e7, 0, false, -1, false, 0},
        {"clock game within its target", clockLimits(60000), 9, 0, 500, 0, false, -1, false, 0},
        {"clock game past its target", clockLimits(60000), 9, 0, 1500, 0, false, -1, true, 0},
        {"clock game, a mate settled over two depths", clockLimits(60000), 9, MATE - 3, 10, 0, true, -1, true, 0},
        {"movetime within", movetime, 9, 0, 100, 0, false, -1, false, 0},
        {"movetime past", movetime, 9, 0, 600, 0, false, -1, true, 0},
        {"infinite runs on", infiniteLimits(), 126, 0, 1e7, 0, false, -1, false, 0},
        {"nodes short of the limit", nodes, 9, 0, 0, 4999, false, -1, false, 0},
        {"nodes at the limit", nodes, 9, 0, 0, 5000, false, -1, true, 0},
        {"mate in two asked, found", mate, 9, MATE - 3, 0, 0, false, -1, true, 0},
        {"mate in two asked, mate in three found", mate, 9, MATE - 5, 0, 0, false, -1, false, 0},
        {"infinite with a settled mate runs on", infiniteLimits(), 9, MATE - 3, 0, 0, true, -1, false, 0},
        {"pondering past its depth limit", ponderDepth, 6, 0, 0, 0, false, -1, false, 0},
        {"past its depth limit at ponderhit", ponderDepth, 6, 0, 0, 0, false, 0, true, 0},
        {"pondering past its target", ponderClock, 9, 0, 1e7, 0, false, -1, false, 0},
        {"past the target since ponderhit", ponderClock, 9, 0, 0, 0, false, 1500, true, 0},
        {"within the target since ponderhit", ponderClock, 9, 0, 0, 0, false, 500, false, 0},
        // A depth completed past the target before "ponderhit": a search on that clock would have
        // stopped there, so the answer comes at once.
        {"pondering went past the target", ponderClock, 9, 0, 1300, 0, false, 10, true, 1200},
        {"pondering stayed within the target", ponderClock, 9, 0, 1300, 0, false, 10, false, 800},
    };
    Thread* pool = createThreadPool(1);
    PonderState ponder{};
    for (const auto& c : cases) {
        SearchInfo info{};
        info.modes = limitModes(c.limits);
        info.targetTime = 1000;
        // The clock rows at 500 and 1500 ms lie on either side of the target and both below this
        // limit, so the target alone separates them.
        info.hardLimit = 3000;
        info.startTime = getRealTime() - c.elapsed;
        info.depthDoneAt = c.depthDoneAt;
        // Still set in the rows where "ponderhit" has come; hitAt is what tells those apart.
        ponder.pondering = c.limits.ponder;
        info.ponder = &ponder;
        // With elapsed 1300 and a hit 10 ms ago, "ponderhit" falls at 1290 ms: a depth done at
        // 1200 had already passed the 1000 target, one done at 800 had not.
        ponder.hitAt.store(c.ponderhitAgo < 0 ? -1 : getRealTime() - c.ponderhitAgo);
        info.values[c.depth] = c.value;
        // A mate counts as settled when the depth before gave the same score, so the other rows
        // get 0 here.
        info.values[c.depth - 1] = c.settledMate ? c.value : 0;
        info.bestMoves[c.depth] = info.bestMoves[c.depth - 1] = makeMove(12, 28, NORMAL_MOVE);
        pool[0].limits = &c.limits;
        pool[0].info = &info;
        pool[0].nodes.store(c.nodes);
        EXPECT_EQ(searchMustStop(pool[0], StopPoint::DepthDone, c.depth, c.value), c.stops) << c.what;
    }
    deleteThreadPool(pool);
}

TEST(StopRule, AnswersThatWaitForACommand) {
    Limits mate;
    // Three moves are five plies, so MATE - 5 answers at once and MATE - 7, a mate in four, keeps
    // waiting.
    mate.mateLimit = 3;
    Limits mateWithDepth = depthLimits(8);
    mateWithDepth.mateLimit = 3;
    Limits ponder = clockLimits(60000);
    ponder.ponder = 1;
    const struct {
        const char* what;
        Limits limits;
        int value;
        bool waits;
    } cases[] = {
        {"a bare go", Limits{}, 0, false},
        {"infinite", infiniteLimits(), 0, true},
        {"ponder", ponder, 0, true},
        {"mate alone, not found", mate, MATE - 7, true},
        {"mate alone, found", mate, MATE - 5, false},
        {"mate with a depth limit", mateWithDepth, 0, false},
        {"depth", depthLimits(5), 0, false},
        {"clock game", clockLimits(1000), 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(answerWaits(c.limits, c.value), c.waits) << c.what;
    // "isready" cannot wait for a mate that may never be found.
    EXPECT_TRUE(endsOnlyOnCommand(mate));
    // The depth limit ends this search even if no mate turns up.
    EXPECT_FALSE(endsOnlyOnCommand(mateWithDepth));
}

}  // namespace
