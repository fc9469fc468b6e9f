#include "uci/uci.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/evaluate.h"
#include "eval/nnue/accumulator.h"
#include "eval/psqt.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "platform/line_input.h"
#include "platform/system_thread.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "uci/bench.h"
#include "uci/debug_log.h"
#include "uci/init_tables.h"
#include "uci/launcher.h"
#include "uci/options.h"
#include "uci/parse.h"
#include "uci/protocol_output.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

#if defined(__EMSCRIPTEN_PTHREADS__)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (WebAssembly, threads)";
#elif defined(__EMSCRIPTEN__)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (WebAssembly)";
#elif defined(USE_PEXT)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (BMI2)";
#elif defined(USE_AVX2)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (AVX2)";
#elif defined(USE_POPCNT) && defined(__aarch64__)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (ARM64)";
#elif defined(USE_POPCNT)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (POPCNT)";
#else
constexpr const char* ENGINE_NAME = "Velloric 10.55";
#endif

void printUci(FILE* out) {
    protocolWrite(out, std::string("id name ") + ENGINE_NAME + "\nid author Orrelwick\n" + optionLines() + "uciok\n");
}

}  // namespace

// Search threads beyond the processors this process may use add no speed: they only share the
// processors more thinly, and the main thread, which keeps the clock and gives the answer, falls
// behind. The pool is capped there, and one line says so (and when the system refused part of it).
Thread* createSearchPool(int threads, FILE* out) {
    const int processors = usableProcessors();
    const int wanted = std::min(threads, processors);
    Thread* pool = createThreadPool(wanted);
    const int made = pool->threadCount;
    if (made < threads) {
        std::string why;
        if (wanted < threads) why = std::to_string(processors) + " processors available";
        if (made < wanted) why += std::string(why.empty() ? "" : "; ") + "the system refused more";
        protocolWritef(out, "info string %d of %d threads search: %s\n", made, threads, why.c_str());
    }
    return pool;
}

namespace {

int clampToRange(int64_t value, int low, int high) { return static_cast<int>(std::clamp<int64_t>(value, low, high)); }

// Plays a move given in coordinate text if it is a legal move of the position.
bool playMoveText(Board& board, std::string_view token) {
    const Move move = moveFromText(board, token);
    if (move == NO_MOVE) return false;
    playGameMove(board, move);
    return true;
}

void uciPosition(LoopState& state, std::string_view line) {
    Board board = state.board;
    std::size_t movesAt = line.find("moves");
    std::size_t fenAt = line.find("fen");
    if (fenAt != std::string_view::npos) {
        // The FEN runs from four characters after "fen" up to the move list.
        std::size_t start = std::min(fenAt + 4, line.size());
        std::size_t end = movesAt != std::string_view::npos && movesAt >= start ? movesAt : line.size();
        std::string_view fen = line.substr(start, end - start);
        std::string why;
        if (!boardFromFEN(board, fen, &why, board.chess960)) {
            protocolWritef(state.out, "info string invalid fen: %s\n", why.c_str());
            return;
        }
    } else if (stringContains(line, "startpos")) {
        boardFromFEN(board, START_FEN, nullptr, board.chess960);
    }
    if (movesAt != std::string_view::npos) {
        for (std::string_view token : splitTokens(line.substr(movesAt + 5))) {
            playMoveText(board, token);
        }
    }
    state.board = board;
}

void uciSetOption(LoopState& state, std::string_view line) {
    // Helpers of the last search may still be unwinding, reading the tables.
    waitForHelpers(state.engine.pool);
    setOption(state, line);
}

void uciPerft(LoopState& state, std::string_view line) {
    int depth = line.size() > 6 ? readInt(line.substr(6)) : 0;
    unsigned long long nodes = depth <= 0 ? 1 : perft(state.board, depth);
    protocolWritef(state.out, "%llu\n", nodes);
}

// The diagnostics print to a stream; what they print goes out through the protocol writer, as
// every reply does.
template <typename Print> void writePrinted(FILE* out, Print print) {
    FILE* scratch = std::tmpfile();
    if (!scratch) return;
    print(scratch);
    std::string text;
    std::rewind(scratch);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0;) text.append(buffer, n);
    std::fclose(scratch);
    protocolWrite(out, text);
}

// Every command line is read here, one whole line however long; false at the end of the input.
// The log keeps the line as it came (without its line end); the commands get it with every tab
// and carriage return made a space and the blanks around it gone, so that each word stands apart
// however a GUI separates them.
bool getInput(LoopState& state, FILE* in, std::string& line) {
    const long length = readInputLine(in, &state.inputBuffer, &state.inputCapacity);
    if (length < 0) return false;
    std::string_view read(state.inputBuffer, static_cast<std::size_t>(length));
    if (!read.empty() && read.back() == '\n') read.remove_suffix(1);
    if (!read.empty() && read.back() == '\r') read.remove_suffix(1);
    const std::string logFailed = debugLogLines(true, read);
    if (!logFailed.empty()) protocolWrite(state.out, logFailed);
    line.assign(trimBlanks(read));
    for (char& c : line)
        if (isBlank(c)) c = ' ';
    return true;
}

}  // namespace

namespace {

#ifdef VELLORIC_PGO_GENERATE
extern "C" void __gcov_dump();
#endif

// Left out of the profile, so that the instrumented build's extra call does not make its profile
// disagree with the final build's code.
[[noreturn]] __attribute__((no_profile_instrument_function)) void exitAtOnce(int status) {
    std::fflush(stdout);
#ifdef VELLORIC_PGO_GENERATE
    // The instrumented build writes its profile at exit, which _Exit skips.
    __gcov_dump();
#endif
    std::_Exit(status);
}

}  // namespace

void openLoopState(LoopState& state, Thread* pool, int hashMB, FILE* out) {
    boardFromFEN(state.board, START_FEN, nullptr, findOption("UCI_Chess960")->defaultNumber);
    state.out = out;
    openEngine(state.engine, pool, hashMB);
    initLauncher(state.launcher, out);
    state.inputBuffer = nullptr;
    state.inputCapacity = 0;
}

void closeLoopState(LoopState& state) {
    stopSearch(state.launcher);
    closeEngine(state.engine);
    std::free(state.inputBuffer);
    state.inputBuffer = nullptr;
    state.inputCapacity = 0;
}

bool runCommand(LoopState& state, std::string_view line) {
    Launcher& launcher = state.launcher;
    if (stringEquals(line, "uci"))
        printUci(state.out);
    else if (stringEquals(line, "isready"))
        answerIsReady(launcher);
    else if (stringStartsWith(line, "setoption")) {
        stopSearch(launcher);
        uciSetOption(state, line);
    } else if (stringEquals(line, "ucinewgame")) {
        stopSearch(launcher);
        reseedSkill(state.engine.options.skill);
        resetThreadPool(state.engine.pool);
        clearTT(state.engine.table);
        prefaultTT(state.engine.table);
    } else if (stringStartsWith(line, "position")) {
        stopSearch(launcher);
        uciPosition(state, line);
    } else if (stringStartsWith(line, "go")) {
        // The clock of the search starts now, before an earlier search has been waited for.
        const double readAt = getRealTime();
        stopSearch(launcher);
        bool unmatched = false;
        const Limits limits = parseGoLimits(line, state.board, readAt, &unmatched);
        if (!answerGoFromBook(state, limits, unmatched))
            startSearch(launcher, limits, unmatched, state.engine.pool, &state.board, state.engine.options);
    } else if (stringEquals(line, "stop"))
        stopSearch(launcher);
    else if (stringEquals(line, "ponderhit"))
        ponderHit(launcher);
    else if (stringEquals(line, "quit"))
        return false;
    else if (stringStartsWith(line, "perft")) {
        stopSearch(launcher);
        uciPerft(state, line);
    } else if (stringStartsWith(line, "print")) {
        writePrinted(state.out, [&](FILE* text) { printBoard(state.board, text); });
    } else if (stringEquals(line, "eval")) {
        writePrinted(state.out, [&](FILE* text) {
            printEvaluation(state.board, text);
            if (state.engine.nnue.use)
                std::fprintf(text, "network eval %d (side to move; the search uses this one)\n",
                             nnueEvaluateFresh(state.engine.nnue.network, state.board));
        });
    } else if (stringEquals(line, "bench") || stringStartsWith(line, "bench ")) {
        // The benchmark of the command line, on this session's pool, table and evaluation.
        stopSearch(launcher);
        waitForHelpers(state.engine.pool);
        const int depth = line.size() > 6 ? readInt(line.substr(6)) : 0;
        runBenchmark(state.engine.pool, state.engine.table, depth <= 0 ? 13 : depth, state.out,
                     state.engine.options.search.network, state.engine.tables,
                     state.engine.options.search.networkParams);
    }
    return true;
}

int commandLoop(LoopState& state, FILE* in) {
    std::string text;
    while (getInput(state, in, text))
        if (!runCommand(state, text)) return 0;
    return 1;
}

int uciMain(int argc, char** argv) {
    // The command line's thread count and hash size are the options' values, held to their ranges.
    const UciOption& threadsOption = *findOption("Threads");
    const UciOption& hashOption = *findOption("Hash");
    int threads = threadsOption.defaultNumber, hash = hashOption.defaultNumber;
    if (argc > 3) threads = clampToRange(readInteger(argv[3]), threadsOption.min, threadsOption.max);
    if (argc > 4) hash = clampToRange(readInteger(argv[4]), hashOption.min, hashOption.max);

    initTables();
    LoopState state;
    openLoopState(state, createSearchPool(threads, stdout), hash, stdout);

    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
        int depth = argc > 2 ? readInt(argv[2]) : 0;
        runBenchmark(state.engine.pool, state.engine.table, depth <= 0 ? 13 : depth, stdout,
                     state.engine.options.search.network, state.engine.tables,
                     state.engine.options.search.networkParams);
        std::fflush(stdout);
        closeLoopState(state);
        return 0;
    }
    prefaultTT(state.engine.table);
    // Ends at once, without waiting for a search that is still running.
    exitAtOnce(commandLoop(state, stdin));
}
