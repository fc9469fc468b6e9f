#include "search/selective.h"

#include <algorithm>
#include <cmath>

int LMRTable[64][64];

void initSearch() {
    for (int depth = 1; depth < 64; depth++)
        for (int played = 1; played < 64; played++)
            LMRTable[depth][played] = static_cast<int>(0.75 + std::log(depth) * std::log(played) / 2.25);
    for (const SearchValueEntry& entry : SearchValueTable) {
        SpecifiedSearch.value[entry.id] = entry.handMade;
        NetworkSearchDefaults.value[entry.id] = entry.network;
    }
    deriveSearchParams(SpecifiedSearch);
    deriveSearchParams(NetworkSearchDefaults);
}

bool hasNonPawnMaterial(const Board& board, int colour) {
    return (board.byColour[colour] & ~(board.byType[PAWN] | board.byType[KING])) != 0;
}

int lateMoveReduction(const SearchParams& p, bool quiet, int depth, int played, bool pvNode, bool improving,
                      bool refutation, int hist) {
    // Captures, shallow nodes and the first move are searched to full depth.
    if (!quiet || depth < 3 || played < 2) return 1;

    int R = p.lmr[std::min(depth, 63)][std::min(played, 63)];
    R += !pvNode;
    R += !improving;
    R -= refutation;
    // hist / divisor truncated toward zero and held to -2 .. 2, by comparisons: no division by a
    // value known only at run time on every reduced move.
    const int d = p.value[LMR_HISTORY_DIVISOR];
    R -= (hist >= d) + (hist >= 2 * d) - (hist <= -d) - (hist <= -2 * d);

    R = std::max(R, 1);
    if (R >= depth) R = depth - 1;
    return R;
}
