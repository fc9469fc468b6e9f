#include "movegen/see.h"

#include "board/attacks.h"
#include "board/bitboards.h"

Bitboard allAttackersToSquare(const Board& board, Bitboard occupied, int sq) {
    const Bitboard diagonal = board.byType[BISHOP] | board.byType[QUEEN];
    const Bitboard straight = board.byType[ROOK] | board.byType[QUEEN];
    return ((pawnAttacks(BLACK, sq) & piecesOf(board, WHITE, PAWN)) |
            (pawnAttacks(WHITE, sq) & piecesOf(board, BLACK, PAWN)) | (knightAttacks(sq) & board.byType[KNIGHT]) |
            (kingAttacks(sq) & board.byType[KING]) | (bishopAttacks(sq, occupied) & diagonal) |
            (rookAttacks(sq, occupied) & straight)) &
           occupied;
}

int staticExchangeEvaluation(const Board& board, Move move, int threshold) {
    const int from = moveFrom(move), to = moveTo(move), type = moveType(move);
    const int us = board.sideToMove;

    int nextVictim = type == PROMOTION_MOVE ? movePromoType(move) : pieceType(board.mailbox[from]);
    // A castle takes nothing, even where a Chess960 king lands on its own rook's square.
    int balance = type == CASTLE_MOVE ? 0 : SEEPieceValues[pieceType(board.mailbox[to])];
    if (type == PROMOTION_MOVE)
        balance += SEEPieceValues[nextVictim] - SEEPieceValues[PAWN];
    else if (type == ENPASS_MOVE)
        balance += SEEPieceValues[PAWN];

    // Even an undefended target falls short of the threshold.
    balance -= threshold;
    if (balance < 0) return 0;

    // Even losing the moved piece keeps the threshold.
    balance -= SEEPieceValues[nextVictim];
    if (balance >= 0) return 1;

    const Bitboard diagonal = board.byType[BISHOP] | board.byType[QUEEN];
    const Bitboard straight = board.byType[ROOK] | board.byType[QUEEN];

    Bitboard occupiedSquares = (occupied(board) ^ (1ull << from)) | (1ull << to);
    if (type == ENPASS_MOVE) occupiedSquares ^= 1ull << (us == WHITE ? to - 8 : to + 8);

    Bitboard attackers = allAttackersToSquare(board, occupiedSquares, to);
    int colour = !us;

    while (true) {
        const Bitboard mine = attackers & board.byColour[colour];
        if (!mine) break;

        for (nextVictim = PAWN; nextVictim < KING; nextVictim++)
            if (mine & board.byType[nextVictim]) break;
        occupiedSquares ^= 1ull << getlsb(mine & board.byType[nextVictim]);

        // Only a piece that could stand on a ray uncovers a slider behind it.
        if (nextVictim == PAWN || nextVictim == BISHOP || nextVictim == QUEEN)
            attackers |= bishopAttacks(to, occupiedSquares) & diagonal;
        if (nextVictim == ROOK || nextVictim == QUEEN) attackers |= rookAttacks(to, occupiedSquares) & straight;
        attackers &= occupiedSquares;

        colour = !colour;

        // Negamax of the balance; the -1 makes "at least the threshold" an integer test.
        balance = -balance - 1 - SEEPieceValues[nextVictim];
        if (balance >= 0) {
            // The king may not capture onto a square the other side still attacks.
            if (nextVictim == KING && (attackers & board.byColour[colour])) colour = !colour;
            break;
        }
    }

    return colour != us;
}
