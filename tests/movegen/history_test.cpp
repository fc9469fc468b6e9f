#include "movegen/history.h"

#include <gtest/gtest.h>

#include "movegen/ordering_thread.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(HistoryRule, StepsTruncateTowardZero) {
    struct Case {
        int entry, delta, expected;
    };
    const Case cases[] = {
        {0, 1, 32},
        {0, -400, -12800},
        {1000, 100, 1000 + 3200 - 195},    // 1000 * 100 / 512 = 195.3
        {-100, 7, -100 + 224 + 1},         // -700 / 512 truncates to -1, not -2
        {-1000, -100, -1000 - 3200 + 195},
        {16383, 400, 16384},
        {-16383, -400, -16384},
        {16384, -400, 16384 - 12800 - 12800},
    };
    auto thread = threadOn(StartFen);
    const Move move = moveOf(thread->board, "g1f3");
    for (const Case& c : cases) {
        thread->history[WHITE][moveFrom(move)][moveTo(move)] = static_cast<int16_t>(c.entry);
        updateHistory(*thread, move, c.delta);
        EXPECT_EQ(getHistoryScore(*thread, move), c.expected) << c.entry << " by " << c.delta;
    }
}

TEST(HistoryRule, SaturatesAtPlusMinus16384) {
    auto thread = threadOn(StartFen);
    const Move move = moveOf(thread->board, "e2e4");
    for (int i = 0; i < 300; i++) {
        updateHistory(*thread, move, 400);
        ASSERT_LE(getHistoryScore(*thread, move), 16384);
    }
    EXPECT_EQ(getHistoryScore(*thread, move), 16384);
    for (int i = 0; i < 300; i++) {
        updateHistory(*thread, move, -400);
        ASSERT_GE(getHistoryScore(*thread, move), -16384);
    }
    EXPECT_EQ(getHistoryScore(*thread, move), -16384);
}

TEST(HistoryTables, QuietHistoryIsKeptPerSideToMove) {
    auto thread = threadOn("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    const Move move = makeMove(4, 12, NORMAL_MOVE);  // the same squares for either side
    updateHistory(*thread, move, 10);
    EXPECT_EQ(thread->history[BLACK][4][12], 320);
    EXPECT_EQ(thread->history[WHITE][4][12], 0);
    EXPECT_EQ(getHistoryScore(*thread, move), 320);
}

// After 1. e4 Nf6 2. e5: black replies to the pawn now on e5.
constexpr const char* AfterE5 = "rnbqkb1r/pppppppp/5n2/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2";

TEST(HistoryTables, CounterMoveHistoryIsIndexedByThePreviousMove) {
    auto thread = threadOn(AfterE5);
    const int height = 3;
    thread->moveStack[height - 1] = makeMove(28, 36, NORMAL_MOVE);  // e4e5
    const Move reply = moveOf(thread->board, "f6d5");

    updateCMHistory(*thread, height, reply, 20);
    EXPECT_EQ(thread->counterHistory[PAWN][36][KNIGHT][35], 640);
    EXPECT_EQ(getCMHistoryScore(*thread, height, reply), 640);

    // Without a real previous move there is neither a score nor an update.
    for (Move previous : {NO_MOVE, NULL_MOVE}) {
        thread->moveStack[height - 1] = previous;
        EXPECT_EQ(getCMHistoryScore(*thread, height, reply), 0);
        updateCMHistory(*thread, height, reply, 20);
        EXPECT_EQ(thread->counterHistory[PAWN][36][KNIGHT][35], 640);
    }
}

TEST(HistoryTables, PromotedPieceCountsAsItsNewType) {
    // White has just promoted on a8; black's reply is scored against a queen on a8.
    auto thread = threadOn("Q3k3/8/8/8/8/8/8/4K3 b - - 0 1");
    thread->moveStack[0] = makeMove(48, 56, PROMOTION_MOVE, QUEEN - KNIGHT);
    const Move reply = moveOf(thread->board, "e8d7");
    updateCMHistory(*thread, 1, reply, 1);
    EXPECT_EQ(thread->counterHistory[QUEEN][56][KING][51], 32);

    updateCounterMove(*thread, 1, reply);
    EXPECT_EQ(thread->counterMoves[WHITE][QUEEN][56], reply);
}

TEST(HistoryTables, CounterMoveAnswersThePreviousMoveOfTheOpponent) {
    auto thread = threadOn(AfterE5);
    const Move reply = moveOf(thread->board, "f6d5");

    // The root's previous move is NO_MOVE: nothing is recorded or offered.
    updateCounterMove(*thread, 0, reply);
    EXPECT_EQ(getCounterMove(*thread, 0), NO_MOVE);

    thread->moveStack[1] = NULL_MOVE;
    updateCounterMove(*thread, 2, reply);
    EXPECT_EQ(getCounterMove(*thread, 2), NO_MOVE);

    thread->moveStack[1] = makeMove(28, 36, NORMAL_MOVE);
    updateCounterMove(*thread, 2, reply);
    EXPECT_EQ(thread->counterMoves[WHITE][PAWN][36], reply);
    EXPECT_EQ(getCounterMove(*thread, 2), reply);

    // Another piece arriving on e5 is another previous move.
    auto other = threadOn("rnbqkb1r/pppppppp/5n2/4N3/8/8/PPPPPPPP/R1BQKBNR b KQkq - 0 2");
    other->moveStack[1] = makeMove(35, 36, NORMAL_MOVE);
    other->counterMoves[WHITE][PAWN][36] = reply;
    EXPECT_EQ(getCounterMove(*other, 2), NO_MOVE);
}

TEST(HistoryTables, KillerMovesKeepTheTwoLatestDistinctCutoffs) {
    auto thread = threadOn(StartFen);
    const Move a = makeMove(6, 21, NORMAL_MOVE), b = makeMove(12, 28, NORMAL_MOVE), c = makeMove(1, 18, NORMAL_MOVE);
    const int height = 7;

    updateKillerMoves(*thread, height, a);
    EXPECT_EQ(thread->killers[height][0], a);
    EXPECT_EQ(thread->killers[height][1], NO_MOVE);

    updateKillerMoves(*thread, height, b);
    updateKillerMoves(*thread, height, b);  // already first: unchanged
    EXPECT_EQ(thread->killers[height][0], b);
    EXPECT_EQ(thread->killers[height][1], a);

    updateKillerMoves(*thread, height, a);  // the second one moves to the front
    EXPECT_EQ(thread->killers[height][0], a);
    EXPECT_EQ(thread->killers[height][1], b);

    updateKillerMoves(*thread, height, c);
    EXPECT_EQ(thread->killers[height][0], c);
    EXPECT_EQ(thread->killers[height][1], a);
    EXPECT_EQ(thread->killers[height - 1][0], NO_MOVE);
}

}  // namespace

namespace {

// Scoring a node's quiet moves at once gives each move the sum of its two single scores, with a
// real previous move (its counter-move history row) and without one (history alone).
TEST(HistoryTables, QuietMovesScoredAtOnceEqualTheSingleScores) {
    auto thread = threadOn(AfterE5);
    const int height = 3;
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto noise = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<int16_t>(static_cast<int>(state % 32768) - 16384);
    };
    for (auto& side : thread->history)
        for (auto& from : side)
            for (int16_t& entry : from) entry = noise();
    for (int type = 0; type < 6; type++)
        for (int16_t& entry : thread->counterHistory[PAWN][36][type]) entry = noise();

    Move moves[MAX_MOVES];
    int count = 0;
    genAllQuietMoves(thread->board, moves, &count);
    ASSERT_GT(count, 15);
    for (Move previous : {makeMove(28, 36, NORMAL_MOVE), NO_MOVE, NULL_MOVE}) {
        thread->moveStack[height - 1] = previous;
        int values[MAX_MOVES];
        scoreQuietMoves(*thread, height, moves, count, values);
        for (int i = 0; i < count; i++)
            EXPECT_EQ(values[i], getHistoryScore(*thread, moves[i]) + getCMHistoryScore(*thread, height, moves[i]))
                << moveText(moves[i]) << " after " << previous;
    }
}

}  // namespace
