#pragma once
// The ranks, files and diagonals through each square, as fixed data: cheap first tests before
// a slider lookup ("could anything on a line through this square reach it at all?").
#include "board/types.h"

struct LineTable {
    Bitboard diagonal[64];  // both diagonals through the square, the square excluded
    Bitboard straight[64];  // its rank and file, the square excluded
    Bitboard any[64];       // the union of the two
};

inline constexpr LineTable Lines = [] {
    LineTable table{};
    for (int sq = 0; sq < 64; sq++) {
        for (int other = 0; other < 64; other++) {
            const int dr = rankOf(other) - rankOf(sq), df = fileOf(other) - fileOf(sq);
            if (other == sq) continue;
            if (dr == df || dr == -df) table.diagonal[sq] |= 1ull << other;
            if (dr == 0 || df == 0) table.straight[sq] |= 1ull << other;
        }
        table.any[sq] = table.diagonal[sq] | table.straight[sq];
    }
    return table;
}();
