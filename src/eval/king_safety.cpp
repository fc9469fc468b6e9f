// King safety: defenders near the king, and a danger score from the enemy's attacks on the
// king area, its weak squares and the safe checks the enemy has.
#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/weights.h"

int evaluateKings(EvalInfo& ei, const Board& board, int colour) {
    const int us = colour, them = !colour;
    const int kingSq = ei.kingSquare[us];
    const Bitboard occ = occupied(board);
    const Bitboard myPawns = piecesOf(board, us, PAWN);
    const Bitboard area = ei.kingAreas[us];
    const int enemyQueens = popcount(piecesOf(board, them, QUEEN));

    const Bitboard defenders = (myPawns | board.byType[KNIGHT] | board.byType[BISHOP]) & board.byColour[us];
    int score = KingDefenders[popcount(defenders & area)];

    // One attacker is enough against a side with a queen; with two queens any position counts.
    if (ei.kingAttackersCount[them] > 1 - enemyQueens) {
        // Attacked by them, defended by us at most once, and then only by the king or a queen.
        const Bitboard weak = ei.attacked[them] & ~ei.attackedBy2[us] &
                              (kingAttacks(kingSq) | ei.attackedBy[us][QUEEN] | ~ei.attacked[us]);

        // Where an enemy piece can land without simply being taken.
        const Bitboard safe = ~board.byColour[them] & (~ei.attacked[us] | (weak & ei.attackedBy2[them]));

        const Bitboard knightChecks = knightAttacks(kingSq) & safe & ei.attackedBy[them][KNIGHT];
        const Bitboard bishopLines = bishopAttacks(kingSq, occ);
        const Bitboard rookLines = rookAttacks(kingSq, occ);
        const Bitboard bishopChecks = bishopLines & safe & ei.attackedBy[them][BISHOP];
        const Bitboard rookChecks = rookLines & safe & ei.attackedBy[them][ROOK];
        const Bitboard queenChecks =
            (bishopLines | rookLines) & safe & ei.attackedBy[them][QUEEN] & ~ei.attackedBy[us][QUEEN];

        // Single precision, summed in this order: the tuned weights were fitted to exactly this.
        float danger = static_cast<float>(ei.kingAttacksCount[them] * 9.0 / popcount(area)) * KSAttackValue;
        danger += KSWeakSquares * popcount(area & weak);
        danger += KSFriendlyPawns * popcount(area & myPawns & ~weak);
        if (!enemyQueens) danger += KSNoEnemyQueens;
        if (queenChecks) danger += KSSafeQueenCheck;
        if (rookChecks) danger += KSSafeRookCheck;
        if (bishopChecks) danger += KSSafeBishopCheck;
        if (knightChecks) danger += KSSafeKnightCheck;
        danger += KSAdjustment;
        danger += ei.kingAttackersWeight[them] * ei.kingAttackersCount[them];

        const int d = static_cast<int>(danger);
        if (d > 0) score -= MakeScore(d * d / 720, d / 20);
    }

    if (!ei.pkentry) ei.pkeval[us] += evaluateKingShelter(ei, board, us);
    return score;
}
