#pragma once
// Per-thread caches of the evaluation: pawn structure and king shelter, indexed by the top bits of
// pawnKingKey, and whole evaluations, indexed by the low bits of the position key.
#include <cstdint>

#include "board/types.h"

constexpr int PK_CACHE_SIZE = 65536;

struct PawnKingEntry {
    uint64_t pawnKingKey;
    Bitboard passed;
    int eval;
};

constexpr int EVAL_CACHE_SIZE = 65536;

// A whole evaluation, by position key: the quiescence search evaluates the same positions often.
// One word per entry, so that the cache takes half the room in the processor's caches: the key's
// bits above the index, and the evaluation in the low 16 bits. The index stands for the key's
// low bits, so a match of the rest is a match of the whole key.
struct EvalCacheEntry {
    uint64_t keyAndEval;
};
static_assert(EVAL_CACHE_SIZE >= 65536, "the index must cover the bits that hold the evaluation");

// True, with the evaluation, when the entry holds the position with this key.
inline bool probeEvalCache(const EvalCacheEntry& entry, uint64_t key, int& eval) {
    eval = static_cast<int16_t>(entry.keyAndEval & 0xFFFF);
    return ((entry.keyAndEval ^ key) >> 16) == 0;
}

// An evaluation outside the 16-bit range is not kept (it is computed again when asked for).
inline void storeEvalCache(EvalCacheEntry& entry, uint64_t key, int eval) {
    if (eval >= INT16_MIN && eval <= INT16_MAX)
        entry.keyAndEval = (key & ~uint64_t{0xFFFF}) | static_cast<uint16_t>(eval);
}

struct PawnKingTable {
    PawnKingEntry entries[PK_CACHE_SIZE];
    EvalCacheEntry evals[EVAL_CACHE_SIZE];
};

// Empties the table (all entries zero), as at thread-pool creation and on "ucinewgame".
void clearPawnKingTable(PawnKingTable& table);

PawnKingEntry* getPawnKingEntry(PawnKingTable& table, uint64_t pawnKingKey);

// Starts loading the entry, so that the probe after the evaluation's first steps finds it near.
inline void prefetchPawnKingEntry(const PawnKingTable& table, uint64_t pawnKingKey) {
    __builtin_prefetch(&table.entries[pawnKingKey >> 48]);
}
void storePawnKingEntry(PawnKingTable& table, uint64_t pawnKingKey, Bitboard passed, int eval);
