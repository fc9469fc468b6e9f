#pragma once
// Per-thread search records, the per-search limits and report record, and the stop machinery.
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "eval/pawnking.h"
#include "platform/thread.h"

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
    // Limits beyond the clock; zero where absent.
    uint64_t nodeLimit;   // stop once the threads together have searched this many nodes
    int mateLimit;        // stop once a mate in at most this many moves is proven
    int infinite;         // "infinite" or "ponder": the answer waits for "stop"
    int multiPV;          // root moves reported per depth; 0 or 1 for one line
    // "go ponder": until the time stored here becomes non-negative ("ponderhit"), the search
    // runs as an infinite one; then the clock of the other fields starts from that time.
    int ponder;
    const std::atomic<double>* ponderhit;
    // The root moves to search ("searchmoves"), all legal; none for every move.
    int searchMoveCount;
    Move searchMoves[MAX_MOVES];
    // The strength in force (null for full strength), and the depths a node limit never cuts
    // short (below 2 the first depth alone is kept whole).
    struct Skill* skill;
    int leastDepth;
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
    // The main thread's alone, from here on.
    // A ponder search that has not seen its "ponderhit"; clockStart is when it came.
    int pondering;
    double clockStart;
    // Lines of the last depth, best first, and how many are searched; multiPV prints their
    // number, and currentLine is the one being searched.
    struct RootLine* lines;
    int lineCount;
    int multiPV;
    int currentLine;
    // Second move of the principal variation of the last completed depth, if any.
    Move ponderMove;
    // Root moves are named as they are searched once this much time has passed (0: never).
    double currmoveAfter;
    // Of the lines searched, how many are reported (a weakened search scores more lines than
    // it shows); and, for a weakened search, where the last two completed depths' lines are kept
    // for the choice of the move (null otherwise; settledBefore holds settledCount lines, 0
    // until a second depth completes).
    int reportedLines;
    struct RootLine* settled;
    struct RootLine* settledBefore;
    int settledCount;
};

// One line of a MultiPV search: its score and principal variation at the last depth.
struct RootLine {
    int value;
    int seldepth;
    PVariation pv;
};

// What a pool's threads share for the current search. It lives with the pool, not on the stack of
// whoever started the search, because helpers may still be unwinding after the main thread has
// answered; it is rewritten only once they have all stopped.
struct PoolShared {
    Limits limits;
    SearchInfo info;
    RootLine lines[MAX_MOVES];  // info.lines: one per root move at most
    RootLine settled[MAX_MOVES];  // info.settled
    RootLine settledBefore[MAX_MOVES];  // info.settledBefore
    uint64_t searches;  // searches started; a helper wakes when it changes (under the helpers' mutex)
    bool closing;       // the pool is being deleted: helpers end (under the helpers' mutex)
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
    PoolShared* shared;
    // A helper's own thread, started with the pool and idle between searches.
    PlatformThread worker;
    // Root moves the search skips: those outside "searchmoves", then (main thread, MultiPV)
    // the first moves of the lines already searched at this depth.
    int rootExcludedCount;
    Move rootExcluded[MAX_MOVES];

    Move killers[MAX_PLY][2];
    int16_t history[2][64][64];
    int16_t counterHistory[6][64][6][64];
    Move counterMoves[2][6][64];

    PawnKingTable pawnKingTable;
};

// Set by "stop" and by the main thread when the search is over; read at every node.
extern std::atomic<int> ABORT_SIGNAL;

// The pool: one contiguous, zeroed array; the first record is the main thread, the others are
// helpers, each with a thread of its own started here. When the system refuses records or threads
// the pool is as large as could be made: threadCount tells.
Thread* createThreadPool(int count);
// Readies a zeroed record to search as one of the threadCount records starting at pool: its
// stack pointers into their buffers. A record searching alone is its own pool of one.
void prepareThread(Thread& thread, Thread* pool, int threadCount);
// These three first wait for the helpers of an earlier search (waitForHelpers).
void deleteThreadPool(Thread* pool);
void resetThreadPool(Thread* pool);
void newSearchThreadPool(Thread* pool, const Board& board, Limits* limits, SearchInfo* info);

// Sets the pool's helpers searching (iterativeDeepening) on the records newSearchThreadPool filled.
void startHelpers(Thread* pool);
// Returns once no helper of any pool is searching. The main thread answers without waiting for
// its helpers to notice ABORT_SIGNAL; whatever they read (the table, their records, the pool's
// shared record) may change only after this.
void waitForHelpers();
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

// The limits looked at every 1024 nodes: the clock's hard limit and the node count. A node
// limit reached stops every thread.
bool limitReached(const Thread& thread);

// The stop test made at every node, after the node has been counted.
inline void pollAbort(Thread& thread) {
    if ((thread.nodes.load(std::memory_order_relaxed) & 1023) == 1023 && limitReached(thread))
        abandonSearch(thread);
    if (ABORT_SIGNAL.load(std::memory_order_relaxed)) abandonSearch(thread);
}
