#pragma once
// "go": the launcher thread that runs a search while the command loop keeps reading.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/thread.h"
#include "search/skill.h"
#include "search/thread.h"

// Everything the command loop and its launcher thread share about the search in progress. The
// command loop owns it; one record serves every "go".
struct Launcher {
    // "isready", "stop" and the end of a search meet under it; it guards every field below but
    // the thread handle, which only the command loop touches.
    std::mutex lock;
    PlatformThread thread;
    // The hand-over to the launcher thread, written before it starts and read-only after.
    std::string text;
    Thread* pool;
    Board* board;
    FILE* out;
    bool running;
    // The running search ends only on "stop": "isready" is answered at once.
    bool onlyStopEnds;
    // "isready" lines that arrived while a search runs, answered right after its "bestmove".
    int readyPending;
    // A search that ends by itself under "infinite" or "ponder" (or "mate" alone, without its
    // mate) holds its answer until one of these; waitForCommand wakes it.
    bool stopRequested;
    bool ponderhitReceived;
    std::condition_variable waitForCommand;
    // When "ponderhit" came, for the search's clock; negative before.
    std::atomic<double> ponderhitAt;
    // The options that shape the answer: "bestmove X ponder Y", and lines per depth.
    bool ponderOption;
    int multiPV;
    // The strength options; the search draws its choices from the random source.
    Skill skill;
    // The limits of the running search, as "ponderhit" turns them into a timed search.
    Limits ponderLimits;
};

// A launcher without a search that writes its replies to out.
void initLauncher(Launcher& launcher, FILE* out);

// The search parameters of a "go" line in the position board. *unmatched (when given) tells
// whether "searchmoves" named moves of which none is legal.
Limits parseGoLimits(std::string_view line, const Board& board, double startTime, bool* unmatched = nullptr);

// Starts a search of board with the pool on a new thread. The caller has stopped any earlier one.
void startSearch(Launcher& launcher, std::string_view line, Thread* pool, Board* board);

// Raises ABORT_SIGNAL and waits until the running search (if any) has written its "bestmove".
void stopSearch(Launcher& launcher);

// "ponderhit": the pondered move was played; the search goes on under its clock from now.
void ponderHit(Launcher& launcher);

// True while a started search has not been waited for.
bool searchIsRunning(const Launcher& launcher);

// "isready": answered at once when idle or when only "stop" can end the search; otherwise the
// search thread answers right after its "bestmove".
void answerIsReady(Launcher& launcher);

// The text of the best move of board for the protocol: "0000" when there is no legal move.
std::string bestMoveText(const Board& board, Move move);
