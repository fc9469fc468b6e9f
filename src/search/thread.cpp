/*
 * Keeps a pool of search threads alive between searches and hands each new search to them. Record
 * 0 belongs to the calling thread, while the other records have workers that sleep until a search
 * counter moves. A search is set up by newSearchThreadPool and then released by startHelpers; each
 * helper runs iterativeDeepening on its own record and signs off in a shared count. Whatever
 * rewrites or frees the records first waits for that count to reach zero. The rest sums counters,
 * classifies limits and passes stop and ponder signals through the shared record.
 */
#include "search/thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "platform/memory.h"
#include "search/driver.h"

namespace {

void* helperMain(void* arg) {
    Thread& thread = *static_cast<Thread*>(arg);
    PoolShared& shared = *thread.shared;
    // The shared counter also starts at 0, so a helper first scheduled after startHelpers has
    // raised it to 1 still sees a difference and joins that search.
    uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock<std::mutex> lock(shared.helperMutex);
            shared.wake.wait(lock, [&] { return shared.closing || shared.searches != seen; });
            if (shared.closing) return nullptr;
            seen = shared.searches;
        }
        iterativeDeepening(thread);
        std::lock_guard<std::mutex> lock(shared.readersMutex);
        // Decremented only after the search has returned, because reaching zero lets
        // waitForHelpers' callers rewrite or free what this helper was reading.
        if (--shared.searching == 0) shared.idle.notify_all();
    }
}

void clearOrderingTables(Thread& thread) {
    ::clearOrderingTables(thread.ordering);
    clearPawnKingTable(thread.pawnKingTable);
}

}  // namespace

Thread* createThreadPool(int count) {
    count = std::max(count, 1);
    // Records are touched whole when zeroed: never more than half the memory could back.
    const uint64_t fits = availablePhysicalMemory() / 2 / sizeof(Thread);
    // With 8 asked and room for 3 this gives 3; with room for none it still gives 1.
    count = static_cast<int>(std::clamp<uint64_t>(fits, 1, static_cast<uint64_t>(count)));

    // Value-initialisation zeroes every record, buffers and tables included.
    Thread* pool = nullptr;
    while (!(pool = new (std::nothrow) Thread[count]()) && count > 1) count /= 2;
    // Even a single record was refused, so this last attempt uses the throwing form: the function
    // never returns null.
    if (!pool) pool = new Thread[1]();

    PoolShared* shared = new PoolShared{};
    for (int i = 0; i < count; i++) {
        prepareThread(pool[i], pool, count);
        pool[i].shared = shared;
    }

    // Counts record 0, which gets no worker. The first refused thread ends the loop, and the lower
    // count then keeps later loops off the records without one.
    int started = 1;
    while (started < count && startThread(pool[started].worker, helperMain, &pool[started])) started++;
    for (int i = 0; i < started; i++) pool[i].threadCount = started;
    return pool;
}

void prepareThread(Thread& thread, Thread* pool, int threadCount) {
    // Four entries below height 0 let the search look back from the root without a test.
    thread.evalStack = thread.evalStackBuffer + 4;
    thread.moveStack = thread.moveStackBuffer + 4;
    thread.threadCount = threadCount;
    thread.pool = pool;
    thread.params = &SpecifiedSearch;
}

void deleteThreadPool(Thread* pool) {
    waitForHelpers(pool);
    PoolShared* shared = pool->shared;
    {
        // Changing the flag under the mutex keeps a helper from testing it, missing the
        // notification and then sleeping forever, which would hang the joins below.
        std::lock_guard<std::mutex> lock(shared->helperMutex);
        shared->closing = true;
    }
    shared->wake.notify_all();
    for (int i = 1; i < pool->threadCount; i++) joinThread(pool[i].worker);
    for (int i = 0; i < pool->threadCount; i++) releaseNnueStack(pool[i].nnue);
    delete shared;
    delete[] pool;
}

void resetThreadPool(Thread* pool) {
    waitForHelpers(pool);
    for (int i = 0; i < pool->threadCount; i++) clearOrderingTables(pool[i]);
}

void newSearchThreadPool(Thread* pool, const Board& board, const Limits* limits, SearchInfo* info) {
    waitForHelpers(pool);
    for (int i = 0; i < pool->threadCount; i++) {
        pool[i].limits = limits;
        pool[i].info = info;
        pool[i].board = board;
        pool[i].depth.store(0, std::memory_order_relaxed);
        pool[i].nodes.store(0, std::memory_order_relaxed);
        pool[i].tbhits.store(0, std::memory_order_relaxed);
        pool[i].rootExcludedCount = 0;
        pool[i].abandoned = false;
    }
}

void startHelpers(Thread* pool) {
    if (pool->threadCount < 2) return;
    // Counted before any helper can wake, so a wait that follows this call sees them.
    PoolShared& shared = *pool->shared;
    {
        std::lock_guard<std::mutex> lock(shared.readersMutex);
        shared.searching += pool->threadCount - 1;
    }
    {
        std::lock_guard<std::mutex> lock(shared.helperMutex);
        shared.searches++;
    }
    shared.wake.notify_all();
}

void waitForHelpers(Thread* pool) {
    PoolShared& shared = *pool->shared;
    std::unique_lock<std::mutex> lock(shared.readersMutex);
    shared.idle.wait(lock, [&] { return shared.searching == 0; });
}

uint64_t nodesSearchedThreadPool(Thread* pool) {
    uint64_t total = 0;
    // While helpers run, this is a sum of separate relaxed reads, not a snapshot of one instant.
    for (int i = 0; i < pool->threadCount; i++) total += pool[i].nodes.load(std::memory_order_relaxed);
    return total;
}

uint64_t tbhitsSearchedThreadPool(Thread* pool) {
    uint64_t total = 0;
    for (int i = 0; i < pool->threadCount; i++) total += pool[i].tbhits.load(std::memory_order_relaxed);
    return total;
}

Limits limitsForDepth(int depth) {
    Limits limits;
    limits.depthLimit = depth;
    limits.startTime = getRealTime();
    return limits;
}

LimitModes limitModes(const Limits& limits) {
    LimitModes modes;
    modes.byMoveTime = limits.moveTime != -1;
    modes.byDepth = limits.depthLimit != -1;
    // A node or mate limit without a clock is the whole limit, not a clock game with no time.
    const bool clockGiven = limits.timeLeft != -1;
    // A bare "go" leaves timeLeft at -1 and no other limit, so it counts as self-managed; adding
    // only nodeLimit 5000 makes all three modes false.
    modes.selfManaged = !modes.byDepth && !modes.byMoveTime && !limits.infinite &&
                        (clockGiven || (!limits.nodeLimit && !limits.mateLimit));
    return modes;
}

void abortSearch(Thread* pool) { pool->shared->ABORT_SIGNAL.store(1); }

void armPonderhit(Thread* pool) { pool->shared->ponder.hitAt.store(-1, std::memory_order_relaxed); }

// The release store pairs with the acquire loads in ponderhitNoted and takePonderhit; a reading of
// zero or more marks the hit as noted.
void notePonderhit(Thread* pool, double at) { pool->shared->ponder.hitAt.store(at, std::memory_order_release); }

bool ponderhitNoted(const Thread* pool) { return pool->shared->ponder.hitAt.load(std::memory_order_acquire) >= 0; }

double elapsedTime(const SearchInfo& info) { return getRealTime() - info.startTime; }
