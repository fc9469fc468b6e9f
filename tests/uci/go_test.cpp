// Searches started through the program: the launcher, stop, isready and bestmove.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "eval/nnue/network_bytes.h"
#include "helpers.h"
#include "platform/cpu.h"
#include "scratch_dir.h"
#include "search/search_values.h"
#include "search/stop_rule.h"
#include "search/time_management.h"
#include "uci/engine.h"
#include "uci/engine_process.h"
#include "uci/launcher.h"

namespace {

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Gives the first match, or -1 when there is none, so that two results can be compared to check
// the order of lines.
int indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); i++)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

TEST(Go, DepthOneGivesOneInfoLineAndALegalMove) {
    EngineRun run = runEngine("go depth 1\nisready\n#wait readyok\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].rfind("info depth 1 seldepth ", 0), 0u) << lines[0];
    const std::vector<std::string> legal = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                            "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                            "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    // The text after the nine characters of "bestmove " must be a legal move and nothing else; a
    // further word on the line would fail the search in the list.
    ASSERT_EQ(lines[1].rfind("bestmove ", 0), 0u);
    EXPECT_NE(std::find(legal.begin(), legal.end(), lines[1].substr(9)), legal.end()) << lines[1];
    EXPECT_EQ(lines[2], "readyok");
}

TEST(Go, IsReadyDuringALimitedSearchComesAfterBestmove) {
    EngineRun run = runEngine("position startpos moves e2e4 e7e5\ngo depth 6\nisready\n#wait readyok\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    int best = indexOf(lines, "bestmove "), ready = indexOf(lines, "readyok");
    ASSERT_GE(best, 0) << run.out;
    // Nothing may come between the two lines: "readyok" is held back until the search has
    // answered, then follows directly.
    EXPECT_EQ(ready, best + 1) << run.out;
    EXPECT_EQ(countPrefix(lines, "info depth "), 6);
}

TEST(Go, InfiniteSearchAnswersIsReadyAndStops) {
    // Each "#wait" looks only at output after the line that satisfied the one before, so the
    // second one needs a new "readyok" and cannot be met by the first.
    EngineRun run = runEngine("go infinite\nisready\n#wait readyok\nstop\nisready\n#wait readyok\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    int first = indexOf(lines, "readyok"), best = indexOf(lines, "bestmove ");
    ASSERT_GE(first, 0) << run.out;
    // As first is at least 0 here, this also fails when there is no "bestmove" and best is -1.
    ASSERT_GT(best, first) << run.out;
    EXPECT_EQ(lines.back(), "readyok");
    EXPECT_EQ(countPrefix(lines, "bestmove "), 1);
}

TEST(Go, MoveTimeIsKept) {
    EngineRun run = runEngine("go movetime 300\nisready\n#wait readyok\nquit\n");
    EXPECT_EQ(countPrefix(outputLines(run.out), "bestmove "), 1);
    // The time covers the whole run, from before the process starts until it has exited, so the
    // bound is far above the 300 ms of the search.
    EXPECT_LT(run.milliseconds, 3000) << "go movetime 300 took " << run.milliseconds << " ms";
}

TEST(Go, QuitDuringSearchExitsAtOnce) {
    // Waiting for a depth 2 line makes sure that the search is under way when "quit" arrives.
    EngineRun run = runEngine("go infinite\n#wait info depth 2\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(countPrefix(outputLines(run.out), "bestmove "), 0);
}

TEST(Go, ClockParametersForBothColours) {
    const char* scripts[] = {
        "go wtime 2000 btime 2000 winc 20 binc 20 movestogo 10\nisready\n#wait readyok\nquit\n",
        "position startpos moves e2e4\ngo wtime 2000 btime 1500 winc 20 binc 20\nisready\n#wait readyok\nquit\n",
        "position startpos moves e2e4\ngo wtime 5000\nisready\n#wait readyok\nquit\n",  // black's clock absent
        "go wtime -50 btime -50\nisready\n#wait readyok\nquit\n",                       // overdrawn clocks
        "go btime\nisready\n#wait readyok\nquit\n",                                     // keyword without value
    };
    for (const char* script : scripts) {
        EngineRun run = runEngine(script);
        std::vector<std::string> lines = outputLines(run.out);
        EXPECT_EQ(countPrefix(lines, "bestmove "), 1) << script << run.out;
        EXPECT_EQ(lines.back(), "readyok") << script;
        EXPECT_LT(run.milliseconds, 5000) << script;
    }
}

// Each side's own clock and increment make the budget, whichever side the larger ones belong to.
TEST(Go, BudgetComesFromTheClockOfTheSideToMove) {
    struct Case {
        const char* moves;
        const char* go;
    } cases[] = {
        {"e2e4", "go wtime 60000 btime 2000 winc 0 binc 3000"},  // black to move
        {"", "go wtime 2000 btime 60000 winc 3000 binc 0"},
    };
    SearchSettings settings;
    settings.MoveOverhead = 100;
    for (const Case& c : cases) {
        Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        ASSERT_TRUE(playMoves(board, c.moves));
        const Limits limits = parseGoLimits(c.go, board, 0);
        EXPECT_EQ(limits.timeLeft, 2000) << c.go;
        EXPECT_EQ(limits.increment, 3000) << c.go;
        SearchInfo info{};
        info.modes = limitModes(limits);
        initializeTimeManagment(info, limits, settings);
        // x = 2000 + 23 * 3000: a target of 0.52 x / 25, the others capped by the clock.
        EXPECT_NEAR(info.targetTime, 1476.8, 1e-6) << c.go;
        EXPECT_NEAR(info.targetCap, 1900, 1e-6) << c.go;
        EXPECT_NEAR(info.hardLimit, 1900, 1e-6) << c.go;
    }
}

// What a "go" line says decides how its search ends: by depth, by move time, by the clock of the
// side to move (a clock game), or only on a command.
TEST(Go, LineDecidesHowTheSearchEnds) {
    const struct {
        const char* go;
        bool byDepth, byMoveTime, selfManaged, waits;
    } cases[] = {
        {"go", false, false, true, false},  // a clock game without a clock
        {"go wtime 1000 btime 1000", false, false, true, false},
        {"go depth 5", true, false, false, false},
        {"go depth 5 wtime 1000", true, false, false, false},
        {"go movetime 300", false, true, false, false},
        {"go infinite", false, false, false, true},
        {"go infinite wtime 1000", false, false, false, true},
        {"go ponder wtime 1000", false, false, true, true},  // on the clock from "ponderhit"
        {"go nodes 1000", false, false, false, false},
        {"go nodes 1000 wtime 1000", false, false, true, false},
        {"go nodes 1000 btime 1000", false, false, false, false},  // black's clock, white to move
        {"go mate 3", false, false, false, true},
    };
    const Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const auto& c : cases) {
        const Limits limits = parseGoLimits(c.go, board, 0);
        const LimitModes modes = limitModes(limits);
        EXPECT_EQ(modes.byDepth, c.byDepth) << c.go;
        EXPECT_EQ(modes.byMoveTime, c.byMoveTime) << c.go;
        EXPECT_EQ(modes.selfManaged, c.selfManaged) << c.go;
        EXPECT_EQ(answerWaits(limits, 0), c.waits) << c.go;
    }
}

TEST(Go, NoLegalMoveAnswersNullMove) {
    const char* positions[] = {
        "position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                 // stalemate
    };
    for (const char* position : positions) {
        EngineRun run = runEngine(std::string(position) + "\ngo depth 3\nisready\n#wait readyok\nquit\n");
        std::vector<std::string> lines = outputLines(run.out);
        EXPECT_EQ(indexOf(lines, "bestmove 0000") + 2, static_cast<int>(lines.size())) << run.out;
    }
}

TEST(Go, CommandsDuringASearchEndItFirst) {
    EngineRun run = runEngine("go infinite\nposition startpos moves e2e4\ngo depth 2\nisready\n#wait readyok\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    // One answer belongs to the infinite search, which "position" ends, and the other to the
    // search to depth 2.
    EXPECT_EQ(countPrefix(lines, "bestmove "), 2) << run.out;
    EXPECT_EQ(lines.back(), "readyok");
}

TEST(Go, ThreadedSearchStopsCleanly) {
    EngineRun run = runEngine(
        "setoption name Threads value 4\ngo infinite\nisready\n#wait readyok\nstop\ngo depth 5\nisready\n#wait "
        "readyok\nquit\n");
    std::vector<std::string> lines = outputLines(run.out);
    EXPECT_EQ(countPrefix(lines, "bestmove "), 2) << run.out;
    EXPECT_EQ(lines.back(), "readyok");
}

TEST(Bench, FiftyPositionsAndTheSummary) {
    EngineRun run = runEngine("", "bench 4");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines = outputLines(run.out);
    int headers = 0;
    for (const std::string& line : lines) {
        if (line.rfind("Position #", 0) == 0) {
            // The counter goes up inside the expected text, so the headers must be numbered from 1
            // without gaps: the third has to begin "Position #3: ".
            EXPECT_EQ(line.rfind("Position #" + std::to_string(++headers) + ": ", 0), 0u);
        }
    }
    EXPECT_EQ(headers, 50);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "------------------------");
    EXPECT_EQ(lines[lines.size() - 3].rfind("Time  : ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Nodes : ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 1].rfind("NPS   : ", 0), 0u);
}

// bench/signature's node counts by depth, of one kind of line: "depth nodes" (kind "", what
// "bench" gives with the default evaluation), "hce depth nodes" (the hand-made evaluation) or
// "nnue depth nodes" (the built-in network).
std::map<int, uint64_t> recordedSignature(const std::string& kind = "") {
    std::map<int, uint64_t> counts;
    std::ifstream in(VELLORIC_SOURCE_DIR "/bench/signature");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string tag;
        if (!kind.empty() && !(words >> tag && tag == kind)) continue;
        int depth = 0;
        uint64_t nodes = 0;
        if (words >> depth >> nodes) counts[depth] = nodes;
    }
    return counts;
}

// The programs of this build that run on this processor: the avx2 and bmi2 ones where they were
// built and the processor has their instructions.
std::vector<const char*> runnablePrograms() {
    const ProcessorFeatures present = detectProcessorFeatures();
    std::vector<const char*> programs = {VELLORIC_BINARY, VELLORIC_POPCNT_BINARY};
    if (*VELLORIC_AVX2_BINARY && present.popcnt && present.avx2) programs.push_back(VELLORIC_AVX2_BINARY);
    if (*VELLORIC_BMI2_BINARY && present.bmi2) programs.push_back(VELLORIC_BMI2_BINARY);
    return programs;
}

// The single-threaded node count of a fixed benchmark is the engine's signature: it changes only
// with an intended change of search behaviour, and every program must agree on it. The plain
// lines are the default evaluation's, the hand-made one's or the network's as USE_NNUE_DEFAULT
// says. The suite runs the shallow recorded depth; the OpenBench check runs the default one.
TEST(Bench, NodeCountIsTheEngineSignature) {
    const std::map<int, uint64_t> signature = recordedSignature();
    ASSERT_EQ(signature.count(13), 1u) << "bench/signature lacks the default depth";
    ASSERT_EQ(signature.count(7), 1u) << "bench/signature lacks depth 7";
    EXPECT_EQ(signature, recordedSignature(USE_NNUE_DEFAULT ? "nnue" : "hce"))
        << "the plain lines are not the default evaluation's";
    for (const char* binary : runnablePrograms()) {
        std::vector<std::string> lines = outputLines(runEngine("", "bench 7 1 16", binary).out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Nodes : " + std::to_string(signature.at(7))) << binary;
    }
}

// "bench" in a session searches with the evaluation Use NNUE chooses: each program gives the
// default signature, then the hand-made one, the network's, and the hand-made one again.
TEST(Bench, SessionGivesTheSignatureOfEachEvaluation) {
    const std::map<int, uint64_t> plain = recordedSignature(), handMade = recordedSignature("hce"),
                                  network = recordedSignature("nnue");
    for (const auto* counts : {&plain, &handMade, &network}) {
        ASSERT_EQ(counts->count(7), 1u) << "bench/signature lacks a depth 7 line";
        ASSERT_EQ(counts->count(13), 1u) << "bench/signature lacks a depth 13 line";
    }
    EXPECT_NE(handMade.at(7), network.at(7)) << "the two evaluations cannot be told apart";
    const std::string script =
        "bench 7\nsetoption name Use NNUE value false\nbench 7\nsetoption name Use NNUE value true\nbench 7\n"
        "setoption name Use NNUE value false\nbench 7\nquit\n";
    for (const char* binary : runnablePrograms()) {
        std::vector<std::string> nodes;
        for (const std::string& line : outputLines(runEngine(script, "", binary).out))
            if (line.rfind("Nodes : ", 0) == 0) nodes.push_back(line.substr(8));
        const std::vector<std::string> expected = {std::to_string(plain.at(7)), std::to_string(handMade.at(7)),
                                                   std::to_string(network.at(7)), std::to_string(handMade.at(7))};
        EXPECT_EQ(nodes, expected) << binary;
    }
}

// The tuning options move the network's search only: with every tunable value away from its
// default the hand-made evaluation still gives its signature and the network does not; set back
// to the defaults, the network gives its own again. Each value moves by a step or two, within
// its range, so that every one of them is read by a search that still plays chess.
TEST(Bench, TuningValuesMoveOnlyTheNetworksSearch) {
    const std::map<int, uint64_t> handMade = recordedSignature("hce"), network = recordedSignature("nnue");
    ASSERT_EQ(handMade.count(7), 1u);
    ASSERT_EQ(network.count(7), 1u);
    std::string moved, back;
    for (const SearchValueEntry& entry : SearchValueTable) {
        const int step = std::max(1, static_cast<int>(2 * entry.step));
        const int value = entry.network + step <= entry.max ? entry.network + step : entry.network - step;
        moved += "setoption name " + std::string(entry.name) + " value " + std::to_string(value) + "\n";
        back += "setoption name " + std::string(entry.name) + " value " + std::to_string(entry.network) + "\n";
    }
    const std::string script = moved +
                               "setoption name Use NNUE value false\nbench 7\nsetoption name Use NNUE value true\n"
                               "bench 7\n" +
                               back + "bench 7\nquit\n";
    std::vector<std::string> nodes;
    for (const std::string& line : outputLines(runEngine(script).out))
        if (line.rfind("Nodes : ", 0) == 0) nodes.push_back(line.substr(8));
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], std::to_string(handMade.at(7)));
    EXPECT_NE(nodes[1], std::to_string(network.at(7)));
    EXPECT_EQ(nodes[2], std::to_string(network.at(7)));
}

// With Use NNUE the search's static evaluation is the network's: a network whose output is a
// constant 500 centipawns for the side to move scores every root move -500 at depth 1 (each
// reply stands pat at 500). EvalFile loads it; with Use NNUE false the hand-made evaluation
// decides, and a session that leaves Use NNUE alone scores as its default says.
TEST(Search, UseNnueSearchesWithTheNetwork) {
    ScratchDir dir("constant_network");
    NetworkLayout layout = randomNetwork(32, NNUE_SCRELU, 9);
    std::fill(layout.w2.begin(), layout.w2.end(), 0);
    layout.b2 = {20400};  // 20400 * 400 / (255 * 64) = 500
    const std::vector<uint8_t> bytes = networkBytes(layout);
    const std::string path = dir.path + "/constant.vlnn";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    auto lastScore = [&](const std::string& options) {
        const std::string script = "setoption name EvalFile value " + path + "\n" + options +
                                   "position startpos\ngo depth 1\n#wait bestmove\nquit\n";
        std::string score;
        for (const std::string& line : outputLines(runEngine(script).out))
            if (const std::size_t at = line.find(" score "); at != std::string::npos)
                score = line.substr(at + 7, line.find(' ', line.find(' ', at + 7) + 1) - at - 7);
        return score;
    };
    EXPECT_EQ(lastScore("setoption name Use NNUE value true\n"), "cp -500");
    const std::string handMade = lastScore("setoption name Use NNUE value false\n");
    EXPECT_NE(handMade, "");
    EXPECT_NE(handMade, "cp -500");
    EXPECT_EQ(lastScore(""), USE_NNUE_DEFAULT ? "cp -500" : handMade);
}

// Whether a line of the manual speaks of the benchmark: the word "bench" or "signature" in it.
bool namesTheBench(const std::string& line) {
    // "signature" counts even inside a longer word, while "bench" must stand alone:
    // "bench/signature" and "run bench 7" qualify, "benchmark" does not.
    if (line.find("signature") != std::string::npos) return true;
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // may hold for non-ASCII text.
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t at = line.find("bench"); at != std::string::npos; at = line.find("bench", at + 1)) {
        const bool startsWord = at == 0 || !isWordChar(line[at - 1]);
        const bool endsWord = at + 5 == line.size() || !isWordChar(line[at + 5]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Whether text is a node count as the manual writes one: four digits or more, or groups of three
// digits after commas ("6,110,046").
bool isWrittenCount(const std::string& text) {
    std::vector<std::string> groups(1);
    for (const char c : text) {
        if (c == ',')
            groups.emplace_back();
        else
            groups.back() += c;
    }
    if (groups.size() == 1) return text.size() >= 4;
    if (groups[0].empty() || groups[0].size() > 3) return false;
    return std::all_of(groups.begin() + 1, groups.end(), [](const std::string& g) { return g.size() == 3; });
}

// The counts a line gives as "N nodes".
std::vector<uint64_t> nodeCountsIn(const std::string& line) {
    std::vector<uint64_t> counts;
    for (std::size_t at = line.find(" nodes"); at != std::string::npos; at = line.find(" nodes", at + 1)) {
        // Walks back from the space before "nodes" over digits and commas, then drops leading
        // commas that belong to the sentence. With no number there, the text is empty and
        // isWrittenCount rejects it.
        std::size_t begin = at;
        while (begin > 0 && (std::isdigit(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == ','))
            begin--;
        while (begin < at && line[begin] == ',') begin++;
        const std::string text = line.substr(begin, at - begin);
        if (!isWrittenCount(text)) continue;
        std::string digits = text;
        // std::stoull stops at the first comma and would read "6,110,046" as 6.
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        counts.push_back(std::stoull(digits));
    }
    return counts;
}

// The manual states the signature where it speaks of the benchmark: each node count that the
// README and the pages of docs/ that speak of the bench give there ("6,110,046 nodes" or "6110046
// nodes" on a line that names the bench or the signature) is one of the recorded ones, and each
// count of the hand-made evaluation, which no new network moves, is stated.
TEST(Bench, ManualStatesTheRecordedSignature) {
    const std::map<int, uint64_t> handMade = recordedSignature("hce");
    ASSERT_FALSE(handMade.empty());
    std::vector<uint64_t> recorded;
    for (const char* kind : {"", "hce", "nnue"})
        for (const auto& [depth, nodes] : recordedSignature(kind)) recorded.push_back(nodes);
    std::map<uint64_t, int> stated;
    for (const char* page : {"README.md", "docs/benchmarks.md", "docs/options.md"}) {
        std::ifstream in(std::string(VELLORIC_SOURCE_DIR "/") + page);
        ASSERT_TRUE(in) << "no " << page;
        for (std::string line; std::getline(in, line);) {
            if (!namesTheBench(line)) continue;
            for (const uint64_t nodes : nodeCountsIn(line)) {
                EXPECT_NE(std::find(recorded.begin(), recorded.end(), nodes), recorded.end())
                    << page << " gives " << nodes << " nodes, not a recorded count: " << line;
                stated[nodes]++;
            }
        }
    }
    for (const auto& [depth, nodes] : handMade)
        EXPECT_GT(stated[nodes], 0) << "the manual never states the hand-made depth " << depth;
}

}  // namespace
