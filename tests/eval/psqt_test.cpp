#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/psqt.h"
#include "helpers.h"

namespace {

// What the tables say as chess: material comes first in both phases, a knight is better in the
// centre than in a corner, and the king shelters in the middlegame and comes out in the endgame.
TEST(PieceSquareTable, PiecesKeepTheirOrderAndPlaces) {
    const auto at = [](int type, const char* square) { return PSQT[makePiece(type, WHITE)][sq(square)]; };
    for (int s = 8; s < 56; s++)
        for (int type = PAWN; type < QUEEN; type++) {
            const int lower = PSQT[makePiece(type, WHITE)][s], queen = PSQT[makePiece(QUEEN, WHITE)][s];
            EXPECT_LT(ScoreMG(lower), ScoreMG(queen)) << type << " " << s;
            EXPECT_LT(ScoreEG(lower), ScoreEG(queen)) << type << " " << s;
            if (type == PAWN) {
                for (int minor : {KNIGHT, BISHOP}) {
                    EXPECT_LT(ScoreMG(lower), ScoreMG(PSQT[makePiece(minor, WHITE)][s])) << s;
                    EXPECT_LT(ScoreEG(lower), ScoreEG(PSQT[makePiece(minor, WHITE)][s])) << s;
                }
            }
        }
    EXPECT_GT(ScoreMG(at(KNIGHT, "e4")), ScoreMG(at(KNIGHT, "a8")));
    EXPECT_GT(ScoreEG(at(KNIGHT, "e4")), ScoreEG(at(KNIGHT, "a8")));
    EXPECT_GT(ScoreMG(at(KING, "g1")), ScoreMG(at(KING, "e4")));
    EXPECT_LT(ScoreEG(at(KING, "g1")), ScoreEG(at(KING, "e4")));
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
