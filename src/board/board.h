#pragma once
// The position record, its Zobrist keys, the FEN reader and writer and the board printer.
#include <cstdio>
#include <string>
#include <string_view>

#include "board/types.h"

constexpr int KEY_HISTORY_SIZE = 512;

struct Board {
    uint8_t mailbox[64];
    Bitboard byType[8];    // [6] absorbs updates for a captured EMPTY, [7] unused
    Bitboard byColour[3];  // [2] absorbs updates for a captured EMPTY
    uint64_t key;
    uint64_t pawnKingKey;
    Bitboard checkers;
    int sideToMove;
    int castlingRights;
    int enPassantSquare;
    int halfmoveClock;
    int psqtScore;
    int historyCount;

    uint64_t keyHistory[KEY_HISTORY_SIZE];

    // How this game castles, fixed when the position is set up. Indexed by right: 2 * colour,
    // plus 1 for the queen side, so that right's bit is 1 << index. castleEmpty holds the
    // squares that must be empty apart from the king and that rook, castleSafe the squares the
    // king crosses strictly between its start and its destination.
    Bitboard castleEmpty[4];
    Bitboard castleSafe[4];
    int castleMask[64];  // rights that survive a move from or to each square
    uint8_t castleRooks[4];
    Move castleMoves[4];  // king from its square to the g- or c-file
    bool chess960;        // castles written as the king onto its rook; castling fields read as Chess960
};

constexpr int castleIndex(int colour, bool queenSide) { return 2 * colour + queenSide; }

extern uint64_t ZorbistKeys[32][64];
extern uint64_t PawnKingKeys[32][64];

// Material plus piece-square bonus of each piece code on each square, packed and white-positive:
// the board keeps their sum (psqtScore). The evaluation fills it at start-up (initializePSQT).
extern int PSQT[32][64];

inline uint64_t sideKey() { return ZorbistKeys[6][0]; }
inline uint64_t castleKey(int rights) { return ZorbistKeys[2][rights]; }
inline uint64_t enPassantKey(int sq) { return ZorbistKeys[3][sq & 7]; }

// The seed of the keys' random sequence: every table entry and bench count rests on the keys.
constexpr uint64_t ZORBIST_SEED = 0x105524;
void initializeZorbist();

// Sets up the position of a FEN. A text that does not describe a position the engine can
// hold is refused: the board is left as it was, false is returned and *why says what is wrong.
// With chess960 the castling field may name rooks by file as well as by KQkq (then the
// outermost rook of that side), and castles are written as the king moving onto its rook.
bool boardFromFEN(Board& board, std::string_view text, std::string* why = nullptr, bool chess960 = false);
void boardToFEN(const Board& board, char* text);  // text needs room for 100 characters
void printBoard(const Board& board, std::FILE* out = stdout);
void squareToString(int sq, char* text);  // two characters and a terminator

// Whether what move making keeps incrementally (the square array against the piece sets, both
// keys, the material and square sum, the checkers) equals what a fresh count of the pieces gives;
// on a mismatch *why names the first field found wrong. Debug builds ask it after every make and
// unmake.
bool boardIsConsistent(const Board& board, std::string* why = nullptr);

inline Bitboard occupied(const Board& board) { return board.byColour[WHITE] | board.byColour[BLACK]; }
inline Bitboard piecesOf(const Board& board, int colour, int type) {
    return board.byColour[colour] & board.byType[type];
}
inline int kingSquare(const Board& board, int colour) { return __builtin_ctzll(piecesOf(board, colour, KING)); }
