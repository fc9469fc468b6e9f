#pragma once
// Win/draw/loss and distance-to-zero values of positions covered by the tables.
#include "tablebase/registry.h"
#include "tablebase/tbposition.h"

extern const int wdl_to_map[5];
extern const uint8_t pa_flags[5];
extern const int wdl_to_dtz[5];

// success: 0 failed (ignore the value), 1 valid, 2 valid and achieved by a capture or promotion.
int probe_wdl(const TBRegistry& registry, const TBPosition& pos, int* success);
int probe_ab(const TBRegistry& registry, const TBPosition& pos, int alpha, int beta, int* success);
int wdl_from_table(const TBRegistry& registry, const TBPosition& pos, int* success);

// Distance to zeroing in plies, signed by the result, +100 in magnitude when the fifty-move rule
// turns the result into a draw. Only one thread at a time (the DTZ cache takes no lock).
int probe_dtz(const TBRegistry& registry, const TBPosition& pos, int* success);
int dtz_from_table(const TBRegistry& registry, const TBPosition& pos, int wdl, int* success);
