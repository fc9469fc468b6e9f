#pragma once
// The time budget of a search and its adjustment between depths.
#include "search/thread.h"

// Milliseconds kept back from every budget for the time the move takes to reach the GUI.
extern int MoveOverhead;

// Fills targetTime, targetCap and hardLimit from the clock of the side to move.
void initializeTimeManagment(SearchInfo& info, const Limits& limits);

// After the main thread completes depth (4 or more) of a self-managed search: spends more
// time when the score drops or the best move changes, less while it stays put.
void updateTimeManagment(SearchInfo& info, int depth);

// Whether the main thread stops after completing depth.
bool searchIsOver(const SearchInfo& info, const Limits& limits, int depth, double elapsed);
