#pragma once
// The first layer kept up to date along the search's line: for each position of the line from the
// root, each side's accumulator (bias plus the rows of that side's active features). The search
// pushes a frame before it makes a move, and the move fills the frame's record of what it changed
// (applyMove's BoardChange); it pops the frame when it unmakes the move. The accumulators are
// brought up to date only when a position is evaluated, from the nearest one already computed, so
// the positions that are never evaluated cost nothing.
#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "eval/nnue/network.h"

// Room for every position a search reaches: the root, MAX_PLY plies of moves and null moves, and
// the legality test's move below the deepest node.
constexpr int NNUE_FRAMES = MAX_PLY + 8;

// A position of the line: what the move that led to it changed.
struct NnueFrame {
    BoardChange change;
    uint8_t computed[2];  // white's and black's accumulator of this position are up to date
};

struct NnueStack {
    const Network* network;  // null when the search evaluates without the network
    int16_t* accumulators;   // [NNUE_FRAMES][2][hidden], white's view first
    int hidden;              // the width the buffer was made for
    int top;                 // the frame of the position the line has reached; 0 is the root
    NnueFrame frames[NNUE_FRAMES];
};

// Readies the stack to follow a search from board with network, board being its root; with no
// network the stack is left unused (network null). Allocates when the network's width is new to
// the stack.
void startNnueStack(NnueStack& stack, const Network* network, const Board& board);
void releaseNnueStack(NnueStack& stack);

// The frame of the position a move is about to lead to: the move fills the record returned.
inline BoardChange& pushNnueFrame(NnueStack& stack) {
    NnueFrame& frame = stack.frames[++stack.top];
    frame.computed[WHITE] = frame.computed[BLACK] = 0;
    return frame.change;
}
// The same for a null move, which changes no piece.
inline void pushNnueNullFrame(NnueStack& stack) {
    BoardChange& change = pushNnueFrame(stack);
    change.removedCount = change.addedCount = 0;
}
// Back to the position before the last move: when it is unmade.
inline void popNnueFrame(NnueStack& stack) { stack.top--; }

// The network's evaluation of board, the position the stack's line has reached.
int nnueEvaluate(NnueStack& stack, const Board& board);

// The accumulators of that position, brought up to date: white's view, then black's.
const int16_t* currentAccumulators(NnueStack& stack, const Board& board);

// Both accumulators of board computed from nothing: acc[0..H) white's view, acc[H..2H) black's.
void refreshAccumulators(const Network& net, const Board& board, int16_t* acc);

// The network's evaluation of board, computed from nothing (no stack; allocates).
int nnueEvaluateFresh(const Network& net, const Board& board);
