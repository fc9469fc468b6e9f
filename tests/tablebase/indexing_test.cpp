/*
 * Pins the numbers that turn a tablebase position into a table index, from the lookup tables up to
 * whole encodings. The first two tests read tables without calling init_index_tables; the other
 * two call it first. The last one follows the encoding path: set_group_lengths splits the pieces
 * into groups, a factor function gives each group its multiplier and returns the index count, and
 * the encoders combine both with the squares.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.h"
#include "tablebase/indexing.h"

namespace {

TEST(TablebaseIndexing, KingPairIndex) {
    EXPECT_EQ(KK_idx[0][sq("d1")], 0);    // b1 with d1
    EXPECT_EQ(KK_idx[6][sq("c1")], 339);  // a1 with c1
    EXPECT_EQ(KK_idx[6][sq("c3")], 441);  // a1 with c3
    // With the first king on the a1-h8 diagonal, a3 and b5 lie above it and their reflections
    // below stand in for them. The other four squares coincide with a1 or touch it.
    for (const char* s : {"a1", "b1", "a2", "b2", "a3", "b5"}) EXPECT_EQ(KK_idx[6][sq(s)], -1) << s;
    // one running count over every admissible pair
    int top = -1, used = 0;
    for (const auto& row : KK_idx)
        for (int v : row) {
            top = std::max(top, v);
            used += v >= 0;
        }
    EXPECT_EQ(top, 461);
    EXPECT_EQ(used, 462);
    EXPECT_EQ(pivfac[2], 462);
}

TEST(TablebaseIndexing, SquareTables) {
    // The triangle folds all eight symmetries, so a2 shares 0 with b1, while flap and ptwist fold
    // or pair files only: a2 has 47 and h2 has 46.
    const struct {
        const char* square;
        int triangle, ptwist, flap;
    } cases[] = {
        {"b1", 0, 0, 0},  {"c1", 1, 0, 0},  {"d1", 2, 0, 0},   {"c2", 3, 35 - 12, 12}, {"d2", 4, 11, 18},
        {"d3", 5, 9, 19}, {"a1", 6, 0, 0},  {"b2", 7, 35, 6},  {"c3", 8, 21, 13},      {"d4", 9, 7, 20},
        {"a2", 0, 47, 0}, {"h2", 0, 46, 0}, {"e2", 4, 10, 18}, {"d7", 4, 1, 23},       {"e7", 4, 0, 23},
        {"a7", 0, 37, 5}, {"h8", 6, 0, 0},  {"e5", 9, 4, 21},  {"g1", 0, 0, 0},        {"b8", 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(triangle[sq(c.square)], c.triangle) << c.square;
        EXPECT_EQ(ptwist[sq(c.square)], c.ptwist) << c.square;
        EXPECT_EQ(flap[sq(c.square)], c.flap) << c.square;
    }
    EXPECT_EQ(lower[sq("b1")], 0);
    EXPECT_EQ(lower[sq("h1")], 6);
    EXPECT_EQ(lower[sq("c2")], 7);
    EXPECT_EQ(lower[sq("h7")], 27);
    // Squares above the diagonal take their reflection's number; the diagonal itself follows from
    // 28, so e5 gets 28 + 4 = 32.
    EXPECT_EQ(lower[sq("a8")], lower[sq("h1")]);
    EXPECT_EQ(lower[sq("e5")], 32);
    EXPECT_EQ(diag[sq("h1")], 8);
    EXPECT_EQ(diag[sq("a8")], 15);
    EXPECT_EQ(diag[sq("e4")], 11);
    EXPECT_EQ(diag[sq("d4")], 3);
    // Zero also stands for squares on neither long diagonal, so it does not identify a1.
    EXPECT_EQ(diag[sq("b1")], 0);
}

TEST(TablebaseIndexing, ComputedTables) {
    init_index_tables();
    for (int n = 0; n < 64; n++) EXPECT_EQ(binomial[0][n], n);
    // The first index is one less than the number of pieces chosen: this is C(5, 2), and the entry
    // below is C(2, 3).
    EXPECT_EQ(binomial[1][5], 10);
    EXPECT_EQ(binomial[2][2], 0);
    EXPECT_EQ(binomial[4][63], 7028847);
    for (int g = 0; g < 4; g++) EXPECT_EQ(pfactor[0][g], 6);
    EXPECT_EQ(pfactor[1][0], 252);
    EXPECT_EQ(pfactor[1][1], 180);
    EXPECT_EQ(pfactor[1][2], 108);
    // Sums ptwist over the leading pawn's six squares on file d: 11 + 9 + 7 + 5 + 3 + 1.
    EXPECT_EQ(pfactor[1][3], 36);
    for (int j = 0; j < 24; j++) EXPECT_EQ(pawnidx[0][j], j % 6);
}

TEST(TablebaseIndexing, FactorsAndIndices) {
    init_index_tables();
    // K + piece v K: three single pieces, nothing else
    const uint8_t order[3] = {6, 5, 14};
    uint8_t group_len[TB_MAX_MEN];
    int32_t factors[TB_MAX_MEN];
    set_group_lengths(group_len, order, 3, 0, nullptr);
    EXPECT_EQ(group_len[0], 3);
    EXPECT_EQ(calc_piece_factors(factors, 3, 0, group_len, 0), 31332u);
    EXPECT_EQ(factors[0], 1);
    EXPECT_EQ(calc_piece_factors(factors, 3, 1, group_len, 0), 0u) << "an order past the groups";

    // two equal pieces behind the kings: 462 king pairs times C(62, 2)
    const uint8_t pairOrder[4] = {6, 14, 4, 4};
    set_group_lengths(group_len, pairOrder, 4, 2, nullptr);
    EXPECT_EQ(group_len[0], 2);
    EXPECT_EQ(group_len[2], 2);
    EXPECT_EQ(calc_piece_factors(factors, 4, 1, group_len, 2), 462u * 1891u);
    EXPECT_EQ(factors[2], 1);
    // Order 1 makes the equal pair the low digit, so the king group steps by all 62 * 61 / 2 pair
    // placements.
    EXPECT_EQ(factors[0], 1891);

    // every square placement of three pieces maps inside the sub-table, mirrors alike
    set_group_lengths(group_len, order, 3, 0, nullptr);
    calc_piece_factors(factors, 3, 0, group_len, 0);
    for (int a = 0; a < 64; a += 3)
        for (int b = 0; b < 64; b += 5)
            for (int c = 0; c < 64; c += 7) {
                if (a == b || a == c || b == c) continue;
                int p[3] = {a, b, c};
                // XOR with 7 mirrors the file and with 56 the rank.
                int m[3] = {a ^ 7, b ^ 7, c ^ 7};
                int r[3] = {a ^ 56, b ^ 56, c ^ 56};
                const uint64_t idx = encode_piece(3, 0, group_len, p, factors);
                EXPECT_LT(idx, 31332u);
                EXPECT_EQ(encode_piece(3, 0, group_len, m, factors), idx);
                EXPECT_EQ(encode_piece(3, 0, group_len, r, factors), idx);
            }

    // one leading pawn on slice 0: its part of the index is flap, a2..a7 = 0..5
    const uint8_t pawns[2] = {1, 0};
    const uint8_t pawnOrder[3] = {1, 6, 14};
    set_group_lengths(group_len, pawnOrder, 3, 0, pawns);
    EXPECT_EQ(group_len[0], 1);
    const uint64_t n = calc_factors_pawn(factors, 3, 0, 15, group_len, 0);
    // Six pawn squares, then 63 and 62 free squares for the kings, counted without excluding
    // adjacent ones.
    EXPECT_EQ(n, 6u * 63u * 62u);
    for (int rank = 1; rank <= 6; rank++) {
        int p[3] = {8 * rank, sq("h8"), sq("g8")};
        EXPECT_EQ(leading_pawn_file(pawns, p), 0);
        // order 0: the pawn's part is the lowest digit, below the factor of the next group
        EXPECT_EQ(factors[1], 6);
        EXPECT_EQ(encode_pawn(pawns, 3, group_len, p, factors) % 6, static_cast<uint64_t>(rank - 1));
    }
    // the pawn nearest an edge leads; h-file pawns fold onto slice 0
    const uint8_t two[2] = {2, 0};
    int q[2] = {sq("d2"), sq("h5")};
    EXPECT_EQ(leading_pawn_file(two, q), 0);
    // The call reorders q in place, so the leader is in front only afterwards.
    EXPECT_EQ(q[0], sq("h5"));
}

}  // namespace
