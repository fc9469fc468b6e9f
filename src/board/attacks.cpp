/*
 * Precomputes the squares each piece attacks from each square, so that the lookups in the header
 * are plain table reads. Steps of pawns, knights and kings are listed directly, while rook and
 * bishop sets are traced ray by ray for every arrangement of blockers that matters and stored
 * under a hashed index. initAttacks drives it all and has to run before any lookup, since the
 * tables and block pointers start zeroed. With USE_PEXT a second pair of slider tables is laid out
 * from the masks and offsets of the first, so the hashed ones are built in both configurations.
 */
#include "board/attacks.h"

#include "board/bitboards.h"

Bitboard PawnAttacks[2][64];
Bitboard KnightAttacks[64];
Bitboard KingAttacks[64];

Bitboard RookMask[64], BishopMask[64];
int RookShift[64], BishopShift[64];
// The sum of 2^(mask bits) over all squares: 4 corners with 12 bits, 24 other edge squares with 11
// and 36 inner squares with 10 give 16384 + 49152 + 36864 = 102400. A change to the masks changes
// this size.
Bitboard RookAttacks[102400];
Bitboard BishopAttacks[5248];
// Start of each square's block inside the shared table; blocks differ in length and follow one
// another without gaps.
Bitboard* RookAttacksPtr[64];
Bitboard* BishopAttacksPtr[64];
#ifdef USE_PEXT
Bitboard RookPextAttacks[102400];
Bitboard BishopPextAttacks[5248];
Bitboard* RookPextPtr[64];
Bitboard* BishopPextPtr[64];
#endif

// Multipliers that map every blocker subset of a square's mask to a slot holding its attack set.
// The magics keep their layout: one rank a row.
// clang-format off
const uint64_t RookMagic[64] = {
    0xA180022080400230ull, 0x0040100040022000ull, 0x0080088020001002ull, 0x0080080280841000ull, 0x4200042010460008ull, 0x04800A0003040080ull, 0x0400110082041008ull, 0x008000A041000880ull,
    0x10138001A080C010ull, 0x0000804008200480ull, 0x00010011012000C0ull, 0x0022004128102200ull, 0x000200081201200Cull, 0x202A001048460004ull, 0x0081000100420004ull, 0x4000800380004500ull,
    0x0000208002904001ull, 0x0090004040026008ull, 0x0208808010002001ull, 0x2002020020704940ull, 0x8048010008110005ull, 0x6820808004002200ull, 0x0A80040008023011ull, 0x00B1460000811044ull,
    0x4204400080008EA0ull, 0xB002400180200184ull, 0x2020200080100380ull, 0x0010080080100080ull, 0x2204080080800400ull, 0x0000A40080360080ull, 0x02040604002810B1ull, 0x008C218600004104ull,
    0x8180004000402000ull, 0x488C402000401001ull, 0x4018A00080801004ull, 0x1230002105001008ull, 0x8904800800800400ull, 0x0042000C42003810ull, 0x008408110400B012ull, 0x0018086182000401ull,
    0x2240088020C28000ull, 0x001001201040C004ull, 0x0A02008010420020ull, 0x0010003009010060ull, 0x0004008008008014ull, 0x0080020004008080ull, 0x0282020001008080ull, 0x50000181204A0004ull,
    0x48FFFE99FECFAA00ull, 0x48FFFE99FECFAA00ull, 0x497FFFADFF9C2E00ull, 0x613FFFDDFFCE9200ull, 0xFFFFFFE9FFE7CE00ull, 0xFFFFFFF5FFF3E600ull, 0x0010301802830400ull, 0x510FFFF5F63C96A0ull,
    0xEBFFFFB9FF9FC526ull, 0x61FFFEDDFEEDAEAEull, 0x53BFFFEDFFDEB1A2ull, 0x127FFFB9FFDFB5F6ull, 0x411FFFDDFFDBF4D6ull, 0x0801000804000603ull, 0x0003FFEF27EEBE74ull, 0x7645FFFECBFEA79Eull,
};

const uint64_t BishopMagic[64] = {
    0xFFEDF9FD7CFCFFFFull, 0xFC0962854A77F576ull, 0x5822022042000000ull, 0x2CA804A100200020ull, 0x0204042200000900ull, 0x2002121024000002ull, 0xFC0A66C64A7EF576ull, 0x7FFDFDFCBD79FFFFull,
    0xFC0846A64A34FFF6ull, 0xFC087A874A3CF7F6ull, 0x1001080204002100ull, 0x1810080489021800ull, 0x0062040420010A00ull, 0x5028043004300020ull, 0xFC0864AE59B4FF76ull, 0x3C0860AF4B35FF76ull,
    0x73C01AF56CF4CFFBull, 0x41A01CFAD64AAFFCull, 0x040C0422080A0598ull, 0x4228020082004050ull, 0x0200800400E00100ull, 0x020B001230021040ull, 0x7C0C028F5B34FF76ull, 0xFC0A028E5AB4DF76ull,
    0x0020208050A42180ull, 0x001004804B280200ull, 0x2048020024040010ull, 0x0102C04004010200ull, 0x020408204C002010ull, 0x02411100020080C1ull, 0x102A008084042100ull, 0x0941030000A09846ull,
    0x0244100800400200ull, 0x4000901010080696ull, 0x0000280404180020ull, 0x0800042008240100ull, 0x0220008400088020ull, 0x04020182000904C9ull, 0x0023010400020600ull, 0x0041040020110302ull,
    0xDCEFD9B54BFCC09Full, 0xF95FFA765AFD602Bull, 0x1401210240484800ull, 0x0022244208010080ull, 0x1105040104000210ull, 0x2040088800C40081ull, 0x43FF9A5CF4CA0C01ull, 0x4BFFCD8E7C587601ull,
    0xFC0FF2865334F576ull, 0xFC0BF6CE5924F576ull, 0x80000B0401040402ull, 0x0020004821880A00ull, 0x8200002022440100ull, 0x0009431801010068ull, 0xC3FFB7DC36CA8C89ull, 0xC3FF8A54F4CA2C89ull,
    0xFFFFFCFCFD79EDFFull, 0xFC0863FCCB147576ull, 0x040C000022013020ull, 0x2000104000420600ull, 0x0400000260142410ull, 0x0800633408100500ull, 0xFC087E8E4BB2F736ull, 0x43FF9E4EF4CA2C89ull,
};
// clang-format on

namespace {

// Steps are {rank, file}; sliderAttacks reads exactly four of them.
constexpr int RookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BishopDirections[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool onBoard(int rank, int file) { return rank >= 0 && rank < 8 && file >= 0 && file < 8; }

// Rank and file are tested separately before they become a square number, so a step off the side
// is dropped instead of wrapping to the next rank. A knight on a1 keeps only b3 and c2. The count
// must match the array, whose length is lost in the pointer.
Bitboard leaperSet(int sq, const int (*offsets)[2], int count) {
    Bitboard result = 0;
    for (int i = 0; i < count; i++) {
        int rank = rankOf(sq) + offsets[i][0], file = fileOf(sq) + offsets[i][1];
        if (onBoard(rank, file)) setBit(&result, square(rank, file));
    }
    return result;
}

// Walks each ray outward, stopping after the first occupied square.
Bitboard sliderAttacks(int sq, Bitboard occupancy, const int (*directions)[2]) {
    Bitboard result = 0;
    for (int d = 0; d < 4; d++) {
        int rank = rankOf(sq) + directions[d][0], file = fileOf(sq) + directions[d][1];
        while (onBoard(rank, file)) {
            int to = square(rank, file);
            setBit(&result, to);
            // The test follows setBit, so the blocker's own square is in the set whichever side
            // owns it; excluding own pieces is left to the user of the set.
            if (testBit(occupancy, to)) break;
            rank += directions[d][0];
            file += directions[d][1];
        }
    }
    return result;
}

void initSliderTables(Bitboard* table, Bitboard* masks, int* shifts, const uint64_t* magics, Bitboard** pointers,
                      const int (*directions)[2]) {
    pointers[0] = table;
    for (int sq = 0; sq < 64; sq++) {
        // A piece on a ray's last square hides nothing behind it, so edge squares are left out of
        // the mask. The slider's own rank and file are exempt: a rook on a1 still needs b1 to g1
        // and a2 to a7, which makes 12 bits and a shift of 52.
        Bitboard edges = ((Ranks[0] | Ranks[7]) & ~Ranks[rankOf(sq)]) | ((Files[0] | Files[7]) & ~Files[fileOf(sq)]);
        Bitboard mask = sliderAttacks(sq, 0, directions) & ~edges;
        masks[sq] = mask;
        shifts[sq] = 64 - popcount(mask);
        // The guard keeps the last square from writing past the end of the pointer array.
        if (sq != 63) pointers[sq + 1] = pointers[sq] + (1ull << popcount(mask));

        Bitboard subset = 0;
        // Visits every subset of the mask, starting with the empty one, which is why the test
        // comes last. Subtracting the mask steps to the next subset: for mask 101 the order is
        // 000, 001, 100, 101, then 000 again, which ends the loop.
        do {
            // The index must be computed exactly as in the magic lookups. Subsets may share a slot
            // only if their attack sets are equal, because a later write replaces the earlier one.
            pointers[sq][(subset * magics[sq]) >> shifts[sq]] = sliderAttacks(sq, subset, directions);
            subset = (subset - mask) & mask;
        } while (subset);
    }
}

#ifdef USE_PEXT
void initPextTables(Bitboard* table, Bitboard** pointers, const Bitboard* masks, Bitboard* const* magicPointers,
                    const Bitboard* magicTable, const int (*directions)[2]) {
    for (int sq = 0; sq < 64; sq++) {
        // Reuses the square's offset in the magic table, so initSliderTables must already have
        // filled these pointers and the masks.
        pointers[sq] = table + (magicPointers[sq] - magicTable);
        Bitboard subset = 0;
        do {
            // The extract packs the mask's bits together, so each subset gets its own slot: with
            // mask 101, subset 100 goes to slot 2.
            pointers[sq][_pext_u64(subset, masks[sq])] = sliderAttacks(sq, subset, directions);
            subset = (subset - masks[sq]) & masks[sq];
        } while (subset);
    }
}
#endif

}  // namespace

void initAttacks() {
    constexpr int KnightOffsets[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
    constexpr int KingOffsets[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    constexpr int WhitePawnOffsets[2][2] = {{1, -1}, {1, 1}};
    constexpr int BlackPawnOffsets[2][2] = {{-1, -1}, {-1, 1}};

    for (int sq = 0; sq < 64; sq++) {
        KnightAttacks[sq] = leaperSet(sq, KnightOffsets, 8);
        KingAttacks[sq] = leaperSet(sq, KingOffsets, 8);
        // Filled for the first and last ranks too, since initMasks reads entries there.
        PawnAttacks[WHITE][sq] = leaperSet(sq, WhitePawnOffsets, 2);
        PawnAttacks[BLACK][sq] = leaperSet(sq, BlackPawnOffsets, 2);
    }

    initSliderTables(BishopAttacks, BishopMask, BishopShift, BishopMagic, BishopAttacksPtr, BishopDirections);
    initSliderTables(RookAttacks, RookMask, RookShift, RookMagic, RookAttacksPtr, RookDirections);
#ifdef USE_PEXT
    initPextTables(BishopPextAttacks, BishopPextPtr, BishopMask, BishopAttacksPtr, BishopAttacks, BishopDirections);
    initPextTables(RookPextAttacks, RookPextPtr, RookMask, RookAttacksPtr, RookAttacks, RookDirections);
#endif
}
