#pragma once
// Bit operations on square sets and the fixed pawn-structure and geometry masks.
#include "board/types.h"

inline constexpr Bitboard Files[8] = {
    0x0101010101010101ull << 0, 0x0101010101010101ull << 1, 0x0101010101010101ull << 2, 0x0101010101010101ull << 3,
    0x0101010101010101ull << 4, 0x0101010101010101ull << 5, 0x0101010101010101ull << 6, 0x0101010101010101ull << 7};
inline constexpr Bitboard Ranks[8] = {0xFFull << 0,  0xFFull << 8,  0xFFull << 16, 0xFFull << 24,
                                      0xFFull << 32, 0xFFull << 40, 0xFFull << 48, 0xFFull << 56};

inline constexpr Bitboard FILE_A = Files[0];
inline constexpr Bitboard FILE_H = Files[7];
inline constexpr Bitboard LightSquares = 0x55AA55AA55AA55AAull;
inline constexpr Bitboard DarkSquares = ~LightSquares;

constexpr Bitboard bit(int sq) { return 1ull << sq; }

// The squares a set of pawns of colour attacks; captures off the side of the board, which a
// shift would wrap onto the far file, are dropped.
constexpr Bitboard pawnSetAttacks(int colour, Bitboard pawns) {
    return colour == WHITE ? ((pawns << 7) & ~FILE_H) | ((pawns << 9) & ~FILE_A)
                           : ((pawns >> 7) & ~FILE_A) | ((pawns >> 9) & ~FILE_H);
}

// The only difference between the two programs: the processor's instruction or a portable routine.
inline int popcount(Bitboard b) {
#ifdef USE_POPCNT
    return __builtin_popcountll(b);
#else
    b = b - ((b >> 1) & 0x5555555555555555ull);
    b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((b * 0x0101010101010101ull) >> 56);
#endif
}

inline int getlsb(Bitboard b) { return __builtin_ctzll(b); }
inline int getmsb(Bitboard b) { return 63 ^ __builtin_clzll(b); }
inline int poplsb(Bitboard* b) {
    int sq = getlsb(*b);
    *b &= *b - 1;
    return sq;
}
inline bool several(Bitboard b) { return (b & (b - 1)) != 0; }
inline bool onlyOne(Bitboard b) { return b && !several(b); }
inline bool testBit(Bitboard b, int sq) { return (b >> sq) & 1; }
inline void setBit(Bitboard* b, int sq) { *b |= 1ull << sq; }

extern Bitboard BitsBetweenMasks[64][64];
extern Bitboard IsolatedPawnMasks[64];
extern Bitboard PassedPawnMasks[2][64];
extern Bitboard OutpostSquareMasks[2][64];
extern Bitboard PawnConnectedMasks[2][64];
extern Bitboard RanksAtOrAboveMasks[2][8];
extern Bitboard OutpostRanks[2];

inline Bitboard bitsBetweenMasks(int a, int b) { return BitsBetweenMasks[a][b]; }
inline Bitboard isolatedPawnMasks(int sq) { return IsolatedPawnMasks[sq]; }
inline Bitboard passedPawnMasks(int colour, int sq) { return PassedPawnMasks[colour][sq]; }
inline Bitboard outpostSquareMasks(int colour, int sq) { return OutpostSquareMasks[colour][sq]; }
inline Bitboard pawnConnectedMasks(int colour, int sq) { return PawnConnectedMasks[colour][sq]; }
inline Bitboard ranksAtOrAboveMasks(int colour, int rank) { return RanksAtOrAboveMasks[colour][rank]; }
inline Bitboard outpostRanks(int colour) { return OutpostRanks[colour]; }

// Fills the masks above; needs the slider tables, so it runs after initAttacks.
void initMasks();
