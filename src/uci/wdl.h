#pragma once
// Win, draw and loss figures for a score, as UCI_ShowWDL reports them: per mille from the side
// to move, from a model fitted to Velloric's own games.
#include "board/board.h"

struct WdlFigures {
    int win, draw, loss;  // per mille, summing to 1000
};

// Material as the model counts it: pawns 1, knights and bishops 3, rooks 5, queens 9, both sides.
int wdlMaterial(const Board& board);

// Each evaluation has a model of its own: the network's centipawns are not the hand-made ones.
enum class WdlModel { HandMade, Network };

// The figures of a search score (centipawns, or in the mate or tablebase range) with this much
// material on the board, by the model of the evaluation that scored it. Mates and tablebase wins
// and losses are certain; centipawn scores go through the model, the win figure rising and the
// loss figure falling with the score.
WdlFigures wdlFromScore(int score, int material, WdlModel model = WdlModel::HandMade);

// A result the tablebases decided at the root: a positive score wins, a negative one loses and
// 0 (a draw, or a win or loss the fifty-move rule turns into one) draws, whatever the material.
WdlFigures wdlFromTablebase(int score);
