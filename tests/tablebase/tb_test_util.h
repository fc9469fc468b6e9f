#pragma once
// Shared pieces of the tablebase tests: where the test tables are, random positions of a material.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "tablebase/registry.h"
#include "tablebase/tablebase.h"
#include "tablebase/tbposition.h"
#include "test_init.h"

// The folder of the test tables, or "" when it is absent.
inline std::string syzygyDir() {
    const char* env = std::getenv("VELLORIC_SYZYGY");
    std::string dir = env && *env ? env : VELLORIC_SOURCE_DIR "/../shared/syzygy";
    struct stat st;
    if (stat((dir + "/KQvK.rtbw").c_str(), &st) != 0) return "";
    return dir;
}

#define REQUIRE_SYZYGY(dir)                                                                  \
    const std::string dir = syzygyDir();                                                     \
    if (dir.empty()) GTEST_SKIP() << "no Syzygy test tables (set VELLORIC_SYZYGY or provide " \
                                     "../shared/syzygy)"

// Loads the test tables once per test, with the engine's tables filled.
inline void useTables(const std::string& dir) {
    initEngineTables();
    tb_init_impl(dir.c_str());
}

struct Rng {
    uint64_t state;
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

inline Bitboard* boardOfLetter(TBPosition& pos, char c) {
    switch (c) {
        case 'K': return &pos.kings;
        case 'Q': return &pos.queens;
        case 'R': return &pos.rooks;
        case 'B': return &pos.bishops;
        case 'N': return &pos.knights;
        default: return &pos.pawns;
    }
}

// A random legal position of the material of a table name such as "KRPvKR". flipColours gives the
// first side to black. withEnPassant asks for a pawn of the side not to move that has just made a
// double step past a pawn that can capture it (only for materials with pawns on both sides).
inline bool randomPosition(Rng& rng, const std::string& name, bool flipColours, bool whiteToMove,
                           bool withEnPassant, TBPosition* out) {
    for (int attempt = 0; attempt < 1000; attempt++) {
        TBPosition pos{};
        pos.turn = whiteToMove ? 1 : 0;
        Bitboard occ = 0;
        int side = flipColours ? 1 : 0;  // 0 white
        bool placedEp = !withEnPassant;
        if (withEnPassant) {
            // them: the side not to move made the double step
            const int them = whiteToMove ? 1 : 0;
            const int file = rng.below(8);
            const int sq = them == 0 ? 24 + file : 32 + file;  // rank 4 for white, 5 for black
            const int df = (file == 0) ? 1 : (file == 7) ? -1 : (rng.below(2) ? 1 : -1);
            const int capturer = sq + df;
            const int passed = them == 0 ? sq - 8 : sq + 8;
            const int start = them == 0 ? sq - 16 : sq + 16;
            pos.pawns |= (1ull << sq) | (1ull << capturer);
            (them == 0 ? pos.white : pos.black) |= 1ull << sq;
            (them == 0 ? pos.black : pos.white) |= 1ull << capturer;
            occ = pos.pawns;
            pos.ep = static_cast<uint8_t>(passed);
            // squares the pawn crossed must be empty
            occ |= (1ull << passed) | (1ull << start);
        }
        int epPawnsLeft[2] = {withEnPassant ? 1 : 0, withEnPassant ? 1 : 0};
        bool ok = true;
        for (char c : name) {
            if (c == 'v') {
                side ^= 1;
                continue;
            }
            if (c == 'P' && epPawnsLeft[side]) {
                epPawnsLeft[side]--;
                continue;
            }
            int sq;
            int tries = 0;
            do {
                sq = rng.below(64);
                if (++tries > 1000) ok = false;
            } while (ok && ((occ >> sq) & 1 || (c == 'P' && (sq < 8 || sq >= 56))));
            if (!ok) break;
            occ |= 1ull << sq;
            *boardOfLetter(pos, c) |= 1ull << sq;
            (side == 0 ? pos.white : pos.black) |= 1ull << sq;
        }
        if (!ok || epPawnsLeft[0] || epPawnsLeft[1]) return false;
        (void)placedEp;
        // the side not to move may not be in check
        if (tb_king_attacked(pos, whiteToMove ? BLACK : WHITE)) continue;
        *out = pos;
        return true;
    }
    return false;
}

// Every name of the test folder's tables.
inline const char* const TestTables[] = {
    "KQvK",   "KRvK",   "KBvK",   "KNvK",   "KPvK",   "KQQvK",  "KQRvK",  "KQBvK",  "KQNvK",
    "KQPvK",  "KRRvK",  "KRBvK",  "KRNvK",  "KRPvK",  "KBBvK",  "KBNvK",  "KBPvK",  "KNNvK",
    "KNPvK",  "KPPvK",  "KQvKQ",  "KQvKR",  "KQvKB",  "KQvKN",  "KQvKP",  "KRvKR",  "KRvKB",
    "KRvKN",  "KRvKP",  "KBvKB",  "KBvKN",  "KBvKP",  "KNvKN",  "KNvKP",  "KPvKP",  "KBBvKN",
    "KNNvKR", "KQRvKR", "KRPvKR", "KQPvKQ", "KPPvKP",
};
