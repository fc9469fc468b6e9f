#pragma once
// Start-up shared by the engine, its tools, the benchmarks and the tests.
#include "search/thread.h"

// Fills every precomputed table (the first call only; they are read-only afterwards) and returns
// a fresh pool of `threads` search records (nullptr when threads is 0, for programs that do not
// search). The transposition table is not among them: an engine record or a tool owns its own.
Thread* initEngine(int threads);
