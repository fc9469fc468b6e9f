// The match tool: its referee's verdicts, its Elo figures, and what it reports when an engine
// plays an illegal move, crashes, hangs or runs out of time (against small scripted engines).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "../../../tools/match/elo.h"
#include "../../../tools/match/referee.h"
#include "helpers.h"
#include "scratch_dir.h"
#include "tools/match/match_helpers.h"
#include "uci/engine_process.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct VerdictCase {
    const char* fen;
    const char* moves;
    const char* reason;  // "" when the game goes on
    double whiteScore;
};

TEST(MatchReferee, Verdicts) {
    const VerdictCase cases[] = {
        {START_FEN, "f2f3 e7e5 g2g4 d8h4", "checkmate", 0},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "stalemate", 0.5},
        {"8/8/4k3/8/8/4K3/4R3/8 w - - 99 80", "e2e1", "fifty-move rule", 0.5},
        {"8/8/4k3/8/8/4K3/4R3/8 w - - 98 80", "e2e1", "", 0},
        // Mate on the hundredth reversible ply still wins.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", "a1a8", "checkmate", 1},
        {START_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "threefold repetition", 0.5},
        {START_FEN, "g1f3 g8f6 f3g1 f6g8", "", 0},
        // The first position still had castling rights: it does not repeat.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8", "", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8",
         "threefold repetition", 0.5},
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", "", "insufficient material", 0.5},
        {"8/8/4k3/8/8/4KN2/8/8 w - - 0 1", "", "insufficient material", 0.5},
        {"5b2/8/4k3/8/8/4K3/8/2B5 w - - 0 1", "", "insufficient material", 0.5},  // bishops on one colour
        {"2b5/8/4k3/8/8/4K3/8/2B5 w - - 0 1", "", "", 0},
        {"8/8/4k3/8/8/4K3/8/1NN5 w - - 0 1", "", "", 0},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - 0 1", "", "", 0},
        // A capture of the last pawn leaves bare kings.
        {"8/4k3/8/4p3/3K4/8/8/8 w - - 0 1", "d4e5", "insufficient material", 0.5},
    };
    for (const VerdictCase& c : cases) {
        Board board;
        ASSERT_TRUE(boardFromFEN(board, c.fen)) << c.fen;
        std::string moves = c.moves;
        for (std::size_t i = 0; i < moves.size(); i += 5)
            ASSERT_TRUE(refereePlayMove(board, std::string_view(moves).substr(i, 4))) << c.fen << " " << c.moves;
        Verdict v = refereeVerdict(board);
        EXPECT_EQ(std::string(v.reason), c.reason) << c.fen << " " << c.moves;
        EXPECT_EQ(v.over, *c.reason != 0) << c.fen << " " << c.moves;
        if (v.over) {
            EXPECT_EQ(v.whiteScore, c.whiteScore) << c.fen << " " << c.moves;
        }
    }
}

TEST(MatchReferee, RefusesIllegalMoveTexts) {
    Board board;
    boardFromFEN(board, START_FEN);
    for (const char* text : {"e2e5", "e7e5", "e1g1", "e1e8", "0000", "", "e2e4q", "E2E4"})
        EXPECT_FALSE(refereePlayMove(board, text)) << text;
    EXPECT_EQ(board.sideToMove, WHITE);
    EXPECT_TRUE(refereePlayMove(board, "e2e4"));
    boardFromFEN(board, "8/P6k/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_FALSE(refereePlayMove(board, "a7a8"));
    EXPECT_TRUE(refereePlayMove(board, "a7a8n"));

    // On a Chess960 board a castle is the king onto its rook.
    boardFromFEN(board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", nullptr, true);
    EXPECT_FALSE(refereePlayMove(board, "e1g1"));
    EXPECT_TRUE(refereePlayMove(board, "e1h1"));
    EXPECT_TRUE(refereePlayMove(board, "e8a8"));
    EXPECT_EQ(board.mailbox[2 + 56], makePiece(KING, BLACK));
}

// All 960 start positions: distinct, bishops on both colours, the king between its rooks with
// both rights, and black mirroring white.
TEST(MatchReferee, Chess960StartPositions) {
    EXPECT_EQ(chess960StartFEN(518), START_FEN);
    EXPECT_EQ(chess960StartFEN(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
    EXPECT_EQ(chess960StartFEN(959), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1");
    std::set<std::string> seen;
    for (int n = 0; n < 960; n++) {
        const std::string fen = chess960StartFEN(n);
        seen.insert(fen);
        Board board;
        ASSERT_TRUE(boardFromFEN(board, fen, nullptr, true)) << n << " " << fen;
        EXPECT_EQ(board.castlingRights, 15) << fen;
        const Bitboard bishops = piecesOf(board, WHITE, BISHOP);
        EXPECT_TRUE(popcount(bishops & 0x55AA55AA55AA55AAull) == 1 && popcount(bishops) == 2) << fen;
        EXPECT_EQ(popcount(piecesOf(board, WHITE, KNIGHT)), 2) << fen;
        EXPECT_EQ(popcount(piecesOf(board, WHITE, QUEEN)), 1) << fen;
        for (int file = 0; file < 8; file++) EXPECT_EQ(board.mailbox[56 + file], board.mailbox[file] + BLACK) << fen;
    }
    EXPECT_EQ(seen.size(), 960u);
}

TEST(MatchElo, FromWinsDrawsAndLosses) {
    struct Case {
        int wins, draws, losses;
        double elo, errorBar;
    };
    // 100 even games between equals: the familiar +/- 69.
    const Case cases[] = {{50, 0, 50, 0, 68.990},        {30, 40, 30, 0, 53.159},        {75, 0, 25, 190.849, 81.153},
                          {60, 20, 20, 147.191, 66.015}, {20, 20, 60, -147.191, 66.015}, {0, 10, 0, 0, 0}};
    for (const Case& c : cases) {
        EloEstimate e = estimateElo(c.wins, c.draws, c.losses);
        EXPECT_NEAR(e.elo, c.elo, 0.01) << c.wins << "/" << c.draws << "/" << c.losses;
        EXPECT_NEAR(e.errorBar, c.errorBar, 0.01) << c.wins << "/" << c.draws << "/" << c.losses;
    }
    EXPECT_TRUE(std::isinf(estimateElo(10, 0, 0).elo) && estimateElo(10, 0, 0).elo > 0);
    EXPECT_TRUE(std::isinf(estimateElo(0, 0, 10).elo) && estimateElo(0, 0, 10).elo < 0);
    EXPECT_TRUE(std::isinf(estimateElo(9, 1, 0).high));
}

// A scripted engine: from the first opening line it moves a knight out and back (so two of them
// repeat the position), and after AFTER good moves it misbehaves as FAULT says; with a marker
// file it does so only once, in its first life, and plays on normally after a restart.
std::string fakeEngine(const std::string& dir, const std::string& name, const std::string& fault, int after,
                       bool once) {
    std::string path = dir + "/" + name;
    std::string marker = once ? dir + "/" + name + ".done" : "";
    std::ofstream out(path);
    out << "#!/bin/sh\n"
           "FAULT="
        << fault << " AFTER=" << after << " ONCE=" << marker
        << "\n"
           "moves=0 played=0\n"
           "while read -r cmd rest; do\n"
           "  case \"$cmd\" in\n"
           "    uci) echo 'id name fake'; echo uciok ;;\n"
           "    isready) echo readyok ;;\n"
           "    position) set -- $rest; moves=$(($# - 2)) ;;\n"
           "    go)\n"
           "      played=$((played + 1))\n"
           "      if [ \"$played\" -gt \"$AFTER\" ] && [ ! -e \"$ONCE\" ]; then\n"
           "        [ -n \"$ONCE\" ] && : > \"$ONCE\"\n"
           "        case \"$FAULT\" in\n"
           "          illegal) echo 'bestmove e1e8'; continue ;;\n"
           "          crash) exit 3 ;;\n"
           "          hang) continue ;;\n"
           "          slow) sleep 0.5 ;;\n"
           "        esac\n"
           "      fi\n"
           "      if [ $((moves % 2)) -eq 0 ]; then\n"
           "        if [ $(((moves - 6) / 2 % 2)) -eq 0 ]; then m=f3g1; else m=g1f3; fi\n"
           "      else\n"
           "        if [ $(((moves - 7) / 2 % 2)) -eq 0 ]; then m=c6b8; else m=b8c6; fi\n"
           "      fi\n"
           "      echo \"info depth 1 score cp 0 pv $m\"\n"
           "      echo \"bestmove $m\" ;;\n"
           "    quit) exit 0 ;;\n"
           "  esac\n"
           "done\n";
    out.close();
    chmod(path.c_str(), 0755);
    return path;
}

struct FaultCase {
    const char* what;
    const char* fault;
    int after;
    bool once;
    bool inEngine2;
    const char* options;
    const char* results;  // the wins/draws/losses line, engine 1's view
    const char* report;   // a line of the report that must appear
    int faults;
    int status;
};

TEST(MatchFaults, ReportedAndScoredAsLosses) {
    REQUIRE_SHELL_SCRIPTS();
    REQUIRE_MATCH_TOOL();
    const ScratchDir scratch("match");
    const std::string dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    const FaultCase cases[] = {
        {"clean games", "none", 0, false, false, "--tc 1000+10", "wins 0 draws 2 losses 0",
         "game 2: engine2 - engine1  1/2-1/2 (threefold repetition)", 0, 0},
        {"illegal move", "illegal", 1, false, false, "--movetime 50", "wins 0 draws 0 losses 2",
         "engine1: illegal move \"e1e8\"", 2, 1},
        {"fault of engine 2", "illegal", 0, false, true, "--movetime 50", "wins 2 draws 0 losses 0",
         "engine2: illegal move \"e1e8\"", 2, 1},
        // After the restart the engine plays the second game to its repetition draw.
        {"crash", "crash", 2, true, false, "--movetime 50", "wins 0 draws 1 losses 1",
         "engine1: crash (exited with status 3)", 1, 1},
        {"hang", "hang", 0, true, false, "--movetime 50 --hang-after 300", "wins 0 draws 1 losses 1",
         "engine1: hang (no bestmove after", 1, 1},
        {"loss on time", "slow", 1, true, false, "--tc 300+0", "wins 0 draws 1 losses 1", "engine1: loss on time", 1,
         1},
        // 300 ms plus 400 ms earned on the first move leave room for the slow second one.
        {"increment", "slow", 1, true, false, "--tc 300+400", "wins 0 draws 2 losses 0", "faults: 0", 0, 0},
        {"late move", "slow", 1, true, false, "--movetime 50 --late-margin 50", "wins 0 draws 2 losses 0",
         "late moves (over 50 ms + 50 ms): 1, worst", 0, 1},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const FaultCase& c = cases[i];
        std::string good = fakeEngine(dir, "good" + std::to_string(i), "none", 0, false);
        std::string bad = fakeEngine(dir, "bad" + std::to_string(i), c.fault, c.after, c.once);
        std::string args = (c.inEngine2 ? good + " " + bad : bad + " " + good) + " --games 2 " + c.options;
        EngineRun run = runEngine("", args, matchToolPath().c_str(), 20000);
        std::vector<std::string> lines = outputLines(run.out);
        auto has = [&](const std::string& prefix) {
            for (const std::string& l : lines)
                if (l.find(prefix) != std::string::npos) return true;
            return false;
        };
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out;
        EXPECT_TRUE(has(c.results)) << c.what << "\n" << run.out;
        EXPECT_TRUE(has(c.report)) << c.what << "\n" << run.out;
        EXPECT_TRUE(has("faults: " + std::to_string(c.faults))) << c.what << "\n" << run.out;
    }
    // An engine that cannot start at all is a set-up error, not a game result.
    EngineRun missing = runEngine("", dir + "/absent " + dir + "/good0", matchToolPath().c_str(), 20000);
    EXPECT_EQ(missing.status, 2) << missing.out;
}

// Chess960 games of Velloric against itself from BBQNNRKR, where a king-side castle moves only
// the rook: the option reaches both engines, every move passes the referee, and both games of
// the pair start from the given position.
TEST(MatchChess960, PairFromOnePositionWithoutFaults) {
    REQUIRE_MATCH_TOOL();
    EngineRun frc = runEngine("",
                              std::string(VELLORIC_BINARY) + " " + VELLORIC_BINARY +
                                  " --games 2 --movetime 20 --late-margin 1000 --max-plies 80 --chess960 0",
                              matchToolPath().c_str(), 60000);
    EXPECT_EQ(frc.status, 0) << frc.out;
    std::vector<std::string> frcLines = outputLines(frc.out);
    EXPECT_NE(std::find_if(frcLines.begin(), frcLines.end(), [](const std::string& l) { return l == "faults: 0"; }),
              frcLines.end())
        << frc.out;
    ASSERT_GE(frcLines.size(), 2u) << frc.out;
    const auto numberOf = [](const std::string& l) { return l.substr(l.find("Chess960 #")); };
    ASSERT_NE(frcLines[0].find("Chess960 #"), std::string::npos) << frc.out;
    ASSERT_NE(frcLines[1].find("Chess960 #"), std::string::npos) << frc.out;
    EXPECT_EQ(numberOf(frcLines[0]), "Chess960 #0");
    EXPECT_EQ(numberOf(frcLines[1]), "Chess960 #0");
}

// Velloric against itself with pondering: each "go ponder" ends in "ponderhit" or "stop" before the
// engine is given anything else, the games end without faults, and some moves came after a
// ponderhit (the same engine on both sides often expects the reply it gets).
TEST(MatchPonder, EveryPonderEndsInPonderhitOrStop) {
    REQUIRE_SHELL_SCRIPTS();
    REQUIRE_MATCH_TOOL();
    const ScratchDir scratch("match");
    const std::string dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    std::string engines;
    for (const char* name : {"a", "b"}) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\ntee -a '" << path << ".log' | " << VELLORIC_BINARY << "\n";
        chmod(path.c_str(), 0755);
        engines += path + " ";
    }
    EngineRun run =
        runEngine("", engines + "--games 2 --tc 5000+50 --max-plies 16 --ponder", matchToolPath().c_str(), 60000);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = outputLines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "faults: 0"), lines.end()) << run.out;
    const auto hits = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("after ponderhit: ", 0) == 0; });
    ASSERT_NE(hits, lines.end()) << run.out;
    EXPECT_GT(std::stoi(hits->substr(17)), 0) << run.out;

    int ponders = 0;
    for (const char* name : {"a", "b"}) {
        std::ifstream log(dir + "/" + name + ".log");
        bool pondering = false;
        for (std::string command; std::getline(log, command);) {
            if (pondering) {
                EXPECT_TRUE(command == "ponderhit" || command == "stop")
                    << name << ": " << command << " while pondering";
                pondering = false;
            } else if (command.rfind("go ponder ", 0) == 0) {
                pondering = true;
                ponders++;
            }
        }
        EXPECT_FALSE(pondering) << name << " left pondering";
    }
    EXPECT_GT(ponders, 8);
}

}  // namespace

namespace {

// The record of Velloric playing itself at a fixed node count: one line per move with the
// mover's score, consecutive plies within a game, results that alternate with the mover and
// agree within a game, and two games that differ though they share an opening line.
TEST(MatchRecord, PositionsScoresAndResults) {
    REQUIRE_MATCH_TOOL();
    const ScratchDir scratch("record");
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = scratch.path + "/record.txt";
    EngineRun run = runEngine("",
                              std::string(VELLORIC_BINARY) + " " + VELLORIC_BINARY +
                                  " --games 2 --nodes 3000 --random-plies 2 --max-plies 60 --record " + path,
                              matchToolPath().c_str(), 60000);
    EXPECT_NE(run.out.find("3000 nodes per move"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("faults: 0"), std::string::npos) << run.out;
    std::ifstream in(path);
    std::map<int, std::vector<std::string>> scores;  // per game, in order
    std::map<int, double> whiteResult;
    int lastGame = 0, lastPly = -1;
    for (std::string line; std::getline(in, line);) {
        int game, ply, moveNumber, material, value;
        char kind[8];
        double result;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %7s %d %lf", &game, &ply, &moveNumber, &material, kind, &value,
                              &result),
                  7)
            << line;
        if (game != lastGame) lastGame = game, lastPly = -1;
        EXPECT_EQ(ply, lastPly + 1) << line;
        lastPly = ply;
        // The opening line and two random plies come first.
        EXPECT_EQ(moveNumber, (6 + 2 + ply) / 2 + 1) << line;
        EXPECT_TRUE(material >= 0 && material <= 78) << line;
        EXPECT_TRUE(std::string(kind) == "cp" || std::string(kind) == "mate") << line;
        EXPECT_TRUE(result == 0 || result == 0.5 || result == 1) << line;
        // Black moves at odd plies from the line's end: six plies, then two random ones.
        const double white = ply % 2 == 0 ? result : 1 - result;
        if (whiteResult.count(game)) {
            EXPECT_EQ(whiteResult[game], white) << line;
        }
        whiteResult[game] = white;
        scores[game].push_back(std::string(kind) + " " + std::to_string(value));
    }
    in.close();
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_GT(scores[1].size(), 10u);
    EXPECT_NE(scores[1], scores[2]);
}

}  // namespace
