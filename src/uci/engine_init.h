#pragma once
// Start-up shared by the engine, its tools, the benchmarks and the tests.
#include "search/thread.h"

// Fills every precomputed table (the first call only; they are read-only afterwards), then sizes
// the transposition table to hashMB megabytes (left alone when hashMB is 0) and returns a fresh
// pool of `threads` search records (nullptr when threads is 0, for programs that do not search).
Thread* initEngine(int threads, int hashMB);
