// Static evaluation speed over a few thousand varied positions, with the pawn-king cache warm
// (every probe hits) and cold (every probe misses and the pawn and shelter terms are computed).
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "board/bitboards.h"
#include "board/board.h"
#include "board/move.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "uci/bench.h"
#include "uci/init_tables.h"

namespace {

constexpr int WalksPerPosition = 4;
constexpr int PliesPerWalk = 20;
constexpr double MinimumMilliseconds = 1500;

XorShift walkRandom{SPLITMIX_STEP};

// Every position met on a few random legal walks from each starting point.
std::vector<Board> collectPositions() {
    std::vector<Board> positions;
    for (int n = 0; Benchmarks[n][0] != '\0'; n++) {
        const char* fen = Benchmarks[n];
        Board start;
        std::string why;
        if (!boardFromFEN(start, fen, &why)) {
            std::printf("%s: %s\n", fen, why.c_str());
            continue;
        }
        for (int walk = 0; walk < WalksPerPosition; walk++) {
            Board board = start;
            for (int ply = 0; ply < PliesPerWalk; ply++) {
                positions.push_back(board);
                Move moves[MAX_MOVES];
                const int count = genAllLegalMoves(board, moves);
                if (count == 0) break;
                Undo undo;
                applyMove(board, moves[randomBelow(walkRandom, count)], undo);
                board.historyCount = 0;  // a walk is longer than nothing needs, keep the record small
            }
        }
    }
    return positions;
}

struct Measure {
    double evalsPerSecond;
    int64_t checksum;
};

// Repeats whole passes over the positions until the clock has run long enough.
template <typename BeforeEach>
Measure measure(const std::vector<Board>& positions, PawnKingTable& table, BeforeEach beforeEach) {
    int64_t checksum = 0;
    uint64_t evaluations = 0;
    const double start = getRealTime();
    double elapsed = 0;
    do {
        // The checksum covers the first pass only, so warm and cold runs must print the same.
        int64_t passSum = 0;
        for (const Board& board : positions) {
            beforeEach(board);
            passSum += evaluateBoard(board, table);
        }
        if (evaluations == 0) checksum = passSum;
        evaluations += positions.size();
        elapsed = getRealTime() - start;
    } while (elapsed < MinimumMilliseconds);
    return {static_cast<double>(evaluations) * 1000.0 / elapsed, checksum};
}

}  // namespace

int main() {
    initTables();

    const std::vector<Board> positions = collectPositions();
    auto table = std::make_unique<PawnKingTable>();

    // Warm: one pass fills the cache, then every probe hits (the positions need far fewer
    // entries than the table has; the count of colliding ones is reported).
    for (const Board& board : positions) evaluateBoard(board, *table);
    int resident = 0;
    for (const Board& board : positions) resident += getPawnKingEntry(*table, board.pawnKingKey) != nullptr;
    const Measure warm = measure(positions, *table, [](const Board&) {});

    // Cold: the position's entry is spoiled before each evaluation, so every probe misses.
    PawnKingTable& t = *table;
    const Measure cold = measure(positions, *table, [&t](const Board& board) {
        t.entries[board.pawnKingKey >> 48].pawnKingKey = ~board.pawnKingKey;
    });

    std::printf("positions        : %zu (%d with their pawn-king entry resident)\n", positions.size(), resident);
    std::printf("warm cache       : %.0f evaluations per second (checksum %" PRId64 ")\n", warm.evalsPerSecond,
                warm.checksum);
    std::printf("cold cache       : %.0f evaluations per second (checksum %" PRId64 ")\n", cold.evalsPerSecond,
                cold.checksum);
    return 0;
}
