// Search speed: fixed-depth searches of a set of positions, with the node count (the search's
// signature for a given depth and one thread), nodes per second and time, for 1..N threads. It
// searches with the hand-made evaluation, whatever Use NNUE defaults to (`bench` measures the
// default one).
//
//   search_bench [depth [maxThreads [hashMB]]]    defaults: 10, 1, 16
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "board/bitboards.h"
#include "board/board.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "uci/init_tables.h"

static const char* const Positions[] = {
    "r3k2r/2pb1ppp/2pp1q2/p7/1nP1B3/1P2P3/P2N1PPP/R2QK2R w KQkq a6 0 14",
    "4rrk1/2p1b1p1/p1p3q1/4p3/2P2n1p/1P1NR2P/PB3PP1/3R1QK1 b - - 2 24",
    "r3qbrk/6p1/2b2pPp/p3pP1Q/PpPpP2P/3P1B2/2PB3K/R5R1 w - - 16 42",
    "6k1/1R3p2/6p1/2Bp3p/3P2q1/P7/1P2rQ1K/5R2 b - - 4 44",
    "8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 3 54",
    "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10",
    "2r4r/1p4k1/1Pnp4/3Qb1pq/8/4BpPp/5P2/2RR1BK1 w - - 0 42",
    "r1bqk2r/pppp1ppp/5n2/4b3/4P3/P1N5/1PP2PPP/R1BQKB1R w KQkq - 0 5",
    "rnbqkb1r/pppppppp/5n2/8/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3 0 2",
    "8/1p2pk1p/p1p1r1p1/3n4/8/5R2/PP3PPP/4R1K1 b - - 3 27",
};

struct Run {
    uint64_t nodes;
    double milliseconds;
};

static Run runAll(Thread* pool, TTable& table, int depth) {
    SearchSettings settings;
    settings.table = &table;
    Run run{0, 0};
    for (const char* fen : Positions) {
        Board board{};
        boardFromFEN(board, fen);
        // No reporter: the info lines are not what this program measures.
        const Limits limits = limitsForDepth(depth);
        getBestMove(pool, board, limits, settings);
        waitForHelpers(pool);
        run.milliseconds += getRealTime() - limits.startTime;
        run.nodes += nodesSearchedThreadPool(pool);
        clearTT(table);
    }
    return run;
}

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 10;
    const int maxThreads = argc > 2 ? std::atoi(argv[2]) : 1;
    const int hash = argc > 3 ? std::atoi(argv[3]) : 16;

    initTables();
    TTable table{};  // this program's own
    initTT(table, static_cast<uint64_t>(hash));

    std::printf("%d positions, depth %d, hash %d MB\n", static_cast<int>(std::size(Positions)), depth, hash);
    std::printf("threads        nodes     time ms          nps\n");
    for (int threads = 1; threads <= maxThreads; threads *= 2) {
        Thread* pool = createThreadPool(threads);
        const Run run = runAll(pool, table, depth);
        std::printf("%7d %12" PRIu64 " %11.0f %12.0f\n", threads, run.nodes, run.milliseconds,
                    run.nodes / (run.milliseconds / 1000.0 + 1e-9));
        deleteThreadPool(pool);
        clearTT(table);
    }
    return 0;
}
