/*
 * Checks scores that pack an mg and an eg half into one int, then the piece-square table made of
 * them, then the running sum a board carries. Each step leans on the one before: table values are
 * written with MakeScore, and the board's sum is compared with table entries.
 */
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/psqt.h"
#include "helpers.h"

namespace {

// The eg half sits 65536 times higher: 2 * 65536 - 23 = 131049. A negative mg half borrows from
// it, so -524299 shifted down by 16 gives -9, and ScoreEG has to return -8.
TEST(PackedScore, HalvesRoundTrip) {
    EXPECT_EQ(MakeScore(-23, 2), 131049);
    EXPECT_EQ(ScoreMG(131049), -23);
    EXPECT_EQ(ScoreEG(131049), 2);
    EXPECT_EQ(ScoreMG(-524299), -11);
    EXPECT_EQ(ScoreEG(-524299), -8);
    EXPECT_EQ(ScoreMG(MakeScore(5, -7) + MakeScore(-9, 3)), -4);
    EXPECT_EQ(ScoreEG(MakeScore(5, -7) + MakeScore(-9, 3)), -4);
    EXPECT_EQ(ScoreEG(-MakeScore(103, 100)), -100);
}

TEST(PieceSquareTable, Samples) {
    const int whitePawn = makePiece(PAWN, WHITE), blackPawn = makePiece(PAWN, BLACK);
    const int whiteKing = makePiece(KING, WHITE), blackKing = makePiece(KING, BLACK);
    EXPECT_EQ(PSQT[whitePawn][sq("e4")], MakeScore(103, 100));
    EXPECT_EQ(PSQT[blackPawn][sq("e5")], MakeScore(-103, -100));
    EXPECT_EQ(PSQT[whiteKing][sq("g1")], MakeScore(89, -80));
    EXPECT_EQ(PSQT[blackKing][sq("g8")], MakeScore(-89, 80));
    EXPECT_EQ(PSQT[makePiece(KNIGHT, WHITE)][sq("a8")], MakeScore(463 - 170, 392 - 37));
    EXPECT_EQ(PSQT[makePiece(QUEEN, BLACK)][sq("d8")], -MakeScore(1313 + 17, 1348 - 41));
    EXPECT_EQ(PSQT[makePiece(ROOK, WHITE)][sq("c7")], MakeScore(639 + 36, 717 + 2));
    EXPECT_EQ(PSQT[makePiece(BISHOP, WHITE)][sq("b2")], MakeScore(473 + 34, 417 - 24));
}

// Mirrored colour, same score negated; folded wings, same score; non-pieces score nothing.
TEST(PieceSquareTable, Symmetries) {
    // s ^ 56 flips the rank and s ^ 7 the file: e4 (28) becomes e5 (36) and d4 (27).
    for (int type = PAWN; type <= KING; type++) {
        for (int s = 0; s < 64; s++) {
            const int mirrored = s ^ 56, otherWing = s ^ 7;
            EXPECT_EQ(PSQT[makePiece(type, BLACK)][mirrored], -PSQT[makePiece(type, WHITE)][s]);
            EXPECT_EQ(PSQT[makePiece(type, WHITE)][otherWing], PSQT[makePiece(type, WHITE)][s]);
        }
    }
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(PSQT[EMPTY][s], 0);
        for (int code : {2, 3, 6, 7, 24, 25, 27, 31}) EXPECT_EQ(PSQT[code][s], 0);
    }
    // Files fold towards the h-file, so h counts 0 and e counts 3; ranks count from the colour's
    // own side.
    EXPECT_EQ(relativeSquare32(WHITE, sq("e4")), 4 * 3 + 3);
    EXPECT_EQ(relativeSquare32(BLACK, sq("e4")), 4 * 4 + 3);
    EXPECT_EQ(relativeSquare32(WHITE, sq("h1")), 0);
}

TEST(PieceSquareTable, BoardKeepsTheSum) {
    Board board;
    ASSERT_TRUE(boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // Every piece has a mirrored enemy twin, so the sum cancels to zero.
    EXPECT_EQ(board.psqtScore, 0);
    ASSERT_TRUE(boardFromFEN(board, "4k3/8/8/8/4P3/8/8/6K1 w - - 0 1"));
    EXPECT_EQ(board.psqtScore, PSQT[makePiece(PAWN, WHITE)][sq("e4")] + PSQT[makePiece(KING, WHITE)][sq("g1")] +
                                   PSQT[makePiece(KING, BLACK)][sq("e8")]);
}

}  // namespace
