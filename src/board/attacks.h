#pragma once
// Leaper tables and slider tables, filled once by initAttacks. Sliders are looked up through
// multipliers ("magics") that hash the blockers on a square's mask to a slot; programs built with
// USE_PEXT (bmi2) take the slot straight from the processor's bit-extract instruction instead.
#include "board/types.h"
#ifdef USE_PEXT
#include <immintrin.h>
#endif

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
inline Bitboard rookAttacksMagic(int sq, Bitboard occupancy) {
    return RookAttacksPtr[sq][((occupancy & RookMask[sq]) * RookMagic[sq]) >> RookShift[sq]];
}
inline Bitboard bishopAttacksMagic(int sq, Bitboard occupancy) {
    return BishopAttacksPtr[sq][((occupancy & BishopMask[sq]) * BishopMagic[sq]) >> BishopShift[sq]];
}

#ifdef USE_PEXT
// The same attack sets, each square's block ordered by the extracted blocker bits; the blocks have
// the sizes and places of the magic tables'.
extern Bitboard RookPextAttacks[102400];
extern Bitboard BishopPextAttacks[5248];
extern Bitboard* RookPextPtr[64];
extern Bitboard* BishopPextPtr[64];

inline Bitboard rookAttacks(int sq, Bitboard occupancy) { return RookPextPtr[sq][_pext_u64(occupancy, RookMask[sq])]; }
inline Bitboard bishopAttacks(int sq, Bitboard occupancy) {
    return BishopPextPtr[sq][_pext_u64(occupancy, BishopMask[sq])];
}
#else
inline Bitboard rookAttacks(int sq, Bitboard occupancy) { return rookAttacksMagic(sq, occupancy); }
inline Bitboard bishopAttacks(int sq, Bitboard occupancy) { return bishopAttacksMagic(sq, occupancy); }
#endif
inline Bitboard queenAttacks(int sq, Bitboard occupancy) {
    return rookAttacks(sq, occupancy) | bishopAttacks(sq, occupancy);
}

void initAttacks();
