#pragma once
// The transposition table: 32-byte buckets shared by every search thread of the engine (or tool)
// that owns the table; a search reaches it through its settings (SearchSettings::table).
//
// Threads probe and store without locks. Every field of a slot is a relaxed atomic, so concurrent
// accesses are well-defined; a slot read while another thread rewrites it may mix fields of two
// stores, which the search tolerates (a cutoff trusts only the bound and value it read, and a
// stored move is checked for pseudo-legality before it is played).
#include <atomic>
#include <cstdint>

#include "board/types.h"

enum : int { BOUND_NONE = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3 };

struct TTEntry {
    std::atomic<int8_t> depth;      // remaining depth; 127 for tablebase results
    std::atomic<uint8_t> genBound;  // bits 2-7 generation, bits 0-1 bound
    std::atomic<int16_t> eval;      // static evaluation or VALUE_NONE
    std::atomic<int16_t> value;     // search score relative to the node (valueToTT)
    std::atomic<uint16_t> move;     // best move, NO_MOVE if none
    std::atomic<uint16_t> hash16;   // key >> 48
};

struct alignas(32) TTBucket {
    TTEntry slots[3];
    uint16_t padding;
};

static_assert(sizeof(TTEntry) == 10, "a slot must stay ten bytes");
static_assert(sizeof(TTBucket) == 32, "a bucket must stay 32 bytes");
static_assert(std::atomic<int8_t>::is_always_lock_free && std::atomic<uint16_t>::is_always_lock_free);

// Zero-initialised, a record holds no table: initTT gives it one, releaseTT takes it back.
struct TTable {
    TTBucket* buckets;
    std::atomic<uint8_t> generation;  // multiple of 4; changed only between searches
    uint64_t hashMask;                // bucket count - 1; the count is a power of two
};

// Starts loading the bucket of a position just reached, so that its probe at the next node does
// not wait on memory.
inline void prefetchTTEntry(const TTable& table, uint64_t key) {
    __builtin_prefetch(&table.buckets[key & table.hashMask]);
}

// The table changes (initTT, clearTT, prefaultTT) only between searches, once the helpers of the
// pool that searched it have stopped (waitForHelpers): the table does not know who reads it.

// (Re)allocates an empty table of the requested size rounded down to a power of two megabytes
// (1 MB at least). A size the machine cannot hold is halved until it fits. Returns the size in
// megabytes of the table now in use.
int initTT(TTable& table, uint64_t megabytes);
// Gives the table's memory back; the record holds no table afterwards.
void releaseTT(TTable& table);
void clearTT(TTable& table);
// The size in megabytes of the table in use.
int sizeTT(const TTable& table);
// Claims the table's memory now, between searches. Left to the search, the first touch of each
// page faults there (with huge pages, often a millisecond or more each), and the first searches
// after a resize or a new game crawl at a few thousand nodes per second and overrun their time.
void prefaultTT(const TTable& table);
void updateTT(TTable& table);
int hashfullTT(const TTable& table);

// On a hit fills the out-parameters (value in stored form) and marks the slot as seen by this search.
int getTTEntry(TTable& table, uint64_t key, Move* move, int* value, int* eval, int* depth, int* bound);
void storeTTEntry(TTable& table, uint64_t key, Move move, int value, int eval, int depth, int bound);

// Mate scores are kept relative to the node that stores them, so that a transposition reached at
// another height reports the right distance to mate.
constexpr int valueToTT(int value, int height) {
    return value >= MATE_IN_MAX ? value + height : value <= -MATE_IN_MAX ? value - height : value;
}
constexpr int valueFromTT(int value, int height) {
    return value >= MATE_IN_MAX ? value - height : value <= -MATE_IN_MAX ? value + height : value;
}
