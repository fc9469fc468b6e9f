// Threads set far above the processors: answers stay on time, and a pool the system cannot hold
// is made smaller instead of failing. And what the helpers still read after "bestmove" is changed
// only once they have stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "output_file.h"
#include "platform/system_thread.h"
#include "tablebase/tb_test_util.h"
#include "uci/engine_process.h"
#include "uci/engine_session.h"
#include "uci/uci.h"

namespace {

int countOf(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : outputLines(text)) n += line.rfind(prefix, 0) == 0;
    return n;
}

const char* const MIDDLEGAME = "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10";

// The largest "time" of the info lines since line `from`: how long the program itself says it took.
int largestReportedTime(const EngineSession& engine, std::size_t from) {
    int largest = 0;
    for (std::size_t i = from; i < engine.lines.size(); i++) {
        const std::size_t at = engine.lines[i].find(" time ");
        if (engine.lines[i].rfind("info depth ", 0) == 0 && at != std::string::npos)
            largest = std::max(largest, std::atoi(engine.lines[i].c_str() + at + 6));
    }
    return largest;
}

// Sets Threads and returns the info strings of the reply.
std::vector<std::string> setThreads(EngineSession& engine, int threads) {
    const std::size_t from = engine.lines.size();
    sendLine(engine, "setoption name Threads value " + std::to_string(threads));
    sendLine(engine, "isready");
    EXPECT_NE(awaitLine(engine, "readyok", 60000), "");
    std::vector<std::string> replies;
    for (std::size_t i = from; i < engine.lines.size(); i++)
        if (engine.lines[i].rfind("info string ", 0) == 0) replies.push_back(engine.lines[i]);
    return replies;
}

// Sends a search command on the middlegame position; returns the milliseconds to "bestmove" (or -1).
double timedSearch(EngineSession& engine, const std::string& go) {
    sendLine(engine, std::string("position fen ") + MIDDLEGAME);
    sendLine(engine, "isready");
    EXPECT_NE(awaitLine(engine, "readyok", 30000), "");
    const double start = getRealTime();
    sendLine(engine, go);
    if (awaitLine(engine, "bestmove ", 60000).empty()) return -1;
    return getRealTime() - start;
}

TEST(ManyThreads, SearchesAnswerOnTimeWhateverTheThreadsValue) {
    // Bounds for a loaded test machine; the program itself must keep within 100 ms of its budget
    // (a 2-second clock gives a hard limit of 800 ms), which its info lines show, with some room.
    struct Case {
        const char* go;
        double wallMs;
        int reportedMs;
    } cases[] = {
        {"go movetime 500", 1000, 700},
        {"go wtime 2000 btime 2000", 1300, 1000},
        {"go depth 5", 5000, 5000},
    };
    const int processors = usableProcessors();
    for (int threads : {512, 2048}) {
        EngineSession engine;
        ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));

        // The option takes the value as given; a pool capped at the processors says so once.
        const std::vector<std::string> replies = setThreads(engine, threads);
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies[0], "info string set Threads to " + std::to_string(threads));
        EXPECT_EQ(replies.size(), processors < threads ? 2u : 1u);
        if (processors < threads && replies.size() == 2) {
            int searching = 0, asked = 0;
            EXPECT_EQ(std::sscanf(replies[1].c_str(), "info string %d of %d threads search", &searching, &asked), 2)
                << replies[1];
            EXPECT_EQ(asked, threads);
            EXPECT_GE(searching, 1);
            EXPECT_LE(searching, processors);
        }

        for (const Case& c : cases) {
            const std::size_t from = engine.lines.size();
            const double spent = timedSearch(engine, c.go);
            EXPECT_GE(spent, 0) << threads << " threads, " << c.go << ": no bestmove";
            EXPECT_LT(spent, c.wallMs) << threads << " threads, " << c.go;
            EXPECT_LE(largestReportedTime(engine, from), c.reportedMs) << threads << " threads, " << c.go;
        }
        EXPECT_EQ(engine.lines[engine.lines.size() - 2].rfind("info depth 5 ", 0), 0u)
            << "the depth-limited search ends on its depth";
        EXPECT_EQ(endEngine(engine), 0);
    }
}

TEST(ManyThreads, StopDuringAnInfiniteSearchAnswersAtOnce) {
    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
    setThreads(engine, 2048);
    sendLine(engine, std::string("position fen ") + MIDDLEGAME);
    sendLine(engine, "go infinite");
    ASSERT_NE(awaitLine(engine, "info depth 4 ", 30000), "");

    const double start = getRealTime();
    sendLine(engine, "stop");
    EXPECT_NE(awaitLine(engine, "bestmove ", 30000), "");
    EXPECT_LT(getRealTime() - start, 300);

    // The helpers of the stopped search are out of the way of the next one.
    EXPECT_GE(timedSearch(engine, "go depth 5"), 0);
    EXPECT_EQ(endEngine(engine), 0);
}

// The helpers wait for work until the end: a program that returns from main must still end.
TEST(ManyThreads, BenchWithHelpersEnds) {
    EngineRun run = runEngine("", "bench 3 4", VELLORIC_BINARY, 30000);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\nNodes : "), std::string::npos) << run.out;
}

// Options take effect right after a "bestmove", while the helpers may still be unwinding: the
// probe depth they read and the tables they probe must wait for them.
TEST(ManyThreadsRace, OptionsSetRightAfterASearchWaitForTheHelpers) {
    REQUIRE_SYZYGY(dir);
    OutputFile out;
    LoopState state;
    openLoopState(state, createThreadPool(8), 16, out.file);
    ASSERT_TRUE(runCommand(state, "setoption name SyzygyPath value " + dir));
    // Six pieces: no answer from the tables at the root, five-piece tables after any capture.
    ASSERT_TRUE(runCommand(state, "position fen 8/8/4k3/3p4/3P1b2/2N1K3/8/8 w - - 0 1"));
    for (int round = 1; round <= 4; round++) {
        ASSERT_TRUE(runCommand(state, "go movetime 40"));
        for (int waited = 0; countOf(out.text(), "bestmove ") < round && waited < 10000; waited++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(runCommand(state, "setoption name SyzygyProbeDepth value " + std::to_string(round % 2)));
        ASSERT_TRUE(runCommand(state, "setoption name SyzygyPath value " + dir));
    }
    EXPECT_EQ(countOf(out.text(), "bestmove "), 4) << out.text();
    closeLoopState(state);
}

#ifndef _WIN32
long addressSpaceKB(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!file) return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atol(line + 7);
    std::fclose(file);
    return kb;
}
#endif

TEST(ManyThreads, PoolTheSystemRefusesIsMadeSmallerAndSaysSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
#ifdef VELLORIC_EMULATED
    GTEST_SKIP() << "qemu-user does not hold a program to an address-space limit";
#endif
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no address-space limit: a job's limits count committed memory, and a "
                    "thread's stack is only reserved, so no limit refuses a thread as here";
#else
    if (usableProcessors() < 2) GTEST_SKIP() << "one processor: the pool is capped at one thread anyway";

    // The program's own size at rest, then a limit that leaves no room for a helper's stack.
    EngineSession probe;
    ASSERT_TRUE(startEngine(probe, VELLORIC_BINARY));
    sendLine(probe, "isready");
    ASSERT_NE(awaitLine(probe, "readyok", 30000), "");
    const long restingKB = addressSpaceKB(probe.process.pid);
    endEngine(probe);
    ASSERT_GT(restingKB, 0);

    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY, (static_cast<std::uint64_t>(restingKB) + 40 * 1024) * 1024));
    const std::vector<std::string> replies = setThreads(engine, 2048);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], "info string set Threads to 2048");
    EXPECT_EQ(replies[1].rfind("info string 1 of 2048 threads search: ", 0), 0u) << replies[1];
    EXPECT_NE(replies[1].find("the system refused more"), std::string::npos) << replies[1];

    // Still a working engine.
    EXPECT_GE(timedSearch(engine, "go depth 5"), 0);
    EXPECT_GE(timedSearch(engine, "go movetime 200"), 0);
    EXPECT_EQ(endEngine(engine), 0);
#endif
}

}  // namespace
