#pragma once
// The principal-variation alpha-beta search and its repetition test.
#include "eval/evaluate.h"
#include "search/selective.h"
#include "search/thread.h"

// Fail-soft score of the position of thread.board from the side to move's point of view;
// pv receives the principal variation below the node.
int search(Thread& thread, PVariation& pv, int alpha, int beta, int depth, int height);

// The singular-extension test, entered with ttMove made (with undo) at height: whether every
// other move scores at most ttValue - 2 * depth in a reduced search. Leaves ttMove made again,
// unless the search was abandoned (thread.abandoned), when it returns at once.
bool moveIsSingular(Thread& thread, Move ttMove, int ttValue, int depth, int height, Undo& undo);

// Repetition since the last irreversible move: once after the root, or twice at or before it.
bool boardIsDrawn(const Board& board, int height);

// The fifty-move rule: a hundred reversible plies in a row draw, unless the last one mated.
bool boardIsDrawnByFiftyMoves(Board& board);
