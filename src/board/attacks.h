#pragma once
// Leaper tables and magic-bitboard slider tables, filled once by initAttacks.
#include "board/types.h"

extern Bitboard PawnAttacks[2][64];
extern Bitboard KnightAttacks[64];
extern Bitboard KingAttacks[64];

extern Bitboard RookMask[64], BishopMask[64];
extern int RookShift[64], BishopShift[64];
extern const uint64_t RookMagic[64], BishopMagic[64];
extern Bitboard RookAttacks[102400];
extern Bitboard BishopAttacks[5248];
extern Bitboard* RookAttacksPtr[64];
extern Bitboard* BishopAttacksPtr[64];

inline Bitboard pawnAttacks(int colour, int sq) { return PawnAttacks[colour][sq]; }
inline Bitboard knightAttacks(int sq) { return KnightAttacks[sq]; }
inline Bitboard kingAttacks(int sq) { return KingAttacks[sq]; }
inline Bitboard rookAttacks(int sq, Bitboard occupancy) {
    return RookAttacksPtr[sq][((occupancy & RookMask[sq]) * RookMagic[sq]) >> RookShift[sq]];
}
inline Bitboard bishopAttacks(int sq, Bitboard occupancy) {
    return BishopAttacksPtr[sq][((occupancy & BishopMask[sq]) * BishopMagic[sq]) >> BishopShift[sq]];
}
inline Bitboard queenAttacks(int sq, Bitboard occupancy) {
    return rookAttacks(sq, occupancy) | bishopAttacks(sq, occupancy);
}

void initAttacks();
