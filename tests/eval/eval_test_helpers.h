#pragma once
// Shared set-up for the evaluation tests: boards from FEN, a heap cache, the attack picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "eval/eval_info.h"
#include "eval/pawnking.h"
#include "eval/score.h"
#include "helpers.h"

// Value-initialised, so it starts empty like a fresh thread's table.
inline std::unique_ptr<PawnKingTable> newPawnKingTable() { return std::make_unique<PawnKingTable>(); }

// Runs the evaluation's steps up to and including the piece terms, as a cache miss.
inline EvalInfo infoAfterPieces(const Board& board) {
    EvalInfo ei;
    initializeEvalInfo(ei, board);
    ei.pkeval[WHITE] = evaluatePawns(ei, board, WHITE);
    ei.pkeval[BLACK] = evaluatePawns(ei, board, BLACK);
    evaluatePieces(ei, board);
    return ei;
}

struct Halves {
    int mg, eg;
    bool operator==(const Halves&) const = default;
};
inline Halves halves(int score) { return {ScoreMG(score), ScoreEG(score)}; }
inline std::ostream& operator<<(std::ostream& os, const Halves& h) {
    return os << "(" << h.mg << ", " << h.eg << ")";
}
