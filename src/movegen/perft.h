/*
 * Declares a function returning a 64-bit result from a board and depth.
 */
#pragma once
#include "board/board.h"

uint64_t perft(Board& board, int depth);
