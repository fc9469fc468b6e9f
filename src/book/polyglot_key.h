#pragma once
// The key a Polyglot book files a position under, computed from the board when a book is asked.
#include <cstdint>

#include "board/board.h"

// The format's own key: its numbers for every piece on its square, the castling rights, the
// en-passant file (only when a pawn of the side to move stands ready to take there) and white to
// move. It has nothing to do with the board's own key.
uint64_t polyglotKey(const Board& board);
