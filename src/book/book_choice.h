#pragma once
// Choosing a move from the book: its entries for the position that are legal here, drawn at
// random by weight or the heaviest one.
#include <cstdint>
#include <vector>

#include "board/move.h"
#include "book/book_file.h"
#include "platform/random.h"

// A book entry as our move, with its weight.
struct BookMove {
    Move move;
    int weight;
};

// What the book answers for a position: the move, its weight and the weight of all its legal
// moves together. move is NO_MOVE when the book has nothing to play here.
struct BookChoice {
    Move move = NO_MOVE;
    int weight = 0;
    int totalWeight = 0;
};

// The format's own text of a move in this position: castles as the king onto its rook.
uint16_t bookMoveOf(const Board& board, Move move);

// The legal move of the position that the book move stands for; NO_MOVE when it is none. The
// board is left as it was.
Move moveFromBookMove(Board& board, uint16_t bookMove);

// The position's entries whose moves are legal here, as our moves, in file order.
std::vector<BookMove> legalBookMoves(const Book& book, Board& board);

// One of the position's legal book moves: the heaviest (the first of equals), or drawn with a
// chance proportional to its weight. Moves of weight 0 are never played.
BookChoice chooseBookMove(const Book& book, Board& board, bool heaviest, SplitMix& random);
