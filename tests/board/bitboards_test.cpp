/*
 * Pins down the bit-scan helpers and the precomputed pawn, rank and between-square masks with
 * literal squares, files and ranks. Where a mask has a second definition, such as the union of
 * single-pawn attacks or the symmetry of two endpoints, a loop compares both. Empty results on
 * edge ranks and unaligned squares are part of what is checked, because an index there must still
 * give a defined mask.
 */
#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "helpers.h"

namespace {

TEST(BitOperations, ScanAndCount) {
    Bitboard b = bb("c3") | bb("a1") | bb("h8");
    EXPECT_EQ(popcount(b), 3);
    EXPECT_EQ(popcount(~0ull), 64);
    EXPECT_EQ(getlsb(b), sq("a1"));
    EXPECT_EQ(getmsb(b), sq("h8"));
    // Each call returns the lowest square and clears it through the pointer, so the order of these
    // lines matters: a1, then c3, leaving h8 alone for the checks below.
    EXPECT_EQ(poplsb(&b), sq("a1"));
    EXPECT_EQ(poplsb(&b), sq("c3"));
    EXPECT_EQ(b, bb("h8"));
    EXPECT_TRUE(onlyOne(b));
    EXPECT_FALSE(several(b));
    EXPECT_TRUE(several(b | 1));
    EXPECT_FALSE(onlyOne(0));
}

// Whole pawn sets at once, edge files included: no capture wraps onto the far file.
TEST(Masks, PawnSetAttacks) {
    EXPECT_EQ(pawnSetAttacks(WHITE, bb("a4") | bb("h4")), bb("b5") | bb("g5"));
    EXPECT_EQ(pawnSetAttacks(BLACK, bb("a4") | bb("h4")), bb("b3") | bb("g3"));
    for (int colour : {WHITE, BLACK}) {
        Bitboard fromTables = 0;
        // The sample set has no pawn on the first or last rank, so squares 8 to 55 cover all of
        // it.
        for (int s = 8; s < 56; s++)
            if (testBit(0x00FF00A50081FF00ull, s)) fromTables |= pawnAttacks(colour, s);
        EXPECT_EQ(pawnSetAttacks(colour, 0x00FF00A50081FF00ull), fromTables) << colour;
    }
    EXPECT_EQ(LightSquares & DarkSquares, 0u);
    EXPECT_TRUE(testBit(LightSquares, sq("h1")) && testBit(DarkSquares, sq("a1")));
}

TEST(Masks, PawnStructureMasks) {
    EXPECT_EQ(isolatedPawnMasks(sq("a1")), Files[1]);
    EXPECT_EQ(isolatedPawnMasks(sq("h8")), Files[6]);
    EXPECT_EQ(isolatedPawnMasks(sq("e4")), Files[3] | Files[5]);

    // The files a and b from rank 2 upward: the pawn's own file counts, its own rank does not.
    EXPECT_EQ(passedPawnMasks(WHITE, sq("a1")), 0x0303030303030300ull);
    EXPECT_EQ(passedPawnMasks(BLACK, sq("e5")),
              (Files[3] | Files[4] | Files[5]) & (Ranks[0] | Ranks[1] | Ranks[2] | Ranks[3]));
    for (int file = 0; file < 8; file++) {
        EXPECT_EQ(passedPawnMasks(WHITE, square(7, file)), 0u);
        EXPECT_EQ(passedPawnMasks(BLACK, square(0, file)), 0u);
    }
    // Neighbouring files only, strictly ahead of the square; unlike the passed-pawn mask, the own
    // file is left out.
    EXPECT_EQ(outpostSquareMasks(WHITE, sq("e4")),
              (Files[3] | Files[5]) & ~(Ranks[0] | Ranks[1] | Ranks[2] | Ranks[3]));

    // Connected squares lie beside the pawn or one rank behind it as its colour sees it: d3 and f3
    // for white on e4, d6 and f6 for black on e5.
    EXPECT_EQ(pawnConnectedMasks(WHITE, sq("e4")), bb("d4") | bb("f4") | bb("d3") | bb("f3"));
    EXPECT_EQ(pawnConnectedMasks(BLACK, sq("e5")), bb("d5") | bb("f5") | bb("d6") | bb("f6"));
    EXPECT_EQ(pawnConnectedMasks(WHITE, sq("a2")), bb("b2") | bb("b1"));
    for (int file = 0; file < 8; file++) {
        for (int colour : {WHITE, BLACK}) {
            EXPECT_EQ(pawnConnectedMasks(colour, square(0, file)), 0u);
            EXPECT_EQ(pawnConnectedMasks(colour, square(7, file)), 0u);
        }
    }
}

TEST(Masks, RankSetsAndOutposts) {
    EXPECT_EQ(ranksAtOrAboveMasks(WHITE, 0), ~0ull);
    EXPECT_EQ(ranksAtOrAboveMasks(BLACK, 7), ~0ull);
    EXPECT_EQ(ranksAtOrAboveMasks(WHITE, 7), Ranks[7]);
    EXPECT_EQ(ranksAtOrAboveMasks(BLACK, 0), Ranks[0]);
    EXPECT_EQ(ranksAtOrAboveMasks(WHITE, 5), Ranks[5] | Ranks[6] | Ranks[7]);
    // Ranks 4 to 6 for white and ranks 3 to 5 for black, mirror images of each other.
    EXPECT_EQ(outpostRanks(WHITE), 0x0000FFFFFF000000ull);
    EXPECT_EQ(outpostRanks(BLACK), 0x000000FFFFFF0000ull);
}

TEST(Masks, BitsBetween) {
    EXPECT_EQ(bitsBetweenMasks(sq("a1"), sq("h8")), 0x0040201008040200ull);  // b2 .. g7
    EXPECT_EQ(popcount(bitsBetweenMasks(sq("a1"), sq("h8"))), 6);
    // Squares that share no line, adjacent squares and a square paired with itself all give the
    // empty set, so an empty result alone does not say whether two squares are aligned.
    EXPECT_EQ(bitsBetweenMasks(sq("a1"), sq("b3")), 0u);
    EXPECT_EQ(bitsBetweenMasks(sq("e4"), sq("e5")), 0u);
    EXPECT_EQ(bitsBetweenMasks(sq("e4"), sq("e4")), 0u);
    EXPECT_EQ(bitsBetweenMasks(sq("e1"), sq("e8")), Files[4] & ~(Ranks[0] | Ranks[7]));
    EXPECT_EQ(bitsBetweenMasks(sq("h1"), sq("a8")), bb("g2") | bb("f3") | bb("e4") | bb("d5") | bb("c6") | bb("b7"));
    EXPECT_EQ(bitsBetweenMasks(sq("b1"), sq("g1")), bb("c1") | bb("d1") | bb("e1") | bb("f1"));
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) ASSERT_EQ(bitsBetweenMasks(a, b), bitsBetweenMasks(b, a)) << a << " " << b;
}

}  // namespace
