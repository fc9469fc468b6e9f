#pragma once
// What the rest of the engine sees of the endgame tables.
#include "board/move.h"

struct TBRegistry;
extern TBRegistry TB_REGISTRY;  // the engine's tables; one day its engine record's

extern int TB_LARGEST;  // most pieces (kings included) of any loaded table; 0 without tables

// SyzygyPath: releases what was loaded and, unless the path is empty or "<empty>", registers
// the tables found under it and returns how many; -1 for a path that names none to look for.
int tb_init_impl(const char* path);

// Where the tables' lines for the user ("info string ...", line end included) go; standard output
// until the engine routes them through its protocol writer.
void tablebasesSendMessagesTo(void (*sink)(const char* line));

// Win/draw/loss (-2..2) of a position without castling rights, for the side to move.
// *success is 0 when no table answers.
int tablebasesProbeWDL(const Board& board, int* success);

// The root answer: when the tables cover the position, stores the move and the centipawn score
// its report shows and returns true; otherwise returns false and the normal search runs. Without
// the fifty-move rule (Syzygy50MoveRule false) a cursed win scores as a win and a blessed loss as
// a loss instead of 0; the move is the same.
bool tablebasesProbeDTZ(const Board& board, Move* move, int* score, bool fiftyMoveRule);

// The root's legal moves ranked by the tables, best first: wins (quickest to zero first), draws,
// then losses (longest resistance first), each with the score its info line shows. Returns how
// many, or 0 when the tables do not cover the root.
int tablebasesRankRoot(const Board& board, Move* moves, int* scores, bool fiftyMoveRule);
