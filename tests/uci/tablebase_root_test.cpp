// The endgame tables through the program: the root answer and probes inside the search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../tablebase/tb_test_util.h"
#include "scratch_dir.h"
#include "uci/engine_output.h"
#include "uci/engine_process.h"

namespace {

std::string syzygyFolder() {
    const char* env = std::getenv("VELLORIC_SYZYGY");
    return env ? env : std::string(VELLORIC_SOURCE_DIR) + "/../shared/syzygy";
}

TEST(TablebaseProgram, CoveredRootIsAnsweredFromTheTables) {
    if (!std::filesystem::is_directory(syzygyFolder())) GTEST_SKIP() << "no tables at " << syzygyFolder();
    std::string setup = "setoption name SyzygyPath value " + syzygyFolder() + "\n";
    EngineRun run =
        runEngine(setup + "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\ngo depth 20\n#wait bestmove\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[2].rfind("info depth 127 seldepth 127 score cp ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" time 0 nodes 0 tbhits 1 nps 0 hashfull 0 pv "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("bestmove ", 0), 0u);

    // Castling rights keep the position out of the tables' reach: it is searched.
    EngineRun searched =
        runEngine(setup + "position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\ngo depth 3\n#wait bestmove\nquit\n");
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

// Syzygy50MoveRule through the program: a KBBvKN root the fifty-move rule makes a draw (found
// through the probe here) is answered as a draw with the rule and as a win without it, with the
// same move and certain wdl figures.
TEST(TablebaseProgram, CursedWinRootIsAWinOnlyWithoutTheFiftyMoveRule) {
    if (!std::filesystem::is_directory(syzygyFolder())) GTEST_SKIP() << "no tables at " << syzygyFolder();
    std::string cursed;
    {
        const TablesInUse loaded(syzygyFolder());
        cursed = kbbvknFen(loaded.registry, 1);
    }
    ASSERT_FALSE(cursed.empty());
    const std::string setup =
        "setoption name SyzygyPath value " + syzygyFolder() + "\nsetoption name UCI_ShowWDL value true\n";
    const std::string search = "position fen " + cursed + "\ngo depth 10\n#wait bestmove\nquit\n";
    EngineRun with = runEngine(setup + search);
    EngineRun without = runEngine(setup + "setoption name Syzygy50MoveRule value false\n" + search);
    const std::vector<std::string> a = outputLines(with.out), b = outputLines(without.out);
    ASSERT_EQ(a.size(), 5u) << with.out;
    ASSERT_EQ(b.size(), 6u) << without.out;
    EXPECT_EQ(b[3], "info string set Syzygy50MoveRule to false");
    EXPECT_EQ(a[3].rfind("info depth 127 seldepth 127 score cp 0 wdl 0 1000 0 time 0 ", 0), 0u) << a[3];
    EXPECT_EQ(b[4].rfind("info depth 127 seldepth 127 score cp ", 0), 0u) << b[4];
    EXPECT_GT(std::stoi(b[4].substr(37)), 30000) << b[4];
    EXPECT_NE(b[4].find(" wdl 1000 0 0 time 0 "), std::string::npos) << b[4];
    EXPECT_EQ(a[4], b[5]);
    EXPECT_EQ(a[4].rfind("bestmove ", 0), 0u);
}

// A table file the system will not map (here a file of the kernel's, which has no pages to map,
// under a table's name) is left out with one line, and the engine searches on without it.
TEST(TablebaseProgram, ATableThatCannotBeMappedIsLeftOutWithOneLine) {
#ifdef _WIN32
    GTEST_SKIP() << "no file here that the system opens but will not map";
#endif
    const std::filesystem::path unmappable = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code error;
    if (!std::filesystem::is_regular_file(unmappable, error)) GTEST_SKIP() << "no " << unmappable;
    const ScratchDir dir("unmappable");
    ASSERT_FALSE(dir.path.empty());
    std::filesystem::create_symlink(unmappable, dir.path + "/KQvK.rtbw", error);
    ASSERT_FALSE(error) << error.message();
    const std::string go = "position fen 8/8/8/4k3/8/8/8/KQ6 w - - 0 1\ngo depth 6\n#wait bestmove\n";
    const EngineRun run = runEngine("setoption name SyzygyPath value " + dir.path + "\n" + go + go + "isready\nquit\n");
    const std::vector<std::string> out = outputLines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out;
    EXPECT_EQ(out[0], "info string found 1 tablebases");
    EXPECT_EQ(out[2].rfind("info string MapViewOfFile() failed, name = KQvK.rtbw, error = ", 0), 0u) << run.out;
    EXPECT_EQ(linesStarting(run.out, "info string").size(), 3u) << run.out;
    EXPECT_EQ(linesStarting(run.out, "bestmove ").size(), 2u) << run.out;
    EXPECT_NE(run.out.find("info depth 6 "), std::string::npos) << run.out;
    EXPECT_EQ(out.back(), "readyok");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
