// The bmi2 program's slider lookups: built with USE_PEXT and linked against that program's core.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "platform/cpu.h"
#include "platform/random.h"

namespace {

#ifndef USE_PEXT
#error "this test belongs to the bmi2 flavour"
#endif

// Every blocker subset of each square's mask, plus random boards of every density (bits outside the
// mask included, which both lookups must ignore): the bit-extract and the multiplier lookups agree.
TEST(PextAttacks, AgreeWithMagicLookupsOnEverySquare) {
    if (!detectProcessorFeatures().bmi2) GTEST_SKIP() << "this processor has no bmi2";
    XorShift state{SPLITMIX_STEP};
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
