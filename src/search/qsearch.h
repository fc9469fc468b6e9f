#pragma once
// Quiescence search: captures and promotions until the position is quiet.
#include "search/thread.h"

int qsearch(Thread& thread, PVariation& pv, int alpha, int beta, int height);
