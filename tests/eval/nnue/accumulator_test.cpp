// The accumulators kept along a line of moves equal those counted afresh, after every kind of
// move and its unmaking, whichever positions are evaluated and whichever are skipped.
#include "eval/nnue/accumulator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/move.h"
#include "eval/nnue/network_bytes.h"
#include "movegen/movegen.h"
#include "uci/init_tables.h"

namespace {

struct Start {
    std::string fen;
    bool chess960;
};

std::vector<Start> starts() {
    std::vector<Start> list = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
    };
    std::ifstream in(VELLORIC_SOURCE_DIR "/../shared/chess960/perft.txt");
    int taken = 0;
    for (std::string line; taken < 24 && std::getline(in, line); taken++)
        list.push_back({line.substr(0, line.find(" ;")), true});
    return list;
}

enum Kind { QUIET, CAPTURE, EN_PASSANT, PROMOTION, PROMOTION_CAPTURE, CASTLE, CASTLE_960, NULL_MOVES, KINDS };

Kind kindOf(const Board& board, Move move) {
    if (moveType(move) == CASTLE_MOVE) return board.chess960 ? CASTLE_960 : CASTLE;
    if (moveType(move) == ENPASS_MOVE) return EN_PASSANT;
    const bool capture = board.mailbox[moveTo(move)] != EMPTY;
    if (moveType(move) == PROMOTION_MOVE) return capture ? PROMOTION_CAPTURE : PROMOTION;
    return capture ? CAPTURE : QUIET;
}

// With one set of inputs for every king square, and with king buckets, where a king move may
// change its side's whole view.
class NnueAccumulatorLines : public ::testing::TestWithParam<int> {};

TEST_P(NnueAccumulatorLines, IncrementalEqualsFreshAlongRandomLines) {
    initTables();
    const Network net = readLayout(randomNetwork(64, NNUE_SCRELU, 7, 255, 1, GetParam()));
    ASSERT_EQ(net.hidden, 64);
    ASSERT_EQ(net.kingBuckets, GetParam());
    std::mt19937 rng(2027);
    int kinds[KINDS] = {};
    int checked = 0, start = 0, viewChanges = 0;
    const std::vector<Start> list = starts();
    // The Chess960 positions bring castling onto either rook; without them the test says so.
    if (list.size() <= 20u) GTEST_SKIP() << "no ../shared/chess960/perft.txt";
    std::vector<int16_t> fresh(2 * net.hidden);
    for (const Start& s : list) {
        // How often a position is evaluated: every one, or few, so that the catching up runs
        // over several plies and past the distance where it counts afresh.
        const double evaluated[] = {1.0, 0.3, 0.06};
        for (const double chance : evaluated) {
            Board board{};
            ASSERT_TRUE(boardFromFEN(board, s.fen, nullptr, s.chess960)) << s.fen;
            NnueStack stack{};
            startNnueStack(stack, &net, board);
            struct Step {
                Move move;
                Undo undo;
            };
            std::vector<Step> line;
            for (int step = 0; step < 300; step++) {
                Move moves[MAX_MOVES];
                const int count = genAllLegalMoves(board, moves);
                const bool lastWasNull = !line.empty() && line.back().move == NULL_MOVE;
                const bool back = !line.empty() && (count == 0 || line.size() >= 100 || rng() % 4 == 0);
                if (back) {
                    const Step& last = line.back();
                    if (last.move == NULL_MOVE)
                        revertNullMove(board, last.undo);
                    else
                        revertMove(board, last.move, last.undo);
                    popNnueFrame(stack);
                    line.pop_back();
                } else if (count == 0) {
                    break;
                } else if (!board.checkers && !lastWasNull && rng() % 16 == 0) {
                    line.push_back({NULL_MOVE, {}});
                    pushNnueNullFrame(stack);
                    applyNullMove(board, line.back().undo);
                    kinds[NULL_MOVES]++;
                } else {
                    // The rarer kinds of move are taken whenever offered, half the time.
                    std::vector<Move> rare;
                    for (int i = 0; i < count; i++)
                        if (kindOf(board, moves[i]) >= EN_PASSANT) rare.push_back(moves[i]);
                    const Move move = !rare.empty() && rng() % 2 ? rare[rng() % rare.size()] : moves[rng() % count];
                    kinds[kindOf(board, move)]++;
                    const int mover = board.sideToMove;
                    if (board.mailbox[moveFrom(move)] == makePiece(KING, mover) &&
                        !(nnueView(net.kingBuckets, mover, moveFrom(move)) ==
                          nnueView(net.kingBuckets, mover, moveTo(move))))
                        viewChanges++;
                    line.push_back({move, {}});
                    applyMove(board, move, line.back().undo, pushNnueFrame(stack));
                }
                if (std::uniform_real_distribution<double>(0, 1)(rng) >= chance) continue;
                refreshAccumulators(net, board, fresh.data());
                const int16_t* kept = currentAccumulators(stack, board);
                ASSERT_TRUE(std::equal(fresh.begin(), fresh.end(), kept)) << s.fen << " step " << step;
                ASSERT_EQ(nnueEvaluate(stack, board), nnueEvaluateFresh(net, board)) << s.fen;
                checked++;
            }
            releaseNnueStack(stack);
        }
        start++;
    }
    for (int k = 0; k < KINDS; k++) EXPECT_GT(kinds[k], 0) << "no move of kind " << k;
    EXPECT_GT(checked, 10000);
    if (net.kingBuckets > 1) {
        EXPECT_GT(viewChanges, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, NnueAccumulatorLines, ::testing::Values(1, NNUE_KING_BUCKETS));

// A stack started without a network is left unused: the search reads its null network as the
// sign to make its moves on the board alone, after a search with a network as before any.
TEST(NnueAccumulator, AStackStartedWithoutANetworkIsUnused) {
    initTables();
    const Network net = readLayout(randomNetwork(32, NNUE_CRELU, 8));
    Board board{};
    ASSERT_TRUE(boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    NnueStack stack{};
    startNnueStack(stack, &net, board);
    EXPECT_EQ(stack.network, &net);
    pushNnueNullFrame(stack);
    startNnueStack(stack, nullptr, board);
    EXPECT_EQ(stack.network, nullptr);
    EXPECT_EQ(stack.top, 0);
    releaseNnueStack(stack);
}

}  // namespace
