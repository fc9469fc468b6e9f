// Move generation and make/unmake speed: full perft trees with known leaf counts.
#include <cinttypes>
#include <cstdio>

#include "board/bitboards.h"
#include "board/board.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "uci/init_tables.h"

namespace {

struct BenchPosition {
    const char* fen;
    int depth;
    uint64_t nodes;
};

// The start position and a middlegame rich in castling, pins and captures; the counts belong to
// exactly these depths, so changing a depth means changing its count.
const BenchPosition Positions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324ull},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690ull},
};

}  // namespace

int main() {
    initTables();

    int failures = 0;
    uint64_t totalNodes = 0;
    double totalTime = 0;
    for (const BenchPosition& p : Positions) {
        Board board;
        std::string why;
        if (!boardFromFEN(board, p.fen, &why)) {
            std::printf("%s: %s\n", p.fen, why.c_str());
            return 1;
        }
        const double start = getRealTime();
        const uint64_t nodes = perft(board, p.depth);
        const double elapsed = getRealTime() - start;
        const bool ok = nodes == p.nodes;
        // A wrong count does not stop the run: the other position is still measured, and the exit
        // code becomes 1 at the end.
        failures += !ok;
        totalNodes += nodes;
        totalTime += elapsed;
        std::printf("%s depth %d: nodes %" PRIu64 " (%s) time %.0f ms nps %.0f\n", p.fen, p.depth, nodes,
                    ok ? "ok" : "WRONG", elapsed, elapsed > 0 ? nodes / elapsed * 1000.0 : 0.0);
    }
    // The overall speed divides summed nodes by summed time, so the tree that takes longer weighs
    // more than in an average of the two speeds.
    std::printf("total: nodes %" PRIu64 " time %.0f ms nps %.0f\n", totalNodes, totalTime,
                totalTime > 0 ? totalNodes / totalTime * 1000.0 : 0.0);
    return failures ? 1 : 0;
}
