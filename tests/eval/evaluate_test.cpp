// Whole evaluations, drawn material, scale factor, phase and the pawn-king cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "eval/evaluate.h"
#include "eval_test_helpers.h"

namespace {

struct WholeCase {
    const char* fen;
    int expected;
};

// Each figure depends on every term, so a fault anywhere shows up here.
constexpr WholeCase WholeEvaluations[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", 46},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 38},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1", -9},
    {"4k3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 w - - 0 1", -7},
    {"4k3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 b - - 0 1", 23},
    {"4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", 820},
    {"3qk3/8/8/8/8/8/8/QQQQK3 w - - 0 1", 4091},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 25},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 25},
};

TEST(EvaluateBoard, WholeEvaluationsWithEmptyAndFilledCache) {
    for (const WholeCase& c : WholeEvaluations) {
        const Board board = boardOf(c.fen);
        auto table = newPawnKingTable();
        ASSERT_EQ(getPawnKingEntry(*table, board.pawnKingKey), nullptr) << c.fen;
        EXPECT_EQ(evaluateBoard(board, *table), c.expected) << "cold cache: " << c.fen;
        ASSERT_NE(getPawnKingEntry(*table, board.pawnKingKey), nullptr) << c.fen;
        EXPECT_EQ(evaluateBoard(board, *table), c.expected) << "warm cache: " << c.fen;
    }

    // One table shared by all of them: entries of other positions must not leak in.
    auto shared = newPawnKingTable();
    for (int round = 0; round < 2; round++)
        for (const WholeCase& c : WholeEvaluations)
            EXPECT_EQ(evaluateBoard(boardOf(c.fen), *shared), c.expected) << "shared cache: " << c.fen;
}

TEST(EvaluateBoard, CacheHitIsReallyUsed) {
    // d5 is passed.
    const Board board = boardOf("4k3/p7/8/3P4/8/8/6PP/4K3 w - - 0 1");
    auto table = newPawnKingTable();
    const int first = evaluateBoard(board, *table);

    // Whole evaluations are cached too; forgetting them makes the next call go through the
    // pawn-king entry again.
    auto forgetEvaluations = [&] { std::fill(std::begin(table->evals), std::end(table->evals), EvalCacheEntry{}); };

    // A changed cached score must change the result: the hit skipped the pawn terms.
    PawnKingEntry* entry = getPawnKingEntry(*table, board.pawnKingKey);
    ASSERT_NE(entry, nullptr);
    entry->eval += MakeScore(256, 256);
    forgetEvaluations();
    EXPECT_EQ(evaluateBoard(board, *table), first + 256);

    // The cached passed pawns are used too: forgetting them loses the passed-pawn terms.
    entry->eval -= MakeScore(256, 256);
    entry->passed = 0;
    forgetEvaluations();
    EXPECT_NE(evaluateBoard(board, *table), first);
}

// A position evaluated before is answered from its cache entry; an entry that holds another
// position's key is not used, and is replaced by this one.
TEST(EvaluateBoard, WholeEvaluationsAreCachedByPositionKey) {
    const Board board = boardOf("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    auto table = newPawnKingTable();
    const int first = evaluateBoard(board, *table);
    EvalCacheEntry& cached = table->evals[board.key & (EVAL_CACHE_SIZE - 1)];
    int known = 0;
    ASSERT_TRUE(probeEvalCache(cached, board.key, known));
    EXPECT_EQ(known, first);

    storeEvalCache(cached, board.key, first + 1000);
    EXPECT_EQ(evaluateBoard(board, *table), first + 1000);

    storeEvalCache(cached, board.key ^ (uint64_t{1} << 63), first + 1000);  // the same slot, another position
    EXPECT_EQ(evaluateBoard(board, *table), first);
    ASSERT_TRUE(probeEvalCache(cached, board.key, known));
    EXPECT_EQ(known, first);
}

// An entry packs the key above the index with a signed 16-bit evaluation.
TEST(EvalCache, MatchesOnlyTheWholeKeyAndKeepsTheSign) {
    const uint64_t key = 0x123456789ABC0042ull;
    EvalCacheEntry entry{};
    int known = 0;
    for (int eval : {0, 1, -1, 812, -32768, 32767}) {
        storeEvalCache(entry, key, eval);
        ASSERT_TRUE(probeEvalCache(entry, key, known)) << eval;
        EXPECT_EQ(known, eval);
        // The lowest and highest bits the entry keeps.
        EXPECT_FALSE(probeEvalCache(entry, key ^ (uint64_t{1} << 16), known));
        EXPECT_FALSE(probeEvalCache(entry, key ^ (uint64_t{1} << 63), known));
    }

    // Beyond 16 bits nothing is stored: the entry still answers for what it held.
    storeEvalCache(entry, key, -5);
    storeEvalCache(entry, key ^ (uint64_t{1} << 40), 40000);
    storeEvalCache(entry, key ^ (uint64_t{1} << 41), -32769);
    ASSERT_TRUE(probeEvalCache(entry, key, known));
    EXPECT_EQ(known, -5);
}

TEST(PawnKingTable, IndexedByTopBitsAndReplacedOnCollision) {
    auto table = newPawnKingTable();
    const uint64_t key = 0xABCD000000000001ull, sameSlot = 0xABCD0000000000FFull;
    storePawnKingEntry(*table, key, 0x42, MakeScore(-3, 7));
    EXPECT_EQ(&table->entries[0xABCD], getPawnKingEntry(*table, key));
    EXPECT_EQ(table->entries[0xABCD].passed, 0x42u);
    EXPECT_EQ(table->entries[0xABCD].eval, MakeScore(-3, 7));
    EXPECT_EQ(getPawnKingEntry(*table, sameSlot), nullptr);

    storePawnKingEntry(*table, sameSlot, 0x99, 5);
    EXPECT_EQ(getPawnKingEntry(*table, key), nullptr);
    ASSERT_NE(getPawnKingEntry(*table, sameSlot), nullptr);
    EXPECT_EQ(getPawnKingEntry(*table, sameSlot)->passed, 0x99u);

    clearPawnKingTable(*table);
    EXPECT_EQ(getPawnKingEntry(*table, sameSlot), nullptr);
    EXPECT_EQ(table->entries[0xABCD].eval, 0);
}

TEST(EvaluateBoard, DrawnMaterialIsZeroAndLeavesTheCacheAlone) {
    const char* drawn[] = {
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",   "4k3/8/8/8/8/8/8/4K3 b - - 0 1",   "4k3/8/8/8/8/8/8/3NK3 w - - 0 1",
        "4k3/8/8/8/8/8/8/3NK3 b - - 0 1",  "4k3/8/8/8/8/8/8/3BK3 b - - 0 1",  "4kb2/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", "2nnk3/8/8/8/8/8/8/4K3 b - - 0 1", "4k3/8/8/8/8/8/8/1NNK4 b - - 0 1",
    };
    for (const char* fen : drawn) {
        const Board board = boardOf(fen);
        auto table = newPawnKingTable();
        EXPECT_EQ(evaluateBoard(board, *table), 0) << fen;
        const PawnKingEntry& slot = table->entries[board.pawnKingKey >> 48];
        EXPECT_EQ(slot.pawnKingKey, 0u) << fen;
    }

    const char* notDrawn[] = {
        "4k3/8/8/8/8/8/8/2BBK3 w - - 0 1",   // two bishops
        "4k3/8/8/8/8/8/8/2BNK3 b - - 0 1",   // bishop and knight
        "4k3/8/8/8/8/8/8/1NNNK3 w - - 0 1",  // three knights
        "4kn2/8/8/8/8/8/8/3NK3 w - - 0 1",   // a minor each
        "4k3/8/8/8/8/8/8/3RK3 w - - 0 1",    // a rook
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",   // a pawn
    };
    for (const char* fen : notDrawn) {
        auto table = newPawnKingTable();
        EXPECT_NE(evaluateBoard(boardOf(fen), *table), 0) << fen;
    }
}

TEST(EvaluateScaleFactor, OppositeColouredBishops) {
    const struct {
        const char* fen;
        int scale;
    } cases[] = {
        {"4k3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 w - - 0 1", 64},       // pawns only
        {"4k3/p4p2/1p2bn2/8/8/2BN4/P4PP1/4K3 w - - 0 1", 106},    // a knight each
        {"4k3/p4p2/1pn1bn2/8/8/2BNN3/P4PP1/4K3 w - - 0 1", 118},  // two knights each
        {"4k3/p4p2/1p2bn2/8/8/2BNN3/P4PP1/4K3 w - - 0 1", 120},   // two against one
        {"4k3/p4p2/1p2b3/8/8/2BN4/P4PP1/4K3 w - - 0 1", 120},     // one against none
        {"r3k3/p4p2/1p2b3/8/8/2B5/P4PP1/R3K3 w - - 0 1", 96},     // a rook each
        {"r3k2r/p4p2/1p2b3/8/8/2B5/P4PP1/R3K2R w - - 0 1", 108},  // two rooks each
        {"r3k3/p4p2/1p2b3/8/8/2B5/P4PP1/R3K2R w - - 0 1", 120},   // two against one
        {"r3k3/p4p2/1p2bn2/8/8/2BN4/P4PP1/R3K3 w - - 0 1", 120},  // knights and rooks
        {"3qk3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 w - - 0 1", 120},     // a queen
        {"4k3/p4p2/1p3b2/8/8/2B5/P4PP1/4K3 w - - 0 1", 128},      // same colour
        {"4k3/p4p2/1p2b3/8/8/2BB4/P4PP1/4K3 w - - 0 1", 128},     // two against one
        {"4k3/p4p2/1p6/8/8/2B5/P4PP1/4K3 w - - 0 1", 128},        // one bishop in all
    };
    for (const auto& c : cases) EXPECT_EQ(evaluateScaleFactor(boardOf(c.fen)), c.scale) << c.fen;
}

TEST(EvaluatePhase, CountsMaterialAndGoesNegativeWithPromotedQueens) {
    EXPECT_EQ(evaluatePhase(boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")), 0);
    EXPECT_EQ(evaluatePhase(boardOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), 256);
    EXPECT_EQ(evaluatePhase(boardOf("3qk3/8/8/8/8/8/8/QQQQK3 w - - 0 1")), 43);  // (4 * 256 + 12) / 24
    // 24 - 32 = -8: (-8 * 256 + 12) / 24 truncates to -84.
    EXPECT_EQ(evaluatePhase(boardOf("QQQQQQQQ/8/8/8/8/8/8/4K2k b - - 0 1")), -84);
    // All of both sides' pieces, White's pawns all promoted to queens: 24 - 56 = -32.
    EXPECT_EQ(evaluatePhase(boardOf("rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1")), -340);
}

TEST(EvaluateBoard, NegativePhaseEvaluatesSoundly) {
    // White's eight extra queens give a negative endgame weight; the result must still be sane
    // (finite, in White's favour, and the same with colours swapped).
    const char* fens[] = {
        "QQQQQQQQ/8/8/8/8/8/8/4K2k b - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/RNBQKBNR b - - 0 1",
    };
    for (const char* fen : fens) {
        auto table = newPawnKingTable();
        const Board board = boardOf(fen);
        const int eval = evaluateBoard(board, *table);
        const int whiteView = board.sideToMove == WHITE ? eval : -eval;
        EXPECT_GT(whiteView, 2000) << fen;
        EXPECT_LT(whiteView, 100000) << fen;
    }
}

TEST(BlendScore, TaperedAndTruncatingWithoutOverflow) {
    EXPECT_EQ(blendScore(MakeScore(25, 12), 0, 128), 25);
    EXPECT_EQ(blendScore(MakeScore(100, 200), 256, 128), 200);
    EXPECT_EQ(blendScore(MakeScore(100, 200), 256, 64), 100);
    // (-7 * 128 + (-3 * 128 * 64) / 128) / 256 = (-896 - 192) / 256 truncates to -4.
    EXPECT_EQ(blendScore(MakeScore(-7, -3), 128, 64), -4);
    EXPECT_EQ(blendScore(MakeScore(7, 3), 128, 64), 4);
    // eg * phase * scale would leave 32 bits here.
    EXPECT_EQ(blendScore(MakeScore(0, 20000), -1023, 128), -79921);
}

}  // namespace
