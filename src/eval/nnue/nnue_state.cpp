#include "eval/nnue/nnue_state.h"

void openNnueState(NnueState& state) {
    // The build refuses nothing it embeds, and the suite reads the same bytes: this cannot fail
    // short of a damaged program, which would then evaluate with the hand-made evaluation only.
    state.file.clear();
    state.use = loadDefaultNetwork(state.network) && USE_NNUE_DEFAULT;
}
