// The program driven through its standard input, as a GUI drives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "platform/cpu.h"
#include "platform/system_thread.h"
#include "uci/engine.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "scratch_dir.h"
#include "uci/engine_process.h"
#include "uci/engine_session.h"

#ifdef _WIN32
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32, with no library of its own
#include <psapi.h>       // after windows.h, which it needs
#endif

namespace {

// The options after "id name", as the default of Use NNUE makes them.
const std::string UCI_OPTIONS =
    "id author Orrelwick\n"
    "option name Hash type spin default 16 min 1 max 65536\n"
    "option name Threads type spin default 1 min 1 max 2048\n"
    "option name MoveOverhead type spin default 100 min 0 max 10000\n"
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 0 min 0 max 127\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name Ponder type check default false\n"
    "option name Clear Hash type button\n"
    "option name SyzygyProbeLimit type spin default 6 min 0 max 6\n"
    "option name UCI_Chess960 type check default false\n"
    "option name OwnBook type check default false\n"
    "option name BookFile type string default <empty>\n"
    "option name BookBestMove type check default false\n"
    "option name UCI_ShowWDL type check default false\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name Debug Log File type string default <empty>\n"
    "option name UCI_AnalyseMode type check default false\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1500 min 410 max 2450\n"
    "option name Skill Level type spin default 20 min 0 max 20\n"
    "option name Use NNUE type check default " +
    std::string(USE_NNUE_DEFAULT ? "true" : "false") +
    "\n"
    "option name EvalFile type string default <empty>\n"
    "uciok\n";

TEST(CommandLoop, UciReplyNamesEachBuild) {
    EngineRun portable = runEngine("uci\nquit\n");
    EXPECT_EQ(portable.out, std::string("id name Velloric 10.55\n") + UCI_OPTIONS);
    EXPECT_EQ(portable.status, 0);
    // The fast program names what it is: the population-count instruction of x86-64, or ARM64.
    EngineRun popcnt = runEngine("uci\nquit\n", "", VELLORIC_POPCNT_BINARY);
#ifdef __aarch64__
    EXPECT_EQ(popcnt.out, std::string("id name Velloric 10.55 (ARM64)\n") + UCI_OPTIONS);
#else
    EXPECT_EQ(popcnt.out, std::string("id name Velloric 10.55 (POPCNT)\n") + UCI_OPTIONS);
#endif
    if (*VELLORIC_AVX2_BINARY && detectProcessorFeatures().avx2) {
        EngineRun avx2 = runEngine("uci\nquit\n", "", VELLORIC_AVX2_BINARY);
        EXPECT_EQ(avx2.out, std::string("id name Velloric 10.55 (AVX2)\n") + UCI_OPTIONS);
    }
    if (*VELLORIC_BMI2_BINARY && detectProcessorFeatures().bmi2) {
        EngineRun bmi2 = runEngine("uci\nquit\n", "", VELLORIC_BMI2_BINARY);
        EXPECT_EQ(bmi2.out, std::string("id name Velloric 10.55 (BMI2)\n") + UCI_OPTIONS);
    }
}

// A program built for an instruction this processor lacks refuses to start, saying which program
// to use; where the processor has it, the program starts normally.
TEST(CommandLoop, ProgramsRefuseAProcessorWithoutTheirInstruction) {
    const ProcessorFeatures present = detectProcessorFeatures();
    struct Flavour {
        const char* binary;
        const char* program;
        bool runs;
    };
    const Flavour flavours[] = {
        {VELLORIC_POPCNT_BINARY, "velloric-popcnt", present.popcnt},
        {VELLORIC_AVX2_BINARY, "velloric-avx2", present.popcnt && present.avx2},
        {VELLORIC_BMI2_BINARY, "velloric-bmi2", present.popcnt && present.bmi2},
    };
    for (const Flavour& f : flavours) {
        if (!*f.binary) continue;
        EngineRun run = runEngine("isready\nquit\n", "", f.binary);
        if (f.runs) {
            EXPECT_EQ(run.out, "readyok\n") << f.program;
            EXPECT_EQ(run.status, 0) << f.program;
        } else {
            EXPECT_EQ(run.out, "") << f.program;
            EXPECT_EQ(run.status, 1) << f.program;
        }
    }
}

TEST(CommandLoop, ExitStatusIsZeroAfterQuitAndOneAtEndOfInput) {
    EXPECT_EQ(runEngine("quit\n").status, 0);
    // The input ends here without a quit. The command before the end is still answered, and only
    // the exit status tells the two endings apart.
    EngineRun ended = runEngine("isready\n");
    EXPECT_EQ(ended.out, "readyok\n");
    EXPECT_EQ(ended.status, 1);
}

// Lines end as the system's programs end them: "\r\n" on Windows, where GUIs expect it, "\n"
// elsewhere.
TEST(CommandLoop, LineEndsAreTheSystems) {
    // A session is used rather than runEngine because the raw bytes are needed: the expectations
    // on runEngine's output are written with "\n" on every system.
    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
    sendLine(engine, "isready");
    const double deadline = getRealTime() + 10000;
    // A reply may arrive in pieces, so reading goes on until a whole line is there. The deadline
    // of ten seconds ends the wait for a silent engine, and a closed pipe ends it at once for one
    // that has died.
    while (engine.process.pending.find('\n') == std::string::npos && getRealTime() < deadline)
        if (readSome(engine.process, 100) == ReadResult::CLOSED) break;
#ifdef _WIN32
    EXPECT_EQ(engine.process.pending, "readyok\r\n");
#else
    EXPECT_EQ(engine.process.pending, "readyok\n");
#endif
    EXPECT_EQ(endEngine(engine), 0);
}

TEST(CommandLoop, NearMissesOfCommandsAreIgnored) {
    EngineRun run = runEngine("UCI\nIsready\nfoo\n\nquit now\nisready\nquit\n");
    EXPECT_EQ(run.out, "readyok\n");
}

// Words are separated by any run of spaces, tabs and carriage returns, before, between and after
// them: each command is answered as without them. A stop or ponderhit that went unread would
// leave the GUI waiting for a bestmove that never comes.
TEST(CommandLoop, WhiteSpaceAroundWordsIsSeparation) {
    const std::string e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0";
    struct Case {
        std::string script;
        std::string expected;  // the output, or, ending in a space, the start of its last line
    } cases[] = {
        {"isready \nquit\n", "readyok\n"},
        {"isready\t\nquit\n", "readyok\n"},
        {"\risready\nquit\n", "readyok\n"},
        {" \t isready\r\nquit\n", "readyok\n"},
        {"setoption name\tHash value 32\nquit\n", "info string set Hash to 32MB\n"},
        {"setoption\tname Threads  value\t1 \nquit\n", "info string set Threads to 1\n"},
        {"position startpos moves e2e4\t\nprint\nquit\n", "fen: " + e4 + "\n"},
        {"position\tstartpos\tmoves\te2e4\nprint\nquit\n", "fen: " + e4 + "\n"},
        {"go infinite\n#sleep 100\nstop \n#wait bestmove\nquit\n", "bestmove "},
        {"go infinite\n#sleep 100\nstop\t\n#wait bestmove\nquit\n", "bestmove "},
        {"go infinite\n#sleep 100\n stop\n#wait bestmove\nquit\n", "bestmove "},
        {"go ponder wtime 2000 btime 2000\n#sleep 100\nponderhit \n#wait bestmove\nquit\n", "bestmove "},
        {"go\tdepth 3\n#wait bestmove\nquit\n", "bestmove "},
    };
    for (const Case& c : cases) {
        EngineRun run = runEngine(c.script, "", VELLORIC_BINARY, 10000);
        if (c.expected.back() == '\n') {
            EXPECT_EQ(
                run.out.size() >= c.expected.size() ? run.out.substr(run.out.size() - c.expected.size()) : run.out,
                c.expected)
                << c.script;
        } else {
            const std::vector<std::string> lines = outputLines(run.out);
            EXPECT_TRUE(!lines.empty() && lines.back().rfind(c.expected, 0) == 0) << c.script << run.out;
        }
        EXPECT_EQ(run.status, 0) << c.script;
    }
    // "quit" with a space after it ends the program as "quit" does, with status 0.
    EXPECT_EQ(runEngine("quit \n").status, 0);
    EXPECT_EQ(runEngine("\tquit\r\n").status, 0);
}

TEST(CommandLoop, SetOptionRepliesAndClamping) {
    // The engine inherits this process's processors: on one alone a second thread is refused.
    const std::string twoThreads =
        usableProcessors() >= 2
            ? "info string set Threads to 2\n"
            : "info string set Threads to 2\ninfo string 1 of 2 threads search: 1 processors available\n";
    struct Case {
        const char* line;
        std::string reply;
    } cases[] = {
        {"setoption name Hash value 64", "info string set Hash to 64MB\n"},
        {"setoption name hash value 64", ""},
        {"setoption name Hash value 0", "info string set Hash to 1MB\n"},
        // The table is the largest power of two within the request: the reply names that size.
        {"setoption name Hash value 3", "info string set Hash to 2MB\n"},
        {"setoption name Hash value 300", "info string set Hash to 256MB\n"},
        {"setoption name Threads value 2", twoThreads},
        {"setoption name Threads value 0", "info string set Threads to 1\n"},
        {"setoption name MoveOverhead value 250", "info string set MoveOverhead to 250\n"},
        {"setoption name MoveOverhead value 99999", "info string set MoveOverhead to 10000\n"},
        {"setoption name MoveOverhead value abc", "info string set MoveOverhead to 0\n"},
        {"setoption name SyzygyProbeDepth value 7", "info string set SyzygyProbeDepth to 7\n"},
        {"setoption name SyzygyProbeDepth value -5", "info string set SyzygyProbeDepth to 0\n"},
        {"setoption name SyzygyPath value <empty>", "info string set SyzygyPath to <empty>\n"},
        {"setoption name MultiPV value 3", "info string set MultiPV to 3\n"},
        {"setoption name MultiPV value 0", "info string set MultiPV to 1\n"},
        {"setoption name MultiPV value 1000", "info string set MultiPV to 256\n"},
        {"setoption name Ponder value true", "info string set Ponder to true\n"},
        {"setoption name Ponder value false", "info string set Ponder to false\n"},
        {"setoption name Ponder value yes", "info string Ponder takes true or false, stays false\n"},
        {"setoption name Clear Hash", "info string hash table and search history cleared\n"},
        {"setoption name SyzygyProbeLimit value 3", "info string set SyzygyProbeLimit to 3\n"},
        {"setoption name SyzygyProbeLimit value 9", "info string set SyzygyProbeLimit to 6\n"},
        {"setoption name SyzygyProbeLimit value -1", "info string set SyzygyProbeLimit to 0\n"},
        {"setoption name UCI_Chess960 value true", "info string set UCI_Chess960 to true\n"},
        {"setoption name UCI_Chess960 value false", "info string set UCI_Chess960 to false\n"},
        {"setoption name UCI_Chess960 value yes", "info string UCI_Chess960 takes true or false, stays false\n"},
        {"setoption name UCI_ShowWDL value true", "info string set UCI_ShowWDL to true\n"},
        {"setoption name UCI_ShowWDL value 1", "info string UCI_ShowWDL takes true or false, stays false\n"},
        {"setoption name Syzygy50MoveRule value false", "info string set Syzygy50MoveRule to false\n"},
        {"setoption name Syzygy50MoveRule value off", "info string Syzygy50MoveRule takes true or false, stays true\n"},
        {"setoption name UCI_AnalyseMode value true", "info string set UCI_AnalyseMode to true\n"},
        {"setoption name UCI_AnalyseMode value maybe",
         "info string UCI_AnalyseMode takes true or false, stays false\n"},
        {"setoption name Debug Log File value <empty>", "info string set Debug Log File to <empty>\n"},
        // Nothing after "value" is not a whole number either.
        {"setoption name UCI_Elo value", "info string UCI_Elo takes a whole number from 410 to 2450, stays 1500\n"},
        {"setoption name Skill Level value", "info string Skill Level takes a whole number from 0 to 20, stays 20\n"},
        {"setoption name UCI_Elo value ", "info string UCI_Elo takes a whole number from 410 to 2450, stays 1500\n"},
        {"setoption name Unknown value 1", ""},
    };
    for (const Case& c : cases) {
        EngineRun run = runEngine(std::string(c.line) + "\nquit\n");
        EXPECT_EQ(run.out, c.reply) << c.line << " (exit status " << run.status << ", " << run.milliseconds << " ms)";
    }
}

TEST(CommandLoop, PositionWithMovesThenPrint) {
    // The last move, f7f5, passes a white pawn on e5, so f6 is the en passant square: the star on
    // the board and the f6 in the FEN. The printed FEN stops after the half-move clock, here 0
    // after a pawn move, and has no move number.
    EngineRun run = runEngine("position startpos moves e2e4 d7d5 e4e5 f7f5\nprint\nquit\n");
    const char* expected =
        "  |---|---|---|---|---|---|---|---|\n"
        "8 | r | n | b | q | k | b | n | r |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "7 | p | p | p | . | p | . | p | p |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "6 | . | . | . | . | . | * | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "5 | . | . | . | p | P | p | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "4 | . | . | . | . | . | . | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "3 | . | . | . | . | . | . | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "2 | P | P | P | P | . | P | P | P |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "1 | R | N | B | Q | K | B | N | R |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "    A   B   C   D   E   F   G   H\n"
        "fen: rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0\n";
    EXPECT_EQ(run.out, expected);
}

TEST(CommandLoop, PrintShowsCheckers) {
    // With the pawn gone from f7 to f6, the queen on h5 looks through g6 and f7 at the king on e8.
    // The checkers line then comes after everything else that print writes.
    EngineRun run = runEngine("position startpos moves e2e4 f7f6 d1h5\nprint\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "checkers: h5");
}

// Gives the FEN that print shows after the given input, without its "fen: " label. The input may
// be several lines, as in the Chess960 cases, which put setoption commands before the position.
std::string fenAfter(const std::string& positionLine) {
    EngineRun run = runEngine(positionLine + "\nprint\nquit\n");
    // Replies to setoption come before the board, so the label is searched for instead of a fixed
    // line number.
    for (const std::string& line : outputLines(run.out))
        if (line.rfind("fen: ", 0) == 0) return line.substr(5);
    // Without a FEN the whole output is returned: the comparison then fails and shows what the
    // engine did say.
    return run.out;
}

TEST(CommandLoop, PositionMoveListRules) {
    struct Case {
        const char* line;
        const char* fen;
    } cases[] = {
        // A move that is not a move of the position is skipped; the rest are played.
        {"position startpos moves e2e4 e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0"},
        // Promotion letters are lower case only.
        {"position fen 8/4P3/8/8/8/8/8/k6K w - - 0 1 moves e7e8Q", "8/4P3/8/8/8/8/8/k6K w - - 0"},
        {"position fen 8/4P3/8/8/8/8/8/k6K w - - 0 1 moves e7e8n", "4N3/8/8/8/8/8/8/k6K b - - 0"},
        {"position startpos moves", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0"},
        {"position startpos moves g1f3 g8f6 f3g1 f6g8", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4"},
        // A pseudo-legal move that leaves the king in check is not played.
        {"position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves e1d2 e1e2", "4k3/8/8/8/8/8/4K3/8 b - - 0"},
        {"position fen 4k3/8/8/8/8/8/3r4/R3K3 w Q - 0 1 moves e1d1", "4k3/8/8/8/8/8/3r4/R3K3 w Q - 0"},
        // A four-field FEN, as test suites send it.
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K -", "4k3/8/8/8/8/8/8/4K2R w K - 0"},
    };
    // A skipped move leaves the same side to move. In the case with the rook on e2, e1d2 would
    // step onto a square the rook attacks, so White is still to move and e1e2 takes the rook. The
    // four knight moves return to the starting position, but the half-move clock shows 4, which
    // proves they were played.
    for (const Case& c : cases) EXPECT_EQ(fenAfter(c.line), c.fen) << c.line;
}

TEST(CommandLoop, Chess960CastlesAreTheKingOntoItsRook) {
    const std::string on = "setoption name UCI_Chess960 value true\n";
    const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
    struct Case {
        std::string script;
        const char* fen;
    } cases[] = {
        {on + "position fen 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w BGbg - 0 1 moves e1g1 e8b8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 2"},
        {on + italian + "e1h1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5"},
        {on + italian + "e1g1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4"},
        {italian + "e1h1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4"},
        {italian + "e1g1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5"},
        // Switched back off, the next position reads and writes standard chess again.
        {on + "setoption name UCI_Chess960 value false\n" + italian + "e1g1",
         "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(fenAfter(c.script), c.fen) << c.script;

    // Switched on after the position, the option applies to that position at once: e1h1 is the
    // castle, and e1g1 no move at all.
    EngineRun late = runEngine("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n" + on +
                               "go depth 2 searchmoves e1h1 e1g1\n#wait bestmove\nquit\n");
    EXPECT_EQ(outputLines(late.out).back(), "bestmove e1h1") << late.out;

    // The only mate is the castle that moves just the rook, h1 to f1: written (and named among
    // searchmoves) as g1h1.
    EngineRun run = runEngine(on +
                              "position fen 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1\ngo depth 3 searchmoves g1g2 "
                              "g1h1\nisready\n#wait readyok\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2], "bestmove g1h1") << run.out;
    EXPECT_NE(lines[lines.size() - 3].find(" pv g1h1"), std::string::npos) << run.out;

    // So in the lines of several best moves, and inside a line as well as first.
    run = runEngine(on +
                    "setoption name MultiPV value 2\nposition fen 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1\n"
                    "go depth 3 searchmoves g1g2 g1h1\nisready\n#wait readyok\n"
                    "position fen 4rkr1/4p1p1/8/8/8/8/8/6KR b H - 0 1\ngo depth 4\nisready\n#wait readyok\nquit\n");
    lines = outputLines(run.out);
    int castles = 0;
    for (const std::string& line : lines) {
        if (line.find(" pv ") == std::string::npos) continue;
        EXPECT_EQ(line.find("g1g1"), std::string::npos) << line;
        castles += line.find(" pv g1h1") != std::string::npos || line.find(" g1h1 ") != std::string::npos;
    }
    EXPECT_GT(castles, 0) << run.out;
}

// Resident memory of a running program, in megabytes: from /proc, or its working set on Windows.
long residentMegabytes(const ChildProcess& child) {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(child.process, &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.WorkingSetSize >> 20);
#else
    std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
    // The file is read word by word. The word after the label "VmRSS:" is a count of kilobytes, so
    // 262144 gives 256.
    for (std::string word; status >> word;)
        if (word == "VmRSS:" && status >> word) return std::stol(word) / 1024;
    return -1;
#endif
}

// A new or cleared table is in memory before the next search starts: left to the search, every
// first touch of a page faults in the middle of it, and the first searches of a game with a
// large table crawl and overrun their time.
TEST(CommandLoop, HashTableIsInMemoryBeforeTheSearch) {
#ifdef VELLORIC_EMULATED
    GTEST_SKIP() << "qemu-user takes no memory advice, so pages are not made real in advance";
#endif
    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
    // The first command makes the table, the other two clear it, and after each the memory must be
    // resident. The readyok shows that the command before it is finished, so the measurement does
    // not come too early. At least 256 is expected because the table alone takes that much.
    for (const char* command : {"setoption name Hash value 256", "ucinewgame", "setoption name Clear Hash"}) {
        sendLine(engine, command);
        sendLine(engine, "isready");
        ASSERT_NE(awaitLine(engine, "readyok", 30000), "") << command;
        EXPECT_GE(residentMegabytes(engine.process), 256) << command;
    }
    sendLine(engine, "position startpos");
    const double start = getRealTime();
    sendLine(engine, "go movetime 100");
    EXPECT_NE(awaitLine(engine, "bestmove ", 5000), "");
    // The search may take its 100 ms and 150 ms more for starting, stopping and the pipe. The
    // clock starts before the command is sent, so a delay at the start of the search counts.
    EXPECT_LT(getRealTime() - start, 100 + 150);
    EXPECT_EQ(endEngine(engine), 0);
}

TEST(CommandLoop, BadFenKeepsThePreviousPosition) {
    const char* bad[] = {
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
        "position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
        "position fen",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
    };
    for (const char* line : bad) {
        EngineRun run = runEngine(std::string("position startpos moves e2e4\n") + line + "\nprint\nquit\n");
        std::vector<std::string> lines = outputLines(run.out);
        ASSERT_FALSE(lines.empty()) << line;
        EXPECT_EQ(lines.front().rfind("info string ", 0), 0u) << line;
        EXPECT_EQ(lines.back(), "fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0") << line;
    }
}

TEST(CommandLoop, VeryLongMoveListIsReadWhole) {
    std::string line = "position startpos moves";
    // Each round adds 20 characters and brings the knights home, so 2000 rounds make about 40,000
    // characters without changing the board. The e2e4 at the very end shows in the FEN only if the
    // line was read to its end.
    for (int i = 0; i < 2000; i++) line += " g1f3 g8f6 f3g1 f6g8";
    line += " e2e4";
    EXPECT_GT(line.size(), 8192u);
    EXPECT_EQ(fenAfter(line), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0");
}

TEST(CommandLoop, PerftCommand) {
    // Depths 1 to 3 give the known counts from the starting position. A missing, negative or
    // unreadable depth counts as 0, where the position itself is the one node.
    EngineRun run = runEngine("perft 1\nperft 2\nperft 3\nperft\nperft -2\nperft x\nquit\n");
    EXPECT_EQ(run.out, "20\n400\n8902\n1\n1\n1\n");
}

// Debug Log File: the conversation from the line after the setoption on, in order, each line
// with its time and direction; an empty value closes the log.
TEST(DebugLogFile, SessionWrittenInOrderWithBothDirections) {
    const ScratchDir dir("session");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/session.log";
    EngineRun run = runEngine(std::string("setoption name Debug Log File value ") + path +
                              "\nisready\nposition startpos moves e2e4\ngo depth 2\n#wait bestmove\n"
                              "setoption name Debug Log File value <empty>\nisready\nquit\n");
    std::ifstream in(path);
    std::vector<std::string> logged;
    for (std::string line; std::getline(in, line);) {
        ASSERT_GT(line.size(), 24u) << line;
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[19], '.');
        logged.push_back(line.substr(24));
    }
    in.close();
    const std::vector<std::string> out = outputLines(run.out);
    // Everything written from the reply to the setoption up to the closing one, then the lines read.
    ASSERT_GE(out.size(), 6u) << run.out;
    std::vector<std::string> expected = {"out " + out[0], "in  isready", "out readyok",
                                         "in  position startpos moves e2e4", "in  go depth 2"};
    for (std::size_t i = 2; i + 2 < out.size(); i++) expected.push_back("out " + out[i]);
    expected.push_back("in  setoption name Debug Log File value <empty>");
    EXPECT_EQ(out[0], std::string("info string set Debug Log File to ") + path);
    EXPECT_EQ(out[out.size() - 3].rfind("bestmove ", 0), 0u) << run.out;
    EXPECT_EQ(logged, expected) << run.out;
}

// A log that cannot be opened: one info string, no log, and the engine plays on.
TEST(DebugLogFile, UnopenablePathAnsweredAndSurvived) {
    EngineRun run = runEngine(
        "setoption name Debug Log File value /nonexistent-folder/velloric.log\nisready\n"
        "position startpos\ngo depth 3\n#wait bestmove\nquit\n");
    const std::vector<std::string> out = outputLines(run.out);
    ASSERT_GE(out.size(), 3u) << run.out;
    EXPECT_EQ(out[0].rfind("info string Debug Log File: cannot open /nonexistent-folder/velloric.log (", 0), 0u)
        << run.out;
    EXPECT_EQ(out[1], "readyok");
    EXPECT_EQ(out.back().rfind("bestmove ", 0), 0u) << run.out;
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/velloric.log"));
}

#ifndef _WIN32
// A log is a regular file or a device: a pipe, which would block the engine until something reads
// it, is refused at once with the line of a path that cannot be opened; /dev/null is taken.
TEST(DebugLogFile, APipeIsRefusedWithoutBlockingAndADeviceIsTaken) {
    const ScratchDir dir("pipe_log");
    ASSERT_FALSE(dir.path.empty());
    const std::string pipe = dir.path + "/pipe.log";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const EngineRun refused =
        runEngine("setoption name Debug Log File value " + pipe + "\nisready\nquit\n", "", VELLORIC_BINARY, 10000);
    const std::vector<std::string> out = outputLines(refused.out);
    ASSERT_EQ(out.size(), 2u) << refused.out;
    EXPECT_EQ(out[0].rfind("info string Debug Log File: cannot open " + pipe + " (", 0), 0u) << out[0];
    EXPECT_EQ(out[1], "readyok");
    const EngineRun taken = runEngine("setoption name Debug Log File value /dev/null\nisready\nquit\n");
    EXPECT_EQ(taken.out, "info string set Debug Log File to /dev/null\nreadyok\n");
}

// A log whose writes fail (a full disk) is closed at the first failure, with one line, and the
// engine plays on.
TEST(DebugLogFile, AFailedWriteClosesTheLogWithOneLine) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const EngineRun run = runEngine(
        "setoption name Debug Log File value /dev/full\nisready\nposition startpos\n"
        "go depth 3\n#wait bestmove\nisready\nquit\n");
    const std::vector<std::string> out = outputLines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out;
    EXPECT_EQ(out[0], "info string set Debug Log File to /dev/full");
    EXPECT_EQ(out[1],
              "info string Debug Log File: cannot write /dev/full (No space left on device); the log is closed");
    EXPECT_EQ(out[2], "readyok");
    int mentions = 0;
    for (const std::string& line : out) mentions += line.find("Debug Log File") != std::string::npos;
    EXPECT_EQ(mentions, 2) << run.out;
    EXPECT_EQ(out[out.size() - 2].rfind("bestmove ", 0), 0u) << run.out;
    EXPECT_EQ(out.back(), "readyok");
    EXPECT_EQ(run.status, 0);
}
#endif

}  // namespace
