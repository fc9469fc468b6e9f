#pragma once
// Is a square attacked, and can a remembered move be played here?
#include "board/move.h"

int squareIsAttacked(const Board& board, int colour, int sq);
int moveIsPsuedoLegal(const Board& board, Move move);
