// The win/draw/loss model: figures that sum to 1000, move the right way with the score and
// with the material, mirror between the sides, and are certain for mates and table results.
#include <gtest/gtest.h>

#include "../helpers.h"
#include "uci/wdl.h"

namespace {

TEST(Wdl, SumsToThousandAndMonotoneInScore) {
    for (WdlModel model : {WdlModel::HandMade, WdlModel::Network})
        for (int material : {0, 5, 20, 40, 60, 78, 95}) {
            WdlFigures last = wdlFromScore(-4000, material, model);
            for (int score = -4000; score <= 4000; score++) {
                const WdlFigures f = wdlFromScore(score, material, model);
                ASSERT_EQ(f.win + f.draw + f.loss, 1000) << score << " " << material;
                ASSERT_TRUE(f.win >= 0 && f.draw >= 0 && f.loss >= 0) << score << " " << material;
                ASSERT_GE(f.win, last.win) << score << " " << material;
                ASSERT_LE(f.loss, last.loss) << score << " " << material;
                // The side to move's win is the other side's loss.
                const WdlFigures mirror = wdlFromScore(-score, material, model);
                ASSERT_EQ(f.win, mirror.loss) << score << " " << material;
                ASSERT_EQ(f.draw, mirror.draw) << score << " " << material;
                last = f;
            }
            EXPECT_GE(wdlFromScore(-4000, material, model).loss, 990) << material;
            EXPECT_GE(wdlFromScore(4000, material, model).win, 990) << material;
        }
}

TEST(Wdl, ScoresAndMaterial) {
    // An even score is mostly a draw, more so with little material left; an advantage of two
    // pawns wins more often than it does not, and a queen up nearly always.
    for (WdlModel model : {WdlModel::HandMade, WdlModel::Network}) {
        const WdlFigures evenOpening = wdlFromScore(0, 78, model), evenEnding = wdlFromScore(0, 15, model);
        EXPECT_EQ(evenOpening.win, evenOpening.loss);
        EXPECT_GT(evenEnding.draw, evenOpening.draw);
        EXPECT_GT(evenEnding.draw, 500);
        EXPECT_GT(wdlFromScore(200, 50, model).win, wdlFromScore(200, 50, model).loss + 300);
        EXPECT_GT(wdlFromScore(900, 60, model).win, 950);
        EXPECT_LT(wdlFromScore(-900, 60, model).win, 5);
    }
    // The two models are fitted apart: the same score does not mean the same chances.
    EXPECT_NE(wdlFromScore(150, 60).win, wdlFromScore(150, 60, WdlModel::Network).win);
}

TEST(Wdl, MatesAndTablebaseResultsAreCertain) {
    struct Case {
        int score;
        WdlFigures expected;
    };
    const Case cases[] = {
        {MATE - 1, {1000, 0, 0}},           {MATE - 2 * MAX_PLY + 1, {1000, 0, 0}}, {-MATE, {0, 0, 1000}},
        {-MATE + 10, {0, 0, 1000}},         {TB_WIN_SCORE - 3, {1000, 0, 0}},       {-TB_WIN_SCORE + 60, {0, 0, 1000}},
        {TB_WIN_SCORE - 900, {1000, 0, 0}},  // a win the fifty-move rule would have cursed
    };
    for (const Case& c : cases)
        for (int material : {4, 40, 78}) {
            const WdlFigures f = wdlFromScore(c.score, material);
            EXPECT_EQ(f.win, c.expected.win) << c.score;
            EXPECT_EQ(f.draw, c.expected.draw) << c.score;
            EXPECT_EQ(f.loss, c.expected.loss) << c.score;
        }
    const WdlFigures draw = wdlFromTablebase(0), win = wdlFromTablebase(TB_WIN_SCORE - 7),
                     loss = wdlFromTablebase(-TB_WIN_SCORE + 12);
    EXPECT_EQ(draw.draw, 1000);
    EXPECT_EQ(win.win, 1000);
    EXPECT_EQ(loss.loss, 1000);
}

TEST(Wdl, MaterialCount) {
    EXPECT_EQ(wdlMaterial(boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")), 78);
    EXPECT_EQ(wdlMaterial(boardOf("8/8/4k3/8/2n5/8/3BB3/4K3 w - - 0 1")), 9);
    EXPECT_EQ(wdlMaterial(boardOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), 0);
}

}  // namespace
