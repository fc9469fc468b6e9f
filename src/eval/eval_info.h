#pragma once
// The scratch record of one evaluation and the evaluation's steps, which fill and read it.
// The driver (evaluate.cpp) and the "eval" command's trace (eval_trace.cpp) run the same steps.
#include "board/bitboards.h"
#include "board/board.h"
#include "eval/pawnking.h"

struct EvalInfo {
    Bitboard pawnAttacks[2];
    Bitboard blockedPawns[2];  // pawns with an enemy pawn directly in front
    int kingSquare[2];
    Bitboard kingAreas[2];
    Bitboard mobilityAreas[2];
    Bitboard occupiedMinusBishops[2];  // diagonal attacks see through own bishops and queens
    Bitboard occupiedMinusRooks[2];    // straight attacks see through own rooks and queens
    Bitboard attackedBy[2][6];
    Bitboard attacked[2];
    Bitboard attackedBy2[2];
    int kingAttacksCount[2];
    int kingAttackersCount[2];
    int kingAttackersWeight[2];
    Bitboard passedPawns;
    PawnKingEntry* pkentry;  // the cache entry on a hit, nullptr on a miss
    int pkeval[2];
};

// A set moved one rank forward for colour.
inline Bitboard forwardOneRank(int colour, Bitboard set) { return colour == WHITE ? set << 8 : set >> 8; }

// True for the material balances that cannot be won (no pawns, rooks or queens are left).
bool evaluateDraws(const Board& board);
void initializeEvalInfo(EvalInfo& ei, const Board& board);

// Each returns a packed score for colour, positive when good for colour.
int evaluatePawns(EvalInfo& ei, const Board& board, int colour);
int evaluateKingShelter(const EvalInfo& ei, const Board& board, int colour);
int evaluateKnights(EvalInfo& ei, const Board& board, int colour);
int evaluateBishops(EvalInfo& ei, const Board& board, int colour);
int evaluateRooks(EvalInfo& ei, const Board& board, int colour);
int evaluateQueens(EvalInfo& ei, const Board& board, int colour);
int evaluatePieces(EvalInfo& ei, const Board& board);  // white's minus black's, all four types
int evaluateKings(EvalInfo& ei, const Board& board, int colour);
int evaluatePassedPawns(const EvalInfo& ei, const Board& board, int colour);
int evaluateThreats(const EvalInfo& ei, const Board& board, int colour);

// 24 - 4 * queens - 2 * rooks - minors, rescaled to 0 (all material) .. 256 (none); may be negative.
int evaluatePhase(const Board& board);
// Endgame scale in 128ths: below 128 only with one bishop each, on opposite colours.
int evaluateScaleFactor(const Board& board);
// Blends a packed white-positive score into one white-positive number.
int blendScore(int score, int phase, int scale);
