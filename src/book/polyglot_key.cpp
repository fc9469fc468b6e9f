#include "book/polyglot_key.h"

#include "board/attacks.h"
#include "board/bitboards.h"
#include "book/polyglot_random.h"

uint64_t polyglotKey(const Board& board) {
    uint64_t key = 0;
    for (Bitboard pieces = occupied(board); pieces;) {
        const int sq = poplsb(&pieces);
        const int piece = board.mailbox[sq];
        // The format counts black pieces first: kind 0 a black pawn, 1 a white pawn, and so on.
        const int kind = 2 * pieceType(piece) + (pieceColour(piece) == WHITE ? 1 : 0);
        key ^= PolyglotRandom[64 * kind + sq];
    }
    // Our rights are numbered as the format's: white short, white long, black short, black long.
    for (int index = 0; index < 4; index++)
        if (board.castlingRights & (1 << index)) key ^= PolyglotRandom[POLYGLOT_CASTLE + index];
    // The board keeps an en-passant square whenever a FEN names one; the format counts it only
    // when a pawn of the side to move attacks it (whether that capture is legal is not asked).
    const int ep = board.enPassantSquare;
    if (ep != -1 && (pawnAttacks(!board.sideToMove, ep) & piecesOf(board, board.sideToMove, PAWN)))
        key ^= PolyglotRandom[POLYGLOT_EN_PASSANT + fileOf(ep)];
    if (board.sideToMove == WHITE) key ^= PolyglotRandom[POLYGLOT_TURN];
    return key;
}
