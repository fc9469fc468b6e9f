#pragma once
// Per-thread caches of the evaluation: pawn structure and king shelter, indexed by the top bits of
// pawnKingKey, and whole evaluations, indexed by the low bits of the position key.
#include "board/types.h"

constexpr int PK_CACHE_SIZE = 65536;

struct PawnKingEntry {
    uint64_t pawnKingKey;
    Bitboard passed;
    int eval;
};

constexpr int EVAL_CACHE_SIZE = 65536;

// A whole evaluation, by position key: the quiescence search evaluates the same positions often.
struct EvalCacheEntry {
    uint64_t key;
    int eval;
};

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
