/*
 * Checks the move-ordering tables by writing or updating entries on a node built from a FEN and
 * reading them back, through the score functions or straight from the arrays. The arithmetic of
 * one update and its limits come first, then which index each table uses, then the bulk scoring of
 * quiet moves against the single-move scores. The node carries the board, the tables and the
 * previous move. The board has to stand after that previous move, because the type of the piece
 * that made it is looked up on its landing square.
 */
#include "movegen/history.h"

#include <gtest/gtest.h>

#include "movegen/ordering_node.h"
#include "platform/random.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(HistoryRule, StepsTruncateTowardZero) {
    struct Case {
        int entry, delta, expected;
    };
    // The expected values follow entry + 32 * delta - entry * |delta| / 512, with integer
    // division. For 16383 and 400 that is 16383 + 12800 - 12799 = 16384. The subtracted part grows
    // with the entry, so a bonus against the entry's sign moves it much further: 16384 with -400
    // loses 12800 twice and ends at -9216.
    const Case cases[] = {
        {0, 1, 32},
        {0, -400, -12800},
        {1000, 100, 1000 + 3200 - 195},  // 1000 * 100 / 512 = 195.3
        {-100, 7, -100 + 224 + 1},       // -700 / 512 truncates to -1, not -2
        {-1000, -100, -1000 - 3200 + 195},
        {16383, 400, 16384},
        {-16383, -400, -16384},
        {16384, -400, 16384 - 12800 - 12800},
    };
    auto node = nodeOn(StartFen);
    const Move move = moveOf(node->board, "g1f3");
    for (const Case& c : cases) {
        // The entry is overwritten before each case, so no case depends on the one before it.
        // White is to move in StartFen, hence the WHITE row.
        node->tables.history[WHITE][moveFrom(move)][moveTo(move)] = static_cast<int16_t>(c.entry);
        updateHistory(node->tables, node->board, move, c.delta);
        EXPECT_EQ(getHistoryScore(node->tables, node->board, move), c.expected) << c.entry << " by " << c.delta;
    }
}

TEST(HistoryRule, SaturatesAtPlusMinus16384) {
    auto node = nodeOn(StartFen);
    const Move move = moveOf(node->board, "e2e4");
    // At 16384 a delta of 400 adds 12800 and takes away 16384 * 400 / 512 = 12800, so the entry
    // stays put. From 0 it runs 12800, 15600, 16213, 16347, 16376, 16383, 16384, so most of the
    // 300 rounds test that it holds there.
    for (int i = 0; i < 300; i++) {
        updateHistory(node->tables, node->board, move, 400);
        ASSERT_LE(getHistoryScore(node->tables, node->board, move), 16384);
    }
    EXPECT_EQ(getHistoryScore(node->tables, node->board, move), 16384);
    // Starts from the positive limit, so the entry has to cross the whole range before it settles
    // at the negative one.
    for (int i = 0; i < 300; i++) {
        updateHistory(node->tables, node->board, move, -400);
        ASSERT_GE(getHistoryScore(node->tables, node->board, move), -16384);
    }
    EXPECT_EQ(getHistoryScore(node->tables, node->board, move), -16384);
}

TEST(HistoryTables, QuietHistoryIsKeptPerSideToMove) {
    auto node = nodeOn("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    const Move move = makeMove(4, 12, NORMAL_MOVE);  // the same squares for either side
    updateHistory(node->tables, node->board, move, 10);
    // 10 * 32 = 320 on an entry of 0. The row follows the board's side to move, although square 4
    // holds the white king here.
    EXPECT_EQ(node->tables.history[BLACK][4][12], 320);
    EXPECT_EQ(node->tables.history[WHITE][4][12], 0);
    EXPECT_EQ(getHistoryScore(node->tables, node->board, move), 320);
}

// After 1. e4 Nf6 2. e5: black replies to the pawn now on e5.
constexpr const char* AfterE5 = "rnbqkb1r/pppppppp/5n2/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2";

TEST(HistoryTables, CounterMoveHistoryIsIndexedByThePreviousMove) {
    auto node = nodeOn(AfterE5);
    node->previous = makeMove(28, 36, NORMAL_MOVE);  // e4e5
    const Move reply = moveOf(node->board, "f6d5");

    updateCMHistory(node->tables, node->board, node->previous, reply, 20);
    // The indices are the previous move's piece type and landing square (pawn, e5 = 36), then the
    // reply's piece type and landing square (knight, d5 = 35).
    EXPECT_EQ(node->tables.counterHistory[PAWN][36][KNIGHT][35], 640);
    EXPECT_EQ(getCMHistoryScore(node->tables, node->board, node->previous, reply), 640);

    // Without a real previous move there is neither a score nor an update.
    for (Move previous : {NO_MOVE, NULL_MOVE}) {
        node->previous = previous;
        // The row for this reply still holds 640, so a score of 0 shows that the missing previous
        // move is noticed before any lookup.
        EXPECT_EQ(getCMHistoryScore(node->tables, node->board, node->previous, reply), 0);
        updateCMHistory(node->tables, node->board, node->previous, reply, 20);
        EXPECT_EQ(node->tables.counterHistory[PAWN][36][KNIGHT][35], 640);
    }
}

TEST(HistoryTables, PromotedPieceCountsAsItsNewType) {
    // White has just promoted on a8; black's reply is scored against a queen on a8.
    auto node = nodeOn("Q3k3/8/8/8/8/8/8/4K3 b - - 0 1");
    // The move runs from a7 to a8. Its promotion piece is given as an offset from KNIGHT.
    node->previous = makeMove(48, 56, PROMOTION_MOVE, QUEEN - KNIGHT);
    const Move reply = moveOf(node->board, "e8d7");
    updateCMHistory(node->tables, node->board, node->previous, reply, 1);
    EXPECT_EQ(node->tables.counterHistory[QUEEN][56][KING][51], 32);

    updateCounterMove(node->tables, node->board, node->previous, reply);
    // The first index is the side that made the previous move, not the side replying: Black is to
    // move, yet the entry is under WHITE.
    EXPECT_EQ(node->tables.counterMoves[WHITE][QUEEN][56], reply);
}

TEST(HistoryTables, CounterMoveAnswersThePreviousMoveOfTheOpponent) {
    auto node = nodeOn(AfterE5);
    const Move reply = moveOf(node->board, "f6d5");

    // The root's previous move is NO_MOVE: nothing is recorded or offered.
    updateCounterMove(node->tables, node->board, node->previous, reply);
    EXPECT_EQ(getCounterMove(node->tables, node->board, node->previous), NO_MOVE);

    node->previous = NULL_MOVE;
    updateCounterMove(node->tables, node->board, node->previous, reply);
    EXPECT_EQ(getCounterMove(node->tables, node->board, node->previous), NO_MOVE);

    node->previous = makeMove(28, 36, NORMAL_MOVE);
    updateCounterMove(node->tables, node->board, node->previous, reply);
    EXPECT_EQ(node->tables.counterMoves[WHITE][PAWN][36], reply);
    EXPECT_EQ(getCounterMove(node->tables, node->board, node->previous), reply);

    // Another piece arriving on e5 is another previous move.
    auto other = nodeOn("rnbqkb1r/pppppppp/5n2/4N3/8/8/PPPPPPPP/R1BQKBNR b KQkq - 0 2");
    other->previous = makeMove(35, 36, NORMAL_MOVE);
    // The answer is planted in the pawn row while a knight stands on e5. A lookup that took the
    // piece type from anywhere but the board could find it.
    other->tables.counterMoves[WHITE][PAWN][36] = reply;
    EXPECT_EQ(getCounterMove(other->tables, other->board, other->previous), NO_MOVE);
}

TEST(HistoryTables, KillerMovesKeepTheTwoLatestDistinctCutoffs) {
    auto node = nodeOn(StartFen);
    const Move a = makeMove(6, 21, NORMAL_MOVE), b = makeMove(12, 28, NORMAL_MOVE), c = makeMove(1, 18, NORMAL_MOVE);
    const int height = 7;

    updateKillerMoves(node->tables, height, a);
    EXPECT_EQ(node->tables.killers[height][0], a);
    EXPECT_EQ(node->tables.killers[height][1], NO_MOVE);

    // Were the repeated move shifted in again, b would fill both slots and a would be lost.
    updateKillerMoves(node->tables, height, b);
    updateKillerMoves(node->tables, height, b);  // already first: unchanged
    EXPECT_EQ(node->tables.killers[height][0], b);
    EXPECT_EQ(node->tables.killers[height][1], a);

    updateKillerMoves(node->tables, height, a);  // the second one moves to the front
    EXPECT_EQ(node->tables.killers[height][0], a);
    EXPECT_EQ(node->tables.killers[height][1], b);

    updateKillerMoves(node->tables, height, c);
    EXPECT_EQ(node->tables.killers[height][0], c);
    EXPECT_EQ(node->tables.killers[height][1], a);
    // Killers are kept per height, so the updates at height 7 must leave height 6 empty.
    EXPECT_EQ(node->tables.killers[height - 1][0], NO_MOVE);
}

}  // namespace

namespace {

// Scoring a node's quiet moves at once gives each move the sum of its two single scores, with a
// real previous move (its counter-move history row) and without one (history alone).
TEST(HistoryTables, QuietMovesScoredAtOnceEqualTheSingleScores) {
    auto node = nodeOn(AfterE5);
    // A fixed seed gives the same table values on every run, so a failure can be repeated.
    XorShift random{0x2545F4914F6CDD1Dull};
    auto noise = [&] { return static_cast<int16_t>(randomBelow(random, 32768) - 16384); };
    for (auto& side : node->tables.history)
        for (auto& from : side)
            for (int16_t& entry : from) entry = noise();
    // Only the row of a pawn landing on e5 is filled, the one that the e4e5 entry in the list
    // below selects.
    for (int type = 0; type < 6; type++)
        for (int16_t& entry : node->tables.counterHistory[PAWN][36][type]) entry = noise();

    Move moves[MAX_MOVES];
    int count = 0;
    genAllQuietMoves(node->board, moves, &count);
    // Guards against a short or empty move list, with which the comparisons below would prove
    // little or nothing.
    ASSERT_GT(count, 15);
    // The counter-move row stays full of noise for NO_MOVE and NULL_MOVE, so bulk scoring that
    // still added it would differ from the single scores.
    for (Move previous : {makeMove(28, 36, NORMAL_MOVE), NO_MOVE, NULL_MOVE}) {
        node->previous = previous;
        int values[MAX_MOVES];
        scoreQuietMoves(node->tables, node->board, node->previous, moves, count, values);
        for (int i = 0; i < count; i++)
            EXPECT_EQ(values[i], getHistoryScore(node->tables, node->board, moves[i]) +
                                     getCMHistoryScore(node->tables, node->board, node->previous, moves[i]))
                << moveText(moves[i]) << " after " << previous;
    }
}

}  // namespace
