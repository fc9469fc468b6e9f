// The evaluation cannot tell a position from its colour-flipped mirror image.
#include <gtest/gtest.h>

#include <string>

#include "board/move.h"
#include "eval/evaluate.h"
#include "eval_test_helpers.h"
#include "movegen/movegen.h"

namespace {

// The comparison below rests on this helper, so it is checked by hand first. The ranks change
// order while the files stay, the pieces and the side to move change colour, white's K becomes
// black's k and black's q white's Q, and the en passant square d6 becomes d3.
TEST(FlippedFEN, MirrorsEverything) {
    EXPECT_EQ(flippedFEN("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 0 1"), "r3k2r/8/8/8/3Pp3/8/8/R3K2R b Qk d3 0 1");
}

const char* const StartingPoints[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 w - - 0 1",
    "3qk3/8/8/8/8/8/8/QQQQK3 w - - 0 1",
    "r3qbrk/6p1/2b2pPp/p3pP1Q/PpPpP2P/3P1B2/2PB3K/R5R1 w - - 16 42",
    "4q1bk/6b1/7p/p1p4p/PNPpP2P/KN4P1/3Q4/4R3 b - - 0 37",
    "r3kbbr/pp1n1p1P/3ppnp1/q5N1/1P1pP3/P1N1B3/2P1QP2/R3KB1R b KQkq b3 0 17",
    "8/p2B4/PkP5/4p1pK/4Pb1p/5P2/8/8 w - - 29 68",
    "5rr1/4n2k/4q2P/P1P2n2/3B1p2/4pP2/2N1P3/1RR1K2Q w - - 1 49",
    "r1b2k1r/5n2/p4q2/1ppn1Pp1/3pp1p1/NP2P3/P1PPBK2/1RQN2R1 w - - 0 22",
    "2rr2k1/1p4bp/p1q1p1p1/4Pp1n/2PB4/1PN3P1/P3Q2P/2RR2K1 w - f6 0 20",
    "8/8/1p1k2p1/p1prp2p/P2n3P/6P1/1P1R1PK1/4R3 b - - 5 49",
    "6k1/5pp1/8/2bKP2P/2P5/p4PNb/B7/8 b - - 1 44",
    "QQQQQQQQ/8/8/8/8/8/8/4K2k b - - 0 1",
};

// Evaluates every position up to two plies from the starting point against its mirror; one
// cache serves each side, so hits and misses are both exercised.
TEST(EvaluateBoard, ColourFlipGivesTheSameScore) {
    // Separate caches keep an entry stored for a position from answering for its mirror, which
    // would hide a difference.
    auto table = newPawnKingTable(), flippedTable = newPawnKingTable();
    int compared = 0;
    // The mirror is built from its FEN, while board has mostly come through applyMove, so sums
    // kept move by move are compared with fresh ones. The scores match without a change of sign
    // because they are from the side to move's view, and the flip swaps that side too. A failed
    // assertion leaves only this lambda, and the walk goes on.
    auto compare = [&](const Board& board) {
        char fen[128];
        boardToFEN(board, fen);
        const std::string mirror = flippedFEN(fen);
        const Board flipped = boardOf(mirror);
        ASSERT_EQ(evaluateBoard(board, *table), evaluateBoard(flipped, *flippedTable)) << fen << " vs " << mirror;
        compared++;
    };

    for (const char* fen : StartingPoints) {
        Board board = boardOf(fen);
        compare(board);
        Move moves[MAX_MOVES];
        const int count = genAllLegalMoves(board, moves);
        for (int i = 0; i < count; i++) {
            Undo undo;
            applyMove(board, moves[i], undo);
            compare(board);
            Move replies[MAX_MOVES];
            const int replyCount = genAllLegalMoves(board, replies);
            // After mate or stalemate there are no replies and the loop is skipped.
            for (int j = 0; j < replyCount; j++) {
                Undo replyUndo;
                applyMove(board, replies[j], replyUndo);
                compare(board);
                revertMove(board, replies[j], replyUndo);
            }
            // Moves are taken back in reverse order, each with its own Undo, so board is the
            // starting point again before the next move.
            revertMove(board, moves[i], undo);
        }
    }
    // The initial position alone gives 1 + 20 + 400 = 421 comparisons; a total this low would mean
    // that moves are missing.
    EXPECT_GT(compared, 10000);
}

}  // namespace
