#pragma once
// Random positions of a table's material, and the check of a position's values against those of
// its children. Shared by the tests and the tablebase benchmark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/random.h"
#include "tablebase/probe.h"
#include "tablebase/tbposition.h"

using Rng = XorShift;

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
inline bool randomPosition(Rng& rng, const std::string& name, bool flipColours, bool whiteToMove, bool withEnPassant,
                           TBPosition* out) {
    for (int attempt = 0; attempt < 1000; attempt++) {
        TBPosition pos{};
        pos.turn = whiteToMove ? 1 : 0;
        Bitboard occ = 0;
        int side = flipColours ? 1 : 0;  // 0 white
        bool placedEp = !withEnPassant;
        if (withEnPassant) {
            // them: the side not to move made the double step
            const int them = whiteToMove ? 1 : 0;
            const int file = randomBelow(rng, 8);
            const int sq = them == 0 ? 24 + file : 32 + file;  // rank 4 for white, 5 for black
            const int df = (file == 0) ? 1 : (file == 7) ? -1 : (randomBelow(rng, 2) ? 1 : -1);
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
                sq = randomBelow(rng, 64);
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
    "KQvK",  "KRvK",  "KBvK",   "KNvK",   "KPvK",   "KQQvK",  "KQRvK",  "KQBvK",  "KQNvK", "KQPvK", "KRRvK",
    "KRBvK", "KRNvK", "KRPvK",  "KBBvK",  "KBNvK",  "KBPvK",  "KNNvK",  "KNPvK",  "KPPvK", "KQvKQ", "KQvKR",
    "KQvKB", "KQvKN", "KQvKP",  "KRvKR",  "KRvKB",  "KRvKN",  "KRvKP",  "KBvKB",  "KBvKN", "KBvKP", "KNvKN",
    "KNvKP", "KPvKP", "KBBvKN", "KNNvKR", "KQRvKR", "KRPvKR", "KQPvKQ", "KPPvKP",
};

inline int sign(int v) { return (v > 0) - (v < 0); }

struct Verdict {
    bool checked = false;  // false: a probe needed a table that is not there
    std::string fault;     // empty when consistent
};

// Compares a position's WDL and DTZ with the values of its legal children.
inline Verdict checkPosition(const TBRegistry& tables, const TBPosition& pos) {
    Verdict verdict;
    int success;
    const int wdl = probe_wdl(tables, pos, &success);
    if (!success) return verdict;
    const int dtz = probe_dtz(tables, pos, &success);
    if (!success) return verdict;

    TBMove moves[TB_MAX_MOVES];
    TBMove* end = gen_moves(pos, moves);
    int best = -3, legal = 0;
    bool zeroingWin = false;
    int fastest = 100000;  // smallest |dtz| of a non-zeroing move into a lost child
    for (TBMove* m = moves; m < end; m++) {
        TBPosition child;
        if (!do_move(child, pos, *m)) continue;
        legal++;
        const int cw = probe_wdl(tables, child, &success);
        if (!success) return verdict;
        best = std::max(best, -cw);
        if (child.rule50 == 0) {
            if (cw == -2) zeroingWin = true;
        } else if (cw == -2 && wdl == 2) {
            const int cd = probe_dtz(tables, child, &success);
            if (!success) return verdict;
            if (cd >= 0) {
                verdict.checked = true;
                verdict.fault = "lost child with DTZ " + std::to_string(cd);
                return verdict;
            }
            fastest = std::min(fastest, -cd);
        }
    }
    verdict.checked = true;
    if (legal == 0) best = tb_king_attacked(pos, pos.turn ? WHITE : BLACK) ? -2 : 0;

    // (a) and (b)
    if (sign(wdl) != sign(best))
        verdict.fault = "WDL " + std::to_string(wdl) + " but best child " + std::to_string(best);
    else if (zeroingWin && wdl != 2)
        verdict.fault = "winning zeroing move but WDL " + std::to_string(wdl);
    // (c)
    else if (sign(dtz) != sign(wdl))
        verdict.fault = "DTZ " + std::to_string(dtz) + " against WDL " + std::to_string(wdl);
    else if ((std::abs(dtz) > 100) != (wdl == 1 || wdl == -1))
        verdict.fault = "DTZ " + std::to_string(dtz) + " with WDL " + std::to_string(wdl);
    // (d): files that count full moves round the distance, by a ply
    else if (wdl == 2) {
        const int expected = zeroingWin ? 1 : fastest + 1;
        if (zeroingWin ? dtz != 1 : std::abs(dtz - expected) > 1)
            verdict.fault = "DTZ " + std::to_string(dtz) + " but children say " + std::to_string(expected);
    }
    return verdict;
}

inline void describe(const TBPosition& p, std::string* out) {
    char buf[200];
    std::snprintf(
        buf, sizeof buf,
        "white %016llx black %016llx K %016llx Q %016llx R %016llx B %016llx N %016llx P %016llx ep %d turn %d",
        (unsigned long long)p.white, (unsigned long long)p.black, (unsigned long long)p.kings,
        (unsigned long long)p.queens, (unsigned long long)p.rooks, (unsigned long long)p.bishops,
        (unsigned long long)p.knights, (unsigned long long)p.pawns, p.ep, p.turn);
    *out = buf;
}

struct ConsistencyRun {
    int checked = 0;    // positions whose values and children's values could all be read
    int enPassant = 0;  // of those, positions with an en-passant right
    int faults = 0;
    std::string firstFaults;
};

// Checks count random positions of one table: both colour orientations, both sides to move, and
// en-passant rights where both sides have pawns.
inline ConsistencyRun runConsistency(const TBRegistry& tables, const char* name, int count, uint64_t seed) {
    ConsistencyRun run;
    Rng rng{seed};
    const std::string material = name;
    const size_t v = material.find('v');
    const bool bothPawns = material.find('P') < v && material.find('P', v) != std::string::npos;
    for (int i = 0; i < count; i++) {
        TBPosition pos;
        const bool ep = bothPawns && i % 4 == 3;
        if (!randomPosition(rng, material, i & 1, (i >> 1) & 1, ep, &pos)) continue;
        const Verdict verdict = checkPosition(tables, pos);
        if (!verdict.checked) continue;
        run.checked++;
        run.enPassant += pos.ep != 0;
        if (!verdict.fault.empty() && run.faults++ < 3) {
            std::string text;
            describe(pos, &text);
            run.firstFaults += material + ": " + verdict.fault + " at " + text + "\n";
        }
    }
    return run;
}
