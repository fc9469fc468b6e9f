/*
 * Answers attack questions from the board's bitboards and decides whether a move that did not come
 * from the generator fits the current position. The move test checks the mover and the encoding
 * first, then looks for the target square in the set the piece can reach; pawns and castling have
 * helpers of their own. Nothing here changes the board. A move that passes may still leave its own
 * king attacked, so legality has to be settled separately.
 */
#include "board/attack_queries.h"

#include "board/attacks.h"
#include "board/bitboards.h"

// The same code generation as make/unmake (see move.cpp).
#if !defined(__clang__)  // a GCC pass; clang has no such pragma
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace {

// Both end ranks in one mask: no pawn moves towards its own back rank, so the colour need not be
// asked.
constexpr Bitboard PROMOTION_RANKS = 0xFF000000000000FFull;

}  // namespace

// Looks outward from sq with each piece's attacks and keeps the enemy pieces found there. Pawn
// attacks are not symmetric, so the table of colour is used: for White on e4 it gives d5 and f5,
// where black pawns attacking e4 stand.
Bitboard attackersToSquare(const Board& board, int colour, int sq) {
    const Bitboard enemy = board.byColour[!colour];
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];
    const Bitboard bishops = board.byType[BISHOP] | board.byType[QUEEN];
    const Bitboard rooks = board.byType[ROOK] | board.byType[QUEEN];
    return enemy & ((PawnAttacks[colour][sq] & board.byType[PAWN]) | (KnightAttacks[sq] & board.byType[KNIGHT]) |
                    (bishopAttacks(sq, occ) & bishops) | (rookAttacks(sq, occ) & rooks) |
                    (KingAttacks[sq] & board.byType[KING]));
}

// Relies on the side to move having a king on the board, as its square is read from that bit.
Bitboard attackersToKingSquare(const Board& board) {
    const int us = board.sideToMove;
    return attackersToSquare(board, us, getlsb(board.byColour[us] & board.byType[KING]));
}

namespace {

// Only the board's own castles of the side to move, with their right, their path empty and
// the king's passage unattacked; the landing square is left to the caller, as in generation.
int castleIsPsuedoLegal(const Board& board, Move move) {
    if (board.checkers) return 0;
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];
    for (const int index : {castleIndex(board.sideToMove, false), castleIndex(board.sideToMove, true)}) {
        // The whole encoded move must match, not just its squares; after a match the right, path
        // and passage alone decide.
        if (move != board.castleMoves[index]) continue;
        return (board.castlingRights >> index) & 1 && !(occ & board.castleEmpty[index]) &&
               !anySquareIsAttacked(board, board.sideToMove, board.castleSafe[index]);
    }
    return 0;
}

int pawnMoveIsPsuedoLegal(const Board& board, Move move) {
    const int from = moveFrom(move), to = moveTo(move), type = moveType(move);
    const int us = board.sideToMove;
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];
    const Bitboard enemy = board.byColour[!us];
    const Bitboard fromBit = bit(from), toBit = bit(to);

    if (type == CASTLE_MOVE) return 0;

    const Bitboard captures = pawnSetAttacks(us, fromBit);

    // The target is empty in en passant, so the test against enemy pieces below would refuse it.
    if (type == ENPASS_MOVE) return to == board.enPassantSquare && (captures & toBit);

    const Bitboard push1 = (us == WHITE ? fromBit << 8 : fromBit >> 8) & ~occ;

    if (type == PROMOTION_MOVE) return ((push1 | (captures & enemy)) & toBit & PROMOTION_RANKS) != 0;

    // Built from push1, so a blocked first square also stops the double step. The rank mask limits
    // it to pawns on their starting rank: e2 reaches e4, but from e3 the second step lands on e5
    // and is masked out.
    const Bitboard push2 = (us == WHITE ? push1 << 8 : push1 >> 8) & ~occ & Ranks[us == WHITE ? 3 : 4];
    return ((push1 | push2 | (captures & enemy)) & toBit & ~PROMOTION_RANKS) != 0;
}

}  // namespace

int moveIsPsuedoLegal(const Board& board, Move move) {
    if (move == NO_MOVE || move == NULL_MOVE) return 0;

    const int from = moveFrom(move), to = moveTo(move), type = moveType(move);
    const int piece = board.mailbox[from];
    if (pieceColour(piece) != board.sideToMove) return 0;
    // The bits from 14 up carry meaning for promotions only, so any other move that has them set
    // is refused.
    if ((move >> 14) && type != PROMOTION_MOVE) return 0;

    const Bitboard friendly = board.byColour[board.sideToMove];
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];
    const Bitboard toBit = bit(to);

    switch (pieceType(piece)) {
        case PAWN: return pawnMoveIsPsuedoLegal(board, move);
        case KNIGHT: return type == NORMAL_MOVE && (KnightAttacks[from] & ~friendly & toBit);
        case BISHOP: return type == NORMAL_MOVE && (bishopAttacks(from, occ) & ~friendly & toBit);
        case ROOK: return type == NORMAL_MOVE && (rookAttacks(from, occ) & ~friendly & toBit);
        case QUEEN: return type == NORMAL_MOVE && (queenAttacks(from, occ) & ~friendly & toBit);
        case KING:
            if (type == NORMAL_MOVE) return (KingAttacks[from] & ~friendly & toBit) != 0;
            if (type == CASTLE_MOVE) return castleIsPsuedoLegal(board, move);
            return 0;
        default: return 0;
    }
}
