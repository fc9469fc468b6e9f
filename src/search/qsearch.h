#pragma once
// Quiescence search: captures and promotions until the position is quiet.
#include "search/thread.h"

int qsearch(Thread& thread, PVariation& pv, int alpha, int beta, int height);

// The most any single capture or promotion of the side to move could gain.
int bestTacticalMoveValue(const Board& board);

// What this capture or promotion gains before any recapture.
int thisTacticalMoveValue(const Board& board, Move move);
