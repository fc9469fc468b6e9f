/*
 * Tests the attack queries and the pseudo-legality test for 16-bit moves. The first test is
 * exhaustive: it runs each possible move value against the generators' output and, for a move
 * accepted beyond that, plays it to see whether the king is left attacked. The later tests pin
 * single rules with small hand-made positions, where a refused move usually differs in one detail
 * from an accepted one. In the attack queries the colour argument names the side under attack, not
 * the attacker.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/attack_queries.h"
#include "helpers.h"
#include "movegen/movegen.h"

namespace {

// Plays the move and takes it back, so the board is as before when the caller tries its next
// value.
bool leavesKingAttacked(Board& board, Move move) {
    Undo undo;
    applyMove(board, move, undo);
    // applyMove has passed the turn to the opponent, so the side that moved is now the other one.
    const int mover = !board.sideToMove;
    const bool attacked = squareIsAttacked(board, mover, kingSquare(board, mover));
    revertMove(board, move, undo);
    return attacked;
}

// Every 16-bit value: out of check the test accepts exactly what the generators produce. In
// check the generators skip moves that cannot answer the check, so there the test may accept
// more, but only moves that leave the king attacked.
TEST(MoveIsPsuedoLegal, AgreesWithTheGeneratorsOnEverySixteenBitValue) {
    // Between them the positions bring in castling, en passant, promotion and check, where a
    // move's validity depends on more than its two squares.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",  // b4xa3 en passant
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",  // the same, mirrored
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1",
        "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1",  // check by a slider
        "r3k2r/8/8/8/8/3n4/8/R3K2R w KQkq - 0 1",  // check by a knight
        "4k3/8/8/2pP4/1K6/8/8/8 w - c6 0 1",       // check by the pawn that may be taken en passant
        "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1",        // double check
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "r3k2r/8/8/8/8/8/6p1/R3K2R w KQkq - 0 1",  // f1 attacked: no king-side castle
        "4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1",      // g1 attacked only: castle still offered
    };
    for (const char* fen : fens) {
        Board board = boardOf(fen);
        Move moves[MAX_MOVES];
        const int count = genAllMoves(board, moves);
        // One flag for each 16-bit value, indexed by the move itself, so the loop below can look
        // up a value directly.
        std::vector<bool> generated(65536, false);
        for (int i = 0; i < count; i++) {
            // Checked before the flag is set: a repeated move would otherwise vanish into the same
            // flag while still being counted in count.
            ASSERT_FALSE(generated[moves[i]]) << fen << ": move generated twice";
            generated[moves[i]] = true;
        }
        int accepted = 0;
        for (int value = 0; value < 65536; value++) {
            const Move move = static_cast<Move>(value);
            const bool legalTest = moveIsPsuedoLegal(board, move) != 0;
            accepted += legalTest;
            if (generated[value]) {
                ASSERT_TRUE(legalTest) << fen << " rejects generated move " << value;
            } else if (legalTest) {
                // Out of check this fails for any extra move, so the weaker demand on the next
                // line matters only in check.
                ASSERT_TRUE(board.checkers) << fen << " accepts move " << value << " the generators do not make";
                // The move is played only after the test has accepted it; arbitrary 16-bit values
                // never reach applyMove.
                ASSERT_TRUE(leavesKingAttacked(board, move)) << fen << " skipped a legal move " << value;
            }
        }
        // Accepted may exceed count only through the extra moves allowed in check; out of check
        // the two are equal.
        EXPECT_GE(accepted, count);
    }
}

// The moves here are well-formed values that do not fit the position, as a move kept from another
// position might be. Each must be refused for its own reason, and the accepted ones show that the
// refusals are not blanket ones.
TEST(MoveIsPsuedoLegal, RemembersMovesFromOtherPositions) {
    const Board start = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_FALSE(moveIsPsuedoLegal(start, NO_MOVE));
    EXPECT_FALSE(moveIsPsuedoLegal(start, NULL_MOVE));
    EXPECT_FALSE(moveIsPsuedoLegal(start, makeMove(sq("e7"), sq("e5"), NORMAL_MOVE)));  // opponent's piece
    EXPECT_FALSE(moveIsPsuedoLegal(start, makeMove(sq("e4"), sq("e5"), NORMAL_MOVE)));  // empty square
    EXPECT_TRUE(moveIsPsuedoLegal(start, makeMove(sq("g1"), sq("f3"), NORMAL_MOVE)));
    // The squares are those of the legal knight move above, so only the extra bits can cause the
    // refusal; the next two lines do the same with the move type.
    EXPECT_FALSE(moveIsPsuedoLegal(start, makeMove(sq("g1"), sq("f3"), NORMAL_MOVE, 1)));  // promotion bits
    EXPECT_FALSE(moveIsPsuedoLegal(start, makeMove(sq("g1"), sq("f3"), ENPASS_MOVE)));
    EXPECT_FALSE(moveIsPsuedoLegal(start, makeMove(sq("g1"), sq("f3"), CASTLE_MOVE)));

    const Board pawns = boardOf("k7/3P4/8/8/8/4n3/4P3/4K3 w - - 0 1");
    // The knight on e3 stops the double step although e4 itself is empty.
    EXPECT_FALSE(moveIsPsuedoLegal(pawns, makeMove(sq("e2"), sq("e4"), NORMAL_MOVE)));  // e3 blocked
    EXPECT_FALSE(moveIsPsuedoLegal(pawns, makeMove(sq("d7"), sq("d8"), NORMAL_MOVE)));  // must promote
    // All four promotion codes, 0 to 3, must pass on the push that was refused as a normal move.
    for (int promo = 0; promo < 4; promo++)
        EXPECT_TRUE(moveIsPsuedoLegal(pawns, makeMove(sq("d7"), sq("d8"), PROMOTION_MOVE, promo)));
    const Board third = boardOf("4k3/8/8/8/8/4P3/8/4K3 w - - 0 1");
    // The pawn has left its starting rank, so the double step is refused even with e4 and e5
    // empty.
    EXPECT_FALSE(moveIsPsuedoLegal(third, makeMove(sq("e3"), sq("e5"), NORMAL_MOVE)));
    EXPECT_FALSE(moveIsPsuedoLegal(third, makeMove(sq("e3"), sq("e4"), PROMOTION_MOVE, 3)));

    const Board enPassant = boardOf("4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1");
    EXPECT_TRUE(moveIsPsuedoLegal(enPassant, makeMove(sq("d5"), sq("c6"), ENPASS_MOVE)));
    // e6 is a diagonal step for the d5 pawn, but the en passant square is c6.
    EXPECT_FALSE(moveIsPsuedoLegal(enPassant, makeMove(sq("d5"), sq("e6"), ENPASS_MOVE)));
    // Here the en passant square is right, but a pawn on h5 does not reach c6.
    EXPECT_FALSE(
        moveIsPsuedoLegal(boardOf("4k3/8/8/2p4P/8/8/8/4K3 w - c6 0 1"), makeMove(sq("h5"), sq("c6"), ENPASS_MOVE)));

    const Board castle = boardOf("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1");
    // This value passes with the path clear and the right present; the same value is refused below
    // once the K right is gone or a knight stands on g1.
    EXPECT_TRUE(moveIsPsuedoLegal(castle, 0x1184));
    EXPECT_FALSE(moveIsPsuedoLegal(castle, 0x1084));  // b1 occupied
    EXPECT_FALSE(moveIsPsuedoLegal(castle, 0x1FBC));  // not the side to move
    EXPECT_FALSE(moveIsPsuedoLegal(castle, makeMove(sq("e1"), sq("f1"), CASTLE_MOVE)));
    EXPECT_FALSE(moveIsPsuedoLegal(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1"), 0x1184));  // no right
    EXPECT_FALSE(moveIsPsuedoLegal(boardOf("r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1"), 0x1184));
    EXPECT_FALSE(moveIsPsuedoLegal(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), 0x1EBC));
    // The black rook on h1 checks the king along the empty first rank.
    EXPECT_FALSE(moveIsPsuedoLegal(boardOf("r3k2r/8/8/8/8/8/8/R3K2r w Qkq - 0 1"), 0x1084));  // in check
    // The rook on d8 attacks d1, the square the king crosses.
    EXPECT_FALSE(moveIsPsuedoLegal(boardOf("r2rk3/8/8/8/8/8/8/R3K3 w Q - 0 1"), 0x1084));     // d1 attacked
    // An attack on the king's landing square does not make the test refuse, just as with the g1
    // position in the list above.
    EXPECT_TRUE(moveIsPsuedoLegal(boardOf("2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), 0x1084));      // only c1 attacked
    EXPECT_TRUE(moveIsPsuedoLegal(boardOf("1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), 0x1084));      // b1 need not be safe
}

TEST(SquareIsAttacked, SeesNothingThroughPieces) {
    // The rook on a4 looks along the fourth rank and its view ends at the king on e4.
    const Board board = boardOf("4k3/8/8/8/r3K3/8/8/8 w - - 0 1");
    EXPECT_TRUE(squareIsAttacked(board, WHITE, sq("e4")));
    EXPECT_TRUE(squareIsAttacked(board, WHITE, sq("d4")));
    // The query takes the board as it stands: the king still shields f4, although stepping there
    // would leave it on the rook's line. That is why leavesKingAttacked plays the move before
    // asking.
    EXPECT_FALSE(squareIsAttacked(board, WHITE, sq("f4")));  // behind the king
    EXPECT_TRUE(squareIsAttacked(board, BLACK, sq("d5")));   // the white king's reach
    // c4 is two files from the white king, out of its reach.
    EXPECT_FALSE(squareIsAttacked(board, BLACK, sq("c4")));
    const Board pawn = boardOf("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    // A black pawn on d5 attacks diagonally down the board, e4 and c4, but not d4, the square it
    // would advance to.
    EXPECT_TRUE(squareIsAttacked(pawn, WHITE, sq("e4")));
    EXPECT_TRUE(squareIsAttacked(pawn, WHITE, sq("c4")));
    EXPECT_FALSE(squareIsAttacked(pawn, WHITE, sq("d4")));
    EXPECT_FALSE(squareIsAttacked(pawn, BLACK, sq("e6")));
    // The whole set is compared, so a missing attacker and a surplus one both fail; here the rook
    // and the knight check together.
    EXPECT_EQ(attackersToSquare(boardOf("4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1"), WHITE, sq("e1")),
              (1ull << sq("a1")) | (1ull << sq("f3")));
}

}  // namespace
