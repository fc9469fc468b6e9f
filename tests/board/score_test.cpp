/*
 * Checks that two signed scores packed into one integer survive packing, adding and negating:
 * MakeScore(-23, 2) is 2 * 65536 - 23 = 131049.
 */
#include "board/score.h"

#include <gtest/gtest.h>

namespace {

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

TEST(PackedScore, HalvesSurviveNegativeMidgame) {
    EXPECT_EQ(ScoreMG(MakeScore(-5, 7)), -5);
    // The negative low half borrows from the upper one: 7 * 65536 - 5 shifted down plainly gives
    // 6.
    EXPECT_EQ(ScoreEG(MakeScore(-5, 7)), 7);
    EXPECT_EQ(ScoreEG(MakeScore(-32768, -1)), -1);
}

}  // namespace
