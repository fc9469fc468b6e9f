/*
 * Turns the board's bitboards into lists of packed moves, with the side to move fixed as a
 * template argument. The noisy generator yields captures, en passant and every promotion, the
 * quiet one the remaining moves and castling, so the two lists never overlap. Checks narrow the
 * target squares, but a move may still leave its own king attacked; genAllLegalMoves plays each
 * one to find out. The generators append at moves[*count], so the caller must set the count first
 * and provide enough room.
 */
#include "movegen/movegen.h"

#include "board/attack_queries.h"
#include "board/attacks.h"
#include "board/bitboards.h"

// The same code generation as make/unmake and perft, so that the generators inline there.
#if !defined(__clang__)  // a GCC pass; clang has no such pragma
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace {

// Pawns only move forward, so each side can reach just one of these two ranks and one mask serves
// both colours.
constexpr Bitboard PROMOTION_RANKS = 0xFF000000000000FFull;
constexpr Bitboard RANKS_2_TO_7 = 0x00FFFFFFFFFFFF00ull;
// A pawn whose single push lands on this rank started from its home rank, so it may go one square
// further.
constexpr Bitboard RANK_3 = 0x0000000000FF0000ull;
constexpr Bitboard RANK_6 = 0x0000FF0000000000ull;

// Pawn directions by side: forward, left capture, right capture.
template <int US> constexpr int Forward = US == WHITE ? 8 : -8;
// Left and right are seen from the moving side: a white pawn on e4 (28) takes left on d5 (35), a
// black one on e5 (36) takes left on f4 (29).
template <int US> constexpr int LeftDelta = US == WHITE ? 7 : -7;
template <int US> constexpr int RightDelta = US == WHITE ? 9 : -9;

template <int US> Bitboard pawnAdvance(Bitboard pawns, Bitboard occupied) {
    return ~occupied & (US == WHITE ? pawns << 8 : pawns >> 8);
}

// The generator's own copy of the capture shifts, one diagonal at a time: defined here, after the
// optimize pragma, they inline early and fold with the rank masks below (the shared
// pawnSetAttacks in their place made perft some 3% slower).
template <int US> Bitboard pawnLeftAttacks(Bitboard pawns, Bitboard targets) {
    // The file mask removes captures that wrap round the edge: a white pawn on a2 (8) shifted by 7
    // would land on h2 (15).
    return targets & (US == WHITE ? (pawns << 7) & ~FILE_H : (pawns >> 7) & ~FILE_A);
}

template <int US> Bitboard pawnRightAttacks(Bitboard pawns, Bitboard targets) {
    return targets & (US == WHITE ? (pawns << 9) & ~FILE_A : (pawns >> 9) & ~FILE_H);
}

template <int US> Bitboard pawnEnpassCaptures(Bitboard pawns, int epsq) {
    // Looks backwards from the target: our pawns that can capture on epsq stand where an enemy
    // pawn on epsq would attack. The test for -1 comes first because -1 is no valid index.
    return epsq == -1 ? 0 : PawnAttacks[!US][epsq] & pawns;
}

// The targets carry no origin, so it is recovered from the shift that made them: target 35 with
// delta 7 came from 28. The delta must therefore match the shift used for the bitboard.
void buildPawnMoves(Move* moves, int* count, Bitboard targets, int delta) {
    while (targets) {
        const int to = poplsb(&targets);
        moves[(*count)++] = static_cast<Move>((to - delta) | (to << 6));
    }
}

void buildPawnPromotions(Move* moves, int* count, Bitboard targets, int delta) {
    while (targets) {
        const int to = poplsb(&targets);
        const int base = (to - delta) | (to << 6) | PROMOTION_MOVE;
        moves[(*count)++] = static_cast<Move>(base | (3 << 14));  // queen
        moves[(*count)++] = static_cast<Move>(base | (2 << 14));  // rook
        moves[(*count)++] = static_cast<Move>(base | (1 << 14));  // bishop
        moves[(*count)++] = static_cast<Move>(base);              // knight
    }
}

// Loops over the capturing pawns rather than the targets, since two pawns may take on the same
// square.
void buildEnpassMoves(Move* moves, int* count, Bitboard attacks, int epsq) {
    while (attacks) {
        const int from = poplsb(&attacks);
        moves[(*count)++] = static_cast<Move>(from | (epsq << 6) | ENPASS_MOVE);
    }
}

void buildTargets(Move* moves, int* count, int from, Bitboard targets) {
    while (targets) moves[(*count)++] = static_cast<Move>(from | (poplsb(&targets) << 6));
}

void buildKnightMoves(Move* moves, int* count, Bitboard pieces, Bitboard targets) {
    while (pieces) {
        const int from = poplsb(&pieces);
        buildTargets(moves, count, from, KnightAttacks[from] & targets);
    }
}

// Queens pass through here for their diagonals and through the rook version for their straight
// lines. The two sets of squares never meet, so no queen move appears twice.
void buildBishopAndQueenMoves(Move* moves, int* count, Bitboard pieces, Bitboard occupied, Bitboard targets) {
    while (pieces) {
        const int from = poplsb(&pieces);
        buildTargets(moves, count, from, bishopAttacks(from, occupied) & targets);
    }
}

void buildRookAndQueenMoves(Move* moves, int* count, Bitboard pieces, Bitboard occupied, Bitboard targets) {
    while (pieces) {
        const int from = poplsb(&pieces);
        buildTargets(moves, count, from, rookAttacks(from, occupied) & targets);
    }
}

void buildKingMoves(Move* moves, int* count, int kingSq, Bitboard targets) {
    buildTargets(moves, count, kingSq, targets);
}

// Knights, diagonal sliders, straight sliders and then the king, each over the given targets.
void buildNonPawnMoves(Move* moves, int* count, const Board& board, Bitboard ours, Bitboard occupied, Bitboard targets,
                       int kingSq, Bitboard kingTargets) {
    buildKnightMoves(moves, count, ours & board.byType[KNIGHT], targets);
    buildBishopAndQueenMoves(moves, count, ours & (board.byType[BISHOP] | board.byType[QUEEN]), occupied, targets);
    buildRookAndQueenMoves(moves, count, ours & (board.byType[ROOK] | board.byType[QUEEN]), occupied, targets);
    buildKingMoves(moves, count, kingSq, kingTargets);
}

template <int US> void genNoisyMoves(const Board& board, Move* moves, int* count) {
    const Bitboard us = board.byColour[US], them = board.byColour[!US];
    const Bitboard occupied = us | them;
    const int kingSq = getlsb(us & board.byType[KING]);

    // Against two checkers no single capture or block helps, so only the king's captures are worth
    // listing.
    if (several(board.checkers)) {
        buildKingMoves(moves, count, kingSq, KingAttacks[kingSq] & them);
        return;
    }

    // In single check a piece other than the king may capture only the checker.
    const Bitboard targets = board.checkers ? board.checkers : them;
    const Bitboard pawns = us & board.byType[PAWN];

    // Not limited to the targets: the captured pawn does not stand on the en passant square, so
    // the mask would drop the capture of a checking pawn. With no such square the attack set is
    // empty and -1 is never packed into a move.
    buildEnpassMoves(moves, count, pawnEnpassCaptures<US>(pawns, board.enPassantSquare), board.enPassantSquare);

    buildPawnMoves(moves, count, pawnLeftAttacks<US>(pawns, them & targets) & RANKS_2_TO_7, LeftDelta<US>);
    buildPawnMoves(moves, count, pawnRightAttacks<US>(pawns, them & targets) & RANKS_2_TO_7, RightDelta<US>);

    // Promotions are not narrowed by a check either. A promoting push that blocks one has to come
    // from here, as the quiet generator leaves out the last rank; those that do not help fall to
    // the later legality test.
    buildPawnPromotions(moves, count, pawnAdvance<US>(pawns, occupied) & PROMOTION_RANKS, Forward<US>);
    buildPawnPromotions(moves, count, pawnLeftAttacks<US>(pawns, them) & PROMOTION_RANKS, LeftDelta<US>);
    buildPawnPromotions(moves, count, pawnRightAttacks<US>(pawns, them) & PROMOTION_RANKS, RightDelta<US>);

    // The king gets all enemy pieces as targets, because in check it may also escape by taking a
    // piece other than the checker.
    buildNonPawnMoves(moves, count, board, us, occupied, targets, kingSq, KingAttacks[kingSq] & them);
}

template <int US> void genQuietMoves(const Board& board, Move* moves, int* count) {
    const Bitboard us = board.byColour[US], them = board.byColour[!US];
    const Bitboard occupied = us | them, empty = ~occupied;
    const int kingSq = getlsb(us & board.byType[KING]);
    const Bitboard kingMoves = KingAttacks[kingSq] & empty;
    const Bitboard checkers = board.checkers;

    // Against a double check, or a check no piece can step between, only the king can move.
    if (several(checkers) || (checkers & (board.byType[PAWN] | board.byType[KNIGHT]))) {
        buildKingMoves(moves, count, kingSq, kingMoves);
        return;
    }

    // With a king on e1 and a rook giving check from e8, only e2 to e7 remain. If the checker
    // stands next to the king the set is empty and just king moves come out.
    const Bitboard targets = checkers ? BitsBetweenMasks[kingSq][getlsb(checkers)] & empty : empty;
    const Bitboard pawns = us & board.byType[PAWN];

    // Kept free of the check mask until the double pushes are made, since a double push can block
    // where the single one does not: with a king on h4 and a rook on a4, e2-e4 blocks but e2-e3
    // does not.
    const Bitboard push1 = pawnAdvance<US>(pawns, occupied) & RANKS_2_TO_7;
    const Bitboard push2 = pawnAdvance<US>(push1 & (US == WHITE ? RANK_3 : RANK_6), occupied) & targets;
    buildPawnMoves(moves, count, push1 & targets, Forward<US>);
    buildPawnMoves(moves, count, push2, 2 * Forward<US>);

    buildNonPawnMoves(moves, count, board, us, occupied, targets, kingSq, kingMoves);

    // Castling out of check is illegal.
    if (checkers) return;

    // King side first, then queen side. The king's landing square is left to the caller's
    // after-move check.
    for (const int index : {castleIndex(US, false), castleIndex(US, true)}) {
        // The right and the empty path are cheap bit tests, so they come first and spare most
        // calls the attack query.
        if ((board.castlingRights >> index) & 1 && !(occupied & board.castleEmpty[index]) &&
            !anySquareIsAttacked(board, US, board.castleSafe[index]))
            moves[(*count)++] = board.castleMoves[index];
    }
}

}  // namespace

void genAllNoisyMoves(const Board& board, Move* moves, int* count) {
    if (board.sideToMove == WHITE)
        genNoisyMoves<WHITE>(board, moves, count);
    else
        genNoisyMoves<BLACK>(board, moves, count);
}

void genAllQuietMoves(const Board& board, Move* moves, int* count) {
    if (board.sideToMove == WHITE)
        genQuietMoves<WHITE>(board, moves, count);
    else
        genQuietMoves<BLACK>(board, moves, count);
}

int genAllMoves(const Board& board, Move* moves) {
    int noisy = 0, quiet = 0;
    genAllNoisyMoves(board, moves, &noisy);
    // The quiet moves are written straight after the noisy ones, with their own count starting at
    // zero.
    genAllQuietMoves(board, moves + noisy, &quiet);
    return noisy + quiet;
}

int genAllLegalMoves(Board& board, Move* moves) {
    Move pseudo[MAX_MOVES];
    const int total = genAllMoves(board, pseudo);
    int legal = 0;
    for (int i = 0; i < total; i++) {
        Undo undo;
        applyMove(board, pseudo[i], undo);
        // applyMove has passed the turn, so the mover is now the side not to move. Its king is
        // looked up after the move because the king itself may have moved.
        const int mover = !board.sideToMove;
        if (!squareIsAttacked(board, mover, kingSquare(board, mover))) moves[legal++] = pseudo[i];
        // Runs for legal and illegal moves alike; the next move must start from the original
        // position.
        revertMove(board, pseudo[i], undo);
    }
    return legal;
}

Move moveFromText(Board& board, std::string_view text) {
    // Matching the text of each legal move keeps every notation moveToString knows readable.
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    char name[8];
    for (int i = 0; i < count; i++) {
        moveToString(board, moves[i], name);
        if (text == name) return moves[i];
    }
    return NO_MOVE;
}
