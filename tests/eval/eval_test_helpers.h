#pragma once
// Shared set-up for the evaluation tests: boards from FEN and their colour-flipped mirrors, a heap
// cache, the attack picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/score.h"
#include "eval/eval_info.h"
#include "eval/pawnking.h"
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
inline std::ostream& operator<<(std::ostream& os, const Halves& h) { return os << "(" << h.mg << ", " << h.eg << ")"; }

// Mirrors the board vertically and swaps the colours of everything: pieces, side to move,
// castling rights and the en-passant square.
inline std::string flippedFEN(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, enPassant, rest;
    in >> placement >> side >> castling >> enPassant;
    std::getline(in, rest);

    std::vector<std::string> ranks;
    std::stringstream rows(placement);
    for (std::string row; std::getline(rows, row, '/');) ranks.push_back(row);
    std::reverse(ranks.begin(), ranks.end());
    std::string flipped;
    for (size_t i = 0; i < ranks.size(); i++) {
        if (i) flipped += '/';
        for (char c : ranks[i])
            flipped += std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                   : static_cast<char>(std::toupper(c));
    }

    std::string rights;
    for (char right : std::string("KQkq")) {
        const char mirror = std::isupper(static_cast<unsigned char>(right)) ? static_cast<char>(std::tolower(right))
                                                                            : static_cast<char>(std::toupper(right));
        if (castling.find(mirror) != std::string::npos) rights += right;
    }
    if (rights.empty()) rights.push_back('-');

    if (enPassant != "-") enPassant[1] = static_cast<char>('1' + '8' - enPassant[1]);
    std::ostringstream out;
    out << flipped << (side == "w" ? " b " : " w ") << rights << ' ' << enPassant << rest;
    return out.str();
}
