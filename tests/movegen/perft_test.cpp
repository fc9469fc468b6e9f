/*
 * Checks move generation by counting the leaves of the tree of moves below a position. Totals from
 * perft are held against listed numbers, then against a plainer recursive count that also serves
 * positions with no listed total, and last against positions that have no move. Every board is
 * read from a FEN and then changed in place, so the counts depend on each move being taken back
 * exactly. Failures print the FEN, and the depth where several are tried.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "helpers.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"

namespace {

struct PerftCase {
    const char* fen;
    std::vector<uint64_t> counts;  // depths 1, 2, ...
};

// Published counts for positions rich in castling, en passant, promotions and discovered checks.
const PerftCase PerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890, 3894594}},
};

TEST(Perft, PublishedCounts) {
    for (const PerftCase& c : PerftCases) {
        Board board;
        ASSERT_TRUE(boardFromFEN(board, c.fen)) << c.fen;
        // One board serves all depths in turn, so a count that left it altered would spoil the
        // next. Depth 1 sits at index 0: in the first case depth 3 is compared with counts[2],
        // 8902.
        for (size_t depth = 1; depth <= c.counts.size(); depth++)
            EXPECT_EQ(perft(board, static_cast<int>(depth)), c.counts[depth - 1]) << c.fen << " depth " << depth;
    }
}

// Counting through genAllLegalMoves, which asks squareIsAttacked after every move, must give
// what perft gives with its shortcuts around that question.
uint64_t countThroughLegalMoves(Board& board, int depth) {
    // The position itself is the one leaf, so depth 1 adds one for each legal move.
    if (depth == 0) return 1;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    uint64_t total = 0;
    for (int i = 0; i < count; i++) {
        // The undo record belongs to this one move at this level. The move must be reverted before
        // the next is applied, since the whole list was generated for the board as it stood on
        // entry.
        Undo undo;
        applyMove(board, moves[i], undo);
        total += countThroughLegalMoves(board, depth - 1);
        revertMove(board, moves[i], undo);
    }
    return total;
}

TEST(Perft, AgreesWithPlainLegalityTest) {
    const char* fens[] = {
        "4k1b1/8/8/3pP3/8/1K6/8/8 w - d6 0 1",  // en passant uncovers a diagonal through the taken pawn
        "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1",     // en passant clears the king's rank
        "4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1",    // pinned pawn
        "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1",    // pinned bishop
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    };
    for (const char* fen : fens) {
        Board board;
        ASSERT_TRUE(boardFromFEN(board, fen)) << fen;
        for (int depth = 1; depth <= 3; depth++)
            EXPECT_EQ(perft(board, depth), countThroughLegalMoves(board, depth)) << fen << " depth " << depth;
    }
}

TEST(Perft, DepthZeroAndPositionsWithoutMoves) {
    const struct {
        const char* fen;
        bool hasMoves;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", false},  // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},                                 // stalemate
    };
    for (const auto& c : cases) {
        Board board;
        ASSERT_TRUE(boardFromFEN(board, c.fen)) << c.fen;
        // A copy taken before counting, to show that perft hands the board back as it got it. The
        // comparison stops where keyHistory begins and says nothing of the bytes from there on.
        const Board before = board;
        EXPECT_EQ(perft(board, 0), 1u) << c.fen;
        EXPECT_EQ(perft(board, 1) > 0, c.hasMoves) << c.fen;
        // A root without moves must stay at 0 when deeper levels are asked for, too.
        EXPECT_EQ(perft(board, 3) > 0, c.hasMoves) << c.fen;
        EXPECT_EQ(std::memcmp(&board, &before, offsetof(Board, keyHistory)), 0);
    }
    Board board;
    ASSERT_TRUE(boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(perft(board, -1), 0u);  // terminates
}

}  // namespace
