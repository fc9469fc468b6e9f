// The network's costs per operation, on the built-in network (or a file named as the argument):
// the first layer's update after one move (both sides' accumulators, from the previous ply's),
// its count from nothing, and the output layer. Random legal walks from the bench positions give
// the moves; each figure is the best of several timed rounds, in nanoseconds.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board/move.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/output_layer.h"
#include "movegen/movegen.h"
#include "platform/random.h"
#include "uci/bench.h"
#include "uci/init_tables.h"

namespace {

constexpr int PliesPerWalk = 24;
constexpr int Rounds = 9;
constexpr int Repeats = 50;

// Milliseconds, finer than the engine's clock.
double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

XorShift walkRandom{SPLITMIX_STEP};

struct Walk {
    Board start;
    std::vector<Move> moves;
};

std::vector<Walk> collectWalks() {
    std::vector<Walk> walks;
    for (int n = 0; Benchmarks[n][0] != '\0'; n++) {
        Walk walk;
        boardFromFEN(walk.start, Benchmarks[n]);
        Board board = walk.start;
        Undo undo;
        for (int ply = 0; ply < PliesPerWalk; ply++) {
            Move moves[MAX_MOVES];
            const int count = genAllLegalMoves(board, moves);
            if (count == 0) break;
            walk.moves.push_back(moves[randomBelow(walkRandom, count)]);
            applyMove(board, walk.moves.back(), undo);
        }
        walks.push_back(walk);
    }
    return walks;
}

// Nanoseconds per move of one pass over every walk, with or without bringing the accumulators
// up to date after each move; the best of the rounds.
double walkCost(const Network& net, const std::vector<Walk>& walks, bool update, int64_t& checksum) {
    double best = 1e30;
    NnueStack stack{};
    for (int round = 0; round < Rounds; round++) {
        int moves = 0;
        const double start = now();
        for (int repeat = 0; repeat < Repeats; repeat++)
            for (const Walk& walk : walks) {
                Board board = walk.start;
                startNnueStack(stack, &net, board);
                Undo undo;
                for (const Move move : walk.moves) {
                    applyMove(board, move, undo, pushNnueFrame(stack));
                    if (update) checksum += currentAccumulators(stack, board)[moves % net.hidden];
                    moves++;
                }
            }
        best = std::min(best, (now() - start) * 1e6 / moves);
    }
    releaseNnueStack(stack);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    initTables();
    Network net;
    std::string why;
    if (!(argc > 1 ? loadNetworkFile(net, argv[1], &why) : loadDefaultNetwork(net, &why))) {
        std::printf("no network: %s\n", why.c_str());
        return 1;
    }
    const std::vector<Walk> walks = collectWalks();
    int64_t checksum = 0;

    // The walk without updates counts the moves, the fresh starts and the loop; the difference
    // is the update.
    const double plain = walkCost(net, walks, false, checksum);
    const double updated = walkCost(net, walks, true, checksum);

    std::vector<Board> positions;
    for (const Walk& walk : walks) {
        Board board = walk.start;
        Undo undo;
        for (const Move move : walk.moves) {
            applyMove(board, move, undo);
            positions.push_back(board);
        }
    }
    std::vector<int16_t> acc(2 * static_cast<std::size_t>(net.hidden) * positions.size());
    double refresh = 1e30, forward = 1e30;
    for (int round = 0; round < Rounds; round++) {
        double start = now();
        for (int repeat = 0; repeat < Repeats; repeat++)
            for (std::size_t i = 0; i < positions.size(); i++)
                refreshAccumulators(net, positions[i], acc.data() + 2 * net.hidden * i);
        refresh = std::min(refresh, (now() - start) * 1e6 / (Repeats * static_cast<double>(positions.size())));
        start = now();
        for (int repeat = 0; repeat < Repeats; repeat++)
            for (std::size_t i = 0; i < positions.size(); i++) {
                const int16_t* a = acc.data() + 2 * net.hidden * i;
                checksum += nnueOutput(net, a, a + net.hidden);
            }
        forward = std::min(forward, (now() - start) * 1e6 / (Repeats * static_cast<double>(positions.size())));
    }
    std::printf("network: %d x2 hidden, %s\n", net.hidden, net.activation == NNUE_SCRELU ? "SCReLU" : "CReLU");
    std::printf("first layer, update after one move: %.1f ns\n", updated - plain);
    std::printf("first layer, count from nothing:    %.1f ns\n", refresh);
    std::printf("output layer:                       %.1f ns\n", forward);
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    return 0;
}
