#pragma once
// The first layer kept up to date along the search's line: for each position of the line from the
// root, each side's accumulator (bias plus the rows of that side's active features). Making a move
// only notes it (nnueNoteMove, from applyMove); the accumulators are brought up to date when a
// position is evaluated, from the nearest one already computed, so the positions that are never
// evaluated cost nothing and a search without the network only tests a null pointer.
#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "eval/nnue/network.h"

// Room for every position a search reaches: the root, MAX_PLY plies of moves and null moves, and
// the legality test's move below the deepest node.
constexpr int NNUE_FRAMES = MAX_PLY + 8;

// What the move that led to a position changed, as noted before it was made.
struct NnueFrame {
    Move move;            // NULL_MOVE for a null move
    uint8_t moved;        // the piece on the move's from square
    uint8_t captured;     // the piece on its to square (EMPTY for none, en passant and castles)
    uint8_t computed[2];  // white's and black's accumulator of this position are up to date
};

struct NnueStack {
    const Network* network;
    int16_t* accumulators;  // [NNUE_FRAMES][2][hidden], white's view first
    int hidden;             // the width the buffer was made for
    int base;               // the root's historyCount: frame k is the position with base + k
    NnueFrame frames[NNUE_FRAMES];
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

inline NnueView nnueView(const Network& net, int perspective, int kingSq) {
    if (net.kingBuckets == 1) return NNUE_PLAIN_VIEWS[perspective];
    const int own = perspective == WHITE ? kingSq : kingSq ^ 56;
    const int flip = (perspective == WHITE ? 0 : 56) ^ ((own & 7) >= 4 ? 7 : 0);
    return {NnueKingBucket[own] * NNUE_INPUTS, flip};
}

// The input feature of piece on sq seen from perspective through view.
constexpr int nnueFeature(NnueView view, int perspective, int piece, int sq) {
    return view.base + ((pieceColour(piece) == perspective ? 0 : 1) * 6 + pieceType(piece)) * 64 + (sq ^ view.flip);
}

// Readies the stack to follow a search from board with network, and links the board to it; with
// no network the board is unlinked. Allocates when the network's width is new to the stack.
void startNnueStack(NnueStack& stack, const Network* network, Board& board);
void releaseNnueStack(NnueStack& stack);

// Notes the move about to be made on board (before any of it is made).
inline void nnueNoteMove(NnueStack& stack, const Board& board, Move move) {
    NnueFrame& frame = stack.frames[board.historyCount + 1 - stack.base];
    frame.move = move;
    frame.moved = board.mailbox[move & 63];
    frame.captured = board.mailbox[(move >> 6) & 63];
    frame.computed[WHITE] = frame.computed[BLACK] = 0;
}

// The network's evaluation of board, the position the stack's line has reached.
int nnueEvaluate(NnueStack& stack, const Board& board);

// The accumulators of that position, brought up to date: white's view, then black's.
const int16_t* currentAccumulators(NnueStack& stack, const Board& board);

// Both accumulators of board computed from nothing: acc[0..H) white's view, acc[H..2H) black's.
void refreshAccumulators(const Network& net, const Board& board, int16_t* acc);

// The network's evaluation of board, computed from nothing (no stack; allocates).
int nnueEvaluateFresh(const Network& net, const Board& board);
