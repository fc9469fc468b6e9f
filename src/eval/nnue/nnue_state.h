#pragma once
// What the engine holds of its network between searches: the network loaded (the built-in one
// until EvalFile names another), where it came from, and whether the search evaluates with it.
// One record, so that it can move whole into the engine's own record.
#include <string>

#include "eval/nnue/network.h"

// "Use NNUE"'s default: the network, which a match showed stronger; false gives the hand-made
// evaluation exactly as it was.
constexpr bool USE_NNUE_DEFAULT = true;

struct NnueState {
    Network network;
    std::string file;  // empty for the built-in network
    bool use = USE_NNUE_DEFAULT;
};

// The built-in network, in use when USE_NNUE_DEFAULT says so.
void openNnueState(NnueState& state);

// The network a search evaluates with: null for the hand-made evaluation.
inline const Network* networkInUse(const NnueState& state) { return state.use ? &state.network : nullptr; }
