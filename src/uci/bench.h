#pragma once
// The fixed benchmark: fifty positions searched to one depth, with time, nodes and speed.
#include <cstdio>

#include "search/thread.h"

extern const char* const Benchmarks[];

// Searches every position to depth with pool and table, writing the reports and the summary to
// out. Each run starts from empty ordering tables and an empty table, so two runs in one process
// count the same nodes. With a network the search evaluates with it, else with the hand-made
// evaluation; with tables (the session's) it probes them as a search would. The network's search
// reads networkParams (the session's tuning values).
int runBenchmark(Thread* pool, TTable& table, int depth, FILE* out, const Network* network = nullptr,
                 const struct TBRegistry* tables = nullptr, const SearchParams* networkParams = &NetworkSearchDefaults);
