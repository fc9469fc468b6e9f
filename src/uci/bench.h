#pragma once
// The fixed benchmark: fifty positions searched to one depth, with time, nodes and speed.
#include "search/thread.h"

extern const char* const Benchmarks[];

int runBenchmark(Thread* pool, int depth);
