/*
 * Checks quiescence search on small positions by comparing its score with the static evaluation of
 * the same board. The fixture borrows the suite's one-thread pool, sets it up anew for each run
 * and calls qsearch directly, without a main search above it. Node counts and the reported line
 * then show whether a score came from standing pat or from a capture.
 */
#include "search/qsearch.h"

#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "search_helpers.h"

namespace {

class Quiescence : public SearchTest {
   protected:
    // Fills the move stack below the node with NO_MOVE; at height 1 that is entries -1 and 0.
    int run(const Board& board, int alpha, int beta, int height = 1) {
        limits = depthLimits(1);
        info = SearchInfo{};
        newSearchThreadPool(pool, board, &limits, &info);
        pool->shared->ABORT_SIGNAL.store(0);
        for (int h = -1; h < height; h++) pool[0].moveStack[h] = NO_MOVE;
        return qsearch(pool[0], pv, alpha, beta, height);
    }
    int staticEval(const Board& board) { return evaluateBoard(board, pool[0].pawnKingTable); }
    uint64_t nodes() const { return pool[0].nodes.load(); }

    PVariation pv{};
};

TEST_F(Quiescence, StandsPatAtOrAboveBetaWithoutLookingAtCaptures) {
    // White could win the queen on d5, but the static score already reaches beta.
    const Board board = boardOf("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int eval = staticEval(board);
    // Beta equals the static score, so equality alone must cut off.
    EXPECT_EQ(run(board, eval - 50, eval), eval);
    EXPECT_EQ(nodes(), 1u);
    EXPECT_EQ(pv.length, 0);
}

TEST_F(Quiescence, WinsAHangingQueenAndReportsTheCapture) {
    const Board board = boardOf("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int eval = staticEval(board);
    const int value = run(board, -MATE, MATE);
    EXPECT_GT(value, eval + 800);
    ASSERT_GE(pv.length, 1);
    EXPECT_EQ(moveText(pv.line[0]), "e4d5");
}

TEST_F(Quiescence, NeverPlaysACaptureThatLosesTheExchange) {
    // Qxd5 wins a pawn but loses the queen to the e6 pawn: standing pat is best.
    const Board board = boardOf("4k3/8/4p3/3p4/8/8/3Q4/4K3 w - - 0 1");
    const int eval = staticEval(board);
    EXPECT_EQ(run(board, -MATE, MATE), eval);
    EXPECT_EQ(pv.length, 0);
}

TEST_F(Quiescence, ACheckmatedSideGetsItsStaticScore) {
    // Black is mated but has no capture, and the static score comes back; search itself covers
    // this case by trying evasions at depth 0.
    const Board board = boardOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    const int value = run(board, -MATE, MATE);
    EXPECT_EQ(value, staticEval(board));
    EXPECT_GT(value, -MATE_IN_MAX);
}

TEST_F(Quiescence, ReturnsTheStaticScoreAtTheHeightLimit) {
    const Board board = boardOf("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    // The queen is still hanging and the window is full, so only the height stops the capture.
    EXPECT_EQ(run(board, -MATE, MATE, MAX_PLY), staticEval(board));
    EXPECT_EQ(nodes(), 1u);
    EXPECT_EQ(pv.length, 0);
}

TEST_F(Quiescence, GivesUpWhenNoCaptureCanReachAlpha) {
    // Black has only pawns to lose: no capture can gain more than 100.
    const Board board = boardOf("4k3/p7/8/8/8/8/8/R3K3 w - - 0 1");
    const int eval = staticEval(board);
    // Even eval + 100 stays 101 short of alpha, so the rook's capture on a7 is not searched.
    EXPECT_EQ(run(board, eval + 201, eval + 300), eval);
    EXPECT_EQ(nodes(), 1u);
}

}  // namespace
