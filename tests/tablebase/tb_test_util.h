#pragma once
// Shared pieces of the tablebase tests: where the test tables are, random positions of a material.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "helpers.h"
#include "search/thread.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase.h"
#include "tablebase/tbposition.h"
#include "tb_positions.h"

// The folder of the test tables, or "" when it is absent.
inline std::string syzygyDir() {
    const char* env = std::getenv("VELLORIC_SYZYGY");
    std::string dir = env && *env ? env : VELLORIC_SOURCE_DIR "/../shared/syzygy";
    struct stat st;
    if (stat((dir + "/KQvK.rtbw").c_str(), &st) != 0) return "";
    return dir;
}

#define REQUIRE_SYZYGY(dir)                                                  \
    const std::string dir = syzygyDir();                                     \
    if (dir.empty())                                                         \
    GTEST_SKIP() << "no Syzygy test tables (set VELLORIC_SYZYGY or provide " \
                    "../shared/syzygy)"

// A test's own registry, empty until a path is set (on the heap: the record is large). It
// releases its tables when it goes, however the test ends; declared after a scratch folder of
// tables, it lets them go first: Windows removes no file that is still mapped. A test that
// searched with helpers has closed its pool (or waited for them) before this.
struct TestRegistry {
    std::unique_ptr<TBRegistry> owned = std::make_unique<TBRegistry>();
    TBRegistry& registry = *owned;
};

// The test tables, in a registry of their own for the rest of one test.
struct TablesInUse : TestRegistry {
    explicit TablesInUse(const std::string& dir) { tb_init_impl(registry, dir.c_str()); }
};

// The FEN of a table position (no castling, no en passant, both clocks at their start).
inline std::string fenOfTBPosition(const TBPosition& pos) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const Bitboard bit = 1ull << (8 * rank + file);
            const char* letters = "KQRBNP";
            const Bitboard sets[] = {pos.kings, pos.queens, pos.rooks, pos.bishops, pos.knights, pos.pawns};
            char piece = 0;
            for (int i = 0; i < 6; i++)
                if (sets[i] & bit) piece = pos.white & bit ? letters[i] : static_cast<char>(letters[i] - 'A' + 'a');
            if (!piece) {
                empty++;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty), empty = 0;
            fen += piece;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (pos.turn ? " w" : " b") + " - - 0 1";
}

// A KBBvKN position, white to move, whose value the tables give as wdl: 1 a cursed win for the
// bishops, -1 a blessed loss for the knight's side. Found through the probe itself, with the
// fifty-move rule on; "" when none turns up.
inline std::string kbbvknFen(const TBRegistry& tables, int wdl) {
    Rng rng{0x5eed1234abcdull};
    for (int attempt = 0; attempt < 200000; attempt++) {
        TBPosition pos;
        if (!randomPosition(rng, "KBBvKN", wdl < 0, true, false, &pos)) continue;
        const std::string fen = fenOfTBPosition(pos);
        int success = 0;
        if (tablebasesProbeWDL(tables, boardOf(fen), &success) == wdl && success) return fen;
    }
    return "";
}
