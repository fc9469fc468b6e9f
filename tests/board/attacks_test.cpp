/*
 * Checks the attack lookups, the slider mask layout and the line sets in two ways: against squares
 * written out by hand, and against a plain ray walk that shares nothing with the tables. The walk
 * is the reference for the sweep over blocker subsets, and the empty-board line sets are then
 * compared with the lookups that sweep has covered.
 */
#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/lines.h"
#include "helpers.h"

namespace {

// Ray walk independent of the tables, to check every stored entry.
Bitboard slowSlider(int from, Bitboard occ, bool diagonal) {
    // The first index is the bool parameter converted to 0 or 1, so row 0 must hold the rook steps
    // and row 1 the bishop steps, each as a rank step and a file step.
    const int dirs[2][4][2] = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}, {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    Bitboard result = 0;
    for (auto& d : dirs[diagonal]) {
        // Starts one step away from the origin, so the own square is neither attacked nor treated
        // as a blocker. Rank and file are bounded separately because a plain square number would
        // run from the h-file onto the next rank.
        for (int r = rankOf(from) + d[0], f = fileOf(from) + d[1]; r >= 0 && r < 8 && f >= 0 && f < 8;
             r += d[0], f += d[1]) {
            result |= 1ull << square(r, f);
            // Tested after the square has been added: the first blocker belongs to the attack set,
            // the squares behind it do not.
            if (occ >> square(r, f) & 1) break;
        }
    }
    return result;
}

TEST(AttackTables, Leapers) {
    EXPECT_EQ(pawnAttacks(WHITE, sq("a2")), bb("b3"));
    EXPECT_EQ(pawnAttacks(WHITE, sq("e4")), bb("d5") | bb("f5"));
    EXPECT_EQ(pawnAttacks(BLACK, sq("e4")), bb("d3") | bb("f3"));
    EXPECT_EQ(pawnAttacks(BLACK, sq("h7")), bb("g6"));
    EXPECT_EQ(pawnAttacks(WHITE, sq("h8")), 0u);
    EXPECT_EQ(pawnAttacks(BLACK, sq("a1")), 0u);
    EXPECT_EQ(knightAttacks(sq("a1")), bb("b3") | bb("c2"));
    EXPECT_EQ(popcount(knightAttacks(sq("e4"))), 8);
    EXPECT_EQ(knightAttacks(sq("h8")), bb("g6") | bb("f7"));
    EXPECT_EQ(kingAttacks(sq("a1")), bb("a2") | bb("b1") | bb("b2"));
    EXPECT_EQ(popcount(kingAttacks(sq("e4"))), 8);
}

TEST(AttackTables, SliderExamples) {
    EXPECT_EQ(rookAttacks(sq("a1"), 0), (Files[0] | Ranks[0]) & ~bb("a1"));
    EXPECT_EQ(rookAttacks(sq("a1"), bb("b1") | bb("a3")), bb("b1") | bb("a2") | bb("a3"));
    EXPECT_EQ(rookAttacks(sq("a1"), bb("h1")), rookAttacks(sq("a1"), 0));  // h1 lies outside the mask
    EXPECT_EQ(rookAttacks(sq("a1"), bb("a1")), rookAttacks(sq("a1"), 0));  // the own square is ignored
    EXPECT_EQ(popcount(bishopAttacks(sq("e4"), 0)), 13);
    const Bitboard blocked = bishopAttacks(sq("e4"), bb("d5"));
    EXPECT_TRUE(blocked & bb("d5"));
    EXPECT_FALSE(blocked & (bb("c6") | bb("b7") | bb("a8")));
    // With the whole board occupied each ray ends on its first square, which from d1 leaves the
    // five neighbours.
    EXPECT_EQ(queenAttacks(sq("d1"), ~0ull), bb("c1") | bb("e1") | bb("c2") | bb("d2") | bb("e2"));
}

TEST(AttackTables, MaskSizesAndLayout) {
    EXPECT_EQ(popcount(RookMask[sq("a1")]), 12);
    EXPECT_EQ(popcount(RookMask[sq("e4")]), 10);
    EXPECT_EQ(popcount(BishopMask[sq("a1")]), 6);
    EXPECT_EQ(popcount(BishopMask[sq("e4")]), 9);
    EXPECT_EQ(RookMask[sq("a1")],
              (bb("b1") | bb("c1") | bb("d1") | bb("e1") | bb("f1") | bb("g1")) | (Files[0] & ~(Ranks[0] | Ranks[7])));
    EXPECT_EQ(RookAttacksPtr[0], RookAttacks);
    EXPECT_EQ(BishopAttacksPtr[0], BishopAttacks);
    for (int s = 0; s < 64; s++) {
        // The index is as wide as the mask has bits. Rook on a1: 12 bits, shift 52, indexes 0 to
        // 4095, so the next square's block begins 4096 entries later.
        EXPECT_EQ(RookShift[s], 64 - popcount(RookMask[s]));
        EXPECT_EQ(BishopShift[s], 64 - popcount(BishopMask[s]));
        if (s < 63) {
            EXPECT_EQ(RookAttacksPtr[s + 1] - RookAttacksPtr[s], 1 << popcount(RookMask[s]));
            EXPECT_EQ(BishopAttacksPtr[s + 1] - BishopAttacksPtr[s], 1 << popcount(BishopMask[s]));
        }
    }
    // The last block must end exactly at the end of the table, with no entry left over.
    EXPECT_EQ(RookAttacksPtr[63] + (1 << popcount(RookMask[63])), RookAttacks + 102400);
    EXPECT_EQ(BishopAttacksPtr[63] + (1 << popcount(BishopMask[63])), BishopAttacks + 5248);
}

// Every blocker subset of every square, looked up through the multipliers, against a ray walk.
TEST(AttackTables, EveryBlockerSubsetMatchesRayWalk) {
    for (int s = 0; s < 64; s++) {
        for (int diagonal = 0; diagonal < 2; diagonal++) {
            const Bitboard mask = diagonal ? BishopMask[s] : RookMask[s];
            Bitboard subset = 0;
            do {
                const Bitboard got = diagonal ? bishopAttacks(s, subset) : rookAttacks(s, subset);
                ASSERT_EQ(got, slowSlider(s, subset, diagonal)) << "square " << s << " subset " << subset;
                // Steps through the subsets in rising order and returns to 0 after the full mask,
                // hence the do-while. Mask 101 in binary gives 000, 001, 100, 101, then 000 again.
                subset = (subset - mask) & mask;
            } while (subset);
        }
    }
}

TEST(AttackTables, LinesAreEmptyBoardSliderSets) {
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(Lines.diagonal[s], bishopAttacks(s, 0));
        EXPECT_EQ(Lines.straight[s], rookAttacks(s, 0));
        EXPECT_EQ(Lines.any[s], queenAttacks(s, 0));
    }
}

}  // namespace
