#include "search/tt.h"
#include "platform/random.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "board/move.h"
#include "platform/memory.h"

namespace {

// A key that lands in the given bucket and carries the given 16-bit check.
uint64_t keyFor(uint64_t bucket, uint16_t hash16) { return (uint64_t{hash16} << 48) | bucket; }

struct Probe {
    bool found;
    Move move;
    int value, eval, depth, bound;
};

Probe probe(TTable& table, uint64_t key) {
    Probe p{};
    p.found = getTTEntry(table, key, &p.move, &p.value, &p.eval, &p.depth, &p.bound);
    return p;
}

class TranspositionTable : public ::testing::Test {
   protected:
    void SetUp() override { initTT(table, 1); }
    void TearDown() override { releaseTT(table); }

    TTable table{};
};

TEST_F(TranspositionTable, SizeIsRequestRoundedDownToPowerOfTwoMegabytes) {
    struct Case {
        uint64_t megabytes;
        uint64_t buckets;
        int reported;
    };
    const Case cases[] = {{0, 1u << 15, 1}, {1, 1u << 15, 1},   {2, 1u << 16, 2},
                          {3, 1u << 16, 2}, {16, 1u << 19, 16}, {100, 1u << 21, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(initTT(table, c.megabytes), c.reported) << c.megabytes << " MB";
        EXPECT_EQ(table.hashMask + 1, c.buckets) << c.megabytes << " MB";
    }
}

TEST_F(TranspositionTable, ResizingDiscardsEntriesButKeepsGeneration) {
    updateTT(table);
    storeTTEntry(table, keyFor(5, 0x1234), 77, 10, 20, 6, BOUND_EXACT);
    initTT(table, 2);
    EXPECT_FALSE(probe(table, keyFor(5, 0x1234)).found);
    EXPECT_EQ(table.generation.load(), 4);
}

// The largest Hash setting is more than these machines hold: the table shrinks to the largest
// power of two that fits instead of failing or overcommitting.
TEST_F(TranspositionTable, OversizedRequestFallsBackToWhatFitsInMemory) {
    const uint64_t limit = availablePhysicalMemory() / 4 * 3;
    uint64_t expected = uint64_t{1} << 31;
    while (expected > (1u << 15) && expected * 32 > limit) expected >>= 1;

    // Under strict overcommit accounting the system may refuse even that and the table halves on.
    bool strictAccounting = false;
    if (std::FILE* file = std::fopen("/proc/sys/vm/overcommit_memory", "r")) {
        strictAccounting = std::fgetc(file) == '2';
        std::fclose(file);
    }

    for (uint64_t request : {uint64_t{65536}, ~uint64_t{0}}) {
        const int megabytes = initTT(table, request);
        if (strictAccounting)
            EXPECT_LE(table.hashMask + 1, expected) << request;
        else
            EXPECT_EQ(table.hashMask + 1, expected) << request;
        EXPECT_EQ(uint64_t(megabytes), expected * 32 >> 20) << request;

        // The table is really there: the last bucket takes a store and gives it back.
        storeTTEntry(table, keyFor(table.hashMask, 0xBEEF), 99, 1, 2, 3, BOUND_LOWER);
        EXPECT_EQ(probe(table, keyFor(table.hashMask, 0xBEEF)).move, 99);
        clearTT(table);
        EXPECT_FALSE(probe(table, keyFor(table.hashMask, 0xBEEF)).found);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_WITHOUT_ADDRESS_LIMIT() GTEST_SKIP() << "sanitizers need address space of their own"
#elif defined(VELLORIC_EMULATED)
#define SKIP_WITHOUT_ADDRESS_LIMIT() GTEST_SKIP() << "qemu-user does not hold a program to an address-space limit"
#else
#define SKIP_WITHOUT_ADDRESS_LIMIT() (void)0
#endif

// Windows has no address-space limit that a process sets for itself: these two run elsewhere.
#ifndef _WIN32
// Address space of the process now, from /proc.
uint64_t currentAddressSpace() {
    unsigned long long pages = 0;
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    if (std::fscanf(file, "%llu", &pages) != 1) pages = 0;
    std::fclose(file);
    return pages * 4096;
}

// Runs initTT with only `headroom` bytes of address space left to the process.
int initTTWithHeadroom(TTable& table, uint64_t megabytes, uint64_t headroom) {
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit tight = saved;
    tight.rlim_cur = currentAddressSpace() + headroom;
    setrlimit(RLIMIT_AS, &tight);
    const int used = initTT(table, megabytes);
    setrlimit(RLIMIT_AS, &saved);
    return used;
}

TEST_F(TranspositionTable, RefusedAllocationHalvesUntilOneSucceeds) {
    SKIP_WITHOUT_ADDRESS_LIMIT();
    releaseTT(table);  // so that the headroom is all there is
    const int used = initTTWithHeadroom(table, 1024, 40u << 20);
    EXPECT_GE(used, 16);
    EXPECT_LE(used, 32);
    EXPECT_EQ((table.hashMask + 1) * 32, uint64_t(used) << 20);
    storeTTEntry(table, keyFor(table.hashMask, 1), 5, 6, 7, 8, BOUND_UPPER);
    EXPECT_TRUE(probe(table, keyFor(table.hashMask, 1)).found);
}

TEST_F(TranspositionTable, NoMemoryAtAllStillLeavesTheSmallestTable) {
    SKIP_WITHOUT_ADDRESS_LIMIT();
    storeTTEntry(table, keyFor(3, 9), 5, 6, 7, 8, BOUND_UPPER);
    EXPECT_EQ(initTTWithHeadroom(table, 64, 0), 1);
    EXPECT_EQ(table.hashMask + 1, 1u << 15);
    EXPECT_FALSE(probe(table, keyFor(3, 9)).found);
    storeTTEntry(table, keyFor(table.hashMask, 1), 5, 6, 7, 8, BOUND_UPPER);
    EXPECT_TRUE(probe(table, keyFor(table.hashMask, 1)).found);

    // Leaving the reserve table for a mapped one works as usual.
    EXPECT_EQ(initTT(table, 4), 4);
    EXPECT_FALSE(probe(table, keyFor(table.hashMask, 1)).found);
}
#endif

TEST_F(TranspositionTable, ProbeReturnsStoredFieldsAndRefreshesGeneration) {
    const uint64_t key = keyFor(42, 0xABCD);
    storeTTEntry(table, key, 0x1C4D, -1234, VALUE_NONE, 127, BOUND_LOWER);
    updateTT(table);
    updateTT(table);

    const Probe p = probe(table, key);
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x1C4D);
    EXPECT_EQ(p.value, -1234);
    EXPECT_EQ(p.eval, VALUE_NONE);
    EXPECT_EQ(p.depth, 127);
    EXPECT_EQ(p.bound, BOUND_LOWER);
    EXPECT_EQ(table.buckets[42].slots[0].genBound.load(), 8 | BOUND_LOWER);

    storeTTEntry(table, keyFor(43, 1), NO_MOVE, 0, 0, -2, BOUND_UPPER);
    EXPECT_EQ(probe(table, keyFor(43, 1)).depth, -2);
    EXPECT_FALSE(probe(table, keyFor(42, 0xABCE)).found);
    EXPECT_FALSE(probe(table, keyFor(41, 0xABCD)).found);
}

TEST_F(TranspositionTable, EmptySlotMatchesKeyWithZeroCheckBitsAsUselessHit) {
    const Probe p = probe(table, keyFor(7, 0));
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.bound, BOUND_NONE);
    EXPECT_EQ(p.depth, 0);
    EXPECT_EQ(p.move, NO_MOVE);
    EXPECT_EQ(p.eval, 0);
}

TEST_F(TranspositionTable, SamePositionReplacementDependsOnDepthAndBound) {
    struct Case {
        int newDepth, newBound;
        bool replaces;
    };
    const Case cases[] = {
        {5, BOUND_LOWER, false},                          // more than 3 plies shallower, not exact
        {5, BOUND_UPPER, false}, {6, BOUND_LOWER, true},  // exactly 3 shallower
        {1, BOUND_EXACT, true},                           // exact always replaces
        {12, BOUND_UPPER, true},
    };
    const uint64_t key = keyFor(100, 0x5555);
    for (const Case& c : cases) {
        clearTT(table);
        storeTTEntry(table, key, 111, 50, 60, 9, BOUND_LOWER);
        storeTTEntry(table, key, NO_MOVE, -70, 80, c.newDepth, c.newBound);
        const Probe p = probe(table, key);
        EXPECT_EQ(p.depth, c.replaces ? c.newDepth : 9) << c.newDepth << "/" << c.newBound;
        EXPECT_EQ(p.move, c.replaces ? NO_MOVE : 111) << "a replacing store drops the older move";
        EXPECT_EQ(p.value, c.replaces ? -70 : 50);
        // Only one slot ever holds the position.
        EXPECT_EQ(table.buckets[100].slots[1].genBound.load(), 0);
    }
}

TEST_F(TranspositionTable, FullBucketReplacesShallowestOldestSlotAndLaterOnTies) {
    struct Case {
        int depth[3];
        int age[3];  // searches since the slot was written
        int victim;  // worth = depth - 8 * age; the lowest goes, ties to the later slot
    };
    const Case cases[] = {
        {{5, 3, 7}, {0, 0, 0}, 1},    {{4, 4, 9}, {0, 0, 0}, 1},    {{4, 4, 4}, {0, 0, 0}, 2},
        {{2, 9, 9}, {0, 1, 1}, 2},    {{10, 3, 20}, {1, 0, 2}, 0},  {{10, 3, 12}, {1, 0, 2}, 2},
        {{30, 40, 50}, {0, 3, 3}, 1}, {{-1, 20, 30}, {0, 3, 3}, 1},
    };
    const uint64_t bucket = 900;
    for (const Case& c : cases) {
        clearTT(table);
        // Start three searches before the generation wraps, so ages are counted across the wrap.
        table.generation.store(248);
        for (int age = 3; age >= 0; age--) {
            for (int s = 0; s < 3; s++)
                if (c.age[s] == age) {
                    TTEntry& slot = table.buckets[bucket].slots[s];
                    slot.depth.store(static_cast<int8_t>(c.depth[s]));
                    slot.genBound.store(static_cast<uint8_t>(table.generation.load() | BOUND_EXACT));
                    slot.hash16.store(static_cast<uint16_t>(100 + s));
                }
            if (age > 0) updateTT(table);
        }
        ASSERT_EQ(table.generation.load(), 4);
        storeTTEntry(table, keyFor(bucket, 0x7777), 1, 2, 3, 4, BOUND_UPPER);
        for (int s = 0; s < 3; s++)
            EXPECT_EQ(table.buckets[bucket].slots[s].hash16.load(), s == c.victim ? 0x7777 : 100 + s)
                << "depths " << c.depth[0] << "," << c.depth[1] << "," << c.depth[2] << " slot " << s;
    }
}

TEST_F(TranspositionTable, StoreTakesEmptySlotBeforeLaterCopyOfSamePosition) {
    // A bucket whose slot 0 is empty while slot 1 holds the position (left by a key collision).
    const uint64_t key = keyFor(64, 0x4242);
    TTEntry& later = table.buckets[64].slots[1];
    later.depth.store(20);
    later.genBound.store(BOUND_EXACT);
    later.move.store(555);
    later.hash16.store(0x4242);

    storeTTEntry(table, key, 666, 1, 2, 3, BOUND_LOWER);
    EXPECT_EQ(table.buckets[64].slots[0].hash16.load(), 0x4242);
    EXPECT_EQ(later.move.load(), 555);
    const Probe p = probe(table, key);
    EXPECT_EQ(p.move, 666);
    EXPECT_EQ(p.depth, 3);
}

TEST(MateScores, AreStoredRelativeToTheNode) {
    // A mate three plies below a node at height 5, probed again from a node at height 2.
    EXPECT_EQ(valueToTT(MATE - 8, 5), 31997);
    EXPECT_EQ(valueFromTT(31997, 2), 31995);
    EXPECT_EQ(valueToTT(-(MATE - 8), 5), -31997);
    EXPECT_EQ(valueFromTT(-31997, 2), -31995);

    // The first mate score and the largest non-mate (tablebase) score on either side.
    EXPECT_EQ(valueToTT(MATE_IN_MAX, 3), MATE_IN_MAX + 3);
    EXPECT_EQ(valueToTT(-MATE_IN_MAX, 3), -MATE_IN_MAX - 3);
    EXPECT_EQ(valueToTT(TB_WIN_SCORE, 3), TB_WIN_SCORE);
    EXPECT_EQ(valueFromTT(-TB_WIN_SCORE, 3), -TB_WIN_SCORE);
    EXPECT_EQ(valueToTT(-250, 40), -250);
}

TEST_F(TranspositionTable, MateScoreSurvivesTheTable) {
    const uint64_t key = keyFor(1234, 0x9999);
    storeTTEntry(table, key, 1, valueToTT(MATE - 8, 5), 0, 3, BOUND_EXACT);
    EXPECT_EQ(valueFromTT(probe(table, key).value, 2), 31995);
}

TEST_F(TranspositionTable, HashfullCountsOnlySlotsOfTheCurrentSearch) {
    EXPECT_EQ(hashfullTT(table), 0);
    updateTT(table);
    for (uint16_t i = 1; i <= 30; i++) storeTTEntry(table, keyFor(i, i), 1, 0, 0, 1, BOUND_LOWER);
    storeTTEntry(table, keyFor(1000, 1), 1, 0, 0, 1, BOUND_LOWER);  // beyond the sampled buckets
    EXPECT_EQ(hashfullTT(table), 10);

    updateTT(table);
    EXPECT_EQ(hashfullTT(table), 0);
    for (uint16_t i = 1; i <= 6; i++) probe(table, keyFor(i, i));  // found again: young again
    EXPECT_EQ(hashfullTT(table), 2);

    clearTT(table);
    EXPECT_EQ(hashfullTT(table), 0);
    EXPECT_FALSE(probe(table, keyFor(1, 1)).found);
}

TEST(TranspositionTableGeneration, AdvancesByFourAndWraps) {
    TTable table{};
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(table.generation.load() % 4, 0);
        updateTT(table);
    }
    EXPECT_EQ(table.generation.load(), 0);
}

// Many threads probe and store at once. Each thread also owns a range of buckets that no other
// thread touches: there every probe must give back exactly what the thread stored, however hard
// the others hammer the shared buckets. In the shared buckets a slot may mix fields of two
// stores, but every field read must be one that some store wrote.
TEST(TranspositionTableConcurrent, ThreadsStoreAndProbeWithoutLocks) {
    TTable table{};
    initTT(table, 1);
    constexpr int THREADS = 8;
    constexpr int OPERATIONS = 60000;
    constexpr uint64_t SHARED_BUCKETS = 64;
    constexpr uint64_t PRIVATE_BUCKETS = 128;

    // Fields of a store are all derived from its 16-bit check value.
    auto moveOf = [](uint16_t h) { return Move(h | 1); };
    auto valueOf = [](uint16_t h) { return int(h % 20000) - 10000; };
    auto depthOf = [](uint16_t h) { return int(h % 100); };

    std::atomic<int> privateErrors{0}, sharedErrors{0}, sharedHits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            XorShift random{SPLITMIX_STEP * (t + 1)};
            auto next = [&random] { return nextRandom(random); };
            for (int i = 0; i < OPERATIONS; i++) {
                const uint64_t r = next();
                const bool own = r & 1;
                const uint16_t h = static_cast<uint16_t>((r >> 8) | 1);
                const uint64_t bucket = own ? SHARED_BUCKETS + t * PRIVATE_BUCKETS + (r >> 32) % PRIVATE_BUCKETS
                                            : (r >> 32) % SHARED_BUCKETS;
                const uint64_t key = keyFor(bucket, h);
                if ((r >> 4) & 1) {
                    storeTTEntry(table, key, moveOf(h), valueOf(h), -valueOf(h), depthOf(h), BOUND_EXACT);
                    if (own) {
                        Probe p = probe(table, key);
                        privateErrors += !p.found || p.move != moveOf(h) || p.value != valueOf(h) ||
                                         p.eval != -valueOf(h) || p.depth != depthOf(h) || p.bound != BOUND_EXACT;
                    }
                } else if (!own) {
                    Probe p = probe(table, key);
                    if (p.found && p.bound != BOUND_NONE) {
                        sharedHits++;
                        sharedErrors += (p.move & 1) != 1 || p.value < -10000 || p.value >= 10000 || p.eval <= -10000 ||
                                        p.eval > 10000 || p.depth < 0 || p.depth >= 100 || p.bound != BOUND_EXACT;
                    }
                }
            }
        });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(privateErrors.load(), 0);
    EXPECT_EQ(sharedErrors.load(), 0);
    EXPECT_GT(sharedHits.load(), 0);
    releaseTT(table);
}

}  // namespace
