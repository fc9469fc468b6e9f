#include "search/tt.h"

#include <cstring>

#include "platform/memory.h"

namespace {

constexpr int MIN_BUCKET_BITS = 15;  // 1 MiB, the smallest table

// Used only if not even the smallest table can be mapped, so the engine always has a table.
// It lives in zero-filled static storage and costs nothing until touched. Each program searches
// with one table, so one record at most falls back; two that did would share these buckets.
TTBucket FallbackBuckets[1u << MIN_BUCKET_BITS];

// A table may take at most three quarters of physical memory: a larger one would be killed by the
// system once the search fills it, however readily the address space was handed out.
uint64_t largestTableBytes() {
    uint64_t physical = availablePhysicalMemory();
    return physical / 4 * 3;
}

}  // namespace

void releaseTT(TTable& table) {
    if (table.buckets && table.buckets != FallbackBuckets)
        releasePages(table.buckets, (table.hashMask + 1) * sizeof(TTBucket));
    table.buckets = nullptr;
    table.hashMask = 0;
}

int initTT(TTable& table, uint64_t megabytes) {
    releaseTT(table);

    // The largest power-of-two bucket count within the request: 2^15 buckets per megabyte,
    // times the largest power of two not above the megabytes.
    int bits = MIN_BUCKET_BITS;
    for (uint64_t mb = megabytes; mb > 1; mb >>= 1) bits++;

    // Shrink to what the machine can hold, then halve further while the system refuses.
    const uint64_t limit = largestTableBytes();
    while (bits > MIN_BUCKET_BITS && (bits >= 58 || (uint64_t{1} << bits) * sizeof(TTBucket) > limit)) bits--;

    for (; bits >= MIN_BUCKET_BITS; bits--) {
        const uint64_t count = uint64_t{1} << bits;
        if (void* block = allocatePages(count * sizeof(TTBucket))) {
            table.buckets = static_cast<TTBucket*>(block);
            table.hashMask = count - 1;
            break;
        }
    }
    if (!table.buckets) {
        table.buckets = FallbackBuckets;
        table.hashMask = (uint64_t{1} << MIN_BUCKET_BITS) - 1;
        clearTT(table);
    }
    return sizeTT(table);
}

int sizeTT(const TTable& table) { return static_cast<int>(((table.hashMask + 1) * sizeof(TTBucket)) >> 20); }

void clearTT(TTable& table) {
    if (!table.buckets) return;
    const std::size_t bytes = (table.hashMask + 1) * sizeof(TTBucket);
    // Between searches, with the helpers stopped: no other thread is looking at the slots.
    if (table.buckets == FallbackBuckets)
        std::memset(static_cast<void*>(table.buckets), 0, bytes);
    else
        zeroPages(table.buckets, bytes);
}

void prefaultTT(const TTable& table) {
    if (!table.buckets || table.buckets == FallbackBuckets) return;
    populatePages(table.buckets, (table.hashMask + 1) * sizeof(TTBucket));
}

void updateTT(TTable& table) {
    table.generation.store(static_cast<uint8_t>(table.generation.load(std::memory_order_relaxed) + 4),
                           std::memory_order_relaxed);
}

int hashfullTT(const TTable& table) {
    const int generation = table.generation.load(std::memory_order_relaxed);
    int used = 0;
    for (int i = 0; i < 1000; i++)
        for (const TTEntry& slot : table.buckets[i].slots) {
            const int genBound = slot.genBound.load(std::memory_order_relaxed);
            used += (genBound & 3) != BOUND_NONE && (genBound & 0xFC) == generation;
        }
    return used / 3;
}

int getTTEntry(TTable& table, uint64_t key, Move* move, int* value, int* eval, int* depth, int* bound) {
    constexpr auto relaxed = std::memory_order_relaxed;
    TTBucket& bucket = table.buckets[key & table.hashMask];
    const uint16_t hash16 = static_cast<uint16_t>(key >> 48);

    for (TTEntry& slot : bucket.slots) {
        if (slot.hash16.load(relaxed) != hash16) continue;
        const int genBound = slot.genBound.load(relaxed);
        slot.genBound.store(static_cast<uint8_t>((genBound & 3) | table.generation.load(relaxed)), relaxed);
        *move = slot.move.load(relaxed);
        *value = slot.value.load(relaxed);
        *eval = slot.eval.load(relaxed);
        *depth = slot.depth.load(relaxed);
        *bound = genBound & 3;
        return 1;
    }
    return 0;
}

void storeTTEntry(TTable& table, uint64_t key, Move move, int value, int eval, int depth, int bound) {
    constexpr auto relaxed = std::memory_order_relaxed;
    TTBucket& bucket = table.buckets[key & table.hashMask];
    const uint16_t hash16 = static_cast<uint16_t>(key >> 48);
    const int generation = table.generation.load(relaxed);

    TTEntry* target = nullptr;
    for (TTEntry& slot : bucket.slots) {
        if (slot.hash16.load(relaxed) == hash16) {
            // Keep a clearly deeper result of the same position unless the new one is exact.
            if (bound != BOUND_EXACT && depth < slot.depth.load(relaxed) - 3) return;
            target = &slot;
            break;
        }
        if ((slot.genBound.load(relaxed) & 3) == BOUND_NONE) {
            target = &slot;
            break;
        }
    }

    if (!target) {
        // Replace the least worthy slot: shallow and old. Generations are multiples of 4, so the
        // masked difference is 4 per search since the slot was last written or found.
        auto worth = [generation](const TTEntry& slot) {
            return slot.depth.load(relaxed) - 2 * ((generation + 259 - slot.genBound.load(relaxed)) & 0xFC);
        };
        target = &bucket.slots[0];
        if (worth(bucket.slots[1]) <= worth(*target)) target = &bucket.slots[1];
        if (worth(bucket.slots[2]) <= worth(*target)) target = &bucket.slots[2];
    }

    target->depth.store(static_cast<int8_t>(depth), relaxed);
    target->genBound.store(static_cast<uint8_t>(generation | bound), relaxed);
    target->eval.store(static_cast<int16_t>(eval), relaxed);
    target->value.store(static_cast<int16_t>(value), relaxed);
    target->move.store(move, relaxed);
    target->hash16.store(hash16, relaxed);
}
