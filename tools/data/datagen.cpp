// Makes the network's training data from Velloric's own games, searched in this process on one
// thread at a fixed node budget per move, and appends their records to one file (which a restart
// continues). Run one process per core, each with its own file and seed (tools/data/datagen.sh).
//
//   datagen --out FILE [--seed N] [--nodes N] [--hash MB] [--syzygy PATH] [--openings FILE]
//           [--chess960 PERCENT] [--random-plies MIN MAX] [--resign CP PLIES] [--draw CP PLIES FROM_PLY]
//           [--positions N] [--games N] [--progress SECONDS] [--setoption NAME=VALUE]...
//
// --setoption passes an engine option as "setoption" sets it (e.g. "Use NNUE=false"); the searches
// use what the options set, so any option of the engine shapes the games. Left alone, the options
// keep the engine's defaults: the games are played with the evaluation Use NNUE defaults to.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../match/openings.h"
#include "datagen.h"
#include "platform/clock.h"
#include "uci/engine.h"
#include "uci/init_tables.h"
#include "uci/options.h"
#include "uci/uci.h"

namespace {

// Written by the signal handler and read by the game loop, hence the type the C standard lets a
// handler set.
volatile std::sig_atomic_t STOP_REQUESTED = 0;

// Only raises the flag, because printing or closing files is not allowed inside a signal handler.
// The loop in main sees it after the current game has been appended.
void requestStop(int) { STOP_REQUESTED = 1; }

// Returns 2 so that callers can write "return usage(...)"; a file that cannot be opened or written
// ends the program with 1 instead.
int usage(const char* why) {
    std::fprintf(stderr,
                 "datagen: %s\n"
                 "usage: datagen --out FILE [--seed N] [--nodes N] [--hash MB] [--syzygy PATH] [--openings FILE]\n"
                 "               [--chess960 PERCENT] [--random-plies MIN MAX] [--resign CP PLIES]\n"
                 "               [--draw CP PLIES FROM_PLY] [--positions N] [--games N] [--progress SECONDS]\n"
                 "               [--setoption NAME=VALUE]...\n"
                 "--setoption sets an engine option before the games; the others keep their defaults, so the\n"
                 "games are played with %s unless --setoption \"Use NNUE=%s\" says otherwise.\n",
                 why, USE_NNUE_DEFAULT ? "the built-in network" : "the hand-made evaluation",
                 USE_NNUE_DEFAULT ? "false" : "true");
    return 2;
}

// Accepts text only if it is a whole number within low..high, both ends included: "12k" fails
// because parsing stops at the k. An overflowing number saturates and so falls outside the limits
// used here. value is overwritten even on failure, which is harmless as callers then end in usage.
bool readNumber(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// Drops fractions of a second and lets the hours grow past a day: 93784 seconds gives 26:03:04.
std::string duration(double seconds) {
    const long long s = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    DatagenSettings s;
    std::string out, syzygy, openings;
    std::vector<std::string> options;
    // For positions and games, 0 means no limit. readNumber stores straight into these four, which
    // is why their branches below have empty bodies.
    long long positions = 0, games = 0, hash = 16, progress = 30;
    for (int i = 1; i < argc; i++) {
        const std::string_view a = argv[i];
        // Checks that count more arguments follow before any is read. When this or readNumber
        // fails, no later branch matches the same name, so control falls to the final else and its
        // usage message.
        auto need = [&](int count) { return i + count < argc; };
        long long v = 0, w = 0, x = 0;
        if (a == "--out" && need(1))
            out = argv[++i];
        else if (a == "--syzygy" && need(1))
            syzygy = argv[++i];
        else if (a == "--openings" && need(1))
            openings = argv[++i];
        else if (a == "--setoption" && need(1))
            options.push_back(argv[++i]);
        else if (a == "--seed" && need(1)) {
            char* end = nullptr;
            s.seed = std::strtoull(argv[++i], &end, 10);
            if (*end != '\0') return usage("--seed takes a whole number");
        } else if (a == "--nodes" && need(1) && readNumber(argv[++i], 1, 1000000000, v))
            s.nodes = static_cast<uint64_t>(v);
        else if (a == "--hash" && need(1) && readNumber(argv[++i], 1, 65536, hash)) {
        } else if (a == "--chess960" && need(1) && readNumber(argv[++i], 0, 100, v))
            s.chess960Permille = static_cast<int>(v * 10);
        else if (a == "--random-plies" && need(2) && readNumber(argv[i + 1], 0, 100, v) &&
                 readNumber(argv[i + 2], v, 100, w)) {
            // The first number served as the lower limit of the second, so "8 6" is refused.
            // Options with several numbers read ahead of i and step over them only once all are
            // accepted.
            s.randomPliesMin = static_cast<int>(v);
            s.randomPliesMax = static_cast<int>(w);
            i += 2;
        } else if (a == "--resign" && need(2) && readNumber(argv[i + 1], 1, 30000, v) &&
                   readNumber(argv[i + 2], 0, 1000, w)) {
            s.resignScore = static_cast<int>(v);
            s.resignPlies = static_cast<int>(w);
            i += 2;
        } else if (a == "--draw" && need(3) && readNumber(argv[i + 1], 0, 30000, v) &&
                   readNumber(argv[i + 2], 0, 1000, w) && readNumber(argv[i + 3], 0, 100000, x)) {
            s.drawScore = static_cast<int>(v);
            s.drawPlies = static_cast<int>(w);
            s.drawAfterPly = static_cast<int>(x);
            i += 3;
        } else if (a == "--positions" && need(1) && readNumber(argv[++i], 1, 1LL << 50, positions)) {
        } else if (a == "--games" && need(1) && readNumber(argv[++i], 1, 1LL << 50, games)) {
        } else if (a == "--progress" && need(1) && readNumber(argv[++i], 1, 86400, progress)) {
        } else
            return usage(("cannot read argument " + std::string(a)).c_str());
    }
    if (out.empty()) return usage("--out FILE is needed");
    std::string why;
    // A book that cannot be read ends the run before the engine is set up.
    if (!openings.empty() && !readOpeningBook(openings, s.book, why)) return usage(why.c_str());

    LoopState state;
    initTables();
    openLoopState(state, createThreadPool(1), static_cast<int>(hash), stderr);
    // Goes in front, so the --setoption entries are applied after it, in command-line order.
    if (!syzygy.empty()) options.insert(options.begin(), "SyzygyPath=" + syzygy);
    for (const std::string& option : options) {
        // Splits at the first '=', so a value may itself contain one. "Use NNUE=false" becomes
        // "setoption name Use NNUE value false"; without '=' the line has no value part.
        const std::size_t eq = option.find('=');
        const std::string line = "setoption name " + option.substr(0, eq) +
                                 (eq == std::string::npos ? "" : " value " + option.substr(eq + 1));
        if (!setOption(state, line)) return usage(("no engine option " + option.substr(0, eq)).c_str());
    }
    // A folder asked for with --syzygy must yield tables, or the run stops instead of playing
    // without them.
    if (!syzygy.empty() && tablebasesLargest(state.engine.tables) == 0)
        return usage(("no tables under " + syzygy).c_str());
    // Done after the options, on the table they leave, and before the clock starts, so its cost
    // stays out of the reported rate.
    prefaultTT(state.engine.table);

    // Opened only now, so a command line refused above never touches the data file.
    DatagenFile file;
    if (!datagenOpen(file, out, why)) {
        std::fprintf(stderr, "datagen: %s\n", why.c_str());
        return 1;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::fprintf(stderr,
                 "datagen %s: %llu records, next game %llu; seed %llu, %llu nodes a move, tables of %d pieces\n",
                 out.c_str(), static_cast<unsigned long long>(file.records),
                 static_cast<unsigned long long>(file.nextGame), static_cast<unsigned long long>(s.seed),
                 static_cast<unsigned long long>(s.nodes), tablebasesLargest(state.engine.tables));

    const double start = getRealTime();
    double lastReport = start;
    // Records from earlier runs are subtracted, so the rate covers this run alone.
    const uint64_t startRecords = file.records;
    long long played = 0;
    std::vector<uint8_t> bytes;
    // The time left is measured against the whole file: with a target of 1000000, 400000 records
    // present and 100 a second, 6000 seconds remain, shown as 1:40:00. The last game can overshoot
    // the target, hence the floor at 0; a zero rate gives no estimate.
    auto report = [&](double now) {
        const double seconds = (now - start) / 1000.0;
        const double made = static_cast<double>(file.records - startRecords);
        const double rate = seconds > 0 ? made / seconds : 0;
        std::string left;
        if (positions > 0 && rate > 0)
            left =
                ", " +
                duration(static_cast<double>(std::max<long long>(positions - static_cast<long long>(file.records), 0)) /
                         rate) +
                " left for " + std::to_string(positions);
        std::fprintf(stderr, "datagen %s: %llu positions, %lld games this run, %.0f positions/s%s\n", out.c_str(),
                     static_cast<unsigned long long>(file.records), played, rate, left.c_str());
    };
    // Limits are tested between games only. positions counts the file's records from earlier runs
    // too, while games counts this run's, so restarting on a full file plays nothing.
    while (!STOP_REQUESTED && (games == 0 || played < games) &&
           (positions == 0 || file.records < static_cast<uint64_t>(positions))) {
        bytes.clear();
        // The game number comes from the file, not from played, so a continued file carries on its
        // own numbering.
        datagenPlayGame(state.engine.pool, s, state.engine.options.search, file.nextGame, bytes);
        if (!datagenAppend(file, bytes)) {
            std::fprintf(stderr, "datagen %s: cannot write (disk full?)\n", out.c_str());
            datagenClose(file);
            return 1;
        }
        played++;
        const double now = getRealTime();
        // The clock is in milliseconds and progress in seconds. It is checked once per game, so
        // lines may come further apart than asked.
        if (now - lastReport >= static_cast<double>(progress) * 1000.0) {
            report(now);
            lastReport = now;
        }
    }
    // Reached after a signal as well as at a limit, so an interrupted run still prints its totals
    // and closes the file.
    report(getRealTime());
    datagenClose(file);
    closeLoopState(state);
    return 0;
}
