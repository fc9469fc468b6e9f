// The random sources give the numbers they always gave: the data generator's files, the book's
// draws, the strength levels' choices and the Zobrist keys are functions of their seeds.
#include "platform/random.h"

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/types.h"

TEST(Random, SourcesKeepTheirSequences) {
    SplitMix fromZero{0};  // splitmix64's published first outputs from seed 0
    EXPECT_EQ(nextRandom(fromZero), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(nextRandom(fromZero), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(nextRandom(fromZero), 0x06C45D188009454Full);
    SplitMix seeded{7};
    EXPECT_EQ(firstRandom(7), 0x63CBE1E459320DD7ull);
    EXPECT_EQ(nextRandom(seeded), firstRandom(7));

    XorShift keys{ZORBIST_SEED};
    EXPECT_EQ(nextRandom(keys), 0x083610FB1CD7C6A5ull);
    EXPECT_EQ(nextRandom(keys), 0xA37F944BE9DFC323ull);
    EXPECT_EQ(nextRandom(keys), 0xF6ABBE2515A93CBBull);
    // The keys are the sequence, in the order the board draws them: white's then black's piece
    // of the first type on a1.
    EXPECT_EQ(ZorbistKeys[makePiece(PAWN, WHITE)][0], 0x083610FB1CD7C6A5ull);
    EXPECT_EQ(ZorbistKeys[makePiece(PAWN, BLACK)][0], 0xA37F944BE9DFC323ull);
}
