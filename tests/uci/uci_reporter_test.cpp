#include "uci/uci_reporter.h"

#include <gtest/gtest.h>

#include <string>

#include "board/move.h"
#include "helpers.h"
#include "output_file.h"
#include "search/driver.h"
#include "uci/wdl.h"

namespace {

// A depth 7 line of 1500 ms and 3,000,000 nodes, with the window and moves given.
std::string report(int alpha, int beta, int value, const PVariation& pv = PVariation{}, const Board* root = nullptr,
                   bool showWdl = false, bool network = false) {
    DepthReport r{};
    r.network = network;
    r.depth = 7, r.seldepth = 11, r.elapsed = 1500, r.nodes = 3000000, r.tbhits = 2, r.hashfull = 17;
    r.nps = 1998000;  // 1000 * (3000000 / 1501), the quotient taken first, as the search computes it
    r.root = root;
    setReportLine(r, alpha, beta, value, pv);
    char line[2048];
    formatDepthReport(line, sizeof(line), r, showWdl);
    return line;
}

TEST(UciReport, LineFormat) {
    PVariation pv{};
    pv.line[0] = makeMove(12, 28, NORMAL_MOVE);                     // e2e4
    pv.line[1] = makeMove(52, 36, NORMAL_MOVE);                     // e7e5
    pv.line[2] = makeMove(4, 6, CASTLE_MOVE);                       // e1g1
    pv.line[3] = makeMove(52, 60, PROMOTION_MOVE, QUEEN - KNIGHT);  // e7e8q
    pv.length = 4;
    EXPECT_EQ(report(-MATE, MATE, 35, pv),
              "info depth 7 seldepth 11 score cp 35 time 1500 nodes 3000000 nps 1998000 tbhits 2 hashfull 17 "
              "pv e2e4 e7e5 e1g1 e7e8q \n");
    // No moves, no pv field.
    EXPECT_EQ(report(-MATE, MATE, 35),
              "info depth 7 seldepth 11 score cp 35 time 1500 nodes 3000000 nps 1998000 "
              "tbhits 2 hashfull 17\n");

    // With a Chess960 board the castle is written as the king onto its rook.
    Board board;
    ASSERT_TRUE(boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, true));
    const std::string line = report(-MATE, MATE, 35, pv, &board);
    EXPECT_NE(line.find(" pv e2e4 e7e5 e1h1 e7e8q \n"), std::string::npos) << line;
}

TEST(UciReport, ScoreClampAndBounds) {
    struct Case {
        int alpha, beta, value;
        const char* score;
    };
    const Case cases[] = {
        {-8, 20, 250, "score cp 20 lowerbound time"},
        {-8, 20, -300, "score cp -8 upperbound time"},
        {-8, 20, 5, "score cp 5 time"},
        {-MATE, MATE, MATE - 3, "score mate 2 time"},  // mate in three plies
        {-MATE, MATE, MATE - 1, "score mate 1 time"},
        {-MATE, MATE, -(MATE - 4), "score mate -2 time"},  // mated in four plies
        {-MATE, MATE, -(MATE - 2), "score mate -1 time"},
        {-MATE, MATE, -MATE, "score mate 0 upperbound time"},  // mated at the root: the window's end
        {-MATE, MATE, TB_WIN_SCORE - 3, "score cp 31868 time"},
        {-MATE, MATE, TB_WIN_SCORE, "score cp 31871 time"},  // table wins never show as mates
        {-MATE, MATE, -TB_WIN_SCORE, "score cp -31871 time"},
    };
    for (const Case& c : cases) {
        const std::string line = report(c.alpha, c.beta, c.value);
        EXPECT_NE(line.find(std::string(" ") + c.score + " 1500 "), std::string::npos) << line;
    }
}

// The lines of the other reports, as the reporter writes them; with UCI_ShowWDL the figures of
// the tables and of a root without moves are certain.
TEST(UciReport, OtherReports) {
    for (bool showWdl : {false, true}) {
        OutputFile out;
        const Reporter reporter = uciReporter(out.file, showWdl);
        Board board;
        ASSERT_TRUE(boardFromFEN(board, "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"));
        reporter.tablebaseRoot(reporter.context, {makeMove(1, 9, NORMAL_MOVE), 31860, 0, &board});
        reporter.tablebaseRoot(reporter.context, {makeMove(1, 9, NORMAL_MOVE), -31800, 0, &board});
        reporter.tablebaseRoot(reporter.context, {makeMove(0, 8, NORMAL_MOVE), 0, 2, &board});
        reporter.currmove(reporter.context, {12, makeMove(1, 9, NORMAL_MOVE), 3, &board});
        reporter.noLegalMove(reporter.context, true);
        reporter.noLegalMove(reporter.context, false);
        auto wdl = [&](const char* figures) { return showWdl ? std::string(" wdl ") + figures : std::string(); };
        EXPECT_EQ(out.text(), "info depth 127 seldepth 127 score cp 31860" + wdl("1000 0 0") +
                                  " time 0 nodes 0 tbhits 1 nps 0 hashfull 0 pv b1b2\n"
                                  "info depth 127 seldepth 127 score cp -31800" +
                                  wdl("0 0 1000") +
                                  " time 0 nodes 0 tbhits 1 nps 0 hashfull 0 pv b1b2\n"
                                  "info depth 127 seldepth 127 multipv 2 score cp 0" +
                                  wdl("0 1000 0") +
                                  " time 0 nodes 0 tbhits 1 nps 0 hashfull 0 pv a1a2\n"
                                  "info depth 12 currmove b1b2 currmovenumber 3\n"
                                  "info depth 0 score mate 0" +
                                  wdl("0 0 1000") +
                                  "\n"
                                  "info depth 0 score cp 0" +
                                  wdl("0 1000 0") + "\n");
    }
}

// UCI_ShowWDL: the figures right after the score field (its bound included), from the root's
// material, certain for mates; none when the option is off or no root says what the material is.
TEST(UciReport, WdlAfterTheScore) {
    const Board ending = boardOf("8/5k2/8/3p4/8/2R5/5K2/8 w - - 0 1");
    const Board opening = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    auto figures = [](int score, const Board& root) {
        const WdlFigures f = wdlFromScore(score, wdlMaterial(root));
        return " wdl " + std::to_string(f.win) + " " + std::to_string(f.draw) + " " + std::to_string(f.loss) + " time ";
    };
    struct Case {
        int alpha, beta, value;
        const Board* root;
        std::string expected;
    };
    const Case cases[] = {
        {-MATE, MATE, 35, &opening, "score cp 35" + figures(35, opening)},
        {-MATE, MATE, 35, &ending, "score cp 35" + figures(35, ending)},
        {-8, 20, 250, &ending, "score cp 20 lowerbound" + figures(20, ending)},
        {-8, 20, -300, &opening, "score cp -8 upperbound" + figures(-8, opening)},
        {-MATE, MATE, MATE - 3, &opening, "score mate 2 wdl 1000 0 0 time "},
        {-MATE, MATE, -(MATE - 4), &opening, "score mate -2 wdl 0 0 1000 time "},
        {-MATE, MATE, TB_WIN_SCORE - 3, &ending, "score cp 31868 wdl 1000 0 0 time "},
    };
    for (const Case& c : cases) {
        const std::string line = report(c.alpha, c.beta, c.value, PVariation{}, c.root, true);
        EXPECT_NE(line.find(" " + c.expected), std::string::npos) << line;
        EXPECT_EQ(report(c.alpha, c.beta, c.value, PVariation{}, c.root).find(" wdl "), std::string::npos);
    }
    // The material matters: the same score is more of a draw in the rook ending.
    EXPECT_NE(figures(35, opening), figures(35, ending));
    EXPECT_EQ(report(-MATE, MATE, 35, PVariation{}, nullptr, true).find(" wdl "), std::string::npos);
    // A line the network scored reads its figures from the network's model.
    const WdlFigures n = wdlFromScore(150, wdlMaterial(opening), WdlModel::Network);
    const std::string wdl =
        " wdl " + std::to_string(n.win) + " " + std::to_string(n.draw) + " " + std::to_string(n.loss) + " ";
    EXPECT_NE(report(-MATE, MATE, 150, PVariation{}, &opening, true, true).find(wdl), std::string::npos);
    EXPECT_NE(figures(150, opening), wdl + "time ");
}

}  // namespace
