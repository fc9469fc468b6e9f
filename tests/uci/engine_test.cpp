#include "uci/engine.h"

#include <gtest/gtest.h>

#include "helpers.h"
#include "search/driver.h"
#include "search/tt.h"

namespace {

// The nodes of a fixed-depth search by the engine: fresh ordering memory, but its table as it is.
uint64_t nodesOf(Engine& engine, const char* fen, int depth) {
    Board board = boardOf(fen);
    resetThreadPool(engine.pool);
    getBestMove(engine.pool, board, limitsForDepth(depth), engine.options.search);
    return nodesSearchedThreadPool(engine.pool);
}

// Each engine searches with a table of its own: two side by side never see the other's entries,
// and clearing one leaves the other as it was.
TEST(EngineTable, TwoEnginesSideBySideKeepTheirOwnEntries) {
    Engine first, second;
    openEngine(first, createThreadPool(1), 16);
    openEngine(second, createThreadPool(1), 16);
    const char* const fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

    const uint64_t fresh = nodesOf(first, fen, 9);
    // Searched again, the first engine finds what it stored and does less work: what the second
    // would show if it read the first one's table.
    const uint64_t again = nodesOf(first, fen, 9);
    EXPECT_LT(again, fresh);
    EXPECT_EQ(nodesOf(second, fen, 9), fresh);

    // The second engine's table is emptied, not the first one's.
    clearTT(second.table);
    EXPECT_EQ(nodesOf(second, fen, 9), fresh);
    EXPECT_LT(nodesOf(first, fen, 9), fresh);

    closeEngine(first);
    closeEngine(second);
}

}  // namespace
