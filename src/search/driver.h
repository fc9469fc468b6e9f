#pragma once
// One search per "go": helper threads, iterative deepening, aspiration windows and reports.
#include <cstddef>
#include <mutex>

#include "search/thread.h"

// What a search leaves besides its best move.
struct SearchOutcome {
    Move ponder;  // the reply expected to the best move, legal after it; NO_MOVE if none is known
    int value;    // score of the last completed depth (0 if none completed)
};

// Readies the pool for its next search: waits for the helpers of the last one and lowers the stop
// flag. A "stop" (abortSearch) from then on ends the search that follows, however soon it comes.
void readySearch(Thread* pool);

// The search of getBestMove on a pool that readySearch has readied.
Move searchReadyPool(Thread* pool, Board& board, const Limits& limits, const SearchSettings& settings,
                     const Reporter* reporter, SearchOutcome* outcome);

// Readies the pool (readySearch), then runs the search of board within limits on it and returns
// its best move: a legal move
// whenever the position has one (one of limits.searchMoves when they are given), NO_MOVE for a
// mated or stalemated side, which gets a single "info depth 0" line. It returns as soon as the
// main thread is done; the helpers have been told to stop but may still be unwinding (see
// waitForHelpers).
// Reports go to reporter (none without one) from the calling thread. The settings name the table
// searched (settings.table): there is no default one.
Move getBestMove(Thread* pool, Board& board, const Limits& limits, const SearchSettings& settings,
                 const Reporter* reporter = nullptr, SearchOutcome* outcome = nullptr);

// The move to play from root: best when it is legal there, else the first legal move (a search
// stopped before its first depth has none); NO_MOVE when the side to move has no legal move.
Move playableMove(const Board& root, Move best);

void iterativeDeepening(Thread& thread);
int aspirationWindow(Thread& thread, int depth);

// The window after a search that failed outside (alpha, beta).
void widenAspirationWindow(int value, int& alpha, int& beta, int& delta);

// Sets thread.depth to depth; false when the thread is a helper that leaves depth to the
// others, because at least half the pool is already searching it or deeper.
bool claimSearchDepth(Thread& thread, int depth);

// Sets the score of report, held to the window (alpha, beta) it was searched in (a bound when
// outside), and its moves.
void setReportLine(DepthReport& report, int alpha, int beta, int value, const PVariation& pv);

// Hands the main thread's last result to the search's reporter: one line, bounded by the window.
void uciReport(Thread* pool, int alpha, int beta, int value);
