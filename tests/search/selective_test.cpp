#include "search/selective.h"

#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "search/qsearch.h"
#include "search/search.h"
#include "search_helpers.h"

namespace {

TEST(LMRTable, SampleRows) {
    const int columns[] = {1, 2, 3, 4, 6, 8, 10, 16, 32, 63};
    struct Row {
        int depth;
        int values[10];
    };
    const Row rows[] = {
        {3, {0, 1, 1, 1, 1, 1, 1, 2, 2, 2}},
        {8, {0, 1, 1, 2, 2, 2, 2, 3, 3, 4}},
        {16, {0, 1, 2, 2, 2, 3, 3, 4, 5, 5}},
        {63, {0, 2, 2, 3, 4, 4, 4, 5, 7, 8}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(LMRTable[row.depth][columns[i]], row.values[i]) << row.depth << " " << columns[i];
    EXPECT_EQ(LMRTable[0][10], 0);
    EXPECT_EQ(LMRTable[10][0], 0);
}

TEST(LateMoveReduction, ComputedFromTableAndNode) {
    // Played 2 at depth 3, null window, not improving: LMRTable[3][2] + 2 = 3, capped at 2.
    EXPECT_EQ(lateMoveReduction(true, 3, 2, false, false, false, 0), 2);
    // Never for captures, the first move, or below depth 3.
    EXPECT_EQ(lateMoveReduction(false, 12, 20, false, false, false, 0), 1);
    EXPECT_EQ(lateMoveReduction(true, 12, 1, false, false, false, 0), 1);
    EXPECT_EQ(lateMoveReduction(true, 2, 20, false, false, false, 0), 1);

    // Depth 16, 10 played: table 3; +1 null window, +1 not improving.
    EXPECT_EQ(lateMoveReduction(true, 16, 10, false, false, false, 0), 5);
    EXPECT_EQ(lateMoveReduction(true, 16, 10, true, true, false, 0), 3);
    EXPECT_EQ(lateMoveReduction(true, 16, 10, true, true, true, 0), 2);
    // History: truncated toward zero, then limited to two either way.
    EXPECT_EQ(lateMoveReduction(true, 16, 10, false, false, false, 4999), 5);
    EXPECT_EQ(lateMoveReduction(true, 16, 10, false, false, false, -4999), 5);
    EXPECT_EQ(lateMoveReduction(true, 16, 10, false, false, false, 5000), 4);
    EXPECT_EQ(lateMoveReduction(true, 16, 10, false, false, false, 30000), 3);
    EXPECT_EQ(lateMoveReduction(true, 16, 10, false, false, false, -30000), 7);
    // Never below 1.
    EXPECT_EQ(lateMoveReduction(true, 16, 2, true, true, true, 30000), 1);
    // Played and depth beyond the table use its last row and column.
    EXPECT_EQ(lateMoveReduction(true, 100, 200, true, true, false, 0), LMRTable[63][63]);
}

TEST(NodePruning, Conditions) {
    EXPECT_TRUE(razoringApplies(1, 0, 351));
    EXPECT_FALSE(razoringApplies(1, 0, 350));
    EXPECT_FALSE(razoringApplies(2, 0, 1000));

    EXPECT_TRUE(betaPruningApplies(8, 1000, 319));
    EXPECT_FALSE(betaPruningApplies(8, 1000, 320));
    EXPECT_FALSE(betaPruningApplies(9, 5000, 0));

    EXPECT_EQ(nullMoveReduction(2, 0, 0), 4);
    EXPECT_EQ(nullMoveReduction(12, 399, 0), 7);
    EXPECT_EQ(nullMoveReduction(12, 5000, 0), 9);

    // Probcut only for a beta that is no mate score.
    EXPECT_TRUE(probcutApplies(5, 100, 100, 100));
    EXPECT_FALSE(probcutApplies(4, 100, 100, 100));
    EXPECT_FALSE(probcutApplies(5, 100, 100, 99));
    EXPECT_TRUE(probcutApplies(5, TB_WIN_SCORE, TB_WIN_SCORE, 1300));
    EXPECT_FALSE(probcutApplies(5, TB_WIN_SCORE + 1, MATE, 1300));
    EXPECT_TRUE(probcutApplies(5, -TB_WIN_SCORE, 0, 1300));
    EXPECT_FALSE(probcutApplies(5, -TB_WIN_SCORE - 1, 0, 1300));
}

TEST(NullMove, NeverTwiceInARowButAgainAfterARealMove) {
    Board board = boardOf("4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - - 0 1");
    EXPECT_TRUE(nullMoveApplies(board, 2, 100, 100));
    EXPECT_FALSE(nullMoveApplies(board, 1, 100, 100));
    EXPECT_FALSE(nullMoveApplies(board, 2, 99, 100));

    // White passes; black, with a knight of its own, may not pass straight back.
    Board both = boardOf("1n2k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - - 0 1");
    Undo nullUndo, undo;
    applyNullMove(both, nullUndo);
    EXPECT_FALSE(nullMoveApplies(both, 6, 500, 0));
    // After a real move by black, white may pass again.
    applyMove(both, makeMove(57, 42, NORMAL_MOVE), undo);  // Nb8-c6
    EXPECT_TRUE(nullMoveApplies(both, 6, 500, 0));

    // Pawns alone are not enough material to pass with.
    EXPECT_FALSE(nullMoveApplies(boardOf("4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1"), 6, 500, 0));
}

TEST(MovePruning, NoFutilityOrLateMovePruningAboveDepthEight) {
    EXPECT_TRUE(futilityPrunes(8, 100, 100, 30000, false));
    EXPECT_FALSE(futilityPrunes(9, 100, 100, 0, false));
    EXPECT_FALSE(futilityPrunes(8, 101, 100, 0, false));
    // A move with a strong history in an improving position is kept.
    EXPECT_FALSE(futilityPrunes(8, 100, 100, 6000, true));
    EXPECT_TRUE(futilityPrunes(8, 100, 100, 5999, true));

    EXPECT_TRUE(lateMovePrunes(8, 35, false));
    EXPECT_FALSE(lateMovePrunes(8, 34, false));
    EXPECT_TRUE(lateMovePrunes(8, 66, true));
    EXPECT_FALSE(lateMovePrunes(9, 1000, false));
    // In check at the horizon (depth 0): every quiet move after the first search is pruned.
    EXPECT_TRUE(lateMovePrunes(0, 1, true));

    EXPECT_TRUE(counterMoveHistoryPrunes(2, -1, false));
    EXPECT_FALSE(counterMoveHistoryPrunes(2, 0, false));
    EXPECT_TRUE(counterMoveHistoryPrunes(2, -2001, true));
    EXPECT_FALSE(counterMoveHistoryPrunes(2, -2000, true));
    EXPECT_FALSE(counterMoveHistoryPrunes(3, -16000, false));
}

TEST(MovePruning, ExchangePruningSparesTableMoveAndGoodCaptures) {
    // Picker stages right after returning: 1 table move, 2 good noisy, 4-6 killers and
    // counter move, 7 quiet, 8 bad noisy.
    EXPECT_FALSE(exchangePruningApplies(false, 8, STAGE_GENERATE_NOISY));
    EXPECT_FALSE(exchangePruningApplies(false, 8, STAGE_GOOD_NOISY));
    for (int stage : {STAGE_KILLER_2, STAGE_COUNTER_MOVE, STAGE_GENERATE_QUIET, STAGE_QUIET, STAGE_BAD_NOISY})
        EXPECT_TRUE(exchangePruningApplies(false, 8, stage)) << stage;
    EXPECT_FALSE(exchangePruningApplies(true, 8, STAGE_QUIET));
    EXPECT_FALSE(exchangePruningApplies(false, 9, STAGE_QUIET));
    EXPECT_EQ(exchangePruningThreshold(3), -180);
}

class SelectiveSearch : public SearchTest {};

TEST_F(SelectiveSearch, ShallowNullMoveGoesStraightToQuiescenceSearch) {
    // White is a rook up with nothing hanging: at depth 2 the null move (R = 4) fails high.
    const Board board = boardOf("4k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1");
    const int eval = evaluateBoard(board, pool[0].pawnKingTable);
    // Beta below the score, but not so far that beta pruning (eval - 170 > beta) decides first.
    const int beta = eval - 100;

    Board passed = board;
    Undo undo;
    applyNullMove(passed, undo);
    clearTT();
    limits = depthLimits(1);
    newSearchThreadPool(pool, passed, &limits, &info);
    pool[0].moveStack[1] = NULL_MOVE;
    pool->shared->ABORT_SIGNAL.store(0);
    PVariation pv;
    const int reply = -qsearch(pool[0], pv, -beta, -beta + 1, 2);
    const uint64_t replyNodes = pool[0].nodes.load();
    ASSERT_GE(reply, beta);

    clearTT();
    EXPECT_EQ(searchNode(board, beta - 1, beta, 2, 1), beta);
    // This node, then the reply's quiescence search and nothing else.
    EXPECT_EQ(pool[0].nodes.load(), 1 + replyNodes);
}

TEST(SingularExtension, TestedOnlyForADeepEnoughLowerBound) {
    const Move tt = makeMove(12, 28, NORMAL_MOVE);
    EXPECT_TRUE(singularTestApplies(10, tt, tt, 7, BOUND_LOWER));
    EXPECT_TRUE(singularTestApplies(10, tt, tt, 7, BOUND_EXACT));
    EXPECT_FALSE(singularTestApplies(10, tt, tt, 7, BOUND_UPPER));
    EXPECT_FALSE(singularTestApplies(10, tt, tt, 6, BOUND_LOWER));
    EXPECT_FALSE(singularTestApplies(9, tt, tt, 20, BOUND_LOWER));
    EXPECT_FALSE(singularTestApplies(10, makeMove(11, 27, NORMAL_MOVE), tt, 20, BOUND_LOWER));
}

TEST_F(SelectiveSearch, SingularTestLeavesTheTableMoveMade) {
    struct Case {
        const char* fen;
        const char* ttMove;
        int ttValue;
        bool singular;
    };
    const Case cases[] = {
        // The only legal move is singular by definition.
        {"R6k/6p1/8/8/8/8/8/6K1 b - - 0 1", nullptr, 0, true},
        // From the start position many moves keep the balance: 1. e4 is no lone best move.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 0, false},
        // Only taking the checking rook keeps the game level.
        {"4k3/8/8/3p4/8/8/8/3rK3 w - - 0 1", "e1d1", -100, true},
    };
    for (const Case& c : cases) {
        Board board = boardOf(c.fen);
        Move moves[MAX_MOVES];
        const int count = genAllLegalMoves(board, moves);
        Move tt = NO_MOVE;
        for (int i = 0; i < count; i++)
            if (!c.ttMove || moveText(moves[i]) == c.ttMove) tt = moves[i];
        ASSERT_NE(tt, NO_MOVE) << c.fen;
        if (!c.ttMove) {
            ASSERT_EQ(count, 1) << c.fen;
        }

        clearTT();
        limits = depthLimits(10);
        newSearchThreadPool(pool, board, &limits, &info);
        pool->shared->ABORT_SIGNAL.store(0);
        pool[0].moveStack[-1] = pool[0].moveStack[0] = NO_MOVE;
        Board& own = pool[0].board;
        Undo undo;
        applyMove(own, tt, undo);
        const uint64_t madeKey = own.key;
        EXPECT_EQ(moveIsSingular(pool[0], tt, c.ttValue, 10, 1, undo), c.singular) << c.fen;
        EXPECT_EQ(own.key, madeKey) << c.fen;
        EXPECT_EQ(pool[0].moveStack[1], tt);
        revertMove(own, tt, undo);
        EXPECT_EQ(own.key, board.key) << c.fen;
    }
}

}  // namespace
