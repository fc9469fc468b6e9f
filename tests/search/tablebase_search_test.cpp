// The search's use of the endgame tables: in-tree probes with their conditions, and the root answer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <string>

#include "../tablebase/tb_test_util.h"
#include "movegen/movegen.h"
#include "search_helpers.h"
#include "tablebase/tablebase.h"

namespace {

std::string testTables() {
    const std::string dir = VELLORIC_SOURCE_DIR "/../shared/syzygy";
    struct stat st;
    return stat((dir + "/KQvK.rtbw").c_str(), &st) == 0 ? dir : "";
}

class TablebaseSearch : public SearchTest {
   protected:
    void SetUp() override {
        const std::string dir = testTables();
        if (dir.empty()) GTEST_SKIP() << "no Syzygy test tables in ../shared/syzygy";
        testing::internal::CaptureStdout();
        tb_init_impl(tables.registry, dir.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(tables.registry.TB_LARGEST, 5);
        settings().TB_PROBE_DEPTH = 0;
        settings().tables = &tables.registry;
        clearTT(testTable());
    }
    void TearDown() override {
        // Later tests search small endgames without tables.
        settings() = testSettings();
    }

    int searchNode(const std::string& fen, int alpha, int beta, int depth, int height) {
        clearTT(testTable());
        return SearchTest::searchNode(boardOf(fen), alpha, beta, depth, height);
    }
    uint64_t tbhits() const { return pool[0].tbhits.load(); }
    // What the search reads the probe depth and limit from.
    static SearchSettings& settings() { return pool->shared->settings; }
    TestRegistry tables;
};

const char* const QUEEN_WINS = "8/8/8/4k3/8/8/8/3QK3 w - - 0 1";
const char* const QUEEN_LOSES = "8/8/8/4k3/8/8/8/3QK3 b - - 0 1";

TEST_F(TablebaseSearch, WinsAndLossesScoreByHeightBelowTheMateRange) {
    EXPECT_EQ(searchNode(QUEEN_WINS, 100, 101, 3, 3), TB_WIN_SCORE - 3);
    EXPECT_EQ(tbhits(), 1u);
    EXPECT_EQ(searchNode(QUEEN_LOSES, -100, -99, 3, 5), -TB_WIN_SCORE + 5);
    EXPECT_EQ(tbhits(), 1u);
    // A knight cannot win: a draw whatever the window.
    EXPECT_EQ(searchNode("8/8/8/4k3/8/8/8/3NK3 w - - 0 1", -MATE, MATE, 3, 3), 0);
    EXPECT_EQ(tbhits(), 1u);
}

// A cursed win and a blessed loss reached in the tree score as a draw with the fifty-move rule
// and as a table win or loss without it.
TEST_F(TablebaseSearch, FiftyMoveRuleDecidesCursedWinsAndBlessedLosses) {
    const std::string cursed = kbbvknFen(tables.registry, 1), blessed = kbbvknFen(tables.registry, -1);
    ASSERT_FALSE(cursed.empty());
    ASSERT_FALSE(blessed.empty());
    EXPECT_EQ(searchNode(cursed, 100, 101, 3, 3), 0);
    EXPECT_EQ(searchNode(blessed, -101, -100, 3, 5), 0);
    settings().TB_FIFTY_MOVE_RULE = false;
    EXPECT_EQ(searchNode(cursed, 100, 101, 3, 3), TB_WIN_SCORE - 3);
    EXPECT_EQ(searchNode(blessed, -101, -100, 3, 5), -TB_WIN_SCORE + 5);
    EXPECT_EQ(tbhits(), 1u);
}

TEST_F(TablebaseSearch, AWinInsideTheWindowIsSearchedOn) {
    // The window reaches above the table score: the node searches its moves (whose children,
    // after quiet moves, may not probe) and returns what that finds, not the table score.
    const int value = searchNode(QUEEN_WINS, -MATE, MATE, 2, 1);
    EXPECT_EQ(tbhits(), 1u);
    EXPECT_NE(value, TB_WIN_SCORE - 1);
    EXPECT_GT(value, 0);
}

TEST_F(TablebaseSearch, ProbesOnlyRightAfterAnIrreversibleMoveAndNeverAtTheRoot) {
    // The halfmove clock says the last move was reversible: no probe here, and every child
    // follows another reversible move.
    searchNode("8/8/8/4k3/8/8/8/3QK3 w - - 1 1", 100, 101, 1, 3);
    EXPECT_EQ(tbhits(), 0u);
    // The root is answered before the search starts, never probed by it.
    searchNode(QUEEN_WINS, -MATE, MATE, 1, 0);
    EXPECT_EQ(tbhits(), 0u);
    // Castling rights keep the tables out.
    searchNode("8/8/8/8/8/2k5/8/R3K3 w Q - 0 1", 100, 101, 1, 3);
    EXPECT_EQ(tbhits(), 0u);
}

TEST_F(TablebaseSearch, LargestTablesWaitForTheProbeDepth) {
    // Five pieces, as many as the largest table, and no capture to play.
    const char* fen = "7k/8/7r/8/8/1Q6/8/K1R5 w - - 0 1";
    settings().TB_PROBE_DEPTH = 2;
    searchNode(fen, 100, 101, 1, 3);
    EXPECT_EQ(tbhits(), 0u);
    settings().TB_PROBE_DEPTH = 1;
    EXPECT_EQ(searchNode(fen, 100, 101, 1, 3), TB_WIN_SCORE - 3);
    EXPECT_EQ(tbhits(), 1u);
}

// SyzygyProbeLimit: a lower limit takes the place of the largest tables, probe depth included.
TEST_F(TablebaseSearch, ProbeLimitActsAsTheLargestTable) {
    const char* five = "7k/8/7r/8/8/1Q6/8/K1R5 w - - 0 1";
    const char* four = "7k/8/8/8/8/1Q6/8/K1R5 w - - 0 1";
    settings().TB_PROBE_LIMIT = 4;
    searchNode(five, 100, 101, 1, 3);
    EXPECT_EQ(tbhits(), 0u);
    settings().TB_PROBE_DEPTH = 2;
    searchNode(four, 100, 101, 1, 3);
    EXPECT_EQ(tbhits(), 0u);
    settings().TB_PROBE_DEPTH = 1;
    EXPECT_EQ(searchNode(four, 100, 101, 1, 3), TB_WIN_SCORE - 3);
    EXPECT_EQ(tbhits(), 1u);
    // Nothing at all with 0, though the tables stay registered.
    settings().TB_PROBE_LIMIT = 0;
    settings().TB_PROBE_DEPTH = 0;
    searchNode("8/8/8/4k3/8/8/8/3QK3 w - - 0 1", 100, 101, 3, 3);
    EXPECT_EQ(tbhits(), 0u);
    EXPECT_EQ(tables.registry.TB_LARGEST, 5);
}

TEST_F(TablebaseSearch, CoveredRootIsAnsweredWithoutSearching) {
    Board board = boardOf(QUEEN_WINS);
    Limits limits = depthLimits(10);
    pool[0].nodes.store(0);
    ReportLines reports;
    SearchSettings withTables = testSettings();
    withTables.tables = &tables.registry;
    const Move move = getBestMove(pool, board, limits, withTables, &reports.reporter);
    const std::string out = reports.text();
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    EXPECT_NE(std::find(moves, moves + count, move), moves + count) << moveText(move);
    // One line, the tables' own, and no search.
    EXPECT_EQ(out.find("info depth 1 "), std::string::npos) << out;
    EXPECT_NE(out.find("info "), std::string::npos) << out;
    EXPECT_EQ(pool[0].nodes.load(), 0u);
}

}  // namespace
