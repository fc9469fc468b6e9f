#pragma once
// The network's input encoding: which input a piece on a square is, seen from one side. 768 inputs
// (colour relative to the side, type and square) for each king bucket; a network without king
// buckets has one set for every king square and sees black's board turned over.
#include "board/types.h"

constexpr int NNUE_INPUTS = 768;  // piece, colour and square: the inputs of one king bucket
constexpr int NNUE_KING_BUCKETS = 6;

// The king bucket of a king square seen from its own side (a1 its left corner), files e-h
// mirrored onto d-a: the corners and the centre of the back rank, of the second rank, then ranks 3-4
// and the rest. Symmetric, so that a mirrored square reads the same.
constexpr int NnueKingBucket[64] = {
    0, 0, 1, 1, 1, 1, 0, 0,  //
    2, 2, 3, 3, 3, 3, 2, 2,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5,
};

// How one side sees the board, by the square of its own king: the first row of its king bucket,
// and what turns a square into the square it sees (flipped for black, mirrored for a king on files e-h).
struct NnueView {
    int base;
    int flip;
    friend constexpr bool operator==(NnueView, NnueView) = default;
};

// The views of a network without king buckets, whatever the king's square: black's board turned over.
constexpr NnueView NNUE_PLAIN_VIEWS[2] = {{0, 0}, {0, 56}};

// The view of perspective with its king on kingSq, for a network of kingBuckets (1 or NNUE_KING_BUCKETS).
constexpr NnueView nnueView(int kingBuckets, int perspective, int kingSq) {
    if (kingBuckets == 1) return NNUE_PLAIN_VIEWS[perspective];
    const int own = perspective == WHITE ? kingSq : kingSq ^ 56;
    const int flip = (perspective == WHITE ? 0 : 56) ^ ((own & 7) >= 4 ? 7 : 0);
    return {NnueKingBucket[own] * NNUE_INPUTS, flip};
}

// The input feature of piece on sq seen from perspective through view.
constexpr int nnueFeature(NnueView view, int perspective, int piece, int sq) {
    return view.base + ((pieceColour(piece) == perspective ? 0 : 1) * 6 + pieceType(piece)) * 64 + (sq ^ view.flip);
}
