#pragma once
// The engine's own opening book: the book the BookFile option opened, how OwnBook and
// BookBestMove use it, and the "go" it answers without a search.
#include <cstdio>
#include <string_view>

#include "book/book_choice.h"
#include "book/book_file.h"
#include "search/thread.h"

struct LoopState;

struct OwnBook {
    Book book;
    SplitMix random;  // the weighted draw; seeded afresh every run
    bool enabled;     // OwnBook
    bool heaviest;    // BookBestMove
};

// No book, both options off, the draw seeded from the clock and the system's entropy.
void initOwnBook(OwnBook& own);

// BookFile: "<empty>" (or nothing) closes the book; a path opens it and says how many entries it
// holds. A book that is refused is not used: one line says why, the book before it stays and
// false is returned.
bool useBookFile(OwnBook& own, std::string_view value, FILE* out);

// Answers a "go" line (its limits, parsed once by the command loop) from the book when OwnBook is on, the go is not an
// analysis (infinite, ponder, searchmoves, mate, nodes), the game is not Chess960 and the book has a legal move for the
// position: one info line and "bestmove" (with the book's reply as the ponder move when Ponder is
// on). False when it did not answer and the position is to be searched.
bool answerGoFromBook(LoopState& state, const Limits& limits, bool unmatched);
