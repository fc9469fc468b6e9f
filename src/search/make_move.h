#pragma once
// Making and unmaking moves on a search's board: the board's own move and, when the search
// evaluates with the network, a frame of the thread's accumulator stack pushed and popped around it.
#include "board/attack_queries.h"
#include "board/move.h"
#include "search/thread.h"

inline void makeSearchMove(Thread& thread, Move move, Undo& undo) {
    if (thread.nnue.network)
        applyMove(thread.board, move, undo, pushNnueFrame(thread.nnue));
    else
        applyMove(thread.board, move, undo);
}

inline void unmakeSearchMove(Thread& thread, Move move, const Undo& undo) {
    revertMove(thread.board, move, undo);
    if (thread.nnue.network) popNnueFrame(thread.nnue);
}

// Makes a pseudo-legal move when it leaves the mover's king safe and returns true; otherwise
// leaves the board as it was and returns false.
inline bool makeLegalSearchMove(Thread& thread, Move move, Undo& undo) {
    makeSearchMove(thread, move, undo);
    if (isNotInCheck(thread.board, !thread.board.sideToMove)) return true;
    unmakeSearchMove(thread, move, undo);
    return false;
}

inline void makeSearchNullMove(Thread& thread, Undo& undo) {
    if (thread.nnue.network) pushNnueNullFrame(thread.nnue);
    applyNullMove(thread.board, undo);
}

inline void unmakeSearchNullMove(Thread& thread, const Undo& undo) {
    revertNullMove(thread.board, undo);
    if (thread.nnue.network) popNnueFrame(thread.nnue);
}
