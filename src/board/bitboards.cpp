#include "board/bitboards.h"

#include "board/attacks.h"

Bitboard BitsBetweenMasks[64][64];
Bitboard IsolatedPawnMasks[64];
Bitboard PassedPawnMasks[2][64];
Bitboard OutpostSquareMasks[2][64];
Bitboard PawnConnectedMasks[2][64];
Bitboard RanksAtOrAboveMasks[2][8];
Bitboard OutpostRanks[2];

void initMasks() {
    // The squares strictly between two squares on a line are where the two rays cast
    // from either end, each blocked only by the other end, overlap.
    for (int a = 0; a < 64; a++) {
        for (int b = 0; b < 64; b++) {
            Bitboard bBit = 1ull << b, aBit = 1ull << a;
            if (bishopAttacks(a, 0) & bBit)
                BitsBetweenMasks[a][b] = bishopAttacks(a, bBit) & bishopAttacks(b, aBit);
            else if (rookAttacks(a, 0) & bBit)
                BitsBetweenMasks[a][b] = rookAttacks(a, bBit) & rookAttacks(b, aBit);
            else
                BitsBetweenMasks[a][b] = 0;
        }
    }

    for (int r = 0; r < 8; r++) {
        RanksAtOrAboveMasks[WHITE][r] = RanksAtOrAboveMasks[BLACK][r] = 0;
        for (int i = r; i < 8; i++) RanksAtOrAboveMasks[WHITE][r] |= Ranks[i];
        for (int i = 0; i <= r; i++) RanksAtOrAboveMasks[BLACK][r] |= Ranks[i];
    }

    for (int sq = 0; sq < 64; sq++) {
        int f = fileOf(sq);
        IsolatedPawnMasks[sq] = (f > 0 ? Files[f - 1] : 0) | (f < 7 ? Files[f + 1] : 0);
    }

    for (int sq = 0; sq < 64; sq++) {
        int f = fileOf(sq), r = rankOf(sq);
        Bitboard files = IsolatedPawnMasks[sq] | Files[f];
        PassedPawnMasks[WHITE][sq] = files & ~RanksAtOrAboveMasks[BLACK][r];
        PassedPawnMasks[BLACK][sq] = files & ~RanksAtOrAboveMasks[WHITE][r];
        OutpostSquareMasks[WHITE][sq] = PassedPawnMasks[WHITE][sq] & ~Files[f];
        OutpostSquareMasks[BLACK][sq] = PassedPawnMasks[BLACK][sq] & ~Files[f];
    }

    OutpostRanks[WHITE] = Ranks[3] | Ranks[4] | Ranks[5];
    OutpostRanks[BLACK] = Ranks[2] | Ranks[3] | Ranks[4];

    // Beside and diagonally behind: the capture squares of an enemy pawn, from this square
    // and from the square one rank further on.
    for (int sq = 0; sq < 64; sq++) {
        if (sq < 8 || sq > 55) {
            PawnConnectedMasks[WHITE][sq] = PawnConnectedMasks[BLACK][sq] = 0;
            continue;
        }
        PawnConnectedMasks[WHITE][sq] = PawnAttacks[BLACK][sq] | PawnAttacks[BLACK][sq + 8];
        PawnConnectedMasks[BLACK][sq] = PawnAttacks[WHITE][sq] | PawnAttacks[WHITE][sq - 8];
    }
}
