// Speed of the transposition table (probe and store, one thread and several), of the exchange
// evaluation and of the move picker running through every move of busy positions.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "board/bitboards.h"
#include "board/board.h"
#include "movegen/history.h"
#include "movegen/movegen.h"
#include "movegen/movepicker.h"
#include "movegen/see.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "search/tt.h"
#include "uci/init_tables.h"

namespace {

const char* const Positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/P1N1PN2/1PQ2PPP/2RB1RK1 b - - 3 14",
    "3r1rk1/1pp1pn1p/p1n1q1p1/3p4/Q3P3/2P5/PP1NBPPP/4RRK1 w - - 0 12",
    "r1bqr1k1/pp1p1ppp/2p5/8/3N1Q2/P2BB3/1PP2PPP/R3K2n b Q - 1 12",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Stores and probes random keys; returns the probes that hit, so the work cannot be dropped.
uint64_t hammerTable(TTable& table, uint64_t seed, int operations) {
    // Equal seeds give equal key sequences, so every caller passes its own: the warm-up uses 1 and
    // the timed threads use others.
    XorShift random{seed};
    uint64_t hits = 0;
    for (int i = 0; i < operations; i++) {
        // One key is drawn per step, so an odd step probes a different key from the one stored
        // just before it. Of 4,000,000 steps, half store and half probe.
        const uint64_t key = nextRandom(random);
        // On even steps the key also supplies the stored fields: the value stays within -1000 to
        // 999 and the depth within 0 to 19. Key 4321 would give value 321 - 1000 = -679 and depth
        // 1.
        if (i & 1) {
            Move move;
            int value, eval, depth, bound;
            hits += getTTEntry(table, key, &move, &value, &eval, &depth, &bound);
        } else
            storeTTEntry(table, key, static_cast<Move>(key), static_cast<int>(key % 2000) - 1000, 0,
                         static_cast<int>(key % 20), BOUND_LOWER);
    }
    return hits;
}

void benchTable(TTable& table, int megabytes, int threads) {
    initTT(table, megabytes);
    constexpr int OPERATIONS = 4000000;
    hammerTable(table, 1, OPERATIONS);  // touch the pages first
    std::vector<std::thread> pool;
    // Sized before any thread starts and not resized afterwards, so each thread can write its own
    // element through the reference without a lock.
    std::vector<uint64_t> hits(threads);
    const double start = getRealTime();
    // The index is captured by value because the loop changes it while earlier threads are
    // running. Adding 2 makes the seed multipliers 2, 3, 4 and so on.
    for (int t = 0; t < threads; t++)
        pool.emplace_back(
            [&table, &hits, t] { hits[t] = hammerTable(table, 0x9E3779B97F4A7C15ull * (t + 2), OPERATIONS); });
    // Joining comes before the clock is read and the hits are summed; otherwise the time would
    // miss unfinished work and the sums would race with the writers.
    for (std::thread& thread : pool) thread.join();
    const double elapsed = getRealTime() - start;
    uint64_t totalHits = 0;
    for (uint64_t h : hits) totalHits += h;
    // The clock counts milliseconds. Four threads taking 200 ms give 200 * 1e6 / 4,000,000 = 50 ns
    // per operation in each thread, and 16,000,000 / 200,000 = 80 M ops/s together.
    std::printf("tt %6d MB %2d threads: %6.1f ns per probe or store per thread, %5.1f M ops/s in all (hits %" PRIu64
                ")\n",
                megabytes, threads, elapsed * 1e6 / OPERATIONS, threads * OPERATIONS / (elapsed * 1e3), totalHits);
}

}  // namespace

int main() {
    initTables();

    TTable table{};  // this program's own
    for (int threads : {1, 4}) benchTable(table, 16, threads);
    benchTable(table, 1024, 1);
    releaseTT(table);

    std::vector<Board> boards;
    for (const char* fen : Positions) {
        Board board{};
        if (boardFromFEN(board, fen)) boards.push_back(board);
    }

    // Exchange evaluation of every move at a few thresholds.
    {
        uint64_t calls = 0, passed = 0;
        const double start = getRealTime();
        for (int round = 0; round < 2000; round++)
            for (const Board& board : boards) {
                Move moves[MAX_MOVES];
                // Generation runs inside the timed part, once per board and round, and its cost is
                // spread over three calls per move: 40 moves share one generation among 120 calls.
                const int count = genAllMoves(board, moves);
                for (int i = 0; i < count; i++)
                    for (int threshold : {-200, 0, 200}) {
                        passed += staticExchangeEvaluation(board, moves[i], threshold);
                        calls++;
                    }
            }
        const double elapsed = getRealTime() - start;
        std::printf("see: %" PRIu64 " calls, %.1f ns per call (generation included), %" PRIu64 " passed\n", calls,
                    elapsed * 1e6 / calls, passed);
    }

    // The picker through every move, history warm from earlier rounds.
    {
        // The tables outlive the rounds while the picker is rebuilt for each board, so what one
        // round adds to the history is there for the next.
        auto tables = std::make_unique<OrderingTables>();
        uint64_t picked = 0;
        const double start = getRealTime();
        for (int round = 0; round < 5000; round++)
            for (const Board& board : boards) {
                MovePicker picker;
                initializeMovePicker(picker, *tables, board, NO_MOVE, NO_MOVE, 0);
                while (Move move = selectNextMove(picker, board, 0)) {
                    picked++;
                    // Every eighth pick adds one to its from-to entry, at picks 8, 16, 24 and so
                    // on, so the history keeps changing during the run. This write is part of the
                    // reported time.
                    tables->history[board.sideToMove][moveFrom(move)][moveTo(move)] += (picked & 7) == 0;
                }
            }
        const double elapsed = getRealTime() - start;
        std::printf("picker: %" PRIu64 " moves, %.1f ns per move picked\n", picked, elapsed * 1e6 / picked);
    }
    return 0;
}
