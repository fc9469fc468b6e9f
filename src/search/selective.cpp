/*
 * Fills the reduction table and both parameter sets, and tests a side for pieces beyond king and
 * pawns.
 */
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
    // Runs after the loop above, since the derived tables are computed from the values it has just
    // copied.
    deriveSearchParams(SpecifiedSearch);
    deriveSearchParams(NetworkSearchDefaults);
}

bool hasNonPawnMaterial(const Board& board, int colour) {
    return (board.byColour[colour] & ~(board.byType[PAWN] | board.byType[KING])) != 0;
}
