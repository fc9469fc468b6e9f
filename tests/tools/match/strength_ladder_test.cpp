// tools/match/strength_ladder.sh: the table it makes of match results (anchored points, chained points
// with their error bars, matches not played or cut short), and a real run of a small ladder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/match/match_helpers.h"
#include "uci/engine_process.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string ladder(const std::string& arguments) {
    return run("bash " + std::string(VELLORIC_SOURCE_DIR) + "/tools/match/strength_ladder.sh " + arguments +
               " 2>/dev/null");
}

// The summary lines of a match's output, as tools/match prints them.
void writeResult(const fs::path& file, int wins, int draws, int losses, const char* elo, const char* error,
                 bool complete = true) {
    std::ofstream out(file);
    out << "game 1: a - b  1-0 (checkmate)  [+1 =0 -0]\n";
    out << "wins " << wins << " draws " << draws << " losses " << losses << "  score 50.0%\n";
    out << "elo " << elo << " +/- " << error << " (95%)\n";
    if (complete) out << "moves 100, slowest 10 ms\nfaults: 0\n";
}

// The row of the table for a setting, its words separated by single spaces.
std::string rowOf(const std::string& table, const std::string& setting) {
    for (const std::string& line : outputLines(table)) {
        if (line.rfind(setting + " ", 0) != 0) continue;
        std::string row, word;
        for (std::istringstream in(line); in >> word;) row += (row.empty() ? "" : " ") + word;
        return row;
    }
    return "";
}

TEST(StrengthLadder, TableAddsTheChainedDifferencesAndTheirErrors) {
    REQUIRE_SHELL_SCRIPTS();
    const fs::path dir = fs::temp_directory_path() / ("ladder-table-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeResult(dir / "point-1350-1350.txt", 30, 10, 20, "+35.0", "40.0");
    writeResult(dir / "point-1600-1600.txt", 10, 0, 50, "-280.0", "inf");
    writeResult(dir / "point-1850-1850.txt", 1, 0, 0, "+10.0", "30.0", false);  // cut short
    writeResult(dir / "chain-1200-1350.txt", 20, 0, 80, "-240.8", "30.0");
    writeResult(dir / "chain-1050-1200.txt", 40, 20, 40, "+0.0", "inf");
    const std::string table = ladder("--table-only --tc 5000+50 --out " + dir.string() +
                                     " --points '1350:1350 1600:1600 1850:1850' --chain '1350 1200 1050 930'");
    EXPECT_EQ(rowOf(table, "1350"), "1350 anchor 1350 1385 40 60 30 10 20 5000+50") << table;
    EXPECT_EQ(rowOf(table, "1600"), "1600 anchor 1600 1320 inf 60 10 0 50 5000+50") << table;
    EXPECT_EQ(rowOf(table, "1850"), "1850 anchor 1850 (not played)") << table;
    EXPECT_EQ(rowOf(table, "1200"), "1200 velloric 1350 1144 50 100 20 0 80 5000+50") << table;
    EXPECT_EQ(rowOf(table, "1050"), "1050 velloric 1200 1144 inf 100 40 20 40 5000+50") << table;
    EXPECT_EQ(rowOf(table, "930"), "930 velloric 1050 (not played)") << table;
    fs::remove_all(dir);
}

// A small ladder played for real, our own program standing in for the anchor (it has UCI_Elo too).
TEST(StrengthLadder, PlaysTheMatchesItNamesAndKeepsTheirResults) {
    REQUIRE_SHELL_SCRIPTS();
    const fs::path dir = fs::temp_directory_path() / ("ladder-run-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string arguments = "--games 2 --tc 2000+20 --concurrency 2 --cores '' --engine " +
                                  std::string(VELLORIC_BINARY) + " --anchor " + VELLORIC_BINARY + " --match " +
                                  matchToolPath() + " --out " + dir.string() + " --points 1350:2450 --chain '1350 630'";
    const std::string table = ladder(arguments);
    EXPECT_NE(rowOf(table, "1350").find("1350 anchor 2450 "), std::string::npos) << table;
    EXPECT_NE(rowOf(table, "630").find("630 velloric 1350 "), std::string::npos) << table;
    EXPECT_EQ(rowOf(table, "630").find("not played"), std::string::npos) << table;
    std::ifstream chained(dir / "chain-630-1350.txt");
    const std::string text((std::istreambuf_iterator<char>(chained)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("velloric-630 vs velloric-1350: 2 games"), std::string::npos) << text;
    // Complete results are kept: a second run plays nothing and prints the same table.
    const auto written = fs::last_write_time(dir / "chain-630-1350.txt");
    EXPECT_EQ(ladder(arguments), table);
    EXPECT_EQ(fs::last_write_time(dir / "chain-630-1350.txt"), written);
    fs::remove_all(dir);
}

}  // namespace
