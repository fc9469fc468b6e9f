#pragma once
// The time budget of a search and its adjustment between depths.
#include "search/thread.h"

// Fills targetTime, targetCap and hardLimit, as info.modes says: from the clock of the side to
// move, keeping settings.MoveOverhead back, or the move time.
void initializeTimeManagment(SearchInfo& info, const Limits& limits, const SearchSettings& settings);

// After the main thread completes depth (4 or more) of a self-managed search: spends more
// time when the score drops or the best move changes, less while it stays put.
void updateTimeManagment(SearchInfo& info, int depth);

// Main thread of a ponder search: takes its "ponderhit" if it has come (the budget's clock then
// starts); nothing for any other search.
void takePonderhit(SearchInfo& info);

// Whether the search's "ponderhit" has been taken; true for a search that is not pondering (or
// has no ponder state).
inline bool ponderhitSeen(const SearchInfo& info) { return !info.ponder || !info.ponder->pondering; }

// Milliseconds of the time budget spent: since "go", or since "ponderhit" for a ponder search.
double budgetElapsed(const SearchInfo& info, const Limits& limits);

// A proven mate in at most limits.mateLimit moves for the side to move ("go mate").
bool mateLimitReached(const Limits& limits, int value);

// The mate score and the best move of the last two depths agree: a clock game need not go on.
bool mateIsSettled(const SearchInfo& info, int depth);
