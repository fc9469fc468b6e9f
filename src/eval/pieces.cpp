// Knights, bishops, rooks and queens: attack sets (kept for the later terms), mobility,
// outposts, the bishop pair, bishops hemmed in by their own rammed pawns and rook files.
#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/weights.h"

// Records a piece's attacks and its part in the attack on the enemy king.
static inline void recordAttacks(EvalInfo& ei, int colour, int type, Bitboard attacks) {
    ei.attackedBy[colour][type] |= attacks;
    // Must come before attacked takes in this piece: attacked still holds only the earlier
    // attacks, so the overlap is the squares hit at least twice. The other way round, every square
    // of a single piece would count as doubly attacked.
    ei.attackedBy2[colour] |= attacks & ei.attacked[colour];
    ei.attacked[colour] |= attacks;

    // Squares are counted once per piece that hits them: a knight on 2 squares of the area and a
    // rook on 3 make 5 attacks by 2 attackers, even where the squares coincide.
    if (attacks & ei.kingAreas[!colour]) {
        ei.kingAttacksCount[colour] += popcount(attacks & ei.kingAreas[!colour]);
        ei.kingAttackersCount[colour] += 1;
        ei.kingAttackersWeight[colour] += KSAttackWeight[type];
    }
}

// A minor piece on the outpost ranks that no enemy pawn can ever chase away.
static inline bool isOutpost(const Board& board, int colour, int sq) {
    return testBit(outpostRanks(colour), sq) && !(outpostSquareMasks(colour, sq) & piecesOf(board, !colour, PAWN));
}

int evaluateKnights(EvalInfo& ei, const Board& board, int colour) {
    int score = 0;
    Bitboard knights = piecesOf(board, colour, KNIGHT);
    while (knights) {
        const int sq = poplsb(&knights);
        const Bitboard attacks = knightAttacks(sq);

        // Index 1 when an own pawn guards the square, so ei.pawnAttacks has to be filled before
        // the pieces are scored.
        if (isOutpost(board, colour, sq)) score += KnightOutpost[testBit(ei.pawnAttacks[colour], sq)];
        score += KnightMobility[popcount(attacks & ei.mobilityAreas[colour])];
        recordAttacks(ei, colour, KNIGHT, attacks);
    }
    return score;
}

int evaluateBishops(EvalInfo& ei, const Board& board, int colour) {
    int score = 0;
    Bitboard bishops = piecesOf(board, colour, BISHOP);
    // Asks for a bishop on each square colour, not for two bishops: a promoted second one on the
    // same colour earns nothing.
    if ((bishops & LightSquares) && (bishops & DarkSquares)) score += BishopPair;

    while (bishops) {
        const int sq = poplsb(&bishops);
        const Bitboard attacks = bishopAttacks(sq, ei.occupiedMinusBishops[colour]);

        const Bitboard sameColour = testBit(LightSquares, sq) ? LightSquares : DarkSquares;
        // Counted for each bishop: with 3 blocked pawns on its square colour it adds the weight
        // three times, and a second bishop on that colour adds them again.
        score += BishopRammedPawns * popcount(ei.blockedPawns[colour] & sameColour);
        if (isOutpost(board, colour, sq)) score += BishopOutpost[testBit(ei.pawnAttacks[colour], sq)];
        score += BishopMobility[popcount(attacks & ei.mobilityAreas[colour])];
        recordAttacks(ei, colour, BISHOP, attacks);
    }
    return score;
}

int evaluateRooks(EvalInfo& ei, const Board& board, int colour) {
    const Bitboard myPawns = piecesOf(board, colour, PAWN);
    const Bitboard enemyPawns = piecesOf(board, !colour, PAWN);
    // Relative ranks count from 0, so this is the enemy king on its own second or back rank.
    const bool enemyKingBehind = relativeRankOf(colour, ei.kingSquare[!colour]) >= 6;

    int score = 0;
    Bitboard rooks = piecesOf(board, colour, ROOK);
    while (rooks) {
        const int sq = poplsb(&rooks);
        const Bitboard attacks = rookAttacks(sq, ei.occupiedMinusRooks[colour]);

        // A file with an own pawn scores nothing; otherwise the index is 0 when an enemy pawn
        // stands on it and 1 when it has no pawns.
        if (!(myPawns & Files[fileOf(sq)])) score += RookFile[!(enemyPawns & Files[fileOf(sq)])];
        if (relativeRankOf(colour, sq) == 6 && enemyKingBehind) score += RookOnSeventh;
        score += RookMobility[popcount(attacks & ei.mobilityAreas[colour])];
        recordAttacks(ei, colour, ROOK, attacks);
    }
    return score;
}

int evaluateQueens(EvalInfo& ei, const Board& board, int colour) {
    int score = 0;
    Bitboard queens = piecesOf(board, colour, QUEEN);
    while (queens) {
        const int sq = poplsb(&queens);
        // Each half of the queen's attacks uses the occupancy of the slider that moves that way,
        // so the two may see through different pieces.
        const Bitboard attacks =
            bishopAttacks(sq, ei.occupiedMinusBishops[colour]) | rookAttacks(sq, ei.occupiedMinusRooks[colour]);

        score += QueenMobility[popcount(attacks & ei.mobilityAreas[colour])];
        recordAttacks(ei, colour, QUEEN, attacks);
    }
    return score;
}

// White's score minus black's. The calls also fill ei, whose attack sets are complete for both
// sides only on return, so a term that reads ei.attacked, as evaluatePassedPawns does, has to run
// afterwards. Among themselves the calls can run in any order, since none scores from what
// recordAttacks writes.
int evaluatePieces(EvalInfo& ei, const Board& board) {
    int score = evaluateKnights(ei, board, WHITE);
    score -= evaluateKnights(ei, board, BLACK);
    score += evaluateBishops(ei, board, WHITE);
    score -= evaluateBishops(ei, board, BLACK);
    score += evaluateRooks(ei, board, WHITE);
    score -= evaluateRooks(ei, board, BLACK);
    score += evaluateQueens(ei, board, WHITE);
    score -= evaluateQueens(ei, board, BLACK);
    return score;
}
