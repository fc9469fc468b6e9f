#pragma once
// What the rest of the engine sees of the endgame tables.
#include <cstdio>

#include "board/move.h"

extern int TB_LARGEST;  // most pieces (kings included) of any loaded table; 0 without tables

// SyzygyProbeLimit: no table with more pieces than this is probed, in the tree or at the root.
extern int TB_PROBE_LIMIT;

// Syzygy50MoveRule: when false, wins and losses the fifty-move rule would turn into draws (cursed
// wins, blessed losses) count as wins and losses, at the root and in the search.
extern bool TB_FIFTY_MOVE_RULE;

// SyzygyPath: releases what was loaded and, unless the path is empty or "<empty>", registers
// the tables found under it and writes "info string found %d tablebases".
void tb_init_impl(const char* path);

// Win/draw/loss (-2..2) of a position without castling rights, for the side to move; without
// the fifty-move rule never -1 or 1. *success is 0 when no table answers.
int tablebasesProbeWDL(const Board& board, int* success);

// The root answer: when the tables cover the position, writes its info line to out, stores the
// move and returns true; otherwise returns false and the normal search runs.
bool tablebasesProbeDTZ(const Board& board, Move* move, FILE* out);

// The root's legal moves ranked by the tables, best first: wins (quickest to zero first), draws,
// then losses (longest resistance first), each with the score its info line shows. Returns how
// many, or 0 when the tables do not cover the root.
int tablebasesRankRoot(const Board& board, Move* moves, int* scores);

// The info line of one root move answered by the tables; multipv 0 prints no multipv field.
void uciReportTBRootLine(FILE* out, Move move, int score, int multipv);
