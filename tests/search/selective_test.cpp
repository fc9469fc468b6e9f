#include "search/selective.h"

#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "search/qsearch.h"
#include "search/search.h"
#include "search_helpers.h"

namespace {

// The table grows with depth and with moves played, never reduces the first move, and reduces
// late moves of deep nodes by several plies.
TEST(LMRTable, GrowsWithDepthAndMovesPlayed) {
    for (int depth = 1; depth < 64; depth++)
        for (int played = 1; played < 64; played++) {
            if (depth > 1) {
                EXPECT_GE(LMRTable[depth][played], LMRTable[depth - 1][played]) << depth << " " << played;
            }
            if (played > 1) {
                EXPECT_GE(LMRTable[depth][played], LMRTable[depth][played - 1]) << depth << " " << played;
            }
        }
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(LMRTable[0][i], 0);
        EXPECT_EQ(LMRTable[i][0], 0);
        EXPECT_EQ(LMRTable[i][1], 0) << i;  // log 1 = 0: the first move is never reduced by the table
    }
    EXPECT_GT(LMRTable[63][63], LMRTable[3][2] + 3);
}

// Each figure of the node moves R by its own step from the table's value, within 1 and depth - 1.
TEST(LateMoveReduction, TheTableAdjustedByTheNode) {
    // Never for captures, the first move, or below depth 3.
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, false, 12, 20, false, false, false, 0), 1);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, 12, 1, false, false, false, 0), 1);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, 2, 20, false, false, false, 0), 1);

    // A node where no bound bites: table value plus one for a null window, one for not improving.
    const int depth = 40, played = 30, table = LMRTable[depth][played];
    ASSERT_GE(table, 4);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, true, true, false, 0), table);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, false, true, false, 0), table + 1);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, true, false, false, 0), table + 1);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, false, false, false, 0), table + 2);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, true, true, true, 0), table - 1);

    // History moves R the other way, by at most two plies either way, and a small history none.
    int last = lateMoveReduction(SpecifiedSearch, true, depth, played, true, true, false, -1000000);
    EXPECT_EQ(last, table + 2);
    for (int hist = -100000; hist <= 100000; hist += 500) {
        const int R = lateMoveReduction(SpecifiedSearch, true, depth, played, true, true, false, hist);
        EXPECT_LE(R, last) << hist;
        last = R;
    }
    EXPECT_EQ(last, table - 2);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, true, true, false, 1), table);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, depth, played, true, true, false, -1), table);

    // Bounds: at least 1, at most depth - 1; beyond the table its last row and column.
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, 16, 2, true, true, true, 1000000), 1);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, 3, 63, false, false, false, -1000000), 2);
    EXPECT_EQ(lateMoveReduction(SpecifiedSearch, true, 100, 200, true, true, false, 0), LMRTable[63][63]);
}

// The hand-made evaluation's set derives exactly the specified tables, and a set changed by
// the tuner derives its own (the network's defaults start there too).
TEST(SearchValues, SpecifiedSetDerivesTheSpecifiedTables) {
    for (int depth = 0; depth < 64; depth++)
        for (int played = 0; played < 64; played++)
            ASSERT_EQ(SpecifiedSearch.lmr[depth][played], LMRTable[depth][played]) << depth << " " << played;
    for (int improving = 0; improving < 2; improving++) {
        EXPECT_EQ(SpecifiedSearch.counterMoveHistoryLimit[improving], CounterMoveHistoryLimit[improving]);
        for (int depth = 0; depth < 9; depth++)
            EXPECT_EQ(SpecifiedSearch.lateMoveCounts[improving][depth], LateMoveCounts[improving][depth]);
    }
    for (const SearchValueEntry& entry : SearchValueTable) {
        EXPECT_EQ(SpecifiedSearch.value[entry.id], entry.handMade) << entry.name;
        EXPECT_EQ(NetworkSearchDefaults.value[entry.id], entry.network) << entry.name;
        EXPECT_EQ(findSearchValue(entry.name), &entry);
    }
    EXPECT_EQ(findSearchValue("razormargin"), nullptr);

    SearchParams tuned = SpecifiedSearch;
    tuned.value[LMR_BASE] = 175;
    tuned.value[LMP_IMPROVING_SCALE] = 50;
    tuned.value[CMH_LIMIT_IMPROVING] = -500;
    deriveSearchParams(tuned);
    EXPECT_EQ(tuned.lmr[16][16], LMRTable[16][16] + 1);
    EXPECT_EQ(tuned.lmr[0][16], 0);
    EXPECT_EQ(tuned.lateMoveCounts[1][8], LateMoveCounts[1][8] / 2);
    EXPECT_EQ(tuned.lateMoveCounts[0][8], LateMoveCounts[0][8]);
    EXPECT_EQ(tuned.counterMoveHistoryLimit[1], -500);
}

// The history term of the reduction, by comparisons, is hist / divisor truncated toward zero and
// held to -2 .. 2, for any divisor.
TEST(LateMoveReduction, HistoryTermIsTheTruncatedQuotient) {
    SearchParams p = SpecifiedSearch;
    for (int divisor : {1500, 5000, 15000}) {
        p.value[LMR_HISTORY_DIVISOR] = divisor;
        const int table = p.lmr[40][30];
        for (int hist = -40000; hist <= 40000; hist += 250)
            for (int h : {hist - 1, hist, hist + 1})
                ASSERT_EQ(lateMoveReduction(p, true, 40, 30, true, true, false, h),
                          table - std::clamp(h / divisor, -2, 2))
                    << divisor << " " << h;
    }
}

// The node tests need a margin that grows with depth (or, for razoring, only at depth 1) and
// apply the further the evaluation is beyond the bound.
TEST(NodePruning, Conditions) {
    const auto firstEvalBelow = [](auto applies, int bound) {
        int eval = bound;
        while (!applies(eval)) eval--;
        return bound - eval;
    };
    const int razor = firstEvalBelow([](int e) { return razoringApplies(SpecifiedSearch, 1, e, 0); }, 0);
    EXPECT_GT(razor, 0);
    for (int e = -razor - 500; e <= 500; e += 7) EXPECT_EQ(razoringApplies(SpecifiedSearch, 1, e, 0), e <= -razor) << e;
    EXPECT_FALSE(razoringApplies(SpecifiedSearch, 2, -100000, 0));

    int lastMargin = 0;
    for (int depth = 1; depth <= 8; depth++) {
        int margin = 0;
        while (!betaPruningApplies(SpecifiedSearch, depth, margin, 0)) margin++;
        EXPECT_GT(margin, lastMargin) << depth;
        lastMargin = margin;
        EXPECT_TRUE(betaPruningApplies(SpecifiedSearch, depth, margin + 1000, 0));
    }
    EXPECT_FALSE(betaPruningApplies(SpecifiedSearch, 9, 100000, 0));

    // Passing reduces more with depth and with the evaluation's lead over beta, by a bounded step.
    EXPECT_GE(nullMoveReduction(SpecifiedSearch, 2, 0, 0), 3);
    for (int depth = 2; depth < 60; depth++)
        EXPECT_GE(nullMoveReduction(SpecifiedSearch, depth + 1, 0, 0), nullMoveReduction(SpecifiedSearch, depth, 0, 0));
    for (int lead = 0; lead < 5000; lead += 50)
        EXPECT_GE(nullMoveReduction(SpecifiedSearch, 12, lead + 50, 0),
                  nullMoveReduction(SpecifiedSearch, 12, lead, 0));
    EXPECT_GT(nullMoveReduction(SpecifiedSearch, 12, 100000, 0), nullMoveReduction(SpecifiedSearch, 12, 0, 0));
    EXPECT_EQ(nullMoveReduction(SpecifiedSearch, 12, 100000, 0), nullMoveReduction(SpecifiedSearch, 12, 1000000, 0));

    // Probcut from depth 5 only, for a beta that is no mate score, when the best capture could
    // take the evaluation past beta by a margin.
    EXPECT_FALSE(probcutApplies(SpecifiedSearch, 4, 0, 0, 100000));
    EXPECT_TRUE(probcutApplies(SpecifiedSearch, 5, 0, 0, 100000));
    EXPECT_FALSE(probcutApplies(SpecifiedSearch, 5, 0, 0, 0));
    int margin = 0;
    while (!probcutApplies(SpecifiedSearch, 5, 0, 0, margin)) margin++;
    EXPECT_GT(margin, 0);
    EXPECT_TRUE(probcutApplies(SpecifiedSearch, 5, 0, -500, margin + 500));  // what counts is eval plus the capture
    EXPECT_TRUE(probcutApplies(SpecifiedSearch, 5, TB_WIN_SCORE, TB_WIN_SCORE, 1300));
    EXPECT_FALSE(probcutApplies(SpecifiedSearch, 5, TB_WIN_SCORE + 1, MATE, 1300));
    EXPECT_TRUE(probcutApplies(SpecifiedSearch, 5, -TB_WIN_SCORE, 0, 1300));
    EXPECT_FALSE(probcutApplies(SpecifiedSearch, 5, -TB_WIN_SCORE - 1, 0, 1300));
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
    EXPECT_TRUE(futilityPrunes(SpecifiedSearch, 8, 100, 100, 30000, false));
    EXPECT_FALSE(futilityPrunes(SpecifiedSearch, 9, 100, 100, 0, false));
    EXPECT_FALSE(futilityPrunes(SpecifiedSearch, 8, 101, 100, 0, false));
    // A move with a strong history in an improving position is kept.
    EXPECT_FALSE(futilityPrunes(SpecifiedSearch, 8, 100, 100, 6000, true));
    EXPECT_TRUE(futilityPrunes(SpecifiedSearch, 8, 100, 100, 5999, true));

    // Late moves: past the named count of quiet moves for the depth, fewer while improving.
    for (int depth = 0; depth <= 8; depth++)
        for (const bool improving : {false, true}) {
            const int limit = LateMoveCounts[improving][depth];
            EXPECT_TRUE(lateMovePrunes(SpecifiedSearch, depth, limit + 1, improving)) << depth << improving;
            EXPECT_FALSE(lateMovePrunes(SpecifiedSearch, depth, limit, improving)) << depth << improving;
            if (depth > 0) {
                EXPECT_GE(LateMoveCounts[improving][depth], LateMoveCounts[improving][depth - 1]);
            }
        }
    EXPECT_FALSE(lateMovePrunes(SpecifiedSearch, 9, 1000, false));
    // In check at the horizon (depth 0): every quiet move after the first search is pruned.
    EXPECT_TRUE(lateMovePrunes(SpecifiedSearch, 0, 1, true));

    // Counter-move history below the named limit, at depth 2 at most; a stricter limit while
    // improving.
    for (const bool improving : {false, true}) {
        const int limit = CounterMoveHistoryLimit[improving];
        EXPECT_TRUE(counterMoveHistoryPrunes(SpecifiedSearch, 2, limit - 1, improving));
        EXPECT_FALSE(counterMoveHistoryPrunes(SpecifiedSearch, 2, limit, improving));
    }
    EXPECT_LT(CounterMoveHistoryLimit[true], CounterMoveHistoryLimit[false]);
    EXPECT_FALSE(counterMoveHistoryPrunes(SpecifiedSearch, 3, -16000, false));
}

TEST(MovePruning, ExchangePruningSparesTableMoveAndGoodCaptures) {
    // Picker stages right after returning: 1 table move, 2 good noisy, 4-6 killers and
    // counter move, 7 quiet, 8 bad noisy.
    EXPECT_FALSE(exchangePruningApplies(SpecifiedSearch, false, 8, STAGE_GENERATE_NOISY));
    EXPECT_FALSE(exchangePruningApplies(SpecifiedSearch, false, 8, STAGE_GOOD_NOISY));
    for (int stage : {STAGE_KILLER_2, STAGE_COUNTER_MOVE, STAGE_GENERATE_QUIET, STAGE_QUIET, STAGE_BAD_NOISY})
        EXPECT_TRUE(exchangePruningApplies(SpecifiedSearch, false, 8, stage)) << stage;
    EXPECT_FALSE(exchangePruningApplies(SpecifiedSearch, true, 8, STAGE_QUIET));
    EXPECT_FALSE(exchangePruningApplies(SpecifiedSearch, false, 9, STAGE_QUIET));
    // The loss allowed grows with depth.
    EXPECT_LT(exchangePruningThreshold(SpecifiedSearch, 1), 0);
    for (int depth = 1; depth < 8; depth++)
        EXPECT_LT(exchangePruningThreshold(SpecifiedSearch, depth + 1),
                  exchangePruningThreshold(SpecifiedSearch, depth));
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
    clearTT(testTable());
    limits = depthLimits(1);
    newSearchThreadPool(pool, passed, &limits, &info);
    pool[0].moveStack[1] = NULL_MOVE;
    pool->shared->ABORT_SIGNAL.store(0);
    PVariation pv;
    const int reply = -qsearch(pool[0], pv, -beta, -beta + 1, 2);
    const uint64_t replyNodes = pool[0].nodes.load();
    ASSERT_GE(reply, beta);

    clearTT(testTable());
    EXPECT_EQ(searchNode(board, beta - 1, beta, 2, 1), beta);
    // This node, then the reply's quiescence search and nothing else.
    EXPECT_EQ(pool[0].nodes.load(), 1 + replyNodes);
}

TEST(SingularExtension, TestedOnlyForADeepEnoughLowerBound) {
    const Move tt = makeMove(12, 28, NORMAL_MOVE);
    EXPECT_TRUE(singularTestApplies(SpecifiedSearch, 10, tt, tt, 7, BOUND_LOWER));
    EXPECT_TRUE(singularTestApplies(SpecifiedSearch, 10, tt, tt, 7, BOUND_EXACT));
    EXPECT_FALSE(singularTestApplies(SpecifiedSearch, 10, tt, tt, 7, BOUND_UPPER));
    EXPECT_FALSE(singularTestApplies(SpecifiedSearch, 10, tt, tt, 6, BOUND_LOWER));
    EXPECT_FALSE(singularTestApplies(SpecifiedSearch, 9, tt, tt, 20, BOUND_LOWER));
    EXPECT_FALSE(singularTestApplies(SpecifiedSearch, 10, makeMove(11, 27, NORMAL_MOVE), tt, 20, BOUND_LOWER));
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

        clearTT(testTable());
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
