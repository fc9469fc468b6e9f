/*
 * Fills a logarithmic reduction table and adjusts its entries move by move; initSearch must run
 * before lateMoveReduction, which would otherwise read zeros.
 */
#include "search/selective.h"

#include <algorithm>
#include <cmath>

int LMRTable[64][64];

void initSearch() {
    // Row and column 0 stay zero, since log(0) is infinite. Entry [10][10] is 3.1, cut to 3.
    for (int depth = 1; depth < 64; depth++)
        for (int played = 1; played < 64; played++)
            LMRTable[depth][played] = static_cast<int>(0.75 + std::log(depth) * std::log(played) / 2.25);
}

bool hasNonPawnMaterial(const Board& board, int colour) {
    return (board.byColour[colour] & ~(board.byType[PAWN] | board.byType[KING])) != 0;
}

int lateMoveReduction(bool quiet, int depth, int played, bool pvNode, bool improving, bool refutation, int hist) {
    // Captures, shallow nodes and the first move are searched to full depth.
    if (!quiet || depth < 3 || played < 2) return 1;

    int R = LMRTable[std::min(depth, 63)][std::min(played, 63)];
    R += !pvNode;
    R += !improving;
    R -= refutation;
    R -= std::clamp(hist / 5000, -2, 2);

    R = std::max(R, 1);
    // Leaves depth - R at least 1: at depth 3, R = 4 becomes 2.
    if (R >= depth) R = depth - 1;
    return R;
}
