#include "movegen/perft.h"

#include "board/attack_queries.h"
#include "board/lines.h"
#include "movegen/movegen.h"

// The same code generation as make/unmake, so that they inline here.
#if !defined(__clang__)  // a GCC pass; clang has no such pragma
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace {

// The answer squareIsAttacked would give for the mover's king, found with less work where the
// move allows: a king that was not in check and did not move can only be exposed by an
// en-passant capture lifting two pawns, or by a slider along the line through the square its
// piece left. Only that line is looked at, and only if an enemy slider of its kind is on it.
bool leftKingAttacked(const Board& board, Move move, const Undo& undo) {
    const int mover = !board.sideToMove;
    const int kingSq = kingSquare(board, mover);
    if (undo.checkers || moveType(move) == ENPASS_MOVE || kingSq == moveTo(move))
        return attackersToSquare(board, mover, kingSq) != 0;  // built with this file's options, so it inlines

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

// Adds up what count() gives for each legal move of the board, with that move made.
template <typename Count> inline uint64_t sumOverLegalMoves(Board& board, Count count) {
    Move moves[MAX_MOVES];
    int noisy = 0, quiet = 0;
    genAllNoisyMoves(board, moves, &noisy);
    genAllQuietMoves(board, moves + noisy, &quiet);

    uint64_t total = 0;
    for (int i = noisy + quiet - 1; i >= 0; i--) {
        Undo undo;
        applyMove(board, moves[i], undo);
        if (!leftKingAttacked(board, moves[i], undo)) total += count();
        revertMove(board, moves[i], undo);
    }
    return total;
}

// A node of depth 1: each legal move is a leaf, counted as the 1 that depth 0 gives. Nearly all
// moves are made here, so this loop is a function of its own with no call per leaf, which keeps
// the board's fields in registers across its moves. Both counters are flattened: generation,
// make and unmake inline into them whatever size they grow to.
[[gnu::noinline, gnu::flatten]] uint64_t countLeaves(Board& board) {
    return sumOverLegalMoves(board, [] { return uint64_t{1}; });
}

// A node of depth 2 or more.
[[gnu::flatten]] uint64_t countTree(Board& board, int depth) {
    return sumOverLegalMoves(board, [&] { return depth == 2 ? countLeaves(board) : countTree(board, depth - 1); });
}

}  // namespace

uint64_t perft(Board& board, int depth) {
    if (depth == 0) return 1;
    if (depth < 0) return 0;  // not a tree to count; answered without recursing
    return depth == 1 ? countLeaves(board) : countTree(board, depth);
}
