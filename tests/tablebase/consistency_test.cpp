#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tablebase/probe.h"
#include "tb_test_util.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

struct Verdict {
    bool checked = false;  // false: a probe needed a table that is not there
    std::string fault;     // empty when consistent
};

// Compares a position's WDL and DTZ with the values of its legal children.
Verdict checkPosition(const TBPosition& pos) {
    Verdict verdict;
    int success;
    const int wdl = probe_wdl(pos, &success);
    if (!success) return verdict;
    const int dtz = probe_dtz(pos, &success);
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
        const int cw = probe_wdl(child, &success);
        if (!success) return verdict;
        best = std::max(best, -cw);
        if (child.rule50 == 0) {
            if (cw == -2) zeroingWin = true;
        } else if (cw == -2 && wdl == 2) {
            const int cd = probe_dtz(child, &success);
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
    if (sign(wdl) != sign(best)) verdict.fault = "WDL " + std::to_string(wdl) + " but best child " + std::to_string(best);
    else if (zeroingWin && wdl != 2) verdict.fault = "winning zeroing move but WDL " + std::to_string(wdl);
    // (c)
    else if (sign(dtz) != sign(wdl)) verdict.fault = "DTZ " + std::to_string(dtz) + " against WDL " + std::to_string(wdl);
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

void describe(const TBPosition& p, std::string* out) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "white %016llx black %016llx K %016llx Q %016llx R %016llx B %016llx N %016llx P %016llx ep %d turn %d",
                  (unsigned long long)p.white, (unsigned long long)p.black, (unsigned long long)p.kings,
                  (unsigned long long)p.queens, (unsigned long long)p.rooks, (unsigned long long)p.bishops,
                  (unsigned long long)p.knights, (unsigned long long)p.pawns, p.ep, p.turn);
    *out = buf;
}

TEST(TablebaseConsistency, ValuesAgreeWithChildren) {
    REQUIRE_SYZYGY(dir);
    useTables(dir);
    const int perTable = std::getenv("VELLORIC_TB_POSITIONS") ? std::atoi(std::getenv("VELLORIC_TB_POSITIONS")) : 300;
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (const char* name : TestTables) {
        Rng rng{seed += 0x1234567ull};
        const std::string material = name;
        const bool bothPawns = material.find('P') < material.find('v') && material.find('P', material.find('v')) != std::string::npos;
        int checked = 0, faults = 0;
        for (int i = 0; i < perTable; i++) {
            TBPosition pos;
            const bool ep = bothPawns && i % 4 == 3;
            if (!randomPosition(rng, material, i & 1, (i >> 1) & 1, ep, &pos)) continue;
            const Verdict v = checkPosition(pos);
            if (!v.checked) continue;
            checked++;
            if (!v.fault.empty() && faults++ < 3) {
                std::string text;
                describe(pos, &text);
                ADD_FAILURE() << name << ": " << v.fault << " at " << text;
            }
        }
        EXPECT_EQ(faults, 0) << name;
        // most positions of every table must be checkable
        EXPECT_GE(checked, perTable / 2) << name;
    }
}

}  // namespace
