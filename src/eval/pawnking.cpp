/*
 * Looks up and replaces entries of the pawn-king cache, one slot per index, with a new position
 * overwriting the old one.
 */
#include "eval/pawnking.h"

#include <cstring>

// The top 16 bits pick the entry; the whole key confirms it.
static inline PawnKingEntry& pawnKingSlot(PawnKingTable& table, uint64_t pawnKingKey) {
    // The shift leaves 0 to 65535, matching PK_CACHE_SIZE; prefetchPawnKingEntry repeats it and
    // must change with it.
    return table.entries[pawnKingKey >> 48];
}

void clearPawnKingTable(PawnKingTable& table) { std::memset(&table, 0, sizeof(table)); }

PawnKingEntry* getPawnKingEntry(PawnKingTable& table, uint64_t pawnKingKey) {
    PawnKingEntry& entry = pawnKingSlot(table, pawnKingKey);
    return entry.pawnKingKey == pawnKingKey ? &entry : nullptr;
}

void storePawnKingEntry(PawnKingTable& table, uint64_t pawnKingKey, Bitboard passed, int eval) {
    PawnKingEntry& entry = pawnKingSlot(table, pawnKingKey);
    entry.pawnKingKey = pawnKingKey;
    entry.passed = passed;
    entry.eval = eval;
}
