// The command loop and its launcher driven in-process: the order of "readyok", "bestmove" and the
// reports, and the benchmark run twice in one process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "output_file.h"
#include "uci/bench.h"
#include "uci/engine_process.h"
#include "uci/uci.h"

namespace {

std::size_t countOf(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (const std::string& l : outputLines(text)) n += l == line;
    return n;
}

// Waits until the output holds a line starting with prefix; false after ten seconds.
bool awaitLine(const OutputFile& out, const std::string& prefix) {
    for (int i = 0; i < 1000; i++) {
        for (const std::string& line : outputLines(out.text()))
            if (line.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class LauncherThread : public ::testing::Test {
   protected:
    void SetUp() override { openLoopState(state, createThreadPool(1), 16, out.file); }
    void TearDown() override { closeLoopState(state); }

    OutputFile out;
    LoopState state;
};

TEST_F(LauncherThread, IsReadyDuringALimitedSearchWaitsForItsBestmove) {
    ASSERT_TRUE(runCommand(state, "go depth 60"));
    ASSERT_TRUE(awaitLine(out, "info depth 2 "));
    ASSERT_TRUE(runCommand(state, "isready"));
    ASSERT_TRUE(runCommand(state, "isready"));
    EXPECT_EQ(out.text().find("readyok"), std::string::npos) << out.text();

    ASSERT_TRUE(runCommand(state, "stop"));
    std::vector<std::string> lines = outputLines(out.text());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("bestmove ", 0), 0u) << out.text();
    EXPECT_EQ(lines[lines.size() - 2], "readyok");
    EXPECT_EQ(lines[lines.size() - 1], "readyok");

    // Idle again: answered at once.
    ASSERT_TRUE(runCommand(state, "isready"));
    EXPECT_EQ(outputLines(out.text()).back(), "readyok");
}

TEST_F(LauncherThread, IsReadyDuringAnInfiniteSearchIsAnsweredBeforeStop) {
    ASSERT_TRUE(runCommand(state, "go infinite"));
    ASSERT_TRUE(runCommand(state, "isready"));
    EXPECT_EQ(countOf(out.text(), "readyok"), 1u) << out.text();
    EXPECT_EQ(out.text().find("bestmove"), std::string::npos);

    ASSERT_TRUE(runCommand(state, "stop"));
    const std::string text = out.text();
    EXPECT_LT(text.find("readyok"), text.find("bestmove ")) << text;
    EXPECT_EQ(outputLines(text).back().rfind("bestmove ", 0), 0u) << text;
}

TEST_F(LauncherThread, QuitLeavesTheSearchRunningWithoutABestmove) {
    ASSERT_TRUE(runCommand(state, "go infinite"));
    ASSERT_TRUE(awaitLine(out, "info depth 1 "));
    EXPECT_FALSE(runCommand(state, "quit"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(searchIsRunning(state.launcher));
    EXPECT_EQ(out.text().find("bestmove"), std::string::npos) << out.text();
}

TEST_F(LauncherThread, CommandsDuringASearchEndItFirst) {
    ASSERT_TRUE(runCommand(state, "go infinite"));
    ASSERT_TRUE(runCommand(state, "position startpos moves e2e4"));
    EXPECT_NE(out.text().find("bestmove "), std::string::npos) << out.text();
    EXPECT_FALSE(searchIsRunning(state.launcher));
    ASSERT_TRUE(runCommand(state, "go depth 3"));
    ASSERT_TRUE(runCommand(state, "isready"));
    ASSERT_TRUE(awaitLine(out, "readyok"));
    const std::vector<std::string> lines = outputLines(out.text());
    EXPECT_EQ(lines[lines.size() - 2].rfind("bestmove ", 0), 0u) << out.text();
}

// "ponderhit" and "stop" arriving as the search ends by itself, or before it has begun: every
// "go" is answered exactly once, and nothing hangs.
TEST_F(LauncherThread, PonderhitAndStopRaceTheEndOfASearch) {
    const char* const sequences[][3] = {
        {"go ponder wtime 20 btime 20", "ponderhit", "stop"},  // a budget spent at once
        {"go ponder wtime 300 btime 300", "ponderhit", "stop"},
        {"go ponder wtime 300 btime 300", "stop", "ponderhit"},
        {"go depth 3", "stop", "ponderhit"},
        {"go infinite", "ponderhit", "stop"},  // "ponderhit" does not end a search that is not pondering
    };
    int searches = 0;
    for (const char* threads : {"1", "2"}) {
        ASSERT_TRUE(runCommand(state, std::string("setoption name Threads value ") + threads));
        for (int round = 0; round < 6; round++)
            for (const auto& commands : sequences) {
                // A mate in one, proven at once: the search ends by itself while pondering too.
                ASSERT_TRUE(runCommand(state, round % 2 ? "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
                                                        : "position startpos moves e2e4"));
                for (const char* command : commands) ASSERT_TRUE(runCommand(state, command));
                searches++;
            }
    }
    ASSERT_TRUE(runCommand(state, "isready"));
    EXPECT_EQ(outputLines(out.text()).back(), "readyok");
    std::size_t answers = 0;
    for (const std::string& line : outputLines(out.text())) answers += line.rfind("bestmove ", 0) == 0;
    EXPECT_EQ(answers, static_cast<std::size_t>(searches));
}

// "stop" right after "go" and "go" right after "stop" (or after another "go"), many times: the stop
// flag is lowered before the search thread starts, so no "stop" is lost, whether it comes before
// the search has begun or while its helpers still unwind. Every "go" gets exactly one legal answer.
TEST_F(LauncherThread, StopRightAfterGoAndGoRightAfterStop) {
    const char* const commands[] = {
        "go infinite", "stop", "go depth 40", "go movetime 100000", "stop", "go wtime 100000 btime 100000", "stop"};
    constexpr int rounds = 40;
    int searches = 0;
    for (const char* threads : {"1", "8"}) {
        ASSERT_TRUE(runCommand(state, std::string("setoption name Threads value ") + threads));
        ASSERT_TRUE(runCommand(state, "position startpos moves e2e4 e7e5"));
        for (int round = 0; round < rounds; round++)
            for (const char* command : commands) {
                ASSERT_TRUE(runCommand(state, command));
                searches += std::string(command).rfind("go", 0) == 0;
            }
    }
    ASSERT_TRUE(runCommand(state, "isready"));
    EXPECT_EQ(outputLines(out.text()).back(), "readyok");
    int answers = 0;
    for (const std::string& line : outputLines(out.text())) {
        if (line.rfind("bestmove ", 0) != 0) continue;
        answers++;
        EXPECT_NE(line, "bestmove 0000");
    }
    EXPECT_EQ(answers, searches);
}

// Tools that compare engines run the benchmark again and again: the count must not drift with
// what an earlier run left in the tables.
TEST(Bench, TwoRunsInOneProcessCountTheSameNodes) {
    Thread* pool = createThreadPool(1);
    TTable table{};
    initTT(table, 16);
    auto nodesOf = [&](int depth) {
        OutputFile out;
        runBenchmark(pool, table, depth, out.file);
        const std::vector<std::string> lines = outputLines(out.text());
        std::string nodes;
        bool speed = false;
        for (const std::string& line : lines) {
            if (line.rfind("Nodes : ", 0) == 0) nodes = line.substr(8);
            speed = speed || line.rfind("NPS   : ", 0) == 0;
        }
        EXPECT_TRUE(speed) << out.text();
        return nodes;
    };
    const std::string first = nodesOf(5);
    ASSERT_FALSE(first.empty());
    EXPECT_GT(std::stoull(first), 0u);
    EXPECT_EQ(nodesOf(5), first);
    // A run at another depth between them leaves nothing behind either.
    nodesOf(4);
    EXPECT_EQ(nodesOf(5), first);
    deleteThreadPool(pool);
    releaseTT(table);
}

}  // namespace
