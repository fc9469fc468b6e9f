#include "movegen/perft.h"

#include "board/attack_queries.h"
#include "board/lines.h"
#include "movegen/movegen.h"

// The same code generation as make/unmake, so that they inline here.
#pragma GCC optimize("no-tree-slp-vectorize")

namespace {

// The answer squareIsAttacked would give for the mover's king, found with less work where the
// move allows: a king that was not in check and did not move can only be exposed by an
// en-passant capture lifting two pawns, or by a slider along the line through the square its
// piece left. Only that line is looked at, and only if an enemy slider of its kind is on it.
bool leftKingAttacked(const Board& board, Move move, const Undo& undo) {
    const int mover = !board.sideToMove;
    const int kingSq = kingSquare(board, mover);
    if (undo.checkers || moveType(move) == ENPASS_MOVE || kingSq == moveTo(move))
        return squareIsAttacked(board, mover, kingSq);

    const Bitboard fromBit = 1ull << moveFrom(move);
    const Bitboard enemy = board.byColour[board.sideToMove];
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];
    if (Lines.diagonal[kingSq] & fromBit) {
        const Bitboard sliders = Lines.diagonal[kingSq] & enemy & (board.byType[BISHOP] | board.byType[QUEEN]);
        return sliders && (bishopAttacks(kingSq, occ) & sliders);
    }
    if (Lines.straight[kingSq] & fromBit) {
        const Bitboard sliders = Lines.straight[kingSq] & enemy & (board.byType[ROOK] | board.byType[QUEEN]);
        return sliders && (rookAttacks(kingSq, occ) & sliders);
    }
    return false;
}

}  // namespace

// Flattened: generation, make and unmake all inline into the counting loop, which is what the
// perft figures measure, whatever size make/unmake grow to.
__attribute__((flatten)) uint64_t perft(Board& board, int depth) {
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
