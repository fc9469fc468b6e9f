#pragma once
// "go": the launcher thread that runs a search while the command loop keeps reading.
#include <mutex>
#include <string>
#include <string_view>

#include "search/thread.h"

// Guards the launcher's state below; "isready" and the end of a search meet under it.
extern std::mutex READYLOCK;

// The search parameters of a "go" line for the given side to move.
Limits parseGoLimits(std::string_view line, int sideToMove, double startTime);

// Starts a search of board with the pool on a new thread. The caller has stopped any earlier one.
void startSearch(std::string_view line, Thread* pool, Board* board);

// Raises ABORT_SIGNAL and waits until the running search (if any) has written its "bestmove".
void stopSearch();

// True while a started search has not been waited for.
bool searchIsRunning();

// "isready": answered at once when idle or when only "stop" can end the search; otherwise the
// search thread answers right after its "bestmove".
void answerIsReady();

// The text of the best move of board for the protocol: "0000" when there is no legal move.
std::string bestMoveText(const Board& board, Move move);
