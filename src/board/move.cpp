#include "board/move.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/lines.h"

// Scalar code for the saved fields: merged into vector loads, the save at the next move reads
// back wider what the last unmake stored narrower, which the store buffer cannot forward.
#if !defined(__clang__)  // a GCC pass; clang has no such pragma
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace {

// After a double push: an en-passant square exists only when an enemy pawn stands ready to
// capture on it. Kept out of line, so the common path of a move needs fewer registers.
[[gnu::noinline]] void markEnPassantSquare(Board& board, int from) {
    const int us = board.sideToMove;
    const Bitboard enemyPawns = board.byColour[!us] & board.byType[PAWN] & IsolatedPawnMasks[from];
    if (enemyPawns & Ranks[us == WHITE ? 3 : 4]) {
        board.enPassantSquare = us == WHITE ? from + 8 : from - 8;
        board.key ^= enPassantKey(from);
    }
}

// Captures of EMPTY need no test: its code lands in the spare type and colour slots, and its
// rows of the key and score tables are zero.
void applyNormalMove(Board& board, Move move, Undo& undo) {
    // Unsigned indices spare the sign extensions of every table lookup.
    const unsigned from = moveFrom(move), to = moveTo(move);
    const unsigned us = board.sideToMove;
    const unsigned piece = board.mailbox[from], captured = board.mailbox[to];
    const unsigned type = piece >> 2;
    // Read before any store: the compiler cannot tell these entries from the bytes stored below.
    const int survivors = board.castleMask[from] & board.castleMask[to];

    if (type == PAWN || captured != EMPTY) board.halfmoveClock = 0;

    board.byType[type] ^= bit(from) | bit(to);
    board.byColour[us] ^= bit(from) | bit(to);
    board.byType[captured >> 2] ^= bit(to);
    board.byColour[captured & 3] ^= bit(to);

    board.mailbox[from] = EMPTY;
    board.mailbox[to] = static_cast<uint8_t>(piece);
    undo.capturedPiece = static_cast<int>(captured);

    // Only moves from or to a king or rook home square touch the rights.
    if (survivors != 15) {
        board.key ^= castleKey(board.castlingRights);
        board.castlingRights &= survivors;
        board.key ^= castleKey(board.castlingRights);
    }

    board.key ^= ZorbistKeys[piece][from] ^ ZorbistKeys[piece][to] ^ ZorbistKeys[captured][to];
    board.pawnKingKey ^= PawnKingKeys[piece][from] ^ PawnKingKeys[piece][to] ^ PawnKingKeys[captured][to];
    board.psqtScore += PSQT[piece][to] - PSQT[piece][from] - PSQT[captured][to];

    if (type == PAWN && (to - from == 16 || from - to == 16))  // unsigned: one of them wraps
        markEnPassantSquare(board, static_cast<int>(from));
}

// The king goes to the g- or c-file and the rook beside it; either may already stand there, or
// each on the other's target, so the squares are emptied before they are filled and every set
// is updated by exclusive-or, which leaves a square that is both left and entered unchanged.
void applyCastleMove(Board& board, Move move, Undo& undo) {
    const int from = moveFrom(move), to = moveTo(move);
    const int us = board.sideToMove;
    const int rookFrom = castleGetRookFrom(board, to), rookTo = castleGetRookTo(to);
    const int king = makePiece(KING, us), rook = makePiece(ROOK, us);
    const int oldRights = board.castlingRights;
    const int newRights = oldRights & board.castleMask[from];

    board.byType[KING] ^= bit(from) ^ bit(to);
    board.byType[ROOK] ^= bit(rookFrom) ^ bit(rookTo);
    board.byColour[us] ^= bit(from) ^ bit(to) ^ bit(rookFrom) ^ bit(rookTo);

    board.mailbox[from] = EMPTY;
    board.mailbox[rookFrom] = EMPTY;
    board.mailbox[to] = static_cast<uint8_t>(king);
    board.mailbox[rookTo] = static_cast<uint8_t>(rook);
    board.castlingRights = newRights;

    board.key ^= castleKey(oldRights) ^ castleKey(newRights) ^ ZorbistKeys[king][from] ^ ZorbistKeys[king][to] ^
                 ZorbistKeys[rook][rookFrom] ^ ZorbistKeys[rook][rookTo];
    board.pawnKingKey ^= PawnKingKeys[king][from] ^ PawnKingKeys[king][to];
    board.psqtScore += PSQT[king][to] - PSQT[king][from] + PSQT[rook][rookTo] - PSQT[rook][rookFrom];

    undo.capturedPiece = EMPTY;
}

void applyEnpassMove(Board& board, Move move, Undo& undo) {
    const int from = moveFrom(move), to = moveTo(move);
    const int us = board.sideToMove;
    const int cap = us == WHITE ? to - 8 : to + 8;  // the target is the en-passant square
    const int pawn = makePiece(PAWN, us), enemyPawn = makePiece(PAWN, !us);

    board.halfmoveClock = 0;

    board.byColour[us] ^= bit(from) | bit(to);
    board.byType[PAWN] ^= bit(from) | bit(to) | bit(cap);
    board.byColour[!us] ^= bit(cap);

    board.mailbox[from] = EMPTY;
    board.mailbox[to] = static_cast<uint8_t>(pawn);
    board.mailbox[cap] = EMPTY;
    undo.capturedPiece = enemyPawn;

    board.psqtScore += PSQT[pawn][to] - PSQT[pawn][from] - PSQT[enemyPawn][cap];
    board.key ^= ZorbistKeys[pawn][from] ^ ZorbistKeys[enemyPawn][cap] ^ ZorbistKeys[pawn][to];
    board.pawnKingKey ^= PawnKingKeys[pawn][from] ^ PawnKingKeys[enemyPawn][cap] ^ PawnKingKeys[pawn][to];
}

void applyPromotionMove(Board& board, Move move, Undo& undo) {
    const int from = moveFrom(move), to = moveTo(move);
    const int us = board.sideToMove;
    const int pawn = board.mailbox[from], captured = board.mailbox[to];
    const int promoType = movePromoType(move);
    const int promoted = makePiece(promoType, us);
    const int oldRights = board.castlingRights;
    const int newRights = oldRights & board.castleMask[to];  // capturing a castling rook removes that right

    board.halfmoveClock = 0;

    board.byType[PAWN] ^= bit(from);
    board.byType[promoType] ^= bit(to);
    board.byColour[us] ^= bit(from) | bit(to);
    board.byType[pieceType(captured)] ^= bit(to);
    board.byColour[pieceColour(captured)] ^= bit(to);

    board.mailbox[from] = EMPTY;
    board.mailbox[to] = static_cast<uint8_t>(promoted);
    undo.capturedPiece = captured;
    board.castlingRights = newRights;

    board.key ^= castleKey(oldRights) ^ castleKey(newRights) ^ ZorbistKeys[pawn][from] ^ ZorbistKeys[promoted][to] ^
                 ZorbistKeys[captured][to];
    board.pawnKingKey ^= PawnKingKeys[pawn][from];
    board.psqtScore += PSQT[promoted][to] - PSQT[pawn][from] - PSQT[captured][to];
}

// The same set as attackersToKingSquare, found with less work. Before the move the mover gave
// no check (no legal position has the side not to move in check), so a slider can attack the
// enemy king now only along a line from it that runs through a square the move changed and
// holds one of the mover's sliders of that line's kind; only such lines are looked up. Pawns,
// knights and the king are cheap enough to test in full.
Bitboard checkersAfterMove(const Board& board, Move move) {
    const int us = board.sideToMove, mover = !us;
    const int from = moveFrom(move), to = moveTo(move);
    const int kingSq = getlsb(board.byColour[us] & board.byType[KING]);
    const Bitboard theirs = board.byColour[mover];
    const Bitboard occ = board.byColour[WHITE] | board.byColour[BLACK];

    Bitboard changed = bit(from) | bit(to);
    if (moveType(move) == CASTLE_MOVE) changed |= bit(castleGetRookFrom(board, to)) | bit(castleGetRookTo(to));
    if (moveType(move) == ENPASS_MOVE) changed |= bit(mover == WHITE ? to - 8 : to + 8);

    // Of the leapers only the piece that moved can have come into reach of the king.
    const int moved = board.mailbox[to];
    const Bitboard reach = pieceType(moved) == PAWN     ? PawnAttacks[mover][to]
                           : pieceType(moved) == KNIGHT ? KnightAttacks[to]
                           : pieceType(moved) == KING   ? KingAttacks[to]
                                                        : 0;
    Bitboard checkers = (reach >> kingSq) & 1 ? bit(to) : 0;
    if (!(Lines.any[kingSq] & changed)) return checkers;
    const Bitboard diagonalSliders = Lines.diagonal[kingSq] & theirs & (board.byType[BISHOP] | board.byType[QUEEN]);
    const Bitboard straightSliders = Lines.straight[kingSq] & theirs & (board.byType[ROOK] | board.byType[QUEEN]);
    if ((Lines.diagonal[kingSq] & changed) && diagonalSliders) checkers |= bishopAttacks(kingSq, occ) & diagonalSliders;
    if ((Lines.straight[kingSq] & changed) && straightSliders) checkers |= rookAttacks(kingSq, occ) & straightSliders;
    return checkers;
}

// Debug builds stop at the first make or unmake that leaves the kept state wrong, naming the step
// and the field; Release builds compile it away.
inline void checkBoard([[maybe_unused]] const Board& board, [[maybe_unused]] const char* step) {
#ifndef NDEBUG
    if (boardIsConsistent(board)) return;
    std::string why;
    boardIsConsistent(board, &why);
    std::fprintf(stderr, "board inconsistent after %s: %s\n", step, why.c_str());
    std::abort();
#endif
}

using Applier = void (*)(Board&, Move, Undo&);
constexpr Applier Appliers[4] = {applyNormalMove, applyCastleMove, applyEnpassMove, applyPromotionMove};

}  // namespace

void applyMove(Board& board, Move move, Undo& undo) {
    undo.key = board.key;
    undo.pawnKingKey = board.pawnKingKey;
    undo.checkers = board.checkers;
    undo.castlingRights = board.castlingRights;
    undo.enPassantSquare = board.enPassantSquare;
    undo.halfmoveClock = board.halfmoveClock;
    undo.psqtScore = board.psqtScore;

    board.keyHistory[board.historyCount++] = board.key;

    board.key ^= sideKey();
    board.halfmoveClock += 1;
    if (board.enPassantSquare != -1) board.key ^= enPassantKey(board.enPassantSquare);
    board.enPassantSquare = -1;  // the appliers set a new one after a double push

    // The appliers fill only the captured piece, into a record of their own: an indexed call
    // takes its record's address, and the caller's record, kept out of it, can stay in registers
    // once make and unmake are inlined into a loop.
    Undo applied;
    Appliers[moveType(move) >> 12](board, move, applied);
    undo.capturedPiece = applied.capturedPiece;

    board.sideToMove = !board.sideToMove;
    board.checkers = checkersAfterMove(board, move);
    checkBoard(board, "applyMove");
}

void revertMove(Board& board, Move move, const Undo& undo) {
    const unsigned from = moveFrom(move), to = moveTo(move);
    const unsigned mover = !board.sideToMove;
    const unsigned captured = static_cast<unsigned>(undo.capturedPiece);

    board.key = undo.key;
    board.pawnKingKey = undo.pawnKingKey;
    board.checkers = undo.checkers;
    board.castlingRights = undo.castlingRights;
    board.enPassantSquare = undo.enPassantSquare;
    board.halfmoveClock = undo.halfmoveClock;
    board.psqtScore = undo.psqtScore;
    board.historyCount -= 1;
    board.sideToMove = static_cast<int>(mover);

    if (moveType(move) == NORMAL_MOVE) {  // by far the most common: tested first
        const unsigned piece = board.mailbox[to];
        board.byType[piece >> 2] ^= bit(from) | bit(to);
        board.byColour[mover] ^= bit(from) | bit(to);
        board.byType[captured >> 2] ^= bit(to);
        board.byColour[captured & 3] ^= bit(to);
        board.mailbox[from] = static_cast<uint8_t>(piece);
        board.mailbox[to] = static_cast<uint8_t>(captured);
        checkBoard(board, "revertMove");
        return;
    }

    switch (moveType(move)) {
        case CASTLE_MOVE: {
            const int rookFrom = castleGetRookFrom(board, static_cast<int>(to));
            const int rookTo = castleGetRookTo(static_cast<int>(to));
            const uint8_t king = board.mailbox[to], rook = board.mailbox[rookTo];
            board.byType[KING] ^= bit(from) ^ bit(to);
            board.byType[ROOK] ^= bit(rookFrom) ^ bit(rookTo);
            board.byColour[mover] ^= bit(from) ^ bit(to) ^ bit(rookFrom) ^ bit(rookTo);
            board.mailbox[to] = EMPTY;
            board.mailbox[rookTo] = EMPTY;
            board.mailbox[from] = king;
            board.mailbox[rookFrom] = rook;
            break;
        }
        case PROMOTION_MOVE: {
            board.byType[PAWN] ^= bit(from);
            board.byType[movePromoType(move)] ^= bit(to);
            board.byColour[mover] ^= bit(from) | bit(to);
            board.byType[pieceType(captured)] ^= bit(to);
            board.byColour[pieceColour(captured)] ^= bit(to);
            board.mailbox[from] = static_cast<uint8_t>(makePiece(PAWN, static_cast<int>(mover)));
            board.mailbox[to] = static_cast<uint8_t>(captured);
            break;
        }
        default: {  // ENPASS_MOVE; NORMAL_MOVE returned above
            const int cap = mover == WHITE ? board.enPassantSquare - 8 : board.enPassantSquare + 8;
            board.byColour[mover] ^= bit(from) | bit(to);
            board.byType[PAWN] ^= bit(from) | bit(to) | bit(cap);
            board.byColour[!mover] ^= bit(cap);
            board.mailbox[from] = board.mailbox[to];
            board.mailbox[to] = EMPTY;
            board.mailbox[cap] = static_cast<uint8_t>(captured);
            break;
        }
    }
    checkBoard(board, "revertMove");
}

void applyMove(Board& board, Move move, Undo& undo, BoardChange& change) {
    applyMove(board, move, undo);
    // Read off the board as the move left it: what stands on to is what landed there.
    const int from = moveFrom(move), to = moveTo(move);
    const int mover = !board.sideToMove;
    const int landed = board.mailbox[to];
    const auto placed = [](int piece, int sq) {
        return PlacedPiece{static_cast<uint8_t>(piece), static_cast<uint8_t>(sq)};
    };
    change.added[0] = placed(landed, to);
    change.addedCount = 1;
    switch (moveType(move)) {
        case CASTLE_MOVE: {
            const int rook = makePiece(ROOK, mover);
            change.removed[0] = placed(landed, from);
            change.removed[1] = placed(rook, castleGetRookFrom(board, to));
            change.added[1] = placed(rook, castleGetRookTo(to));
            change.removedCount = change.addedCount = 2;
            return;
        }
        case ENPASS_MOVE:
            change.removed[0] = placed(landed, from);
            change.removed[1] = placed(undo.capturedPiece, mover == WHITE ? to - 8 : to + 8);
            change.removedCount = 2;
            return;
        default:  // a normal move or a promotion, which removes the pawn
            change.removed[0] = placed(moveType(move) == PROMOTION_MOVE ? makePiece(PAWN, mover) : landed, from);
            change.removed[1] = placed(undo.capturedPiece, to);
            change.removedCount = undo.capturedPiece == EMPTY ? 1 : 2;
            return;
    }
}

void playGameMove(Board& board, Move move) {
    // Positions that far back no longer decide a draw claim.
    constexpr int HISTORY_LIMIT = KEY_HISTORY_SIZE - MAX_PLY - 16, HISTORY_KEPT = 128;
    Undo undo;
    applyMove(board, move, undo);
    if (board.halfmoveClock == 0) board.historyCount = 0;
    if (board.historyCount <= HISTORY_LIMIT) return;
    std::memmove(board.keyHistory, board.keyHistory + board.historyCount - HISTORY_KEPT,
                 HISTORY_KEPT * sizeof(board.keyHistory[0]));
    board.historyCount = HISTORY_KEPT;
}

void applyNullMove(Board& board, Undo& undo) {
    undo.key = board.key;
    undo.enPassantSquare = board.enPassantSquare;
    undo.halfmoveClock = board.halfmoveClock;

    board.keyHistory[board.historyCount++] = NULL_MOVE;
    board.sideToMove = !board.sideToMove;
    board.key ^= sideKey();
    if (board.enPassantSquare != -1) {
        board.key ^= enPassantKey(board.enPassantSquare);
        board.enPassantSquare = -1;
    }
    board.halfmoveClock += 1;
    checkBoard(board, "applyNullMove");
}

void revertNullMove(Board& board, const Undo& undo) {
    board.sideToMove = !board.sideToMove;
    board.checkers = 0;
    board.key = undo.key;
    board.enPassantSquare = undo.enPassantSquare;
    board.halfmoveClock = undo.halfmoveClock;
    board.historyCount -= 1;
    checkBoard(board, "revertNullMove");
}

void moveToString(Move move, char* text) {
    squareToString(moveFrom(move), text);
    squareToString(moveTo(move), text + 2);
    if (moveType(move) == PROMOTION_MOVE) {
        text[4] = PieceLabel[BLACK][movePromoType(move)];
        text[5] = '\0';
    }
}

void moveToString(const Board& board, Move move, char* text) {
    moveToString(move, text);
    if (board.chess960 && moveType(move) == CASTLE_MOVE)
        squareToString(castleGetRookFrom(board, moveTo(move)), text + 2);
}
