#pragma once
// Maps the squares of a table's pieces to the index of their value within a sub-table.
#include <array>
#include <cstdint>

constexpr int TB_MAX_MEN = 6;

extern int32_t binomial[5][64];  // binomial[k][n] = C(n, k + 1)
extern int32_t pawnidx[5][24];
extern int32_t pfactor[5][4];

extern const std::array<int8_t, 64> offdiag;
extern const std::array<uint8_t, 64> flipdiag;
extern const std::array<uint8_t, 64> diag;
extern const std::array<uint8_t, 64> lower;
extern const std::array<uint8_t, 64> triangle;
extern const std::array<uint8_t, 64> flap;
extern const std::array<uint8_t, 64> ptwist;
extern const std::array<uint8_t, 8> file_to_file;
extern const std::array<int32_t, 3> pivfac;
extern const std::array<std::array<int16_t, 64>, 10> KK_idx;

void init_index_tables();

// C(n, k) in 32-bit arithmetic, exact for every group a six-piece table has.
int32_t tb_choose(int n, int k);

// Groups of equal pieces that the index treats together. pawn_counts is null for a pawnless table,
// whose leading group is three single pieces (encoding 0) or the two kings (encoding 2).
void set_group_lengths(uint8_t* group_len, const uint8_t* piece_order, int piece_count, int encoding,
                       const uint8_t* pawn_counts);

// Both fill factors and return the sub-table size N, or 0 when the order values cannot all be
// placed (only a damaged header does that).
uint64_t calc_piece_factors(int32_t* factors, int piece_count, int order, const uint8_t* group_len, int encoding);
uint64_t calc_factors_pawn(int32_t* factors, int piece_count, int order, int order2, const uint8_t* group_len,
                           int slice);

// The squares are in piece order and are changed in place.
uint64_t encode_piece(int piece_count, int encoding, const uint8_t* group_len, int* squares, const int32_t* factors);
uint64_t encode_pawn(const uint8_t* pawn_counts, int piece_count, const uint8_t* group_len, int* squares,
                     const int32_t* factors);

// Moves the leading pawn (nearest an edge file, lowest rank first) to position 0; returns its slice.
int leading_pawn_file(const uint8_t* pawn_counts, int* squares);
