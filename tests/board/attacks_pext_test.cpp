// The bmi2 program's slider lookups: built with USE_PEXT and linked against that program's core.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "platform/cpu.h"

namespace {

#ifndef USE_PEXT
#error "this test belongs to the bmi2 flavour"
#endif

uint64_t nextRandom(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
}

// Every blocker subset of each square's mask, plus random boards of every density (bits outside the
// mask included, which both lookups must ignore): the bit-extract and the multiplier lookups agree.
TEST(PextAttacks, AgreeWithMagicLookupsOnEverySquare) {
    if (!detectProcessorFeatures().bmi2) GTEST_SKIP() << "this processor has no bmi2";
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int sq = 0; sq < 64; sq++) {
        for (const Bitboard mask : {RookMask[sq], BishopMask[sq]}) {
            Bitboard subset = 0;
            do {
                ASSERT_EQ(rookAttacks(sq, subset), rookAttacksMagic(sq, subset)) << sq << " " << subset;
                ASSERT_EQ(bishopAttacks(sq, subset), bishopAttacksMagic(sq, subset)) << sq << " " << subset;
                subset = (subset - mask) & mask;
            } while (subset);
        }
        for (int i = 0; i < 3000; i++) {
            Bitboard occupancy = nextRandom(state);
            if (i % 3 == 1) occupancy &= nextRandom(state);
            if (i % 3 == 2) occupancy &= nextRandom(state) & nextRandom(state);
            ASSERT_EQ(rookAttacks(sq, occupancy), rookAttacksMagic(sq, occupancy)) << sq << " " << occupancy;
            ASSERT_EQ(bishopAttacks(sq, occupancy), bishopAttacksMagic(sq, occupancy)) << sq << " " << occupancy;
            ASSERT_EQ(queenAttacks(sq, occupancy), rookAttacksMagic(sq, occupancy) | bishopAttacksMagic(sq, occupancy));
        }
    }
}

}  // namespace
