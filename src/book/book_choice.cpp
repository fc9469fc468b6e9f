/*
 * Looks up a position's entries by key, keeps those that match a generated legal move and picks
 * one by weight.
 */
#include "book/book_choice.h"

#include "book/polyglot_key.h"
#include "movegen/movegen.h"

uint16_t bookMoveOf(const Board& board, Move move) {
    const int from = moveFrom(move);
    int to = moveTo(move);
    int promotion = 0;
    if (moveType(move) == CASTLE_MOVE) to = castleGetRookFrom(board, to);
    if (moveType(move) == PROMOTION_MOVE) promotion = movePromoType(move) - KNIGHT + 1;
    // Target in bits 0-5, origin from bit 6, promotion from bit 12 (knight 1 to queen 4, otherwise
    // 0): e2e4 is 28 | 12 << 6 = 796.
    return static_cast<uint16_t>(to | from << 6 | promotion << 12);
}

Move moveFromBookMove(Board& board, uint16_t bookMove) {
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    // Encoding each legal move and comparing, instead of decoding the book's, yields a move with
    // its type set, which castles and en passant need.
    for (int i = 0; i < count; i++)
        if (bookMoveOf(board, moves[i]) == bookMove) return moves[i];
    return NO_MOVE;
}

std::vector<BookMove> legalBookMoves(const Book& book, Board& board) {
    std::vector<BookMove> moves;
    if (!bookIsOpen(book)) return moves;
    for (const BookEntry& entry : bookEntriesOf(book, polyglotKey(board))) {
        const Move move = moveFromBookMove(board, entry.move);
        if (move != NO_MOVE) moves.push_back({move, entry.weight});
    }
    return moves;
}

BookChoice chooseBookMove(const Book& book, Board& board, bool heaviest, SplitMix& random) {
    const std::vector<BookMove> moves = legalBookMoves(book, board);
    BookChoice choice;
    for (const BookMove& m : moves) choice.totalWeight += m.weight;
    // Also covers an empty list; past here the modulo has a nonzero divisor and some move gets
    // chosen.
    if (choice.totalWeight == 0) return choice;

    const BookMove* chosen = nullptr;
    if (heaviest) {
        for (const BookMove& m : moves)
            if (!chosen || m.weight > chosen->weight) chosen = &m;
    } else {
        // A point in [0, total): the move whose share of the weight holds it.
        uint64_t point = nextRandom(random) % static_cast<uint64_t>(choice.totalWeight);
        // With weights 3 and 1, points 0 to 2 take the first move; point 3 drops to 0 and takes
        // the second.
        for (const BookMove& m : moves) {
            if (point < static_cast<uint64_t>(m.weight)) {
                chosen = &m;
                break;
            }
            point -= static_cast<uint64_t>(m.weight);
        }
    }
    choice.move = chosen->move;
    choice.weight = chosen->weight;
    return choice;
}
