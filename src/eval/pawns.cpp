// Pawn structure and king shelter: the terms that depend on pawns and kings alone, so the
// pawn-king cache can hold them.
#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/psqt.h"
#include "eval/weights.h"

int evaluatePawns(EvalInfo& ei, const Board& board, int colour) {
    const int enemy = !colour;
    const Bitboard myPawns = piecesOf(board, colour, PAWN);
    const Bitboard enemyPawns = piecesOf(board, enemy, PAWN);

    int score = 0;
    Bitboard tofetch = myPawns;
    while (tofetch) {
        const int sq = poplsb(&tofetch);
        const int file = fileOf(sq);

        if (!(passedPawnMasks(colour, sq) & enemyPawns)) ei.passedPawns |= 1ull << sq;

        if (!(isolatedPawnMasks(sq) & myPawns)) score += PawnIsolated;

        // Counting only the pawns still to visit scores a file of n pawns n - 1 times.
        if (Files[file] & tofetch) score += PawnStacked;

        // No own pawn level or behind on this or the adjacent files can come up to guard the
        // advance square, and an enemy pawn already controls it.
        const Bitboard front = forwardOneRank(colour, 1ull << sq);
        const bool backward = !(passedPawnMasks(enemy, sq) & myPawns) && (front & ei.pawnAttacks[enemy]);
        if (backward)
            score += PawnBackwards[!(Files[file] & enemyPawns)];
        else if (pawnConnectedMasks(colour, sq) & myPawns)
            score += PawnConnected32[relativeSquare32(colour, sq)];
    }
    return score;
}

int evaluateKingShelter(const EvalInfo& ei, const Board& board, int colour) {
    const int kingSq = ei.kingSquare[colour];
    const int kingFile = fileOf(kingSq), kingRank = rankOf(kingSq);
    const Bitboard pawns = piecesOf(board, colour, PAWN) & ranksAtOrAboveMasks(colour, kingRank);

    int score = 0;
    const int last = kingFile < 7 ? kingFile + 1 : 7;
    for (int file = kingFile > 0 ? kingFile - 1 : 0; file <= last; file++) {
        const Bitboard onFile = pawns & Files[file];
        int distance = 7;
        if (onFile) {
            const int nearest = colour == WHITE ? getlsb(onFile) : getmsb(onFile);
            distance = colour == WHITE ? rankOf(nearest) - kingRank : kingRank - rankOf(nearest);
        }
        score += KingShelter[file == kingFile][file][distance];
    }
    return score;
}
