// The endgame tables through the program: the root answer and probes inside the search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "uci/engine_process.h"

namespace {

std::string syzygyFolder() {
    const char* env = std::getenv("VELLORIC_SYZYGY");
    return env ? env : std::string(VELLORIC_SOURCE_DIR) + "/../shared/syzygy";
}

TEST(TablebaseProgram, CoveredRootIsAnsweredFromTheTables) {
    if (!std::filesystem::is_directory(syzygyFolder())) GTEST_SKIP() << "no tables at " << syzygyFolder();
    std::string setup = "setoption name SyzygyPath value " + syzygyFolder() + "\n";
    EngineRun run = runEngine(setup + "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\ngo depth 20\n#wait bestmove\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[2].rfind("info depth 127 seldepth 127 score cp ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" time 0 nodes 0 tbhits 1 nps 0 hashfull 0 pv "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("bestmove ", 0), 0u);

    // Castling rights keep the position out of the tables' reach: it is searched.
    EngineRun searched = runEngine(setup + "position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\ngo depth 3\n#wait bestmove\nquit\n");
    EXPECT_NE(searched.out.find("info depth 3 "), std::string::npos) << searched.out;
    EXPECT_EQ(searched.out.find("info depth 127"), std::string::npos) << searched.out;
}

TEST(TablebaseProgram, SearchCountsProbesOfCoveredEndings) {
    if (!std::filesystem::is_directory(syzygyFolder())) GTEST_SKIP() << "no tables at " << syzygyFolder();
    // Five pieces plus a capturable rook: every capture lands in a four-piece table.
    EngineRun run = runEngine("setoption name SyzygyPath value " + syzygyFolder() +
                              "\nposition fen 8/8/8/3k4/8/2r5/2P5/KR6 w - - 0 1\ngo depth 8\n#wait bestmove\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    const std::string& last = lines[lines.size() - 2];
    std::size_t at = last.find(" tbhits ");
    ASSERT_NE(at, std::string::npos) << last;
    EXPECT_GT(std::stoll(last.substr(at + 8)), 0) << last;
}

}  // namespace
