// The strength options through the program: their replies and ranges, full strength left exactly
// as it was, and a weakened engine that still keeps every limit and command of "go".
#include <gtest/gtest.h>

#include <set>

#include "uci/engine_output.h"
#include "uci/engine_process.h"
#include "uci/engine_session.h"

namespace {

const char* const MIDDLEGAME = "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10";
const char* const WEAKEST = "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 410\n";
const char* const STRONGEST = "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 2450\n";

TEST(Strength, OptionRepliesSayWhatIsInForceAndKeepTheRanges) {
    const struct {
        const char* command;
        const char* reply;
    } steps[] = {
        {"setoption name UCI_Elo value 1800", "info string set UCI_Elo to 1800; playing at full strength"},
        {"setoption name UCI_LimitStrength value true",
         "info string set UCI_LimitStrength to true; playing at Elo 1800"},
        {"setoption name UCI_Elo value 99999", "info string set UCI_Elo to 2450; playing at Elo 2450"},
        {"setoption name UCI_Elo value -5", "info string set UCI_Elo to 410; playing at Elo 410"},
        {"setoption name UCI_Elo value 17x0", "info string UCI_Elo takes a whole number from 410 to 2450, stays 410"},
        {"setoption name UCI_Elo value ", "info string UCI_Elo takes a whole number from 410 to 2450, stays 410"},
        {"setoption name UCI_LimitStrength value yes", "info string UCI_LimitStrength takes true or false, stays true"},
        {"setoption name Skill Level value 3", "info string set Skill Level to 3; playing at Elo 410"},
        {"setoption name UCI_LimitStrength value false",
         "info string set UCI_LimitStrength to false; playing at Skill Level 3 (Elo 732)"},
        {"setoption name Skill Level value 25", "info string set Skill Level to 20; playing at full strength"},
        {"setoption name Skill Level value -1", "info string set Skill Level to 0; playing at Skill Level 0 (Elo 410)"},
        {"setoption name Skill Level value high", "info string Skill Level takes a whole number from 0 to 20, stays 0"},
        {"setoption name skill level value 5", nullptr},  // names are exact: no reply
    };
    std::string script, expected;
    for (const auto& s : steps) {
        script += std::string(s.command) + "\n";
        if (s.reply) expected += std::string(s.reply) + "\n";
    }
    EXPECT_EQ(runEngine(script + "quit\n").out, expected);
}

// UCI_Elo without UCI_LimitStrength, and Skill Level back at 20: the same search, line for line.
TEST(Strength, FullStrengthSearchesAsIfTheOptionsWereNotThere) {
    const std::string search = "position fen " + std::string(MIDDLEGAME) + "\ngo depth 9\n#wait bestmove\nquit\n";
    EngineRun plain = runEngine(search);
    EngineRun set = runEngine(
        "setoption name UCI_Elo value 900\nsetoption name Skill Level value 4\n"
        "setoption name Skill Level value 20\nsetoption name UCI_LimitStrength value true\n"
        "setoption name UCI_LimitStrength value false\n" +
        search);
    const std::vector<std::string> replies = linesStarting(set.out, "info string ");
    ASSERT_EQ(replies.size(), 5u) << set.out;
    EXPECT_EQ(replies.back(), "info string set UCI_LimitStrength to false; playing at full strength");
    std::string rest = set.out;
    for (const std::string& r : replies) rest.erase(0, r.size() + 1);
    EXPECT_EQ(withoutTimes(rest), withoutTimes(plain.out));
}

// The levels were measured with the hand-made evaluation: a weakened search keeps it whatever
// Use NNUE says, line for line, while at full strength the option changes the search.
TEST(Strength, AWeakenedSearchEvaluatesByHandWhateverUseNnueSays) {
    const std::string search = "position fen " + std::string(MIDDLEGAME) + "\ngo depth 6\n#wait bestmove\nquit\n";
    const auto searchLines = [&](const std::string& options) {
        std::string lines;
        for (const std::string& line : linesStarting(runEngine(options + search).out, "info depth "))
            lines += line + "\n";
        return withoutTimes(lines);
    };
    const std::string network = "setoption name Use NNUE value true\n",
                      handMade = "setoption name Use NNUE value false\n";
    for (const char* level : {STRONGEST, WEAKEST, "setoption name Skill Level value 10\n"}) {
        const std::string byHand = searchLines(level + handMade);
        EXPECT_NE(byHand, "") << level;
        EXPECT_EQ(searchLines(level + network), byHand) << level;
        EXPECT_EQ(searchLines(level), byHand) << level << "(Use NNUE left at its default)";
    }
    EXPECT_NE(searchLines(network), searchLines(handMade)) << "at full strength the network decides";
}

// Every kind of "go" still ends as it should, with one legal move, at the strongest setting
// (the most work) and the weakest (the freest choice).
TEST(Strength, AWeakenedSearchKeepsEveryLimitAndCommand) {
    const std::set<std::string> legal = legalMoves(MIDDLEGAME);
    const std::string position = "position fen " + std::string(MIDDLEGAME) + "\n";
    for (const char* level : {STRONGEST, WEAKEST}) {
        const struct {
            const char* commands;
            std::set<std::string> moves;  // the answers allowed; empty for any legal move
        } cases[] = {
            {"go depth 1\n#wait bestmove\n", {}},
            {"go nodes 200\n#wait bestmove\n", {}},
            {"go searchmoves h7h6 a7a5\n#wait bestmove\n", {"h7h6", "a7a5"}},
            {"go infinite\n#sleep 300\nstop\n#wait bestmove\n", {}},
            {"go ponder wtime 1000 btime 1000\n#sleep 300\nponderhit\n#wait bestmove\n", {}},
            {"setoption name MultiPV value 3\ngo depth 4\n#wait bestmove\n", {}},
        };
        for (const auto& c : cases) {
            EngineRun run = runEngine(level + position + c.commands + "quit\n");
            ASSERT_EQ(linesStarting(run.out, "bestmove ").size(), 1u) << c.commands << run.out;
            const std::string move = bestmoveOf(run.out).substr(9);
            EXPECT_TRUE(legal.count(move)) << c.commands << run.out;
            if (!c.moves.empty()) {
                EXPECT_TRUE(c.moves.count(move)) << c.commands << run.out;
            }
        }
    }

    // One line per depth unless more are asked for, numbered then; a "go nodes" below the
    // setting's budget is kept (the first depth is never cut short, as at full strength).
    EngineRun one = runEngine(std::string(WEAKEST) + position + "go depth 2\n#wait bestmove\nquit\n");
    EXPECT_EQ(linesStarting(one.out, "info depth ").size(), 2u) << one.out;
    EXPECT_EQ(one.out.find("multipv"), std::string::npos) << one.out;
    EngineRun three = runEngine(std::string(WEAKEST) + "setoption name MultiPV value 3\n" + position +
                                "go depth 2\n#wait bestmove\nquit\n");
    const std::vector<std::string> numbered = linesStarting(three.out, "info depth ");
    ASSERT_EQ(numbered.size(), 6u) << three.out;
    EXPECT_NE(numbered[5].find(" multipv 3 "), std::string::npos) << three.out;
    EngineRun nodes = runEngine(std::string(STRONGEST) + position + "go nodes 3000\n#wait bestmove\nquit\n");
    for (const std::string& line : linesStarting(nodes.out, "info depth "))
        EXPECT_LE(field(line, "nodes"), 3000 + 1024) << nodes.out;
}

// Limited work never means more time: the move time and the clock are kept as at full strength.
TEST(Strength, AWeakenedSearchKeepsToTheMoveTimeAndTheClock) {
    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
    sendLine(engine, "setoption name UCI_LimitStrength value true");
    sendLine(engine, "setoption name UCI_Elo value 2450");
    sendLine(engine, "setoption name MoveOverhead value 20");
    const struct {
        const char* go;
        double withinMs;  // the budget, with room for a loaded machine
    } cases[] = {
        {"go movetime 20", 20 + 200},
        {"go wtime 300 btime 300", 300},
        {"go wtime 200 btime 200 winc 10 binc 10", 200 + 10},
    };
    for (const auto& c : cases) {
        sendLine(engine, std::string("position fen ") + MIDDLEGAME);
        sendLine(engine, "isready");
        ASSERT_NE(awaitLine(engine, "readyok", 30000), "");
        const double start = getRealTime();
        sendLine(engine, c.go);
        ASSERT_NE(awaitLine(engine, "bestmove ", 10000), "") << c.go;
        EXPECT_LT(getRealTime() - start, c.withinMs) << c.go;
    }
    EXPECT_EQ(endEngine(engine), 0);
}

}  // namespace
