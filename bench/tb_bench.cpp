// Tablebase figures: WDL probes per second on loaded tables (positions without captures and with),
// the time of a root probe of a five-piece position, and the long consistency run.
// Usage: tb_bench [syzygy-folder [positions-per-table]]; the folder defaults to $VELLORIC_SYZYGY,
// then ../shared/syzygy.
#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/tablebase/tb_positions.h"
#include "board/bitboards.h"
#include "board/board.h"
#include "tablebase/probe.h"
#include "tablebase/root.h"
#include "tablebase/tablebase.h"
#include "uci/init_tables.h"

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool hasLegalCapture(const TBPosition& pos) {
    TBMove moves[TB_MAX_MOVES];
    TBMove* end = gen_captures(pos, moves);
    for (TBMove* m = moves; m < end; m++) {
        TBPosition next;
        if (do_move(next, pos, *m)) return true;
    }
    return false;
}

// Probes the set again and again for about a second; returns probes per second.
double probeRate(const TBRegistry& tables, const std::vector<TBPosition>& set) {
    long probes = 0;
    int sink = 0;
    const double start = nowMs();
    double now = start;
    while (now - start < 1000) {
        for (const TBPosition& pos : set) {
            int success;
            sink += probe_wdl(tables, pos, &success) + success;
        }
        probes += static_cast<long>(set.size());
        now = nowMs();
    }
    if (sink == 12345) std::printf(" ");
    return probes * 1000.0 / (now - start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir =
        argc > 1 ? argv[1] : (std::getenv("VELLORIC_SYZYGY") ? std::getenv("VELLORIC_SYZYGY") : "../shared/syzygy");
    struct stat st;
    if (stat((dir + "/KQvK.rtbw").c_str(), &st) != 0) {
        std::fprintf(stderr, "no Syzygy tables in %s\n", dir.c_str());
        return 1;
    }
    const int perTable = argc > 2 ? std::atoi(argv[2]) : 3000;
    initTables();
    static TBRegistry tables;  // the benchmark's own; large, so not on the stack
    tb_init_impl(tables, dir.c_str());

    // probe sets over every table, split by whether the side to move can capture
    std::vector<TBPosition> quiet, captures;
    Rng rng{2024};
    for (const char* name : TestTables)
        for (int i = 0; i < 400; i++) {
            TBPosition pos;
            if (!randomPosition(rng, name, i & 1, (i >> 1) & 1, false, &pos)) continue;
            int success;
            probe_wdl(tables, pos, &success);  // loads the tables before timing
            if (!success) continue;
            (hasLegalCapture(pos) ? captures : quiet).push_back(pos);
        }
    std::printf("WDL probes, no captures: %zu positions, %.0f probes/s\n", quiet.size(), probeRate(tables, quiet));
    std::printf("WDL probes, with captures: %zu positions, %.0f probes/s\n", captures.size(),
                probeRate(tables, captures));

    // root probe of five-piece positions: a drawn one through the engine's board, and a won one
    // whose moves all need the DTZ table, first with an empty DTZ cache and then from it
    const char* rootFen = "8/8/4k3/8/2R5/4P3/1r6/4K3 w - - 0 1";  // KRPvKR, drawn
    Board board;
    if (!boardFromFEN(board, rootFen)) return 1;
    Move move;
    int score;
    double t0 = nowMs();
    const bool answered = tablebasesProbeDTZ(tables, board, &move, &score, true);
    std::printf("root probe of %s: %s in %.3f ms\n", rootFen, answered ? "answered" : "NOT answered", nowMs() - t0);

    TBPosition won{};
    int wonDtz = 0;
    for (int i = 0; i < 100000 && !wonDtz; i++) {
        TBPosition pos;
        int success;
        if (!randomPosition(rng, "KRPvKR", false, true, false, &pos) || hasLegalCapture(pos)) continue;
        if (probe_wdl(tables, pos, &success) != 2 || !success) continue;
        const int dtz = probe_dtz(tables, pos, &success);
        if (success && dtz > 20 && dtz < 100) {
            won = pos;
            wonDtz = dtz;
        }
    }
    if (wonDtz) {
        tb_init_impl(tables, dir.c_str());  // empties the DTZ cache
        TBMove best;
        int dtz;
        t0 = nowMs();
        const bool ok = tb_probe_root_impl(tables, won, &best, &dtz);
        const double cold = nowMs() - t0;
        const int repeats = 200;
        int answers = 0;
        t0 = nowMs();
        for (int i = 0; i < repeats; i++) answers += tb_probe_root_impl(tables, won, &best, &dtz);
        std::printf(
            "root probe of a won KRPvKR position (DTZ %d): %s, first %.3f ms (maps its tables), "
            "then %.3f ms (%d of %d answered)\n",
            wonDtz, ok ? "answered" : "NOT answered", cold, (nowMs() - t0) / repeats, answers, repeats);
    }

    // the long consistency run
    int checked = 0, faults = 0;
    t0 = nowMs();
    uint64_t seed = 0xBADC0FFEEull;
    for (const char* name : TestTables) {
        const ConsistencyRun run = runConsistency(tables, name, perTable, seed += 0x9E3779B9ull);
        checked += run.checked;
        faults += run.faults;
        std::printf("  %-7s checked %5d (en passant %4d), faults %d\n", name, run.checked, run.enPassant, run.faults);
        if (run.faults) std::printf("%s", run.firstFaults.c_str());
    }
    std::printf("consistency: %d positions checked, %d faults, %.1f s\n", checked, faults, (nowMs() - t0) / 1000);
    return faults ? 1 : 0;
}
