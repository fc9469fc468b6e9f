#include "movegen/perft.h"

#include "board/attack_queries.h"
#include "board/lines.h"
#include "movegen/movegen.h"

#pragma GCC optimize("no-tree-slp-vectorize")

namespace {

// The answer squareIsAttacked would give for the mover's king, without asking it when the
// answer is known: a king that was not in check and did not move can only be exposed along a
// line through the square its piece left, or by an en-passant capture lifting two pawns.
bool leftKingAttacked(const Board& board, Move move, const Undo& undo) {
    const int mover = !board.sideToMove;
    const int kingSq = kingSquare(board, mover);
    if (!undo.checkers && moveType(move) != ENPASS_MOVE && kingSq != moveTo(move) &&
        !(Lines.any[kingSq] & (1ull << moveFrom(move))))
        return false;
    return squareIsAttacked(board, mover, kingSq);
}

}  // namespace

uint64_t perft(Board& board, int depth) {
    if (depth == 0) return 1;
    if (depth < 0) return 0;  // not a tree to count; answered without recursing

    Move moves[MAX_MOVES];
    int noisy = 0, quiet = 0;
    genAllNoisyMoves(board, moves, &noisy);
    genAllQuietMoves(board, moves + noisy, &quiet);

    uint64_t total = 0;
    for (int i = noisy + quiet - 1; i >= 0; i--) {
        Undo undo;
        applyMove(board, moves[i], undo);
        if (!leftKingAttacked(board, moves[i], undo)) total += perft(board, depth - 1);
        revertMove(board, moves[i], undo);
    }
    return total;
}
