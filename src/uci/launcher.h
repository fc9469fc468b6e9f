#pragma once
// "go": the launcher thread that runs a search while the command loop keeps reading.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system_thread.h"
#include "search/thread.h"
#include "uci/engine.h"

// Everything the command loop and its launcher thread share about the search in progress. The
// command loop owns it; one record serves every "go".
struct Launcher {
    // "isready", "stop" and the end of a search meet under it; it guards every field below but
    // the thread handle, which only the command loop touches.
    std::mutex READYLOCK;
    PlatformThread thread;
    // The hand-over to the launcher thread, written before it starts and read-only after.
    Limits limits;
    Thread* pool;
    Board* board;
    // The engine's options: the search's settings and the shape of the answer.
    const EngineOptions* options;
    FILE* out;
    bool running;
    // The running search ends only on "stop": "isready" is answered at once.
    bool onlyStopEnds;
    // "isready" lines that arrived while a search runs, answered right after its "bestmove".
    int readyPending;
    // A search that ends by itself under "infinite" or "ponder" (or "mate" alone, without its
    // mate) holds its answer until "stop" or "ponderhit" (noted in the pool's ponder state);
    // waitForCommand wakes it.
    bool stopRequested;
    std::condition_variable waitForCommand;
};

// A launcher without a search that writes its replies to out.
void initLauncher(Launcher& launcher, FILE* out);

// The search parameters of a "go" line in the position board, the clock started at startTime (when
// the line was read). *unmatched (when given) tells whether "searchmoves" named moves of which
// none is legal.
Limits parseGoLimits(std::string_view line, const Board& board, double startTime, bool* unmatched = nullptr);

// Starts a search of board with the pool on a new thread, under the limits of a "go" line
// (unmatched: its searchmoves named no legal move) and the engine's options, which stay as they
// are until it has answered. The caller has stopped any earlier one.
void startSearch(Launcher& launcher, const Limits& limits, bool unmatched, Thread* pool, Board* board,
                 const EngineOptions& options);

// Raises ABORT_SIGNAL and waits until the running search (if any) has written its "bestmove"; a
// search on the reading thread (a program without threads) answers once the turn that read the
// "stop" is over.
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

// The answer to a "go", however it was found (search or book): "bestmove", and the move expected
// in reply as "ponder" when the Ponder option is on and both moves are known; with its line end.
std::string bestMoveLine(const Board& board, Move best, Move ponder, bool ponderOption);
