#include "search/thread.h"

#include <cstring>

#include "platform/clock.h"

std::atomic<int> ABORT_SIGNAL{0};

static void clearOrderingTables(Thread& thread) {
    std::memset(thread.killers, 0, sizeof(thread.killers));
    std::memset(thread.history, 0, sizeof(thread.history));
    std::memset(thread.counterHistory, 0, sizeof(thread.counterHistory));
    std::memset(thread.counterMoves, 0, sizeof(thread.counterMoves));
    clearPawnKingTable(thread.pawnKingTable);
}

Thread* createThreadPool(int count) {
    if (count < 1) count = 1;
    // Value-initialisation zeroes every record, buffers and tables included.
    Thread* pool = new Thread[count]();
    for (int i = 0; i < count; i++) prepareThread(pool[i], pool, count);
    return pool;
}

void prepareThread(Thread& thread, Thread* pool, int threadCount) {
    // Four entries below height 0 let the search look back from the root without a test.
    thread.evalStack = thread.evalStackBuffer + 4;
    thread.moveStack = thread.moveStackBuffer + 4;
    thread.threadCount = threadCount;
    thread.pool = pool;
}

void deleteThreadPool(Thread* pool) { delete[] pool; }

void resetThreadPool(Thread* pool) {
    for (int i = 0; i < pool->threadCount; i++) clearOrderingTables(pool[i]);
}

void newSearchThreadPool(Thread* pool, const Board& board, Limits* limits, SearchInfo* info) {
    for (int i = 0; i < pool->threadCount; i++) {
        pool[i].limits = limits;
        pool[i].info = info;
        pool[i].board = board;
        pool[i].depth.store(0, std::memory_order_relaxed);
        pool[i].nodes.store(0, std::memory_order_relaxed);
        pool[i].tbhits.store(0, std::memory_order_relaxed);
    }
}

uint64_t nodesSearchedThreadPool(Thread* pool) {
    uint64_t total = 0;
    for (int i = 0; i < pool->threadCount; i++) total += pool[i].nodes.load(std::memory_order_relaxed);
    return total;
}

uint64_t tbhitsSearchedThreadPool(Thread* pool) {
    uint64_t total = 0;
    for (int i = 0; i < pool->threadCount; i++) total += pool[i].tbhits.load(std::memory_order_relaxed);
    return total;
}

double elapsedTime(const SearchInfo& info) { return getRealTime() - info.startTime; }

bool hardLimitReached(const Thread& thread) {
    return elapsedTime(*thread.info) >= thread.info->hardLimit
        && thread.depth.load(std::memory_order_relaxed) > 1;
}

void abandonSearch(Thread& thread) { std::longjmp(thread.abortTarget, 1); }
