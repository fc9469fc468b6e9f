// Passed pawns, scored by rank and by whether the square in front is free, and safe.
#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/weights.h"

int evaluatePassedPawns(const EvalInfo& ei, const Board& board, int colour) {
    const Bitboard occ = occupied(board);
    int score = 0;
    Bitboard passers = ei.passedPawns & piecesOf(board, colour, PAWN);
    while (passers) {
        const int sq = poplsb(&passers);
        const Bitboard front = forwardOneRank(colour, 1ull << sq);
        const bool canAdvance = !(front & occ);
        const bool safeAdvance = !(front & ei.attacked[!colour]);
        score += PassedPawn[canAdvance][safeAdvance][relativeRankOf(colour, sq)];
    }
    return score;
}
