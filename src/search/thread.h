#pragma once
// Per-thread search records, the per-search limits and report record, and the stop machinery.
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "eval/pawnking.h"

struct Limits {
    int depthLimit;
    double moveTime;
    int byMoveTime;
    int byDepth;
    int selfManaged;
    double startTime;
    double timeLeft;
    double increment;
    double movesToGo;
    // Where the search writes its "info" lines; null writes them to standard output.
    FILE* output;
};

struct PVariation {
    Move line[MAX_PLY];
    int length;
};

struct SearchInfo {
    int depth;
    int values[MAX_PLY];
    Move bestMoves[MAX_PLY];
    double startTime;
    double targetTime;
    double targetCap;
    double hardLimit;
    int changeCountdown;
};

struct Thread {
    Limits* limits;
    SearchInfo* info;
    Board board;
    PVariation pv;
    int lastValue;
    // Written by the owner, read by the main thread for its reports and by helpers picking
    // their next depth: atomics, but the owner updates them with plain relaxed load+store.
    std::atomic<int> depth;
    std::atomic<int> seldepth;
    std::atomic<uint64_t> nodes;
    std::atomic<uint64_t> tbhits;
    int* evalStack;
    int evalStackBuffer[MAX_PLY + 4];
    Move* moveStack;
    Move moveStackBuffer[MAX_PLY + 4];
    // Where an abandoned depth resumes. Every frame between it and the stop test is trivially
    // destructible (static_asserts in the search sources), which keeps longjmp well-defined.
    std::jmp_buf abortTarget;
    int threadCount;
    Thread* pool;

    Move killers[MAX_PLY][2];
    int16_t history[2][64][64];
    int16_t counterHistory[6][64][6][64];
    Move counterMoves[2][6][64];

    PawnKingTable pawnKingTable;
};

// Set by "stop" and by the main thread when the search is over; read at every node.
extern std::atomic<int> ABORT_SIGNAL;

// The pool: one contiguous, zeroed array; the first record is the main thread.
Thread* createThreadPool(int count);
// Readies a zeroed record to search as one of the threadCount records starting at pool: its
// stack pointers into their buffers. A record searching alone is its own pool of one.
void prepareThread(Thread& thread, Thread* pool, int threadCount);
void deleteThreadPool(Thread* pool);
void resetThreadPool(Thread* pool);
void newSearchThreadPool(Thread* pool, const Board& board, Limits* limits, SearchInfo* info);
uint64_t nodesSearchedThreadPool(Thread* pool);
uint64_t tbhitsSearchedThreadPool(Thread* pool);

double elapsedTime(const SearchInfo& info);

// Counter updates by the owning thread: no locked read-modify-write on the hot path.
inline void bumpCounter(std::atomic<uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
inline void dropCounter(std::atomic<uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

// Leaves the current depth at once, resuming at the thread's abortTarget.
[[noreturn]] void abandonSearch(Thread& thread);
bool hardLimitReached(const Thread& thread);

// The stop test made at every node, after the node has been counted.
inline void pollAbort(Thread& thread) {
    const Limits& limits = *thread.limits;
    if ((limits.selfManaged || limits.byMoveTime)
        && (thread.nodes.load(std::memory_order_relaxed) & 1023) == 1023
        && hardLimitReached(thread))
        abandonSearch(thread);
    if (ABORT_SIGNAL.load(std::memory_order_relaxed)) abandonSearch(thread);
}
