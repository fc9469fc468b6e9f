#pragma once
// Is a square attacked, and can a remembered move be played here?
#include "board/attacks.h"
#include "board/move.h"

// The pieces of the opponent of colour that attack sq, and those that give check to the side to move.
Bitboard attackersToSquare(const Board& board, int colour, int sq);
Bitboard attackersToKingSquare(const Board& board);

// 1 if a piece of the opponent of colour attacks sq. Inline: it runs after every move made.
// Early exits in the order pawns, knights, diagonal sliders, straight sliders, king; a slider
// lookup only when the enemy owns such a piece.
inline int squareIsAttacked(const Board& board, int colour, int sq) {
    const Bitboard enemy = board.byColour[!colour];
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];
    const Bitboard enemyBishops = enemy & (board.byType[BISHOP] | board.byType[QUEEN]);
    const Bitboard enemyRooks = enemy & (board.byType[ROOK] | board.byType[QUEEN]);

    if (PawnAttacks[colour][sq] & enemy & board.byType[PAWN]) return 1;
    if (KnightAttacks[sq] & enemy & board.byType[KNIGHT]) return 1;
    if (enemyBishops && (bishopAttacks(sq, occ) & enemyBishops)) return 1;
    if (enemyRooks && (rookAttacks(sq, occ) & enemyRooks)) return 1;
    return (KingAttacks[sq] & enemy & board.byType[KING]) != 0;
}

// Whether the king of colour is safe; the search asks it after every move made, for the side that
// made it.
inline int isNotInCheck(const Board& board, int colour) {
    return !squareIsAttacked(board, colour, __builtin_ctzll(board.byColour[colour] & board.byType[KING]));
}

// 1 if any square of the set is attacked, as squareIsAttacked tells for a piece of colour.
inline int anySquareIsAttacked(const Board& board, int colour, Bitboard squares) {
    for (; squares; squares &= squares - 1)
        if (squareIsAttacked(board, colour, __builtin_ctzll(squares))) return 1;
    return 0;
}

int moveIsPsuedoLegal(const Board& board, Move move);
