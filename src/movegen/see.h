#pragma once
// Static exchange evaluation: does a move win at least a threshold once every recapture is played?
#include "board/bitboards.h"
#include "board/board.h"
#include "board/move.h"

// Indexed by piece type; entry 6 is what the EMPTY code selects, so an empty square is worth 0.
inline constexpr int SEEPieceValues[8] = {100, 450, 450, 675, 1300, 0, 0, 0};

// Every piece of either colour attacking sq when only the pieces on occupied stand on the board.
Bitboard allAttackersToSquare(const Board& board, Bitboard occupied, int sq);

// 1 if the exchange started by move (pseudo-legal, not necessarily a capture) gains at least
// threshold for the side to move, each side recapturing with its least valuable piece and free
// to stop; else 0. The board is only read.
int staticExchangeEvaluation(const Board& board, Move move, int threshold);

// The most any single capture or promotion of the side to move could gain.
inline int bestTacticalMoveValue(const Board& board) {
    const Bitboard theirs = board.byColour[!board.sideToMove];
    int value = SEEPieceValues[PAWN];
    for (int type = QUEEN; type >= KNIGHT; type--)
        if (theirs & board.byType[type]) {
            value = SEEPieceValues[type];
            break;
        }

    // A pawn about to promote can gain a queen less the pawn it was.
    const Bitboard seventh = board.sideToMove == WHITE ? Ranks[6] : Ranks[1];
    if (piecesOf(board, board.sideToMove, PAWN) & seventh) value += SEEPieceValues[QUEEN] - SEEPieceValues[PAWN];
    return value;
}

// What this capture or promotion gains before any recapture.
inline int thisTacticalMoveValue(const Board& board, Move move) {
    int value = SEEPieceValues[pieceType(board.mailbox[moveTo(move)])];
    if (moveType(move) == PROMOTION_MOVE) value += SEEPieceValues[movePromoType(move)] - SEEPieceValues[PAWN];
    if (moveType(move) == ENPASS_MOVE) value += SEEPieceValues[PAWN];
    return value;
}
