// Threats: pieces and pawns attacked by lesser or too many enemy pieces, and pawn pushes that
// would attack enemy pieces.
#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/weights.h"

int evaluateThreats(const EvalInfo& ei, const Board& board, int colour) {
    const int us = colour, them = !colour;
    const Bitboard occ = occupied(board);
    const Bitboard friendly = board.byColour[us];
    const Bitboard pawns = friendly & board.byType[PAWN];
    const Bitboard minors = friendly & (board.byType[KNIGHT] | board.byType[BISHOP]);
    const Bitboard rooks = friendly & board.byType[ROOK];
    const Bitboard queens = friendly & board.byType[QUEEN];
    const Bitboard enemyPawnAttacks = ei.pawnAttacks[them];

    // Attacked and undefended, or attacked twice and defended at most once and not by a pawn.
    const Bitboard weak =
        (ei.attacked[them] & ~ei.attacked[us]) | (ei.attackedBy2[them] & ~ei.attackedBy2[us] & ~ei.pawnAttacks[us]);
    const Bitboard attackedByLesser =
        ei.attackedBy[them][PAWN] | ei.attackedBy[them][KNIGHT] | ei.attackedBy[them][BISHOP];
    const Bitboard attackedByMajor = ei.attackedBy[them][ROOK] | ei.attackedBy[them][QUEEN];
    const Bitboard attackedOnce = ei.attacked[them] & ~ei.attackedBy2[them];
    const Bitboard defendedOnce = ei.attacked[us] & ~ei.attackedBy2[us];

    int score = 0;
    score += ThreatWeakPawn * popcount(pawns & ~enemyPawnAttacks & weak);
    score += ThreatMinorAttackedByPawn * popcount(minors & enemyPawnAttacks);
    score += ThreatMinorAttackedByMajor * popcount(minors & weak & attackedByMajor);
    score += ThreatRookAttackedByLesser * popcount(rooks & attackedByLesser);
    score += ThreatQueenAttackedByOne * popcount(queens & ei.attacked[them]);
    score += ThreatOverloadedPieces * popcount((minors | rooks | queens) & attackedOnce & defendedOnce);

    // Single pushes onto empty squares that the enemy pawns do not hold and that we defend or
    // the enemy leaves alone; count the enemy pieces such a pawn would newly attack.
    Bitboard pushes = forwardOneRank(us, pawns) & ~occ & ~enemyPawnAttacks;
    pushes &= ei.attacked[us] | ~ei.attacked[them];
    score += ThreatByPawnPush * popcount(pawnSetAttacks(us, pushes) & board.byColour[them] & ~ei.pawnAttacks[us]);

    return score;
}
