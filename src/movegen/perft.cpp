#include "movegen/perft.h"

#include "board/attack_queries.h"
#include "board/lines.h"
#include "movegen/movegen.h"

// The same code generation as make/unmake, so that they inline here.
#pragma GCC optimize("no-tree-slp-vectorize")

namespace {

// The answer squareIsAttacked would give for the mover's king, without asking it when the
// answer is known: a king that was not in check and did not move can only be exposed by an
// en-passant capture lifting two pawns, or along a line through the square its piece left,
// and only if an enemy slider of that line's kind stands somewhere on the line.
bool leftKingAttacked(const Board& board, Move move, const Undo& undo) {
    const int mover = !board.sideToMove;
    const int kingSq = kingSquare(board, mover);
    if (undo.checkers || moveType(move) == ENPASS_MOVE || kingSq == moveTo(move))
        return squareIsAttacked(board, mover, kingSq);

    const Bitboard fromBit = 1ull << moveFrom(move);
    const Bitboard enemy = board.byColour[board.sideToMove];
    const Bitboard diagonal = Lines.diagonal[kingSq], straight = Lines.straight[kingSq];
    const bool exposable =
        ((diagonal & fromBit) && (diagonal & enemy & (board.byType[BISHOP] | board.byType[QUEEN]))) ||
        ((straight & fromBit) && (straight & enemy & (board.byType[ROOK] | board.byType[QUEEN])));
    return exposable && squareIsAttacked(board, mover, kingSq);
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
