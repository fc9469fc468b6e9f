/*
 * Numbers the placements of a material so that a position becomes an index into a sub-table. Fixed
 * square tables fold the board by its symmetries; init_index_tables fills the counting tables and
 * has to run before pawn factors are calculated or positions encoded. set_group_lengths splits the
 * pieces into groups, the factor functions give each group a multiplier and return the index
 * count, and the encoders add up group number times factor. For pawns, leading_pawn_file comes
 * first, as it picks the slice whose factors encode_pawn needs. The encoders change the caller's
 * squares in place.
 */
#include "tablebase/indexing.h"

int32_t binomial[5][64];
int32_t pawnidx[5][24];
int32_t pfactor[5][4];

namespace {

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int min_edge(int file) { return file < 7 - file ? file : 7 - file; }

constexpr std::array<int8_t, 64> make_offdiag() {
    std::array<int8_t, 64> t{};
    for (int sq = 0; sq < 64; sq++) t[sq] = rank_of(sq) == file_of(sq) ? 0 : rank_of(sq) > file_of(sq) ? 1 : -1;
    return t;
}

constexpr std::array<uint8_t, 64> make_flipdiag() {
    std::array<uint8_t, 64> t{};
    for (int sq = 0; sq < 64; sq++) t[sq] = static_cast<uint8_t>(8 * file_of(sq) + rank_of(sq));
    return t;
}

constexpr std::array<uint8_t, 64> make_diag() {
    std::array<uint8_t, 64> t{};
    for (int sq = 0; sq < 64; sq++) {
        if (rank_of(sq) == file_of(sq))
            t[sq] = static_cast<uint8_t>(rank_of(sq));
        else if (rank_of(sq) + file_of(sq) == 7)
            t[sq] = static_cast<uint8_t>(8 + rank_of(sq));
    }
    return t;
}

constexpr std::array<uint8_t, 64> make_lower() {
    std::array<uint8_t, 64> t{};
    int next = 0;
    for (int sq = 0; sq < 64; sq++)
        if (rank_of(sq) < file_of(sq)) t[sq] = static_cast<uint8_t>(next++);
    // The 28 squares below the diagonal already have 0 to 27. The diagonal takes 28 to 35, and a
    // square above it copies its mirror image, so a2 gets the 0 of b1.
    for (int sq = 0; sq < 64; sq++) {
        if (rank_of(sq) == file_of(sq))
            t[sq] = static_cast<uint8_t>(28 + rank_of(sq));
        else if (rank_of(sq) > file_of(sq))
            t[sq] = t[8 * file_of(sq) + rank_of(sq)];
    }
    return t;
}

constexpr std::array<uint8_t, 64> make_triangle() {
    // numbers of the folded squares a1-d1-d4 triangle
    constexpr int order[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    std::array<uint8_t, 64> t{};
    for (int sq = 0; sq < 64; sq++) {
        int f = file_of(sq), r = rank_of(sq);
        // Three folds map 64 squares onto 10. h7 goes to a2 by file and rank, then across the
        // diagonal to b1, which has number 0.
        if (f > 3) f = 7 - f;
        if (r > 3) r = 7 - r;
        if (r > f) {
            int x = r;
            r = f;
            f = x;
        }
        const int folded = 8 * r + f;
        for (int n = 0; n < 10; n++)
            if (order[n] == folded) t[sq] = static_cast<uint8_t>(n);
    }
    return t;
}

constexpr std::array<uint8_t, 64> make_flap() {
    std::array<uint8_t, 64> t{};
    for (int sq = 0; sq < 64; sq++)
        if (rank_of(sq) >= 1 && rank_of(sq) <= 6)
            t[sq] = static_cast<uint8_t>(6 * min_edge(file_of(sq)) + rank_of(sq) - 1);
    return t;
}

constexpr std::array<uint8_t, 64> make_ptwist() {
    std::array<uint8_t, 64> t{};
    // Gives the 48 pawn squares distinct numbers: a2 47, h2 46, a3 45, down to e7 0. Of two
    // mirrored squares the left one is higher, so a leading pawn moved to files a to d outranks a
    // pawn on its mirror square.
    for (int sq = 0; sq < 64; sq++)
        if (rank_of(sq) >= 1 && rank_of(sq) <= 6)
            t[sq] = static_cast<uint8_t>(47 - 12 * min_edge(file_of(sq)) - 2 * (rank_of(sq) - 1) -
                                         (file_of(sq) > 3 ? 1 : 0));
    return t;
}

constexpr bool near_or_same(int a, int b) {
    int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

constexpr std::array<std::array<int16_t, 64>, 10> make_kk_idx() {
    constexpr int first[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    std::array<std::array<int16_t, 64>, 10> t{};
    for (auto& row : t)
        for (auto& v : row) v = -1;
    // Numbers run through three stages: first square off the diagonal, then on it with the second
    // below, then both on it. They yield 339 + 102 + 21 = 462 numbers, the last entry of pivfac.
    // Other pairs, such as adjacent squares, keep -1.
    int16_t next = 0;
    for (int tr = 0; tr < 6; tr++)
        for (int s = 0; s < 64; s++)
            if (!near_or_same(first[tr], s)) t[tr][s] = next++;
    for (int tr = 6; tr < 10; tr++)
        for (int s = 0; s < 64; s++)
            if (!near_or_same(first[tr], s) && rank_of(s) < file_of(s)) t[tr][s] = next++;
    for (int tr = 6; tr < 10; tr++)
        for (int s = 0; s < 64; s++)
            if (!near_or_same(first[tr], s) && rank_of(s) == file_of(s)) t[tr][s] = next++;
    return t;
}

inline void swap_squares(int& a, int& b) {
    int x = a;
    a = b;
    b = x;
}

// Sorts a few squares ascending in place.
inline void sort_squares(int* p, int n) {
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && p[j - 1] > p[j]; j--) swap_squares(p[j - 1], p[j]);
}

// Index contribution of the group of t pieces at position i, whose squares skip the ones below.
inline uint64_t encode_group(const int* p, int i, int t, int offset) {
    // The group must be sorted ascending. With square 3 taken by an earlier piece, squares 5 and 9
    // close up to 4 and 8 and give C(4,1) + C(8,2) = 4 + 28 = 32.
    uint64_t s = 0;
    for (int m = i; m < i + t; m++) {
        int below = 0;
        for (int l = 0; l < i; l++) below += p[m] > p[l];
        s += static_cast<uint64_t>(binomial[m - i][p[m] - below - offset]);
    }
    return s;
}

}  // namespace

const std::array<int8_t, 64> offdiag = make_offdiag();
const std::array<uint8_t, 64> flipdiag = make_flipdiag();
const std::array<uint8_t, 64> diag = make_diag();
const std::array<uint8_t, 64> lower = make_lower();
const std::array<uint8_t, 64> triangle = make_triangle();
const std::array<uint8_t, 64> flap = make_flap();
const std::array<uint8_t, 64> ptwist = make_ptwist();
const std::array<uint8_t, 8> file_to_file = {0, 1, 2, 3, 3, 2, 1, 0};
const std::array<int32_t, 3> pivfac = {31332, 28056, 462};
const std::array<std::array<int16_t, 64>, 10> KK_idx = make_kk_idx();

int32_t tb_choose(int n, int k) {
    int32_t f = 1, l = 1;
    // Dividing once at the end keeps the result exact. For n 64 and k 5 the product is 914941440,
    // which fits in 32 bits; a sixth factor would not.
    for (int i = 0; i < k; i++) {
        f *= n - i;
        l *= i + 1;
    }
    return f / l;
}

void init_index_tables() {
    for (int k = 0; k < 5; k++)
        for (int n = 0; n < 64; n++) binomial[k][n] = n < k + 1 ? 0 : tb_choose(n, k + 1);
    for (int k = 0; k < 5; k++)
        for (int g = 0; g < 4; g++) {
            // k counts the leading pawns besides the first. Each square of file g reserves a
            // number for every way to put those k on squares of lower ptwist: for k 1, a2 starts
            // at 0 and a3 at 47. pfactor keeps the file's total.
            int32_t s = 0;
            for (int j = 6 * g; j < 6 * g + 6; j++) {
                pawnidx[k][j] = s;
                const int q = 8 * ((j % 6) + 1) + g;
                s += k == 0 ? 1 : binomial[k - 1][ptwist[q]];
            }
            pfactor[k][g] = s;
        }
}

void set_group_lengths(uint8_t* group_len, const uint8_t* piece_order, int piece_count, int encoding,
                       const uint8_t* pawn_counts) {
    // A length stands at the first index of its group and the other entries stay 0. With encoding
    // 2, pieces A B C C D give 2 0 2 0 1.
    for (int i = 0; i < piece_count; i++) group_len[i] = 0;
    int i;
    if (pawn_counts) {
        group_len[0] = pawn_counts[0];
        i = pawn_counts[0];
        if (pawn_counts[1] > 0) {
            group_len[i] = pawn_counts[1];
            i += pawn_counts[1];
        }
    } else {
        i = encoding == 0 ? 3 : 2;
        group_len[0] = static_cast<uint8_t>(i);
    }
    while (i < piece_count) {
        int j = i + 1;
        while (j < piece_count && piece_order[j] == piece_order[i]) j++;
        group_len[i] = static_cast<uint8_t>(j - i);
        i = j;
    }
}

uint64_t calc_piece_factors(int32_t* factors, int piece_count, int order, const uint8_t* group_len, int encoding) {
    int i = group_len[0];
    int free = 64 - group_len[0];
    uint64_t f = 1;
    bool placed = false;
    // A factor is the product of the counts of all earlier steps; order is the step of the leading
    // group. For encoding 2, groups 2, 2, 1 and order 1, the pair gets 1, the leaders C(62,2) =
    // 1891 and the last piece 1891 * 462 = 873642. An order beyond the last step is not placed and
    // yields 0.
    for (int k = 0; i < piece_count || k == order; k++) {
        if (k == order) {
            factors[0] = static_cast<int32_t>(f);
            f *= static_cast<uint64_t>(pivfac[encoding]);
            placed = true;
        } else {
            if (group_len[i] == 0) return 0;
            factors[i] = static_cast<int32_t>(f);
            f *= static_cast<uint64_t>(tb_choose(free, group_len[i]));
            free -= group_len[i];
            i += group_len[i];
        }
    }
    return placed ? f : 0;
}

uint64_t calc_factors_pawn(int32_t* factors, int piece_count, int order, int order2, const uint8_t* group_len,
                           int slice) {
    const int lead = group_len[0];
    int i = lead;
    // Both pawn groups are taken out of the free squares before any piece is counted, whichever
    // steps they have.
    if (order2 != 15) i += group_len[i];
    int free = 64 - i;
    uint64_t f = 1;
    bool placed = false, placed2 = order2 == 15;
    for (int k = 0; i < piece_count || k == order || k == order2; k++) {
        if (k == order) {
            factors[0] = static_cast<int32_t>(f);
            f *= static_cast<uint64_t>(pfactor[lead - 1][slice]);
            placed = true;
        } else if (k == order2) {
            factors[lead] = static_cast<int32_t>(f);
            f *= static_cast<uint64_t>(tb_choose(48 - lead, group_len[lead]));
            placed2 = true;
        } else {
            if (group_len[i] == 0) return 0;
            factors[i] = static_cast<int32_t>(f);
            f *= static_cast<uint64_t>(tb_choose(free, group_len[i]));
            free -= group_len[i];
            i += group_len[i];
        }
    }
    // If order and order2 are equal, the first branch takes the step and placed2 stays false, so
    // the result is 0.
    return placed && placed2 ? f : 0;
}

uint64_t encode_piece(int piece_count, int encoding, const uint8_t* group_len, int* p, const int32_t* factors) {
    const int n = piece_count;
    if (p[0] & 4)
        for (int i = 0; i < n; i++) p[i] ^= 7;
    if (p[0] & 32)
        for (int i = 0; i < n; i++) p[i] ^= 56;
    // Pieces on the diagonal are unchanged by the diagonal flip, so the first one off it decides,
    // if it belongs to the leading group.
    int i = 0;
    while (i < n && offdiag[p[i]] == 0) i++;
    if (i < (encoding == 0 ? 3 : 2) && offdiag[p[i]] > 0)
        for (int j = 0; j < n; j++) p[j] = flipdiag[p[j]];

    uint64_t idx;
    if (encoding == 0) {
        const int a = p[1] > p[0];
        const int b = (p[2] > p[0]) + (p[2] > p[1]);
        // The four cases fill adjoining ranges: 6 * 63 * 62 = 23436, then 4 * 28 * 62 up to 30380,
        // 4 * 7 * 28 up to 31164 and 4 * 7 * 6 up to 31332, the first entry of pivfac. a and b
        // close the gaps left by earlier pieces.
        if (offdiag[p[0]])
            idx = triangle[p[0]] * 3906 + (p[1] - a) * 62 + (p[2] - b);
        else if (offdiag[p[1]])
            idx = 23436 + diag[p[0]] * 1736 + lower[p[1]] * 62 + p[2] - b;
        else if (offdiag[p[2]])
            idx = 30380 + diag[p[0]] * 196 + (diag[p[1]] - a) * 28 + lower[p[2]];
        else
            idx = 31164 + diag[p[0]] * 42 + (diag[p[1]] - a) * 6 + (diag[p[2]] - b);
        i = 3;
    } else {
        idx = static_cast<uint64_t>(static_cast<int64_t>(KK_idx[triangle[p[0]]][p[1]]));
        i = 2;
    }
    idx *= static_cast<uint64_t>(factors[0]);

    while (i < n) {
        const int t = group_len[i];
        sort_squares(p + i, t);
        idx += encode_group(p, i, t, 0) * static_cast<uint64_t>(factors[i]);
        i += t;
    }
    return idx;
}

int leading_pawn_file(const uint8_t* pawn_counts, int* p) {
    // encode_pawn expects the pawn with the lowest flap in p[0] and does not look for it itself.
    for (int i = 1; i < pawn_counts[0]; i++)
        if (flap[p[0]] > flap[p[i]]) swap_squares(p[0], p[i]);
    return file_to_file[p[0] & 7];
}

uint64_t encode_pawn(const uint8_t* pawn_counts, int piece_count, const uint8_t* group_len, int* p,
                     const int32_t* factors) {
    const int n = piece_count;
    const int k0 = pawn_counts[0], k1 = pawn_counts[1];
    // Only files are mirrored, because turning the ranks round would reverse the pawns' direction.
    if (p[0] & 4)
        for (int i = 0; i < n; i++) p[i] ^= 7;

    // Descending ptwist puts the smallest last, where it meets the first binomial row. With pawns
    // on a2 and b2, pawnidx gives 0 and b2 adds its ptwist, 35.
    for (int i = 1; i < k0; i++)
        for (int j = i + 1; j < k0; j++)
            if (ptwist[p[i]] < ptwist[p[j]]) swap_squares(p[i], p[j]);

    const int t = k0 - 1;
    uint64_t idx = static_cast<uint64_t>(pawnidx[t][flap[p[0]]]);
    for (int i = t; i > 0; i--) idx += static_cast<uint64_t>(binomial[t - i][ptwist[p[i]]]);
    idx *= static_cast<uint64_t>(factors[0]);

    int i = k0;
    if (k1 > 0) {
        sort_squares(p + k0, k1);
        // The offset of 8 drops the first rank, where no pawn stands, in line with the 48 squares
        // counted by calc_factors_pawn.
        idx += encode_group(p, k0, k1, 8) * static_cast<uint64_t>(factors[k0]);
        i += k1;
    }
    while (i < n) {
        const int g = group_len[i];
        sort_squares(p + i, g);
        idx += encode_group(p, i, g, 0) * static_cast<uint64_t>(factors[i]);
        i += g;
    }
    return idx;
}
