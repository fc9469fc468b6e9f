// The match tool's opening books: which lines it reads as positions and how, what it refuses and
// where, and a match played from a book.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "../../../tools/match/openings.h"
#include "scratch_dir.h"
#include "tools/match/match_helpers.h"
#include "uci/engine_process.h"

namespace {

TEST(OpeningBook, ReadsFenAndEpdLines) {
    struct Case {
        const char* line;
        const char* fen;  // the position as the match tool sends it; "" when the line is refused
        const char* why;  // part of the reason when refused
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", ""},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", ""},
        // EPD: four fields and operations; the clocks are 0 and 1.
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id \"open game\";",
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1", ""},
        {"8/8/4k3/8/8/4K3/4R3/8 w - -", "8/8/4k3/8/8/4K3/4R3/8 w - - 0 1", ""},
        {"8/8/4k3/8/8/4K3/4R3/8 b - - 37", "8/8/4k3/8/8/4K3/4R3/8 b - - 37 1", ""},
        {"  8/8/4k3/8/8/4K3/4R3/8 w - - 3 60\r", "8/8/4k3/8/8/4K3/4R3/8 w - - 3 60", ""},
        // Rights the placement contradicts are dropped, as the engine itself drops them.
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", ""},
        {"8/8/4k3/8/8/4K3/4R3/8 w -", "", "four fields"},
        {"8/8/4k3/8/8/4K3/4R3/8 x - - 0 1", "", "side to move"},
        {"8/8/4k3/8/8/4K3/4R3/8 w KX - 0 1", "", "castling"},
        {"8/8/4k3/8/8/4K3/4R3/8 w - e4 0 1", "", "en-passant"},
        {"8/8/4k3/8/8/4K3/4R3 w - - 0 1", "", "64 squares"},
        // Bare kings: a position all the same; the referee ends its games at once.
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", "8/8/4k3/8/8/4K3/8/8 w - - 0 1", ""},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "", "not to move is in check"},
        {"4k3/4Q3/4K3/8/8/8/8/8 b - - 0 1", "", "checkmated"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "stalemated"},
    };
    for (const Case& c : cases) {
        std::string fen, why;
        bool read = openingFromLine(c.line, fen, why);
        if (*c.fen) {
            EXPECT_TRUE(read) << c.line << ": " << why;
            EXPECT_EQ(fen, c.fen) << c.line;
        } else {
            EXPECT_FALSE(read) << c.line;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.line << ": " << why;
        }
    }
}

std::string writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    return path;
}

TEST(OpeningBook, FilesSkipCommentsAndNameTheBadLine) {
    const ScratchDir scratch("book");
    const std::string dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    std::string good = writeFile(dir + "/good.epd",
                                 "# two positions\n"
                                 "\n"
                                 "8/8/4k3/8/8/4K3/4R3/8 w - - 0 1\r\n"
                                 "   # indented comment\n"
                                 "4k3/8/8/8/8/8/8/4K3 w KQkq - id \"kings\";\n");
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(readOpeningBook(good, fens, error)) << error;
    EXPECT_EQ(fens, (std::vector<std::string>{"8/8/4k3/8/8/4K3/4R3/8 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"}));

    struct Case {
        std::string text;
        const char* error;
    };
    const Case bad[] = {
        {"8/8/4k3/8/8/4K3/4R3/8 w - - 0 1\n\n# ok so far\n8/8/4k3/8/8/4K3/4R3 w - - 0 1\n", ", line 4: "},
        {"# nothing but comments\n\n", ": no positions"},
    };
    for (const Case& c : bad) {
        fens.clear();
        EXPECT_FALSE(readOpeningBook(writeFile(dir + "/bad.epd", c.text), fens, error)) << c.text;
        EXPECT_EQ(error.rfind(dir + "/bad.epd" + c.error, 0), 0u) << error;
    }
    EXPECT_FALSE(readOpeningBook(dir + "/absent.epd", fens, error));
    EXPECT_EQ(error, dir + "/absent.epd: cannot be read");
}

TEST(OpeningBook, MatchPlaysEachPositionWithBothColours) {
    REQUIRE_SHELL_SCRIPTS();
    REQUIRE_MATCH_TOOL();
    const ScratchDir scratch("book");
    const std::string dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    const std::set<std::string> positions = {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                                             "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1",
                                             "8/8/4k3/8/8/4K3/4R3/8 w - - 12 1"};
    std::string book = writeFile(dir + "/book.epd",
                                 "# a small book\n"
                                 "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
                                 "\n"
                                 "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id \"e4 e5\";\n"
                                 "8/8/4k3/8/8/4K3/4R3/8 w - - 12\n");
    std::string log = dir + "/engine1.log";
    std::string args = depthEngine(dir, 1, log) + " " + depthEngine(dir, 2) + " --openings " + book +
                       " --games 6 --max-plies 4 --movetime 50 --late-margin 5000";
    EngineRun run = runEngine("", args, matchToolPath().c_str(), 30000);
    EXPECT_EQ(run.status, 0) << run.out;
    // Games 1 and 2 from the first position, engine 1 white and then black, and so on.
    for (const char* line : {"game 1: engine1 - engine2", "game 2: engine2 - engine1", "game 6: engine2 - engine1",
                             "openings: 3 positions from "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    // Engine 1 is set up from each position in turn, as FEN; never from the built-in lines.
    std::ifstream in(log);
    std::vector<std::string> order;
    for (std::string line; std::getline(in, line);) {
        EXPECT_NE(line.rfind("position startpos", 0), 0u) << line;
        if (line.rfind("position fen ", 0) != 0) continue;
        std::string fen = line.substr(13, line.find(" moves") - 13);
        if (order.empty() || order.back() != fen) order.push_back(fen);
    }
    ASSERT_EQ(order.size(), 3u) << run.out;
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), positions);
    EXPECT_EQ(order[0], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");

    // A book with a line that is no position stops the match before any game.
    std::string bad = writeFile(dir + "/bad.epd", "8/8/4k3/8/8/4K3/4R3/8 w - - 0 1\n8/8/8 w - - 0 1\n");
    EngineRun refused =
        runEngine("", args.substr(0, args.find(" --openings")) + " --openings " + bad, matchToolPath().c_str(), 30000);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out.find("game "), std::string::npos) << refused.out;
}

}  // namespace
