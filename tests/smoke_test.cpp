/*
 * Checks that packed midgame and endgame halves unpack unchanged when negative.
 */
#include <gtest/gtest.h>

#include "eval/score.h"

TEST(PackedScore, HalvesSurviveNegativeMidgame) {
    EXPECT_EQ(ScoreMG(MakeScore(-5, 7)), -5);
    EXPECT_EQ(ScoreEG(MakeScore(-5, 7)), 7);
    EXPECT_EQ(ScoreEG(MakeScore(-32768, -1)), -1);
}
