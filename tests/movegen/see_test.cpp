#include "movegen/see.h"

#include <gtest/gtest.h>

#include "helpers.h"

namespace {

// One question to the evaluation. The move is written as from-square, to-square and an optional
// promotion letter, and is resolved on the position given by fen.
struct ExchangeCase {
    const char* what;
    const char* fen;
    const char* move;
    // Counted from the side that moves, whichever colour that is; a negative threshold asks
    // whether the loss stays within that limit.
    int threshold;
    // 1 when the exchange reaches the threshold, equality included, otherwise 0.
    int expected;
};

const ExchangeCase ExchangeCases[] = {
    {"quiet move to a safe square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0, 1},
    {"quiet move cannot reach a positive threshold", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3",
     1, 0},
    {"knight steps where a pawn takes it", "rnbqkbnr/pppp1ppp/8/4p3/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", "f3d4", 0,
     0},
    {"knight steps where only the queen takes it", "rnbqkbnr/pppp1ppp/8/4p3/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1",
     "f3g5", 0, 0},
    {"knight takes an undefended pawn", "rnbqkbnr/pppp1ppp/8/4p3/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", "f3e5", 100, 1},
    {"pawn takes defended queen", "4k3/8/4p3/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, 1},
    {"pawn takes defended queen: exactly queen minus pawn", "4k3/8/4p3/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1200, 1},
    {"pawn takes defended queen: one more is too much", "4k3/8/4p3/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1201, 0},
    {"queen takes pawn guarded by pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, 0},
    {"queen takes undefended pawn", "4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 100, 1},
    {"queen takes undefended pawn: not more", "4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 101, 0},
    {"rook trade on a file, doubled on both sides", "3rk3/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 0, 1},
    {"rook trade on a file gains nothing", "3rk3/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 1, 0},
    // Black's queen stands behind the recapturing rook: after the trades it takes last.
    {"x-ray behind the defender", "3q3k/3r4/8/3r4/8/8/3R4/3R3K w - - 0 1", "d2d5", 0, 1},
    {"x-ray behind the defender takes the gain", "3q3k/3r4/8/3r4/8/8/3R4/3R3K w - - 0 1", "d2d5", 1, 0},
    // White's queen stands behind the rook that recaptures the knight.
    {"x-ray behind our own recapture", "3r3k/3r4/8/3p4/5N2/8/3R4/3Q3K w - - 0 1", "f4d5", 100, 1},
    {"x-ray behind our own recapture: not more", "3r3k/3r4/8/3p4/5N2/8/3R4/3Q3K w - - 0 1", "f4d5", 101, 0},
    // The bishop behind our pawn joins once the pawn has recaptured.
    {"diagonal x-ray behind our pawn", "7k/4n3/4p3/3p4/2P2N2/1B6/8/7K w - - 0 1", "f4d5", -250, 1},
    {"diagonal x-ray behind our pawn: not more", "7k/4n3/4p3/3p4/2P2N2/1B6/8/7K w - - 0 1", "f4d5", -249, 0},
    // Queen for pawn, then the bishop wins the pawn back: exactly -1100.
    {"exchange ending exactly on the threshold", "4k3/8/2p5/3p4/8/5B2/8/3QK3 w - - 0 1", "d1d5", -1100, 1},
    {"exchange ending one short of the threshold", "4k3/8/2p5/3p4/8/5B2/8/3QK3 w - - 0 1", "d1d5", -1099, 0},
    // Black must recapture with the pawn first; the queen would lose to the bishop.
    {"least valuable recapture first", "3q3k/8/2p5/3n4/8/5B2/8/3R3K w - - 0 1", "d1d5", -225, 1},
    {"least valuable recapture first: rook lost for knight", "3q3k/8/2p5/3n4/8/5B2/8/3R3K w - - 0 1", "d1d5", -224, 0},
    {"king may not recapture on a defended square", "4k3/5p2/8/8/2B5/5Q2/8/4K3 w - - 0 1", "c4f7", 100, 1},
    // Bishop and queen each take on d7; the rook behind the queen keeps the king from taking her.
    {"rook behind the recapturing queen guards the square", "2b1k3/3n4/8/1B6/8/3Q4/8/3R3K w - - 0 1", "b5d7", 450, 1},
    {"king recaptures an undefended square", "4k3/5p2/8/8/2B5/8/8/4K3 w - - 0 1", "c4f7", 1, 0},
    {"king recaptures an undefended square: trade is even", "4k3/5p2/8/8/2B5/8/8/4K3 w - - 0 1", "c4f7", -350, 1},
    {"castling at threshold 0", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0, 1},
    {"castling below 0", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", -5, 1},
    {"castling above 0", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 1, 0},
    // The rook on d1 sees d6 through the square the captured pawn left.
    {"en passant opens the file behind the captured pawn", "3r3k/8/8/3pP3/8/8/8/3R3K w - d6 0 1", "e5d6", 100, 1},
    {"en passant opens the file: not more", "3r3k/8/8/3pP3/8/8/8/3R3K w - d6 0 1", "e5d6", 101, 0},
    {"black en passant opens the file", "4r2k/8/8/8/3pP3/8/3B4/7K b - e3 0 1", "d4e3", 100, 1},
    {"black en passant opens the file: not more", "4r2k/8/8/8/3pP3/8/3B4/7K b - e3 0 1", "d4e3", 101, 0},
    {"promotion to an undefended square", "7k/P7/8/8/8/8/8/7K w - - 0 1", "a7a8q", 1200, 1},
    {"promotion to an undefended square: not more", "7k/P7/8/8/8/8/8/7K w - - 0 1", "a7a8q", 1201, 0},
    {"promoted queen is taken", "r6k/1P6/8/8/8/8/8/7K w - - 0 1", "b7b8q", 0, 0},
    {"promotion that captures the rook and survives", "r6k/1P6/8/8/8/8/8/7K w - - 0 1", "b7a8q", 1875, 1},
    {"knight promotion that is taken", "1r5k/P7/8/8/8/8/8/7K w - - 0 1", "a7a8n", 0, 0},
    {"knight promotion undefended", "7k/P7/8/8/8/8/8/7K w - - 0 1", "a7a8n", 350, 1},
    {"black takes a pawn guarded twice", "4k3/8/8/3p4/4P3/3P4/8/4K3 b - - 0 1", "d5e4", 0, 1},
    {"black knight takes a pawn guarded by a pawn", "4k3/8/5n2/8/4P3/3P4/8/4K3 b - - 0 1", "f6e4", 0, 0},
};

TEST(StaticExchange, Cases) {
    for (const ExchangeCase& c : ExchangeCases) {
        const Board board = boardOf(c.fen);
        // The text is turned into a move on this very board, since a capture, castling or en
        // passant cannot be told from the two squares alone.
        const Move move = moveOf(board, c.move);
        EXPECT_EQ(staticExchangeEvaluation(board, move, c.threshold), c.expected)
            << c.what << ": " << c.move << " threshold " << c.threshold;
    }
}

// Passing a threshold means passing every lower one, for every move of busy positions.
TEST(StaticExchange, MonotoneInThreshold) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/P1N1PN2/1PQ2PPP/2RB1RK1 b - - 3 14",
    };
    // Counts changes of the answer over all positions and moves, for the check after the loops.
    int thresholdsSeen = 0;
    for (const char* fen : fens) {
        const Board board = boardOf(fen);
        Move moves[MAX_MOVES];
        const int count = genAllMoves(board, moves);
        for (int i = 0; i < count; i++) {
            // 1 is the highest answer, so the first threshold passes the comparison whatever it
            // returns, and each later one is held to the answer just before it.
            int previous = 1;
            // The range reaches past the loss of a queen for nothing, -1300, so such a move still
            // starts with 1. The step of 25 gives 121 thresholds per move.
            for (int threshold = -1500; threshold <= 1500; threshold += 25) {
                const int result = staticExchangeEvaluation(board, moves[i], threshold);
                // A move worth -100 answers 1 up to -100 and 0 from -75 on. A return to 1 after
                // that would compare 1 with 0 and fail.
                EXPECT_LE(result, previous) << fen << " " << moveText(moves[i]) << " at " << threshold;
                // The comparison adds 1 when the answer changes, which for a falling sequence
                // happens at most once per move.
                thresholdsSeen += result != previous;
                previous = result;
            }
        }
    }
    // An evaluation that answered 1 to everything would pass each comparison above, but would
    // leave this count at 0.
    EXPECT_GT(thresholdsSeen, 100);  // the sweep really crossed the moves' exchange values
}

TEST(TacticalMoveValue, BestCaptureOnTheBoard) {
    struct Case {
        const char* fen;
        int value;
    };
    const Case cases[] = {
        {"4k3/pppp4/8/8/8/8/8/4K3 w - - 0 1", 100},    // only pawns to take
        {"4k3/pPpp4/8/8/8/8/8/4K3 w - - 0 1", 1300},   // and a pawn about to promote
        {"4k3/pppp4/8/8/8/8/1P6/4K3 w - - 0 1", 100},  // a pawn on the second rank is not
        {"4k3/8/8/8/8/8/1p6/3QK3 b - - 0 1", 2500},    // black's seventh is the second rank
        {"3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", 1300},    {"3rk1n1/8/8/8/8/8/8/3QK3 w - - 0 1", 675},
        {"4k1n1/8/8/8/8/8/8/3QK3 w - - 0 1", 450},
    };
    for (const Case& c : cases) EXPECT_EQ(bestTacticalMoveValue(boardOf(c.fen)), c.value) << c.fen;
}

TEST(TacticalMoveValue, ThisCaptureBeforeAnyRecapture) {
    // En passant: the target square is empty, the pawn taken is worth 100.
    const Board ep = boardOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(thisTacticalMoveValue(ep, makeMove(36, 43, ENPASS_MOVE)), 100);
    // Capture-promotion to a queen on a rook: 675 + 1300 - 100.
    const Board promo = boardOf("3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(thisTacticalMoveValue(promo, makeMove(52, 59, PROMOTION_MOVE, QUEEN - KNIGHT)), 1875);
    // Plain capture of a knight.
    const Board knight = boardOf("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(thisTacticalMoveValue(knight, makeMove(28, 35, NORMAL_MOVE)), 450);
}

}  // namespace
