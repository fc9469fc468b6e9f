/*
 * Checks the order in which a MovePicker hands out moves, the scores behind that order, and that
 * no move is lost or repeated. A test builds an ordering node from a FEN, writes killers, counter
 * moves or history straight into its tables, and lets pickAll drain a picker set up from that
 * node. Each move is kept with the stage the picker stood at after returning it, so the tests can
 * tell the route a move took as well as its place. The last test repeats this with random memories
 * and compares the result with the generators, the exchange evaluation and the history scores.
 */
#include "movegen/movepicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "board/attack_queries.h"
#include "movegen/history.h"
#include "movegen/ordering_node.h"
#include "movegen/see.h"
#include "platform/random.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Moves that are remembered singly (table move, killers, counter move) are returned after the
// stage has advanced, so they are recorded under the following stage: the first killer carries
// STAGE_KILLER_2. Moves taken from a generated list carry the stage of that list.
struct Picked {
    Move move;
    int stage;  // the picker's stage right after it returned the move
};

// Drains a fresh picker with the same skipQuiets on each call. The height selects the row of
// killers the picker reads, so a test that sets killers must pass the height it stored them under.
// The loop relies on NO_MOVE converting to false.
std::vector<Picked> pickAll(const OrderingNode& node, Move tableMove, int height, int skipQuiets) {
    MovePicker picker;
    initializeMovePicker(picker, node.tables, node.board, node.previous, tableMove, height);
    std::vector<Picked> picked;
    while (Move move = selectNextMove(picker, node.board, skipQuiets)) {
        picked.push_back({move, picker.stage});
        if (picked.size() > 300) break;  // a picker that never ends
    }
    EXPECT_EQ(picker.stage, STAGE_DONE);
    // A finished picker has to keep answering NO_MOVE when it is asked again.
    EXPECT_EQ(selectNextMove(picker, node.board, skipQuiets), NO_MOVE);
    return picked;
}

std::vector<std::string> texts(const std::vector<Picked>& picked) {
    std::vector<std::string> result;
    for (const Picked& p : picked) result.push_back(moveText(p.move));
    return result;
}

int countOf(const std::vector<Picked>& picked, Move move) {
    return static_cast<int>(
        std::count_if(picked.begin(), picked.end(), [move](const Picked& p) { return p.move == move; }));
}

// Gives the stage of the first occurrence, or -1 if the move was never picked, so tests pair it
// with countOf to rule out a second one.
int stageOf(const std::vector<Picked>& picked, Move move) {
    for (const Picked& p : picked)
        if (p.move == move) return p.stage;
    return -1;
}

// The scores evaluateNoisyMoves gives the noisy moves of the node's position, by move text.
std::map<std::string, int> noisyScores(const OrderingNode& node) {
    MovePicker picker;
    initializeMovePicker(picker, node.tables, node.board, node.previous, NO_MOVE, 0);
    // Stands in for the picker's own generating stage: the generator appends at noisySize and
    // raises it, and the scoring then works on the picker's moves and leaves values[i] as the
    // score of moves[i].
    genAllNoisyMoves(node.board, picker.moves, &picker.noisySize);
    evaluateNoisyMoves(picker);
    std::map<std::string, int> scores;
    for (int i = 0; i < picker.noisySize; i++) scores[moveText(picker.moves[i])] = picker.values[i];
    return scores;
}

TEST(MovePicker, TableMoveComesFirstOnlyWhenPseudoLegal) {
    auto node = nodeOn(StartFen);

    const Move e2e4 = moveOf(node->board, "e2e4");
    std::vector<Picked> picked = pickAll(*node, e2e4, 0, 0);
    ASSERT_EQ(picked.size(), 20u);
    EXPECT_EQ(picked[0].move, e2e4);
    EXPECT_EQ(picked[0].stage, STAGE_GENERATE_NOISY);
    EXPECT_EQ(countOf(picked, e2e4), 1);

    // Squares count from a1 = 0 as rank * 8 + file, so 12 is e2 and 36 is e5. The move is built by
    // hand because moveOf reports a test failure for a move that is not legal.
    const Move e2e5 = makeMove(12, 36, NORMAL_MOVE);
    picked = pickAll(*node, e2e5, 0, 0);
    EXPECT_EQ(picked.size(), 20u);
    EXPECT_EQ(countOf(picked, e2e5), 0);
    // The start position has no noisy moves and nothing is remembered here, so the first move
    // already comes from the quiet list.
    EXPECT_EQ(picked[0].stage, STAGE_QUIET);
}

TEST(MovePicker, NoisyScoresRankVictimThenAttacker) {
    // Promotions by push and by capture, an en-passant capture, a queen taking a knight or a pawn.
    auto node = nodeOn("r3k3/1P6/8/3pP3/1n6/8/3Q4/4K3 w - d6 0 1");
    // A capture scores the victim's value less the attacker's piece code, and a queen promotion
    // adds 1348. Taking the rook on a8 while queening therefore gives 717 + 1348, while the lesser
    // promotions keep only the victim's 717, or 0 for a plain push.
    const std::map<std::string, int> expected = {
        {"e5d6", 123},  {"b7b8q", 1348},       {"b7b8r", 0},          {"b7b8b", 0},
        {"b7b8n", 0},   {"b7a8q", 717 + 1348}, {"b7a8r", 717},        {"b7a8b", 717},
        {"b7a8n", 717}, {"d2b4", 392 - QUEEN}, {"d2d5", 123 - QUEEN},
    };
    EXPECT_EQ(noisyScores(*node), expected);

    // En passant scores the same whatever takes; among equal victims the lesser attacker leads.
    auto other = nodeOn("4k3/8/8/2q1pP2/1P1P4/2N5/8/4K3 w - e6 0 1");
    const std::map<std::string, int> scores = noisyScores(*other);
    EXPECT_EQ(scores.at("f5e6"), 123);
    EXPECT_EQ(scores.at("b4c5"), 1348 - PAWN);
    EXPECT_EQ(scores.at("d4c5"), 1348 - PAWN);
    EXPECT_EQ(scores.at("d4e5"), 123 - PAWN);
    EXPECT_EQ(scores.size(), 4u);
}

TEST(MovePicker, EqualScoresFollowGenerationOrderAsRemovalsLeaveIt) {
    // Five pawn-takes-pawn captures, all safe and all scored alike.
    auto node = nodeOn("4k3/8/8/2p1p1p1/1P1P1P2/8/8/4K3 w - - 0 1");
    Move noisy[MAX_MOVES];
    int count = 0;
    genAllNoisyMoves(node->board, noisy, &count);
    ASSERT_EQ(count, 5);

    // Each pick moves the last entry into the vacated slot, so after the first of the list the
    // rest come from the back.
    const std::vector<Picked> picked = pickAll(*node, NO_MOVE, 0, 1);
    // With quiet moves skipped, five picks at the good-noisy stage also show that none of the
    // captures was put off as a losing one.
    ASSERT_EQ(picked.size(), 5u);
    // Traced by index: the list 0 1 2 3 4 gives 0, and 4 fills its slot, leaving 4 1 2 3. The
    // first of the equals is now 4, then 3 moves to the front, then 2, and 1 is left for last.
    const int order[5] = {0, 4, 3, 2, 1};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(picked[i].move, noisy[order[i]]) << i;
        EXPECT_EQ(picked[i].stage, STAGE_GOOD_NOISY);
    }
}

// White has one even capture (e4xd5, retaken by the c6 pawn) and two that lose material to that
// pawn (Nc3xd5, Qd1xd5); black's last move was c7-c6.
constexpr const char* Mixed = "4k3/8/2p5/3p4/4P3/2N5/8/3QK2R w K - 0 1";
// 50 is c7 and 42 is c6. The destination matters most: together with BLACK and PAWN it is the
// index under which the tests store the counter move, so the 42 used there must stay equal to this
// one.
constexpr Move C7C6 = makeMove(50, 42, NORMAL_MOVE);

// All four kinds of remembered move are set to different quiet moves, so each must appear at its
// own stage and then be left out of the quiet list.
TEST(MovePicker, StagesComeInOrderWithEachMoveOnce) {
    auto node = nodeOn(Mixed);
    const Board& board = node->board;
    const Move table = moveOf(board, "h1h5");
    const Move killer1 = moveOf(board, "c3b5");
    const Move killer2 = moveOf(board, "e1g1");  // castling is a quiet move too
    const Move counter = moveOf(board, "e4e5");
    node->tables.killers[3][0] = killer1;
    node->tables.killers[3][1] = killer2;
    node->previous = C7C6;
    node->tables.counterMoves[BLACK][PAWN][42] = counter;

    const std::vector<Picked> picked = pickAll(*node, table, 3, 0);
    const std::vector<std::string> order = texts(picked);
    // This has to stop the test on failure, because the ranges begin() + 5 and end() - 2 below
    // need that many elements.
    ASSERT_GE(order.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"h1h5", "e4d5", "c3b5", "e1g1", "e4e5"}));
    // The queen's capture comes before the knight's, although the lesser attacker scores higher
    // for the same victim. Losing captures are thus not handed out by descending score.
    EXPECT_EQ(std::vector<std::string>(order.end() - 2, order.end()), (std::vector<std::string>{"d1d5", "c3d5"}));

    const int expectedStages[5] = {STAGE_GENERATE_NOISY, STAGE_GOOD_NOISY, STAGE_KILLER_2, STAGE_COUNTER_MOVE,
                                   STAGE_GENERATE_QUIET};
    for (int i = 0; i < 5; i++) EXPECT_EQ(picked[i].stage, expectedStages[i]) << order[i];
    // Written as i + 2 < size() rather than i < size() - 2, since size() is unsigned and the
    // subtraction would wrap on a short list.
    for (size_t i = 5; i + 2 < picked.size(); i++) EXPECT_EQ(picked[i].stage, STAGE_QUIET) << order[i];
    EXPECT_EQ(picked[picked.size() - 2].stage, STAGE_BAD_NOISY);
    EXPECT_EQ(picked.back().stage, STAGE_BAD_NOISY);

    Move all[MAX_MOVES];
    const int count = genAllMoves(board, all);
    // The equal size rules out extra moves, and the count of one for each generated move rules out
    // gaps and repeats.
    EXPECT_EQ(picked.size(), size_t(count));
    for (int i = 0; i < count; i++) EXPECT_EQ(countOf(picked, all[i]), 1) << moveText(all[i]);
}

TEST(MovePicker, RememberedCaptureIsOfferedOnlyOnce) {
    auto node = nodeOn(Mixed);
    const Board& board = node->board;
    const Move good = moveOf(board, "e4d5");
    const Move bad = moveOf(board, "d1d5");

    // A killer that is a good capture comes from the good-noisy stage, not again as a killer;
    // the counter move equal to it goes with it.
    node->tables.killers[1][0] = good;
    node->previous = C7C6;
    node->tables.counterMoves[BLACK][PAWN][42] = good;
    std::vector<Picked> picked = pickAll(*node, NO_MOVE, 1, 0);
    EXPECT_EQ(countOf(picked, good), 1);
    EXPECT_EQ(stageOf(picked, good), STAGE_GOOD_NOISY);

    // A killer that is a losing capture comes as the killer, not again among the bad captures.
    node->tables.killers[1][0] = NO_MOVE;
    node->tables.killers[1][1] = bad;
    node->tables.counterMoves[BLACK][PAWN][42] = NO_MOVE;
    picked = pickAll(*node, NO_MOVE, 1, 0);
    EXPECT_EQ(countOf(picked, bad), 1);
    // The capture sits in the second killer slot, and the stage has moved on to the counter move
    // by the time that killer is returned.
    EXPECT_EQ(stageOf(picked, bad), STAGE_COUNTER_MOVE);

    // The same for a losing capture that is the table move.
    picked = pickAll(*node, bad, 2, 0);
    // The height of 2 keeps the killer row filled above, which belongs to height 1, out of play.
    // The table move is then the only memory of this capture.
    EXPECT_EQ(countOf(picked, bad), 1);
    EXPECT_EQ(picked[0].move, bad);
}

TEST(MovePicker, CounterMoveEqualToAKillerComesOnce) {
    auto node = nodeOn(Mixed);
    const Move killer = moveOf(node->board, "c3b5");
    node->tables.killers[1][1] = killer;
    node->previous = C7C6;
    node->tables.counterMoves[BLACK][PAWN][42] = killer;
    const std::vector<Picked> picked = pickAll(*node, NO_MOVE, 1, 0);
    EXPECT_EQ(countOf(picked, killer), 1);
    EXPECT_EQ(stageOf(picked, killer), STAGE_COUNTER_MOVE);  // returned as killer 2
}

// Skipping covers the killer c3b5, which must not appear, but not the table move: h1h5 is quiet
// and still comes first.
TEST(MovePicker, SkipQuietsGoesFromGoodCapturesToBadOnes) {
    auto node = nodeOn(Mixed);
    node->tables.killers[0][0] = moveOf(node->board, "c3b5");
    const Move table = moveOf(node->board, "h1h5");
    const std::vector<Picked> picked = pickAll(*node, table, 0, 1);
    EXPECT_EQ(texts(picked), (std::vector<std::string>{"h1h5", "e4d5", "d1d5", "c3d5"}));
    EXPECT_EQ(picked[0].stage, STAGE_GENERATE_NOISY);
    EXPECT_EQ(picked[1].stage, STAGE_GOOD_NOISY);
    EXPECT_EQ(picked[2].stage, STAGE_BAD_NOISY);  // quiescence search stops here
}

TEST(MovePicker, SkipQuietsRaisedMidwayDropsTheRemainingQuietMoves) {
    auto node = nodeOn(Mixed);
    const Move killer1 = moveOf(node->board, "c3b5");
    const Move killer2 = moveOf(node->board, "c3a4");
    node->tables.killers[0][0] = killer1;
    node->tables.killers[0][1] = killer2;

    // The switch falls at two different points. After one quiet move the second killer is still
    // waiting; after three, both killers and the first move of the quiet list are out, so the rest
    // of that list has to be dropped.
    for (int quietsBeforeSkip : {1, 3}) {
        MovePicker picker;
        initializeMovePicker(picker, node->tables, node->board, node->previous, NO_MOVE, 0);
        std::vector<Move> seen;
        // The extra 1 is for the good capture e4d5, which comes before any quiet move.
        for (int i = 0; i < 1 + quietsBeforeSkip; i++) seen.push_back(selectNextMove(picker, node->board, 0));
        EXPECT_EQ(seen[0], moveOf(node->board, "e4d5"));
        EXPECT_EQ(seen[1], killer1);

        const Move next = selectNextMove(picker, node->board, 1);
        EXPECT_EQ(moveText(next), "d1d5") << quietsBeforeSkip;
        EXPECT_EQ(picker.stage, STAGE_BAD_NOISY);
        EXPECT_EQ(moveText(selectNextMove(picker, node->board, 1)), "c3d5");
        EXPECT_EQ(selectNextMove(picker, node->board, 1), NO_MOVE);
    }
}

// The history is indexed by side, from and to; moves left at zero fall between the two raised ones
// and a2a3, which its -50 sends to the end.
TEST(MovePicker, QuietMovesFollowHistoryAndCounterMoveHistory) {
    auto node = nodeOn(StartFen);
    const Board& board = node->board;
    const Move g1f3 = moveOf(board, "g1f3"), d2d4 = moveOf(board, "d2d4");
    const Move b1c3 = moveOf(board, "b1c3"), a2a3 = moveOf(board, "a2a3");
    node->tables.history[WHITE][moveFrom(g1f3)][moveTo(g1f3)] = 300;
    node->tables.history[WHITE][moveFrom(d2d4)][moveTo(d2d4)] = 200;
    node->tables.history[WHITE][moveFrom(a2a3)][moveTo(a2a3)] = -50;

    // The previous move (a black knight that came to f6) lifts b1c3 above the others.
    auto afterNf6 = nodeOn("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1 2");
    std::copy(&node->tables.history[0][0][0], &node->tables.history[0][0][0] + 2 * 64 * 64,
              &afterNf6->tables.history[0][0][0]);
    // 62 is g8 and 45 is f6. A second node is needed because a move is made from squares and a
    // type without a piece, so the knight that selects the counter-move history must really stand
    // on f6.
    afterNf6->previous = makeMove(62, 45, NORMAL_MOVE);
    // The 250 is chosen to fall between the 300 of g1f3 and the 200 of d2d4, so b1c3 takes second
    // place only if this table is counted.
    afterNf6->tables.counterHistory[KNIGHT][45][KNIGHT][moveTo(b1c3)] = 250;

    std::vector<Picked> picked = pickAll(*node, NO_MOVE, 0, 0);
    ASSERT_EQ(picked.size(), 20u);
    EXPECT_EQ(texts(std::vector<Picked>(picked.begin(), picked.begin() + 2)),
              (std::vector<std::string>{"g1f3", "d2d4"}));
    EXPECT_EQ(picked.back().move, a2a3);

    picked = pickAll(*afterNf6, NO_MOVE, 2, 0);
    ASSERT_EQ(picked.size(), 20u);
    EXPECT_EQ(texts(std::vector<Picked>(picked.begin(), picked.begin() + 3)),
              (std::vector<std::string>{"g1f3", "b1c3", "d2d4"}));

    // With no real previous move the counter-move history is not consulted.
    afterNf6->previous = NULL_MOVE;
    // The 250 is still stored, so d2d4 returning to second place shows that it was not read.
    picked = pickAll(*afterNf6, NO_MOVE, 2, 0);
    EXPECT_EQ(texts(std::vector<Picked>(picked.begin(), picked.begin() + 2)),
              (std::vector<std::string>{"g1f3", "d2d4"}));
}

TEST(MovePicker, BestIndexTakesTheFirstOfEqualValues) {
    MovePicker picker{};
    const int values[6] = {5, 9, 2, 9, 9, -1};
    std::copy(values, values + 6, picker.values);
    // The end index is exclusive. From 0 the first 9 is at 1, from 2 it is at 3, and a range of
    // one entry returns its own start.
    EXPECT_EQ(getBestMoveIndex(picker, 0, 6), 1);
    EXPECT_EQ(getBestMoveIndex(picker, 2, 6), 3);
    EXPECT_EQ(getBestMoveIndex(picker, 4, 6), 4);
    EXPECT_EQ(getBestMoveIndex(picker, 5, 6), 5);

    // Long lists (scanned several values at a time) against a plain scan: every length and start,
    // values drawn from a few so that ties are common, with the extremes of the range among them.
    std::mt19937 random(12);
    const int drawn[] = {std::numeric_limits<int>::min(), -40000, -1, 0, 3, 7, 40000, std::numeric_limits<int>::max()};
    for (int round = 0; round < 300; round++) {
        const int start = static_cast<int>(random() % 40), length = 1 + static_cast<int>(random() % 60);
        // Between 2 and 8 choices are taken from the front of drawn, so the largest int takes part
        // only in rounds with all 8, while the smallest is possible in each round.
        const int choices = 2 + round % 7;
        // Entries outside the range keep values from earlier rounds, so a scan that reads past
        // either end can pick a wrong index and be caught.
        for (int i = start; i < start + length; i++) picker.values[i] = drawn[random() % choices];
        int expected = start;
        // The strict comparison keeps the earliest of equal values, which is the rule
        // getBestMoveIndex has to match.
        for (int i = start + 1; i < start + length; i++)
            if (picker.values[i] > picker.values[expected]) expected = i;
        ASSERT_EQ(getBestMoveIndex(picker, start, start + length), expected)
            << "start " << start << " length " << length;
    }
}

TEST(MovePicker, TacticalMovesAreCapturesEnPassantAndPromotions) {
    const Board board = boardOf("r3k3/1P6/8/3pP3/1n6/8/3Q4/4K3 w - d6 0 1");
    // b7b8n covers a promotion that neither captures nor makes a queen: it scores 0 as a noisy
    // move but is still tactical.
    for (const char* text : {"e5d6", "b7b8q", "b7b8n", "b7a8r", "d2b4", "d2d5"})
        EXPECT_TRUE(moveIsTactical(board, moveOf(board, text))) << text;
    for (const char* text : {"e5e6", "d2d3", "e1f1"}) EXPECT_FALSE(moveIsTactical(board, moveOf(board, text))) << text;
}

// Every position, many random choices of table move, killers and counter move, random history:
// each pseudo-legal move is produced exactly once, at the stage its kind belongs to, good
// captures and quiet moves by descending score.
TEST(MovePicker, EveryMoveOnceAtItsStageWhateverIsRemembered) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",  // in check
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 b - - 0 10",
        "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 4",
    };
    // Moves of other positions, mostly not playable here.
    std::vector<Move> strangers;
    for (const char* fen : {StartFen, "4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1"}) {
        Move moves[MAX_MOVES];
        const Board other = boardOf(fen);
        const int count = genAllMoves(other, moves);
        strangers.insert(strangers.end(), moves, moves + count);
    }

    // The fixed seed makes a failing trial repeatable.
    XorShift random{88172645463325252ull};
    auto next = [&random] { return nextRandom(random); };

    int trials = 0;
    for (const char* fen : fens) {
        auto node = nodeOn(fen);
        const Board& board = node->board;
        Move noisy[MAX_MOVES], quiet[MAX_MOVES];
        int noisyCount = 0, quietCount = 0;
        genAllNoisyMoves(board, noisy, &noisyCount);
        genAllQuietMoves(board, quiet, &quietCount);
        const std::set<Move> noisySet(noisy, noisy + noisyCount), quietSet(quiet, quiet + quietCount);
        const std::map<std::string, int> noisyScore = noisyScores(*node);

        // The low two bits choose the source and the bits from 8 upwards the entry, so the two
        // choices do not share bits. An empty noisy list falls back to NO_MOVE, but the quiet list
        // has no such guard: a position added to fens needs at least one quiet move.
        auto pick = [&](uint64_t r) -> Move {
            switch (r % 4) {
                case 0: return NO_MOVE;
                case 1: return noisyCount ? noisy[(r >> 8) % noisyCount] : NO_MOVE;
                case 2: return quiet[(r >> 8) % quietCount];
                default: return strangers[(r >> 8) % strangers.size()];
            }
        };

        for (int trial = 0; trial < 40; trial++, trials++) {
            // Gives each from-to pair of the side to move a history between -1000 and 1000.
            for (auto& row : node->tables.history[board.sideToMove])
                for (int16_t& h : row) h = static_cast<int16_t>(next() % 2001) - 1000;

            const Move table = pick(next());
            Move killer1 = pick(next()), killer2 = pick(next());
            // Keeps the two killer slots distinct. The table move and the counter move may still
            // equal a killer or each other, which is where repeats could arise.
            if (killer2 == killer1) killer2 = NO_MOVE;
            const Move counter = pick(next());
            const int height = 5;
            node->tables.killers[height][0] = killer1;
            node->tables.killers[height][1] = killer2;
            // getHistoryScore below is given no previous move, so the picker must have none either
            // for its quiet order to be comparable with those scores.
            node->previous = NO_MOVE;
            MovePicker picker;
            initializeMovePicker(picker, node->tables, node->board, node->previous, table, height);
            picker.counter = counter;  // no previous move here; set the counter move by hand

            std::vector<Picked> picked;
            while (Move move = selectNextMove(picker, board, 0)) {
                picked.push_back({move, picker.stage});
                ASSERT_LE(picked.size(), 256u);
            }

            // Remembered moves are judged by moveIsPsuedoLegal and not by the generated lists, so
            // one that passes is expected even if no generator produced it. NO_MOVE can be among
            // them and must be refused, since the loop above never records it.
            std::set<Move> expected = noisySet;
            expected.insert(quietSet.begin(), quietSet.end());
            for (Move remembered : {table, killer1, killer2, counter})
                if (moveIsPsuedoLegal(board, remembered)) expected.insert(remembered);

            std::set<Move> returned;
            // The scores start far above any real one so that the first move of each list passes.
            // The stage check relies on the stage constants rising in the order in which moves are
            // offered.
            int lastStage = 0, lastGoodScore = 1 << 30, lastQuietScore = 1 << 30;
            for (const Picked& p : picked) {
                const std::string text = moveText(p.move);
                EXPECT_TRUE(returned.insert(p.move).second) << fen << " twice: " << text;
                EXPECT_GE(p.stage, lastStage) << fen << " " << text;
                lastStage = p.stage;
                switch (p.stage) {
                    case STAGE_GENERATE_NOISY: EXPECT_EQ(p.move, table); break;
                    case STAGE_KILLER_2: EXPECT_EQ(p.move, killer1); break;
                    case STAGE_COUNTER_MOVE: EXPECT_EQ(p.move, killer2); break;
                    case STAGE_GENERATE_QUIET: EXPECT_EQ(p.move, counter); break;
                    case STAGE_GOOD_NOISY:
                        // An exchange that reaches 0 counts as good, so even trades belong here
                        // and only captures that lose material go to the last stage.
                        EXPECT_TRUE(noisySet.count(p.move) && staticExchangeEvaluation(board, p.move, 0)) << text;
                        EXPECT_LE(noisyScore.at(text), lastGoodScore) << fen << " " << text;
                        lastGoodScore = noisyScore.at(text);
                        break;
                    case STAGE_QUIET: {
                        EXPECT_TRUE(quietSet.count(p.move)) << text;
                        const int score = getHistoryScore(node->tables, node->board, p.move);
                        EXPECT_LE(score, lastQuietScore) << fen << " " << text;
                        lastQuietScore = score;
                        break;
                    }
                    case STAGE_BAD_NOISY:
                        // No score order is checked here, as losing captures do not follow one.
                        EXPECT_TRUE(noisySet.count(p.move) && !staticExchangeEvaluation(board, p.move, 0)) << text;
                        break;
                    default: ADD_FAILURE() << "stage " << p.stage;
                }
            }
            // Together with the insert check above, equal sets mean that each expected move came
            // exactly once and no other move came at all.
            EXPECT_EQ(returned, expected) << fen;
        }
    }
    // Six positions with 40 trials each make 240.
    EXPECT_EQ(trials, 240);
}

}  // namespace
