#pragma once
// Staged move picker: one move at a time, generating each class of moves only when it is needed.
#include "board/move.h"

struct OrderingTables;

// The stage always names what the next call does first, so right after a call it tells where the
// returned move came from (1 table move, 2 good noisy, 4 killer 1, 5 killer 2, 6 counter move,
// 7 quiet, 8 bad noisy).
enum : int {
    STAGE_TABLE = 0,
    STAGE_GENERATE_NOISY = 1,
    STAGE_GOOD_NOISY = 2,
    STAGE_KILLER_1 = 3,
    STAGE_KILLER_2 = 4,
    STAGE_COUNTER_MOVE = 5,
    STAGE_GENERATE_QUIET = 6,
    STAGE_QUIET = 7,
    STAGE_BAD_NOISY = 8,
    STAGE_DONE = 9,
};

struct MovePicker {
    int stage;
    int split;      // noisy moves generated; the quiet moves follow them in moves
    int noisySize;  // noisy moves left, in moves[0 .. noisySize - 1]
    int quietSize;  // quiet moves left, in moves[split .. split + quietSize - 1]
    int height;
    Move tableMove, killer1, killer2, counter;
    Move moves[MAX_MOVES];
    int values[MAX_MOVES];
    // Whose tables score the quiet moves, at which position, after which previous move.
    const OrderingTables* tables;
    const Board* board;
    Move previous;
};

// board is the node's position and previous the move that led to it (NO_MOVE at the root,
// NULL_MOVE after a null move); both stay as they are while the picker is used.
void initializeMovePicker(MovePicker& picker, const OrderingTables& tables, const Board& board, Move previous,
                          Move tableMove, int height);

// The next pseudo-legal move, or NO_MOVE when none is left. With skipQuiets set the killer,
// counter and quiet stages are passed over.
Move selectNextMove(MovePicker& picker, const Board& board, int skipQuiets);

void evaluateNoisyMoves(MovePicker& picker);
void evaluateQuietMoves(MovePicker& picker);

// Index in [start, end) of the highest value; the lowest index among equals.
int getBestMoveIndex(const MovePicker& picker, int start, int end);

// A capture, an en-passant capture or a promotion, judged before the move is made. A Chess960
// castle may land its king on its own rook (or stay put): that takes nothing.
inline bool moveIsTactical(const Board& board, Move move) {
    return (board.mailbox[moveTo(move)] != EMPTY && moveType(move) != CASTLE_MOVE) || (move & ENPASS_MOVE);
}
