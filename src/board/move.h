#pragma once
// 16-bit moves, their text form, and making and unmaking them on a Board.
#include "board/board.h"

constexpr Move NO_MOVE = 0;
constexpr Move NULL_MOVE = 11;

constexpr int NORMAL_MOVE = 0x0000;
constexpr int CASTLE_MOVE = 0x1000;
constexpr int ENPASS_MOVE = 0x2000;
constexpr int PROMOTION_MOVE = 0x3000;

constexpr int moveFrom(Move m) { return m & 63; }
constexpr int moveTo(Move m) { return (m >> 6) & 63; }
constexpr int moveType(Move m) { return m & 0x3000; }
constexpr int movePromoType(Move m) { return KNIGHT + (m >> 14); }
constexpr Move makeMove(int from, int to, int type, int promo = 0) {
    return static_cast<Move>(from | (to << 6) | type | (promo << 14));
}

struct Undo {
    uint64_t key;
    uint64_t pawnKingKey;
    Bitboard checkers;
    int castlingRights;
    int enPassantSquare;
    int halfmoveClock;
    int psqtScore;
    int capturedPiece;
};

// What a move changed, piece by piece, for whoever follows the board by its changes (the
// network's accumulators): the pieces taken off a square and the pieces put on one. The moving
// piece comes first in both lists: removed[0] where it stood, added[0] where it landed (as the
// piece it became, for a promotion). A capture or en passant adds the captured piece to removed,
// a castle its rook to both. A null move changes no piece.
struct PlacedPiece {
    uint8_t piece;
    uint8_t square;
};
struct BoardChange {
    PlacedPiece removed[2];
    PlacedPiece added[2];
    uint8_t removedCount;  // 1 or 2; 0 for a null move
    uint8_t addedCount;    // 1 or 2; 0 for a null move
};

void applyMove(Board& board, Move move, Undo& undo);
// The same, filling change with what the move changed.
void applyMove(Board& board, Move move, Undo& undo, BoardChange& change);
void revertMove(Board& board, Move move, const Undo& undo);
// Plays move as a move of the game, not of a search. No position before a capture or pawn move can
// come again, so the key history restarts after one; and when a long run of reversible moves (past
// the fifty-move rule, unclaimed) fills it, only the latest keys are kept, leaving room for a search.
void playGameMove(Board& board, Move move);

void applyNullMove(Board& board, Undo& undo);
void revertNullMove(Board& board, const Undo& undo);

// The key the position will have after a normal move, computed without making it, so that the
// search can start loading the child's table entry early. Exact but for the en-passant square a
// double push may create; for the other move types only a guess. Used for prefetching only.
inline uint64_t keyAfterMove(const Board& board, Move move) {
    const unsigned from = moveFrom(move), to = moveTo(move);
    const unsigned piece = board.mailbox[from], captured = board.mailbox[to];
    uint64_t key =
        board.key ^ sideKey() ^ ZorbistKeys[piece][from] ^ ZorbistKeys[piece][to] ^ ZorbistKeys[captured][to];
    if (board.enPassantSquare != -1) key ^= enPassantKey(board.enPassantSquare);
    const int rights = board.castlingRights & board.castleMask[from] & board.castleMask[to];
    return key ^ castleKey(board.castlingRights) ^ castleKey(rights);
}

// The rook of the castle whose king lands on to (the g- or c-file of its home rank), where it
// starts and where it lands.
inline int castleGetRookFrom(const Board& board, int to) {
    return board.castleRooks[((to >> 4) & 2) | (((to >> 2) & 1) ^ 1)];  // castleIndex by rank and file
}
constexpr int castleGetRookTo(int to) { return (to & 56) + ((to & 7) >> 1) + 2; }  // the c- or g-file to d or f

// Coordinate text ("e2e4", "e7e8q"); text needs room for 6 characters. The first form writes
// castles as the king's own move ("e1g1"); the second writes the text of the board's game: in
// Chess960 a castle is the king moving onto its rook ("e1h1", "b8a8").
void moveToString(Move move, char* text);
void moveToString(const Board& board, Move move, char* text);
