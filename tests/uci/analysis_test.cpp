// What analysis GUIs and tournament managers use beyond the core protocol, through the program:
// several lines, pondering, the node, mate and move limits of "go", and the extra options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "helpers.h"
#include "uci/engine_output.h"
#include "uci/engine_process.h"
#include "uci/engine_session.h"

namespace {

const char* const MIDDLEGAME = "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10";
// 1. Nf6+ gxf6 2. Bxf7#.
const char* const MATE_IN_TWO = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10";

// The score of an info line on one scale: mates beyond every centipawn score.
int scoreOf(const std::string& line) {
    std::istringstream in(line.substr(line.find(" score ") + 7));
    std::string kind;
    int n = 0;
    in >> kind >> n;
    if (kind == "cp") return n;
    return n > 0 ? 100000 - n : -100000 - n;
}

std::vector<std::string> pvOf(const std::string& line) {
    std::vector<std::string> moves;
    const std::size_t at = line.find(" pv ");
    if (at == std::string::npos) return moves;
    std::istringstream in(line.substr(at + 4));
    for (std::string move; in >> move;) moves.push_back(move);
    return moves;
}

std::string syzygyFolder() {
    const char* env = std::getenv("VELLORIC_SYZYGY");
    return env ? env : std::string(VELLORIC_SOURCE_DIR) + "/../shared/syzygy";
}

TEST(MultiPV, ThreeLinesPerDepthWithDistinctMovesBestFirst) {
    for (const char* threads : {"1", "3"}) {
        EngineRun run = runEngine(std::string("setoption name Threads value ") + threads +
                                  "\nsetoption name MultiPV value 3\nposition fen " + MIDDLEGAME +
                                  "\ngo depth 7\n#wait bestmove\nquit\n");
        const std::set<std::string> legal = legalMoves(MIDDLEGAME);
        const std::vector<std::string> infos = linesStarting(run.out, "info depth ");
        ASSERT_EQ(infos.size(), 21u) << run.out;
        for (int depth = 1; depth <= 7; depth++) {
            std::set<std::string> firsts;
            for (int k = 1; k <= 3; k++) {
                const std::string& line = infos[3 * (depth - 1) + k - 1];
                EXPECT_EQ(field(line, "depth"), depth) << line;
                const std::string start = "info depth " + std::to_string(depth) + " seldepth " +
                                          std::to_string(field(line, "seldepth")) + " multipv " + std::to_string(k) +
                                          " score ";
                EXPECT_EQ(line.rfind(start, 0), 0u) << line;
                const std::vector<std::string> pv = pvOf(line);
                ASSERT_FALSE(pv.empty()) << line;
                EXPECT_TRUE(legal.count(pv[0])) << line;
                firsts.insert(pv[0]);
                if (k > 1) {
                    EXPECT_LE(scoreOf(line), scoreOf(infos[3 * (depth - 1) + k - 2])) << run.out;
                }
            }
            EXPECT_EQ(firsts.size(), 3u) << "depth " << depth << "\n" << run.out;
        }
        EXPECT_EQ(bestmoveOf(run.out), "bestmove " + pvOf(infos[18])[0]) << run.out;
    }
}

TEST(MultiPV, MoreLinesThanLegalMovesGivesOneLinePerMove) {
    const char* fen = "k7/8/8/8/8/8/8/K7 w - - 0 1";  // three king moves
    EngineRun run = runEngine(std::string("setoption name MultiPV value 10\nposition fen ") + fen +
                              "\ngo depth 4\n#wait bestmove\nquit\n");
    const std::vector<std::string> infos = linesStarting(run.out, "info depth 4 ");
    ASSERT_EQ(infos.size(), 3u) << run.out;
    std::set<std::string> firsts;
    for (const std::string& line : infos) firsts.insert(pvOf(line).at(0));
    EXPECT_EQ(firsts, legalMoves(fen));
}

// With one line, the search and its output are those of an engine without the option.
TEST(MultiPV, OneLineLeavesTheOutputAsItWas) {
    const std::string search = "position fen " + std::string(MIDDLEGAME) + "\ngo depth 9\n#wait bestmove\nquit\n";
    EngineRun plain = runEngine(search);
    EngineRun reset = runEngine("setoption name MultiPV value 4\nsetoption name MultiPV value 1\n" + search);
    EXPECT_EQ(plain.out.find("multipv"), std::string::npos) << plain.out;
    const std::string replies = "info string set MultiPV to 4 \ninfo string set MultiPV to 1 \n";
    EXPECT_EQ(withoutTimes(reset.out), replies + withoutTimes(plain.out));
}

TEST(Ponder, PonderhitGoesOnUnderTheClockAndStopAnswersAtOnce) {
    // Pondering: "isready" is answered at once, and nothing else comes before "ponderhit".
    EngineRun hit = runEngine(
        "setoption name Ponder value true\nposition startpos moves e2e4\n"
        "go ponder wtime 1000 btime 1000\n#sleep 400\nisready\n#wait readyok\n"
        "ponderhit\n#wait bestmove\nquit\n");
    std::vector<std::string> lines = outputLines(hit.out);
    const auto ready = std::find(lines.begin(), lines.end(), "readyok");
    ASSERT_NE(ready, lines.end()) << hit.out;
    EXPECT_EQ(std::count_if(lines.begin(), ready, [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }), 0)
        << hit.out;
    EXPECT_EQ(linesStarting(hit.out, "bestmove ").size(), 1u) << hit.out;
    // Within a second's clock after "ponderhit", start-up included.
    EXPECT_LT(hit.milliseconds, 400 + 1000 + 300) << hit.out;

    EngineRun stopped = runEngine(
        "position startpos\ngo ponder wtime 100000 btime 100000\n#sleep 300\n"
        "stop\n#wait bestmove\nquit\n");
    EXPECT_EQ(linesStarting(stopped.out, "bestmove ").size(), 1u) << stopped.out;
    EXPECT_LT(stopped.milliseconds, 300 + 700) << stopped.out;
}

// A depth limit that pondering has already passed is met the moment "ponderhit" comes: the
// answer follows at once, not after the depth under way, which by then can take seconds.
TEST(Ponder, PonderhitAnswersAtOnceWhenPonderingPassedTheDepth) {
    for (const char* go : {"go ponder depth 3", "go ponder depth 3 wtime 100000 btime 100000"}) {
        EngineSession engine;
        ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
        sendLine(engine, std::string("position fen ") + MIDDLEGAME);
        const double sent = getRealTime();
        sendLine(engine, go);
        // Pondering runs far past the limit meanwhile, and nothing answers before "ponderhit".
        EXPECT_EQ(awaitLine(engine, "bestmove", 1500), "") << go;
        const std::size_t seen = engine.lines.size();
        const double hit = getRealTime();
        sendLine(engine, "ponderhit");
        const std::string answer = awaitLine(engine, "bestmove ", 20000);
        const double took = getRealTime() - hit;
        ASSERT_NE(answer, "") << go;
        EXPECT_LT(took, 300) << go;
        // No depth completes after "ponderhit". A depth line still on its way when it was sent
        // (a slow or loaded machine) says by its time that it was done before, or at most a moment
        // after: one that ends while "ponderhit" is in the pipe cannot be told apart. The depth the
        // limit must not wait for runs for seconds here.
        constexpr double inThePipe = 100;
        for (std::size_t i = seen; i + 1 < engine.lines.size(); i++) {
            const std::string& line = engine.lines[i];
            const std::size_t at = line.find(" time ");
            if (line.find(" pv ") == std::string::npos || at == std::string::npos) continue;
            EXPECT_LT(std::stod(line.substr(at + 6)), hit - sent + inThePipe)
                << go << ": a depth after ponderhit: " << line;
        }
        EXPECT_EQ(endEngine(engine), 0);
    }
}

// The clock starts at "ponderhit": after a second of pondering on a long clock the search
// thinks on for about as long as a search started then would (a target of 1248 ms), not less.
TEST(Ponder, PonderhitStartsTheBudget) {
    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
    sendLine(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6");
    sendLine(engine, "go ponder wtime 60000 btime 60000");
    EXPECT_EQ(awaitLine(engine, "bestmove", 1000), "");
    const double hit = getRealTime();
    sendLine(engine, "ponderhit");
    ASSERT_NE(awaitLine(engine, "bestmove ", 30000), "");
    const double took = getRealTime() - hit;
    EXPECT_GT(took, 1100);
    EXPECT_LT(took, 12000);  // half the hard limit
    EXPECT_EQ(endEngine(engine), 0);
}

// After a long ponder the answer comes no later than an ordinary move on that clock would, and
// never near the hard limit: at once where the pondering already went past the depth that move
// would reach, on the soft target counted from "ponderhit" where it did not.
TEST(Ponder, PonderhitAfterALongPonderTakesAnOrdinaryMovesTime) {
    const struct {
        const char* clock;
        double atLeast, below;  // milliseconds from "ponderhit" to "bestmove"
    } cases[] = {
        {"wtime 1000 btime 1000 winc 20 binc 20", 0, 300},  // target 30 ms, hard limit 584
        // Target 218 ms, hard limit 4184: the pondering went deeper than that move would, so the
        // answer comes at once, not on the target.
        {"wtime 10000 btime 10000 winc 20 binc 20", 0, 150},
        {"wtime 180000 btime 180000", 3400, 7500},  // target 3744 ms, hard limit 72000
    };
    for (const auto& c : cases) {
        EngineSession engine;
        ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
        sendLine(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6");
        sendLine(engine, std::string("go ponder ") + c.clock);
        EXPECT_EQ(awaitLine(engine, "bestmove", 3000), "") << c.clock;
        const double hit = getRealTime();
        sendLine(engine, "ponderhit");
        ASSERT_NE(awaitLine(engine, "bestmove ", 60000), "") << c.clock;
        const double took = getRealTime() - hit;
        if (c.atLeast > 0) {
            EXPECT_GT(took, c.atLeast) << c.clock;
        }
        EXPECT_LT(took, c.below) << c.clock;
        EXPECT_EQ(endEngine(engine), 0);
    }
}

TEST(Ponder, BestmoveNamesALegalReplyOnlyWhenTheOptionIsOn) {
    for (const char* fen : {MIDDLEGAME, "8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 3 54"}) {
        EngineRun run = runEngine("setoption name Ponder value true\nposition fen " + std::string(fen) +
                                  "\ngo depth 8\n#wait bestmove\nquit\n");
        std::istringstream words(bestmoveOf(run.out));
        std::string bestmove, best, ponder, reply;
        words >> bestmove >> best >> ponder >> reply;
        ASSERT_EQ(ponder, "ponder") << run.out;
        EXPECT_TRUE(legalMoves(fen).count(best)) << best;
        Board after = boardOf(fen);
        ASSERT_TRUE(playMoves(after, best));
        EXPECT_TRUE(legalMoves(fenOf(after) + " 1").count(reply)) << run.out;

        EngineRun off = runEngine("position fen " + std::string(fen) + "\ngo depth 8\n#wait bestmove\nquit\n");
        EXPECT_EQ(bestmoveOf(off.out), "bestmove " + best);
    }
}

// "go infinite" answers only "stop", whatever ends the search: no legal move, or a mate the
// search has proven all the way to its last depth.
TEST(Infinite, WaitsForStopWhenTheSearchEndsByItself) {
    const struct {
        const char* fen;
        const char* firstLine;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},                                   // stalemate
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "info depth 0 score mate 0"},  // mated
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", nullptr},                                                  // mate in one
    };
    for (const auto& c : cases) {
        EngineRun run = runEngine("position fen " + std::string(c.fen) +
                                  "\ngo infinite\n#sleep 300\nisready\n#wait readyok\nstop\n#wait bestmove\nquit\n");
        std::vector<std::string> lines = outputLines(run.out);
        ASSERT_GE(lines.size(), 3u) << run.out;
        EXPECT_EQ(lines[lines.size() - 2], "readyok") << run.out;
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << run.out;
        if (c.firstLine) {
            EXPECT_EQ(lines.size(), 3u) << run.out;
            EXPECT_EQ(lines[0], c.firstLine);
            EXPECT_EQ(lines.back(), "bestmove 0000");
        } else {
            EXPECT_EQ(lines.back(), "bestmove a1a8");
        }
    }
}

TEST(GoNodes, OneThreadRepeatsItselfAndStopsNearTheLimit) {
    const std::string search =
        "ucinewgame\nposition fen " + std::string(MIDDLEGAME) + "\ngo nodes 30000\n#wait bestmove\n";
    EngineRun twice = runEngine(search + search + "quit\n");
    const std::vector<std::string> lines = outputLines(withoutTimes(twice.out));
    const auto second =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    ASSERT_NE(second, lines.end());
    const std::vector<std::string> first(lines.begin(), second + 1), rest(second + 1, lines.end());
    EXPECT_EQ(first, rest) << twice.out;
    EngineRun again = runEngine(search + "quit\n");
    EXPECT_EQ(withoutTimes(again.out), withoutTimes(twice.out).substr(0, withoutTimes(again.out).size()));

    // No completed depth reports more nodes than the limit allows, and the search got near it.
    long long most = 0;
    for (const std::string& line : linesStarting(twice.out, "info depth ")) most = std::max(most, field(line, "nodes"));
    EXPECT_LE(most, 30000 + 2048) << twice.out;
    EXPECT_GT(most, 30000 / 8) << twice.out;
}

TEST(GoMate, AnswersOnceTheMateIsProven) {
    EngineRun run = runEngine("position fen " + std::string(MATE_IN_TWO) + "\ngo mate 2\n#wait bestmove\nquit\n", "",
                              VELLORIC_BINARY, 20000);
    const std::vector<std::string> infos = linesStarting(run.out, "info depth ");
    ASSERT_FALSE(infos.empty()) << run.out;
    const long long mate = field(infos.back(), "mate");
    EXPECT_GE(mate, 1) << run.out;
    EXPECT_LE(mate, 2) << run.out;
    EXPECT_EQ(bestmoveOf(run.out), "bestmove d5f6") << run.out;
    EXPECT_LT(run.milliseconds, 5000);
}

// A clock game stops once the same mate, with the same move, comes back at the next depth.
TEST(GoMate, ClockGameStopsOnASettledMate) {
    EngineRun run = runEngine("position fen " + std::string(MATE_IN_TWO) +
                              "\ngo wtime 600000 btime 600000\n#wait bestmove\nquit\n");
    const std::vector<std::string> infos = linesStarting(run.out, "info depth ");
    ASSERT_GE(infos.size(), 2u) << run.out;
    EXPECT_EQ(field(infos.back(), "mate"), 2) << run.out;
    EXPECT_EQ(field(infos[infos.size() - 2], "mate"), 2) << run.out;
    EXPECT_LT(field(infos.back(), "depth"), 20) << run.out;
}

TEST(SearchMoves, OnlyTheNamedLegalMovesAreSearched) {
    const struct {
        const char* go;
        std::set<std::string> allowed;
        bool complaint;
    } cases[] = {
        {"go depth 6 searchmoves a2a3", {"a2a3"}, false},
        {"go depth 6 searchmoves e2e5 g1f3 b1c3", {"g1f3", "b1c3"}, false},
        {"go searchmoves h2h4 b2b3 depth 6", {"h2h4", "b2b3"}, false},
        {"go depth 4 searchmoves e2e5 xyz", legalMoves("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
         true},
    };
    for (const auto& c : cases) {
        for (const char* multipv : {"1", "2"}) {
            EngineRun run = runEngine(std::string("setoption name MultiPV value ") + multipv + "\n" + c.go +
                                      "\n#wait bestmove\nquit\n");
            const std::vector<std::string> infos = linesStarting(run.out, "info depth ");
            ASSERT_FALSE(infos.empty()) << run.out;
            for (const std::string& line : infos)
                EXPECT_TRUE(c.allowed.count(pvOf(line).at(0))) << c.go << "\n" << line;
            EXPECT_TRUE(c.allowed.count(bestmoveOf(run.out).substr(9))) << c.go << "\n" << run.out;
            EXPECT_EQ(linesStarting(run.out, "info string ").size(), c.complaint ? 2u : 1u) << c.go << "\n" << run.out;
        }
    }
}

TEST(ClearHash, EndsARunningSearchAndForgetsWhatItLearnt) {
    const std::string search = "position fen " + std::string(MIDDLEGAME) + "\ngo depth 8\n#wait bestmove\n";
    EngineRun fresh = runEngine(search + "quit\n");
    EngineRun cleared = runEngine("go infinite\n#wait info depth 6\nsetoption name Clear Hash\n#wait info string\n" +
                                  search + "quit\n");
    std::vector<std::string> lines = outputLines(cleared.out);
    const auto reply = std::find(lines.begin(), lines.end(), "info string hash table and search history cleared");
    ASSERT_NE(reply, lines.end()) << cleared.out;
    ASSERT_NE(reply, lines.begin());
    EXPECT_EQ((reply - 1)->rfind("bestmove ", 0), 0u) << cleared.out;
    std::string after;
    for (auto line = reply + 1; line != lines.end(); ++line) after += *line + "\n";
    EXPECT_EQ(withoutTimes(after), withoutTimes(fresh.out));
}

TEST(SyzygyProbeLimit, SmallerLimitLeavesALargerRootToTheSearch) {
    if (!std::filesystem::is_directory(syzygyFolder())) GTEST_SKIP() << "no tables at " << syzygyFolder();
    const std::string setup = "setoption name SyzygyPath value " + syzygyFolder() + "\n";
    const std::string krkn = "position fen 8/8/8/3k4/8/2n5/8/KR6 w - - 0 1\ngo depth 6\n#wait bestmove\nquit\n";
    EngineRun tables = runEngine(setup + krkn);
    EXPECT_EQ(linesStarting(tables.out, "info depth 127 ").size(), 1u) << tables.out;

    EngineRun searched = runEngine(setup + "setoption name SyzygyProbeLimit value 3\n" + krkn);
    EXPECT_EQ(searched.out.find("info depth 127"), std::string::npos) << searched.out;
    EXPECT_EQ(linesStarting(searched.out, "info depth ").size(), 6u) << searched.out;

    EngineRun off = runEngine(setup + "setoption name SyzygyProbeLimit value 0\n" + krkn);
    for (const std::string& line : linesStarting(off.out, "info depth ")) EXPECT_EQ(field(line, "tbhits"), 0) << line;
}

TEST(SyzygyProbeLimit, CoveredRootRanksItsMovesForSeveralLinesAndSearchmoves) {
    if (!std::filesystem::is_directory(syzygyFolder())) GTEST_SKIP() << "no tables at " << syzygyFolder();
    const char* fen = "8/8/8/8/8/2k5/8/KQ6 w - - 0 1";
    EngineRun run = runEngine(
        "setoption name SyzygyPath value " + syzygyFolder() + "\nsetoption name MultiPV value 3\nposition fen " + fen +
        "\ngo depth 10\n#wait bestmove\ngo depth 10 searchmoves a1a2 b1b2\n#wait bestmove\nquit\n");
    // Three lines for the whole root, then two for the moves named.
    const std::vector<std::string> infos = linesStarting(run.out, "info depth 127 ");
    ASSERT_EQ(infos.size(), 5u) << run.out;
    const std::set<std::string> legal = legalMoves(fen);
    std::set<std::string> named;
    for (int k = 0; k < 5; k++) {
        const int number = k < 3 ? k + 1 : k - 2;
        EXPECT_EQ(field(infos[k], "multipv"), number) << infos[k];
        EXPECT_TRUE(legal.count(pvOf(infos[k]).at(0))) << infos[k];
        if (number > 1) {
            EXPECT_LE(scoreOf(infos[k]), scoreOf(infos[k - 1])) << run.out;
        }
        if (k >= 3) named.insert(pvOf(infos[k]).at(0));
    }
    EXPECT_EQ(named, (std::set<std::string>{"a1a2", "b1b2"}));
    const std::vector<std::string> answers = linesStarting(run.out, "bestmove ");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "bestmove " + pvOf(infos[0]).at(0));
    EXPECT_EQ(answers[1], "bestmove " + pvOf(infos[3]).at(0));

    // One line for one named move, which the tables' own best move is not: that move it is.
    run = runEngine("setoption name SyzygyPath value " + syzygyFolder() + "\nposition fen " + fen +
                    "\ngo depth 10 searchmoves a1a2\n#wait bestmove\nquit\n");
    const std::vector<std::string> one = linesStarting(run.out, "info depth 127 ");
    ASSERT_EQ(one.size(), 1u) << run.out;
    EXPECT_EQ(field(one[0], "multipv"), -1) << one[0];
    EXPECT_EQ(pvOf(one[0]).at(0), "a1a2") << one[0];
    EXPECT_EQ(bestmoveOf(run.out), "bestmove a1a2") << run.out;
}

// The line without its " wdl W D L" field, and the three figures through *figures (empty when
// the line has none).
std::string withoutWdl(const std::string& line, std::vector<int>* figures) {
    figures->clear();
    const std::size_t at = line.find(" wdl ");
    if (at == std::string::npos) return line;
    std::istringstream in(line.substr(at + 5));
    for (int i = 0, n; i < 3 && in >> n; i++) figures->push_back(n);
    std::size_t end = at + 5;
    for (int words = 0; words < 3; words++) end = line.find(' ', end + 1);
    return line.substr(0, at) + line.substr(end);
}

// UCI_ShowWDL: every info line with a score carries figures that sum to 1000 right after the
// score (and its bound), the side with the better score ahead; nothing else changes, and
// nothing at all while the option is off.
TEST(ShowWdl, EveryScoredLineCarriesFiguresOnlyWhenOn) {
    const std::string search = "position fen " + std::string(MIDDLEGAME) + "\ngo depth 9\n#wait bestmove\n" +
                               "position fen k7/8/1K6/8/8/8/7Q/8 w - - 0 1\ngo depth 5\n#wait bestmove\nquit\n";
    EngineRun plain = runEngine(search);
    EngineRun shown = runEngine("setoption name UCI_ShowWDL value true\n" + search);
    EXPECT_EQ(plain.out.find(" wdl "), std::string::npos) << plain.out;
    std::string stripped;
    int scored = 0;
    bool mateSeen = false;
    for (const std::string& line : outputLines(shown.out)) {
        std::vector<int> f;
        stripped += withoutWdl(line, &f) + "\n";
        if (line.find(" score ") == std::string::npos) {
            EXPECT_TRUE(f.empty()) << line;
            continue;
        }
        scored++;
        ASSERT_EQ(f.size(), 3u) << line;
        EXPECT_EQ(f[0] + f[1] + f[2], 1000) << line;
        // Right after the score field.
        EXPECT_NE(line.find(" wdl "), std::string::npos);
        std::istringstream after(line.substr(line.find(" score ") + 7));
        std::string kind, value, next;
        after >> kind >> value >> next;
        if (next == "lowerbound" || next == "upperbound") after >> next;
        EXPECT_EQ(next, "wdl") << line;
        const int score = scoreOf(line);
        if (score > 50) {
            EXPECT_GT(f[0], f[2]) << line;
        }
        if (score < -50) {
            EXPECT_LT(f[0], f[2]) << line;
        }
        if (kind == "mate") {
            mateSeen = true;
            EXPECT_EQ(f[0], std::stoi(value) > 0 ? 1000 : 0) << line;
        }
    }
    EXPECT_GE(scored, 10);
    EXPECT_TRUE(mateSeen) << shown.out;
    EXPECT_EQ(withoutTimes(stripped), "info string set UCI_ShowWDL to true \n" + withoutTimes(plain.out));
}

// UCI_AnalyseMode is accepted, as GUIs send it, and changes nothing.
TEST(AnalyseMode, AcceptedAndChangesNothing) {
    const std::string search = "position fen " + std::string(MIDDLEGAME) + "\ngo depth 9\n#wait bestmove\nquit\n";
    EngineRun plain = runEngine(search);
    EngineRun analysing = runEngine("setoption name UCI_AnalyseMode value true\n" + search);
    EXPECT_EQ(withoutTimes(analysing.out), "info string set UCI_AnalyseMode to true \n" + withoutTimes(plain.out));
}

}  // namespace
