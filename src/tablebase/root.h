#pragma once
// Answering a root position straight from the tables.
#include "tablebase/tbposition.h"

struct TBRegistry;

// Picks the root move of a TBPosition from its DTZ and WDL values: true with *move and *dtz set,
// false when the tables do not answer.
bool tb_probe_root_impl(const TBRegistry& registry, const TBPosition& root, TBMove* move, int* dtz);
