#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/attack_queries.h"
#include "board/move.h"
#include "movegen/movegen.h"
#include "output_file.h"
#include "tablebase/probe.h"
#include "tablebase/root.h"
#include "tb_test_util.h"
#include "uci/uci_reporter.h"

namespace {

int probeDtzOf(const TBRegistry& tables, const std::string& fen) {
    int success = 0;
    return probe_dtz(tables, tb_position_from_board(boardOf(fen)), &success);
}

// The root answer and its info line, as the command loop writes it.
bool rootAnswer(const TBRegistry& tables, const Board& board, Move* move, std::string* line,
                bool fiftyMoveRule = true) {
    OutputFile out;
    int score = 0;
    const bool answered = tablebasesProbeDTZ(tables, board, move, &score, fiftyMoveRule);
    if (answered) {
        const Reporter reporter = uciReporter(out.file);
        reporter.tablebaseRoot(reporter.context, {*move, score, 0, &board});
    }
    *line = out.text();
    return answered;
}

TEST(TablebaseProbe, KnownFacts) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    int success = 0;

    TBPosition bare{};
    bare.white = bare.kings = 1ull << 4;
    bare.black = 1ull << 60;
    bare.kings |= bare.black;
    bare.turn = 1;
    EXPECT_EQ(probe_wdl(loaded.registry, bare, &success), 0);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(probe_dtz(loaded.registry, bare, &success), 0);
    EXPECT_EQ(success, 1);

    // the side with the queen or rook wins whenever it is to move, in either colour
    Rng rng{12345};
    for (const char* name : {"KQvK", "KRvK"})
        for (int i = 0; i < 400; i++) {
            TBPosition pos;
            const bool flip = i & 1;
            ASSERT_TRUE(randomPosition(rng, name, flip, !flip, false, &pos));
            EXPECT_EQ(probe_wdl(loaded.registry, pos, &success), 2) << name;
            EXPECT_EQ(success, 1);
            const int dtz = probe_dtz(loaded.registry, pos, &success);
            EXPECT_NE(success, 0);
            EXPECT_GE(dtz, 1);
            EXPECT_LE(dtz, 100);
        }

    // through the engine's board, as the search asks
    Board board = boardOf("8/8/8/4k3/8/8/8/KQ6 b - - 0 1");
    EXPECT_EQ(tablebasesProbeWDL(loaded.registry, board, &success), -2);
    EXPECT_EQ(success, 1);
    board = boardOf("8/8/8/4k3/8/8/8/KB6 w - - 0 1");
    EXPECT_EQ(tablebasesProbeWDL(loaded.registry, board, &success), 0);
    EXPECT_EQ(success, 1);
    // a material without a table fails
    board = boardOf("8/8/8/4k3/8/8/8/KQQQ4 w - - 0 1");
    tablebasesProbeWDL(loaded.registry, board, &success);
    EXPECT_EQ(success, 0);

    // a winning capture is found by the capture search: success 2, DTZ 1
    const TBPosition win = tb_position_from_board(boardOf("8/8/8/8/8/2k5/1r6/KQ6 w - - 0 1"));
    success = 1;
    EXPECT_EQ(probe_ab(loaded.registry, win, -2, 2, &success), 2);
    EXPECT_EQ(success, 2);
    EXPECT_EQ(probe_dtz(loaded.registry, win, &success), 1);
}

TEST(TablebaseRoot, MateInOne) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    const Board board = boardOf("k7/8/1K6/8/8/8/7Q/8 w - - 0 1");
    TBPosition pos = tb_position_from_board(board);
    int success;
    const int dtz = probe_dtz(loaded.registry, pos, &success);
    ASSERT_EQ(success, 1);
    Move move;
    std::string line;
    ASSERT_TRUE(rootAnswer(loaded.registry, board, &move, &line));
    EXPECT_EQ(moveText(move), "h2h8");
    EXPECT_EQ(line, "info depth 127 seldepth 127 score cp " + std::to_string(TB_WIN_SCORE - dtz) +
                        " time 0 nodes 0 tbhits 1 nps 0 hashfull 0 pv h2h8\n");
}

// A win or loss counts while distance to zero plus the clock stays within 100 plies; one ply
// more and the fifty-move rule makes it a draw, scored 0 though the move is still played.
TEST(TablebaseRoot, FiftyMoveBoundaryOfTheScore) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    const struct {
        const char* fen;
        int score;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 71 1", TB_WIN_SCORE - 29},  // win in 29 plies to zero
        {"8/8/8/4k3/8/8/8/KR6 w - - 72 1", 0},
        {"8/8/3k4/8/8/2K5/8/6q1 b - - 89 1", TB_WIN_SCORE - 11},  // black wins in 11
        {"8/8/3k4/8/8/2K5/8/6q1 b - - 90 1", 0},
        {"8/8/8/4k3/8/8/8/KR6 b - - 70 1", -(TB_WIN_SCORE - 30)},  // lost in 30
        {"8/8/8/4k3/8/8/8/KR6 b - - 71 1", 0},
    };
    for (const auto& c : cases) {
        Move move;
        std::string line;
        ASSERT_TRUE(rootAnswer(loaded.registry, boardOf(c.fen), &move, &line)) << c.fen;
        EXPECT_EQ(line.rfind("info depth 127 seldepth 127 score cp " + std::to_string(c.score) + " ", 0), 0u)
            << c.fen << ": " << line;
    }
}

// Syzygy50MoveRule off: a win or loss the fifty-move rule would make a draw, by the table's own
// distance (KBBvKN) or by the clock (KRvK), scores as a win or loss at the root; the root plays
// the same move either way.
TEST(TablebaseRoot, FiftyMoveRuleOffKeepsCursedWinsAndBlessedLosses) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    const std::string cursed = kbbvknFen(loaded.registry, 1), blessed = kbbvknFen(loaded.registry, -1);
    ASSERT_FALSE(cursed.empty());
    ASSERT_FALSE(blessed.empty());
    // The last two are cursed only by the clock: the table itself says win and loss.
    const std::string cases[] = {cursed, blessed, "8/8/8/4k3/8/8/8/KR6 w - - 72 1", "8/8/8/4k3/8/8/8/KR6 b - - 71 1",
                                 "8/8/8/4k3/8/8/8/KN6 w - - 0 1"};
    for (const std::string& fen : cases) {
        const Board board = boardOf(fen);
        int success = 0;
        const int dtz = probe_dtz(loaded.registry, tb_position_from_board(board), &success);
        ASSERT_EQ(success, 1) << fen;
        const int win = dtz > 0 ? TB_WIN_SCORE - dtz : dtz < 0 ? -(TB_WIN_SCORE + dtz) : 0;
        Move moves[2];
        for (bool rule : {true, false}) {
            std::string line;
            ASSERT_TRUE(rootAnswer(loaded.registry, board, &moves[rule], &line, rule)) << fen;
            // With the rule every case but the plain draw is past the fifty moves: scored 0.
            const int score = rule ? 0 : win;
            EXPECT_EQ(line.rfind("info depth 127 seldepth 127 score cp " + std::to_string(score) + " ", 0), 0u)
                << fen << (rule ? " with" : " without") << " the rule: " << line;
        }
        EXPECT_EQ(moves[0], moves[1]) << fen;
    }
    EXPECT_GT(std::abs(probeDtzOf(loaded.registry, cursed)), 100);
}

TEST(TablebaseRoot, RefusesWhatItCannotAnswer) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    Move move = NO_MOVE;
    std::string line;
    // castling rights, too many pieces, no table
    for (const char* fen :
         {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "4k3/8/8/8/8/8/PPP5/R3K3 w - - 0 1", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1"}) {
        EXPECT_FALSE(rootAnswer(loaded.registry, boardOf(fen), &move, &line)) << fen;
        EXPECT_EQ(line, "") << fen;
    }
    // the side not to move in check: a board no game reaches
    Board impossible = boardOf("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
    impossible.sideToMove = BLACK;
    EXPECT_FALSE(rootAnswer(loaded.registry, impossible, &move, &line));
    EXPECT_EQ(line, "");
}

// Plays a game from the tables' answers alone: the winner must mate within its distance.
TEST(TablebaseRoot, PlaysWinsOut) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    const struct {
        const char* fen;
        bool whiteWins;
    } games[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", true},    {"8/8/3k4/8/8/2K5/8/6q1 b - - 0 1", false},
        {"8/8/8/8/4k3/8/1P6/1K6 w - - 0 1", true},  {"7k/8/8/8/8/1B6/1N6/1K6 w - - 0 1", true},
        {"8/4k3/4p3/8/8/8/8/R3K3 b - - 0 1", true},
    };
    for (const auto& game : games) {
        Board board = boardOf(game.fen);
        int plies = 0;
        bool mated = false;
        std::string line;
        for (; plies < 300; plies++) {
            Move legal[MAX_MOVES];
            if (genAllLegalMoves(board, legal) == 0) {
                mated = board.checkers != 0;
                break;
            }
            Move move;
            ASSERT_TRUE(rootAnswer(loaded.registry, board, &move, &line)) << game.fen << " ply " << plies;
            bool found = false;
            for (int i = 0, n = genAllLegalMoves(board, legal); i < n; i++) found |= legal[i] == move;
            ASSERT_TRUE(found) << game.fen << " " << moveText(move);
            Undo undo;
            applyMove(board, move, undo);
        }
        EXPECT_TRUE(mated) << game.fen << " after " << plies << " plies";
        EXPECT_EQ(board.sideToMove == BLACK, game.whiteWins) << game.fen;
    }
}

// A lost root resists longest: its move leads to the child with the largest distance.
TEST(TablebaseRoot, LosingSideResistsLongest) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    Rng rng{777};
    int lost = 0;
    for (int i = 0; i < 20; i++) {
        TBPosition pos;
        ASSERT_TRUE(randomPosition(rng, "KRvK", false, false, false, &pos));
        TBMove move;
        int dtz, success;
        if (!tb_probe_root_impl(loaded.registry, pos, &move, &dtz) || dtz >= 0) continue;
        TBMove moves[TB_MAX_MOVES];
        TBMove* end = gen_moves(pos, moves);
        int longest = 0, chosen = -1;
        for (TBMove* m = moves; m < end; m++) {
            TBPosition child;
            if (!do_move(child, pos, *m)) continue;
            const int d = child.rule50 == 0 ? 1 : probe_dtz(loaded.registry, child, &success);
            longest = std::max(longest, d);
            if (*m == move) chosen = d;
        }
        EXPECT_EQ(chosen, longest);
        lost++;
    }
    EXPECT_GT(lost, 10);
}

// The root's ranked moves are the engine's legal moves, each once and each with its own child's
// value: the tables' generator and the engine's agree, promotions and en-passant captures (pinned
// ones too) included, and every move the tables rank finds its engine move.
TEST(TablebaseRoot, RanksExactlyTheEngineLegalMoves) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    Rng rng{4242};
    int roots = 0, enPassant = 0, promotions = 0;
    // materials whose every child has its table here, promotions to each piece included
    for (const char* name : {"KPvKP", "KPPvK", "KRPvK", "KNPvK", "KPvK", "KQvKR"})
        for (int i = 0; i < 80; i++) {
            const std::string material = name;
            const bool withEp = material == "KPvKP" && i % 2 == 0;
            TBPosition pos;
            if (!randomPosition(rng, material, (i >> 1) & 1, (i >> 2) & 1, withEp, &pos)) continue;
            std::string fen = fenOfTBPosition(pos);
            if (pos.ep) {
                const char square[] = {static_cast<char>('a' + pos.ep % 8), static_cast<char>('1' + pos.ep / 8), 0};
                fen.replace(fen.size() - 5, 1, square);  // "- - 0 1": the en-passant field
            }
            Board board = boardOf(fen);
            Move ranked[MAX_MOVES];
            int scores[MAX_MOVES];
            const int n = tablebasesRankRoot(loaded.registry, board, ranked, scores, true);
            Move legal[MAX_MOVES];
            const int count = genAllLegalMoves(board, legal);
            if (count == 0) continue;  // mate or stalemate: nothing to rank
            ASSERT_GT(n, 0) << fen;
            EXPECT_EQ(n, count) << fen;
            EXPECT_EQ(std::set<Move>(ranked, ranked + n), std::set<Move>(legal, legal + count)) << fen;
            roots++;
            for (int k = 0; k < n; k++) {
                enPassant += moveType(ranked[k]) == ENPASS_MOVE;
                promotions += moveType(ranked[k]) == PROMOTION_MOVE;
                // each score is its own move's: a win where the child is lost, and so on
                Board child = board;
                Undo undo;
                applyMove(child, ranked[k], undo);
                int success = 0;
                const int wdl = tablebasesProbeWDL(loaded.registry, child, &success);
                ASSERT_NE(success, 0) << fen << " " << moveText(ranked[k]);
                const int expected = wdl == -2 ? 1 : wdl == 2 ? -1 : 0;
                EXPECT_EQ((scores[k] > 0) - (scores[k] < 0), expected) << fen << " " << moveText(ranked[k]);
            }
        }
    EXPECT_GT(roots, 300);
    EXPECT_GT(enPassant, 20);
    EXPECT_GT(promotions, 20);
}

}  // namespace

namespace {

// Threads load tables on first use under the lock and then probe without it; every thread sees
// the same values as a single thread does.
TEST(TablebaseConcurrent, ThreadsLoadAndProbeTogether) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    std::vector<TBPosition> set;
    Rng rng{31337};
    for (const char* name : {"KQvK", "KRvKP", "KBNvK", "KPvKP", "KQvKR", "KNvKN"})
        for (int i = 0; i < 50; i++) {
            TBPosition pos;
            if (randomPosition(rng, name, i & 1, (i >> 1) & 1, false, &pos)) set.push_back(pos);
        }
    std::vector<int> expected(set.size());
    for (size_t i = 0; i < set.size(); i++) {
        int success;
        expected[i] = probe_wdl(loaded.registry, set[i], &success) * 4 + success;
    }

    testing::internal::CaptureStdout();
    tb_init_impl(loaded.registry, dir.c_str());  // every table unloaded again
    testing::internal::GetCapturedStdout();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; round++)
                for (size_t k = 0; k < set.size(); k++) {
                    const size_t i = (k + static_cast<size_t>(t) * 37) % set.size();
                    int success;
                    if (probe_wdl(loaded.registry, set[i], &success) * 4 + success != expected[i]) mismatches++;
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
