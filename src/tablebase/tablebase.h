#pragma once
// What the rest of the engine sees of the endgame tables: a registry (the engine record's, or a
// program's own) and the probes that read it, which take a Board and answer with engine moves.
#include "board/move.h"

struct TBRegistry;

// SyzygyPath: releases what registry had loaded and, unless the path is empty or "<empty>",
// registers the tables found under it and returns how many; -1 for a path that names none to
// look for. No probe of the registry may run meanwhile.
int tb_init_impl(TBRegistry& registry, const char* path);

// Most pieces (kings included) of any table of registry (its TB_LARGEST); 0 for none or no
// registry.
int tablebasesLargest(const TBRegistry* registry);

// Win/draw/loss (-2..2) of a position without castling rights, for the side to move.
// *success is 0 when no table answers. Any number of threads may probe one registry at once.
int tablebasesProbeWDL(const TBRegistry& registry, const Board& board, int* success);

// The root answer: when the tables cover the position, stores the move and the centipawn score
// its report shows and returns true; otherwise returns false and the normal search runs. Without
// the fifty-move rule (Syzygy50MoveRule false) a cursed win scores as a win and a blessed loss as
// a loss instead of 0; the move is the same. One thread at a time per registry (the DTZ cache).
bool tablebasesProbeDTZ(const TBRegistry& registry, const Board& board, Move* move, int* score, bool fiftyMoveRule);

// The root's legal moves ranked by the tables, best first: wins (quickest to zero first), draws,
// then losses (longest resistance first), each with the score its info line shows. Returns how
// many, or 0 when the tables do not cover the root. One thread at a time, as for the DTZ probe.
int tablebasesRankRoot(const TBRegistry& registry, const Board& board, Move* moves, int* scores, bool fiftyMoveRule);
