#pragma once
// Per-thread search records, the per-search limits and report record, and the stop machinery.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "board/board.h"
#include "eval/nnue/accumulator.h"
#include "eval/pawnking.h"
#include "movegen/history.h"
#include "platform/system_thread.h"
#include "search/report.h"
#include "search/search_values.h"

// One search's request, as a "go" line gives it: only what the line said. The defaults are those
// of a bare "go": a clock game without a clock, which stops after its first depth.
struct Limits {
    int depthLimit = -1;
    double moveTime = -1;
    double startTime = 0;  // clock reading when the "go" line was read
    double timeLeft = -1;
    double increment = 0;
    double movesToGo = -1;
    // Limits beyond the clock; zero where absent.
    uint64_t nodeLimit = 0;  // stop once the threads together have searched this many nodes
    int mateLimit = 0;       // stop once a mate in at most this many moves is proven
    int infinite = 0;        // "infinite": the answer waits for "stop"
    // "go ponder": until "ponderhit" (notePonderhit) the search runs as an infinite one; then the
    // clock of the other fields starts from that moment.
    int ponder = 0;
    // The root moves to search ("searchmoves"), all legal; none for every move.
    int searchMoveCount = 0;
    Move searchMoves[MAX_MOVES] = {};
    // Depths a node limit never cuts short (a weakened search keeps two whole).
    int leastDepth = 1;
};

// Which of a request's limits end its search, as they follow from the fields the "go" line gave.
struct LimitModes {
    bool byMoveTime;   // a fixed time per move
    bool byDepth;      // a depth limit
    bool selfManaged;  // a clock game: the engine budgets its own time from the clock
};

// The modes of limits; the search takes them once, when it starts (SearchInfo::modes).
LimitModes limitModes(const Limits& limits);

// A search to depth and no further, on no clock (the benchmark's and the tests').
Limits limitsForDepth(int depth);

// The engine's settings that shape a search, as the options set them; the same for every search
// until an option changes.
struct SearchSettings {
    int multiPV = 1;         // root moves reported per depth
    int MoveOverhead = 100;  // milliseconds kept back from every budget for the move to reach the GUI
    // No table with more pieces than TB_PROBE_LIMIT is probed, in the tree or at the root; the
    // largest probed ones only once the remaining depth reaches TB_PROBE_DEPTH.
    int TB_PROBE_DEPTH = 0;
    int TB_PROBE_LIMIT = 6;
    // Syzygy50MoveRule: when false, wins and losses the fifty-move rule would turn into draws
    // (cursed wins, blessed losses) count as wins and losses, at the root and in the tree.
    bool TB_FIFTY_MOVE_RULE = true;
    // The strength options and the random source of a weakened search's choice; null, or a
    // setting at full strength, searches at full strength.
    struct Skill* skill = nullptr;
    // The network the search evaluates with ("Use NNUE"); null for the hand-made evaluation.
    const Network* network = nullptr;
    // The tunable values the search reads when it evaluates with the network (the hand-made
    // evaluation always reads SpecifiedSearch).
    const SearchParams* networkParams = &NetworkSearchDefaults;
    // The endgame tables it probes (SyzygyPath's); null, or a registry without tables, probes none.
    const struct TBRegistry* tables = nullptr;
    // The transposition table the search probes and fills: the engine's, or the tool's own. It
    // changes only between searches (waitForHelpers).
    struct TTable* table = nullptr;
};

// A ponder search's state, in one record with the pool: "go ponder" arms it (armPonderhit, before
// the search starts), "ponderhit" notes when it came (notePonderhit), and the main thread takes
// that note once (takePonderhit): the clock of its budget starts from that moment.
struct PonderState {
    std::atomic<double> hitAt;  // when "ponderhit" came; negative before
    // The main thread's alone, from the start of the search.
    int pondering;      // a ponder search that has not taken its "ponderhit"
    double clockStart;  // when it came, once taken
    int wentDeep;       // the pondering had completed a depth past the soft target by then
};

struct PVariation {
    Move line[MAX_PLY];
    int length;
};

struct SearchInfo {
    LimitModes modes;  // those of the search's limits, as the caller gave them
    int depth;
    int values[MAX_PLY];
    Move bestMoves[MAX_PLY];
    double startTime;
    double targetTime;
    double targetCap;
    double hardLimit;
    int changeCountdown;
    // The main thread's alone, from here on.
    // The search's ponder state (that of its pool).
    PonderState* ponder;
    // When the main thread last completed a depth (milliseconds since "go").
    double depthDoneAt;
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
    SearchSettings settings;
    Reporter reporter;
    PonderState ponder;
    // Set by "stop" (abortSearch) and by the main thread when the search is over; read at every
    // node by every thread of the pool.
    std::atomic<int> ABORT_SIGNAL;
    SearchInfo info;
    RootLine lines[MAX_MOVES];          // info.lines: one per root move at most
    RootLine settled[MAX_MOVES];        // info.settled
    RootLine settledBefore[MAX_MOVES];  // info.settledBefore
    // The wake-up of this pool's helpers. Destroyed only by deleteThreadPool, after joining them;
    // a pool left undeleted at exit keeps it under its still waiting helpers.
    std::mutex helperMutex;
    std::condition_variable wake;  // a search was started, or the pool is closing
    uint64_t searches;             // searches started; a helper wakes when it changes (under helperMutex)
    bool closing;                  // the pool is being deleted: helpers end (under helperMutex)
    // Helpers still searching: until none is left they may read the table, their records and
    // this one, which change only after waitForHelpers.
    std::mutex readersMutex;
    std::condition_variable idle;  // the last searching helper stopped
    int searching;                 // under readersMutex
    // Guards the threads' choice of their next depth (claimSearchDepth).
    std::mutex depthMutex;
};

struct Thread {
    const Limits* limits;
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
    // Next to the node count that every node touches: the stop test reads the flag through it.
    PoolShared* shared;
    // Set by the stop test when this thread leaves its current depth: every search frame tests
    // it after each child returns and returns at once, leaving the board, the tables and the
    // line as they were when the test fired. Only the owner reads or writes it.
    bool abandoned;
    int* evalStack;
    int evalStackBuffer[MAX_PLY + 4];
    Move* moveStack;
    Move moveStackBuffer[MAX_PLY + 4];
    int threadCount;
    Thread* pool;
    // The margins, depths and reductions this search reads: SpecifiedSearch, or the network's set
    // (from the settings, when the search starts).
    const SearchParams* params;
    // A helper's own thread, started with the pool and idle between searches.
    PlatformThread worker;
    // Root moves the search skips: those outside "searchmoves", then (main thread, MultiPV)
    // the first moves of the lines already searched at this depth.
    int rootExcludedCount;
    Move rootExcluded[MAX_MOVES];

    OrderingTables ordering;

    PawnKingTable pawnKingTable;

    // The network's accumulators along this thread's line, when the search evaluates with it.
    NnueStack nnue;
};

// The table the thread's search probes and fills: that of its search's settings.
inline TTable& tableOf(const Thread& thread) { return *thread.shared->settings.table; }

// Tells every thread of the pool to stop at once ("stop"); the next search clears it.
void abortSearch(Thread* pool);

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
void newSearchThreadPool(Thread* pool, const Board& board, const Limits* limits, SearchInfo* info);

// Sets the pool's helpers searching (iterativeDeepening) on the records newSearchThreadPool filled.
void startHelpers(Thread* pool);
// Returns once no helper of the pool is searching. The main thread answers without waiting for
// its helpers to notice ABORT_SIGNAL; whatever they read (the table, their records, the pool's
// shared record) may change only after this.
void waitForHelpers(Thread* pool);
// "go ponder" arms the pool (armPonderhit, before the search starts) and "ponderhit" notes when it
// came; the search's clock then starts from that moment.
void armPonderhit(Thread* pool);
void notePonderhit(Thread* pool, double at);
// Whether notePonderhit has come since armPonderhit.
bool ponderhitNoted(const Thread* pool);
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
