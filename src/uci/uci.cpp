#include "uci/uci.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/evaluate.h"
#include "eval/psqt.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "platform/thread.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/thread.h"
#include "search/time_management.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"
#include "uci/bench.h"
#include "uci/engine_init.h"
#include "uci/go.h"
#include "uci/parse.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

#if defined(USE_PEXT)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (BMI2)";
#elif defined(USE_POPCNT)
constexpr const char* ENGINE_NAME = "Velloric 10.55 (POPCNT)";
#else
constexpr const char* ENGINE_NAME = "Velloric 10.55";
#endif

// The key history must leave room for the search's own moves; when a long run of reversible
// moves fills it, the oldest keys go (positions that far back no longer decide a draw claim).
constexpr int HISTORY_LIMIT = KEY_HISTORY_SIZE - MAX_PLY - 16;
constexpr int HISTORY_KEPT = 128;

void printUci(FILE* out) {
    std::fprintf(out, "id name %s\n", ENGINE_NAME);
    std::fprintf(out, "id author Orrelwick\n");
    std::fprintf(out, "option name Hash type spin default 16 min 1 max 65536\n");
    std::fprintf(out, "option name Threads type spin default 1 min 1 max 2048\n");
    std::fprintf(out, "option name MoveOverhead type spin default 100 min 0 max 10000\n");
    std::fprintf(out, "option name SyzygyPath type string default <empty>\n");
    std::fprintf(out, "option name SyzygyProbeDepth type spin default 0 min 0 max 127\n");
    std::fprintf(out, "option name MultiPV type spin default 1 min 1 max 256\n");
    std::fprintf(out, "option name Ponder type check default false\n");
    std::fprintf(out, "option name Clear Hash type button\n");
    std::fprintf(out, "option name SyzygyProbeLimit type spin default 6 min 0 max 6\n");
    std::fprintf(out, "option name UCI_Chess960 type check default false\n");
    std::fprintf(out, "option name UCI_LimitStrength type check default false\n");
    std::fprintf(out, "option name UCI_Elo type spin default %d min %d max %d\n", SKILL_ELO_DEFAULT, SKILL_ELO_MIN,
                 SKILL_ELO_MAX);
    std::fprintf(out, "option name Skill Level type spin default %d min 0 max %d\n", SKILL_LEVEL_FULL, SKILL_LEVEL_FULL);
    std::fprintf(out, "uciok\n");
    std::fflush(out);
}

// A pool of the Threads value, within what the machine can run. Search threads beyond the
// processors this process may use add no speed: they only share the processors more thinly, and
// the main thread, which keeps the clock and gives the answer, falls behind. The pool is capped
// there, and one line says so (and when the system refused part of it).
Thread* createSearchPool(int threads, FILE* out) {
    const int processors = usableProcessors();
    const int wanted = std::min(threads, processors);
    Thread* pool = createThreadPool(wanted);
    const int made = pool->threadCount;
    if (made < threads) {
        std::string why;
        if (wanted < threads) why = std::to_string(processors) + " processors available";
        if (made < wanted) why += std::string(why.empty() ? "" : "; ") + "the system refused more";
        std::fprintf(out, "info string %d of %d threads search: %s\n", made, threads, why.c_str());
    }
    return pool;
}

int clampToRange(int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<int64_t>(value, low, high));
}

// Plays a move given in coordinate text if it is a legal move of the position.
bool playMoveText(Board& board, std::string_view token) {
    const Move move = moveFromText(board, token);
    if (move == NO_MOVE) return false;
    Undo undo;
    applyMove(board, move, undo);
    return true;
}

void keepHistoryInBounds(Board& board) {
    if (board.halfmoveClock == 0) board.historyCount = 0;
    if (board.historyCount <= HISTORY_LIMIT) return;
    std::memmove(board.keyHistory, board.keyHistory + board.historyCount - HISTORY_KEPT,
                 HISTORY_KEPT * sizeof(board.keyHistory[0]));
    board.historyCount = HISTORY_KEPT;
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
        if (!boardFromFEN(board, fen, &why, state.chess960)) {
            std::fprintf(state.out, "info string invalid fen: %s\n", why.c_str());
            std::fflush(state.out);
            return;
        }
    } else if (stringContains(line, "startpos")) {
        boardFromFEN(board, START_FEN, nullptr, state.chess960);
    }
    if (movesAt != std::string_view::npos) {
        for (std::string_view token : splitTokens(line.substr(movesAt + 5))) {
            if (playMoveText(board, token)) keepHistoryInBounds(board);
        }
    }
    state.board = board;
}

// The reply to a strength option: the value now set and the strength that is in force with it.
void reportStrength(const LoopState& state, const char* option, const char* value) {
    char strength[64];
    describeSkill(state.launcher.skill, strength, sizeof strength);
    std::fprintf(state.out, "info string set %s to %s; playing at %s\n", option, value, strength);
}

// UCI_Elo and Skill Level: a whole number, clamped to the option's range; anything else leaves
// the setting as it was.
void setStrengthNumber(LoopState& state, const char* option, std::string_view value, int& setting, int low, int high) {
    int64_t number = 0;
    if (!readWholeInteger(value, number)) {
        std::fprintf(state.out, "info string %s takes a whole number from %d to %d, stays %d\n", option, low, high,
                     setting);
        return;
    }
    setting = clampToRange(number, low, high);
    reportStrength(state, option, std::to_string(setting).c_str());
}

void uciSetOption(LoopState& state, std::string_view line) {
    // Helpers of the last search may still be unwinding, reading the probe depth and the tables.
    waitForHelpers();
    auto valueAfter = [&](std::string_view prefix, std::string_view* value) {
        if (!line.starts_with(prefix)) return false;
        *value = line.substr(prefix.size());
        return true;
    };
    std::string_view value;
    if (valueAfter("setoption name Hash value ", &value)) {
        // The table takes the largest power of two within the request; only a size the machine
        // cannot provide is reported as the smaller size actually in use.
        int requested = clampToRange(readInteger(value), 1, 65536);
        int used = initTT(requested);
        prefaultTT();
        int fitted = 1 << (31 - __builtin_clz(static_cast<unsigned>(requested)));
        std::fprintf(state.out, "info string set Hash to %dMB\n", used >= fitted ? requested : used);
    } else if (valueAfter("setoption name Threads value ", &value)) {
        int threads = clampToRange(readInteger(value), 1, 2048);
        deleteThreadPool(state.pool);
        std::fprintf(state.out, "info string set Threads to %d\n", threads);
        state.pool = createSearchPool(threads, state.out);
    } else if (valueAfter("setoption name MoveOverhead value ", &value)) {
        MoveOverhead = clampToRange(readInteger(value), 0, 10000);
        std::fprintf(state.out, "info string set MoveOverhead to %d\n", MoveOverhead);
    } else if (valueAfter("setoption name SyzygyPath value ", &value)) {
        std::string path(value);
        tb_init_impl(path.c_str());
        std::fprintf(state.out, "info string set SyzygyPath to %s\n", path.c_str());
    } else if (valueAfter("setoption name SyzygyProbeDepth value ", &value)) {
        TB_PROBE_DEPTH = clampToRange(readInteger(value), 0, 127);
        std::fprintf(state.out, "info string set SyzygyProbeDepth to %u\n", static_cast<unsigned>(TB_PROBE_DEPTH));
    } else if (valueAfter("setoption name MultiPV value ", &value)) {
        state.launcher.multiPV = clampToRange(readInteger(value), 1, 256);
        std::fprintf(state.out, "info string set MultiPV to %d\n", state.launcher.multiPV);
    } else if (valueAfter("setoption name Ponder value ", &value)) {
        if (value == "true" || value == "false") {
            state.launcher.ponderOption = value == "true";
            std::fprintf(state.out, "info string set Ponder to %s\n", state.launcher.ponderOption ? "true" : "false");
        } else {
            std::fprintf(state.out, "info string Ponder takes true or false, stays %s\n",
                         state.launcher.ponderOption ? "true" : "false");
        }
    } else if (line == "setoption name Clear Hash" || line.starts_with("setoption name Clear Hash value ")) {
        resetThreadPool(state.pool);
        clearTT();
        prefaultTT();
        std::fprintf(state.out, "info string hash table and search history cleared\n");
    } else if (valueAfter("setoption name SyzygyProbeLimit value ", &value)) {
        TB_PROBE_LIMIT = clampToRange(readInteger(value), 0, 6);
        std::fprintf(state.out, "info string set SyzygyProbeLimit to %d\n", TB_PROBE_LIMIT);
    } else if (valueAfter("setoption name UCI_LimitStrength value ", &value)) {
        Skill& skill = state.launcher.skill;
        if (value == "true" || value == "false") {
            skill.limitStrength = value == "true";
            reportStrength(state, "UCI_LimitStrength", skill.limitStrength ? "true" : "false");
        } else {
            std::fprintf(state.out, "info string UCI_LimitStrength takes true or false, stays %s\n",
                         skill.limitStrength ? "true" : "false");
        }
    } else if (valueAfter("setoption name UCI_Elo value ", &value)) {
        setStrengthNumber(state, "UCI_Elo", value, state.launcher.skill.elo, SKILL_ELO_MIN, SKILL_ELO_MAX);
    } else if (valueAfter("setoption name Skill Level value ", &value)) {
        setStrengthNumber(state, "Skill Level", value, state.launcher.skill.level, 0, SKILL_LEVEL_FULL);
    } else if (valueAfter("setoption name UCI_Chess960 value ", &value)) {
        // The current position keeps its castling rights and writes its moves the new way at once.
        if (value == "true" || value == "false") {
            state.chess960 = value == "true";
            state.board.chess960 = state.chess960;
            std::fprintf(state.out, "info string set UCI_Chess960 to %s\n", state.chess960 ? "true" : "false");
        } else {
            std::fprintf(state.out, "info string UCI_Chess960 takes true or false, stays %s\n",
                         state.chess960 ? "true" : "false");
        }
    }
    std::fflush(state.out);
}

void uciPerft(LoopState& state, std::string_view line) {
    int depth = line.size() > 6 ? readInt(line.substr(6)) : 0;
    unsigned long long nodes = depth <= 0 ? 1 : perft(state.board, depth);
    std::fprintf(state.out, "%llu\n", nodes);
    std::fflush(state.out);
}

// Reads one whole line, however long; false at the end of the input.
bool getInput(LoopState& state, FILE* in, std::string& line) {
    ssize_t length = getline(&state.inputBuffer, &state.inputCapacity, in);
    if (length < 0) return false;
    line.assign(state.inputBuffer, static_cast<std::size_t>(length));
    std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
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

void openLoopState(LoopState& state, Thread* pool, FILE* out) {
    boardFromFEN(state.board, START_FEN);
    state.pool = pool;
    state.out = out;
    state.chess960 = false;
    initLauncher(state.launcher, out);
    state.inputBuffer = nullptr;
    state.inputCapacity = 0;
}

void closeLoopState(LoopState& state) {
    stopSearch(state.launcher);
    deleteThreadPool(state.pool);
    state.pool = nullptr;
    std::free(state.inputBuffer);
    state.inputBuffer = nullptr;
    state.inputCapacity = 0;
}

bool runCommand(LoopState& state, std::string_view line) {
    Launcher& launcher = state.launcher;
    if (stringEquals(line, "uci")) printUci(state.out);
    else if (stringEquals(line, "isready")) answerIsReady(launcher);
    else if (stringStartsWith(line, "setoption")) {
        stopSearch(launcher);
        uciSetOption(state, line);
    } else if (stringEquals(line, "ucinewgame")) {
        stopSearch(launcher);
        reseedSkill(launcher.skill);
        resetThreadPool(state.pool);
        clearTT();
        prefaultTT();
    } else if (stringStartsWith(line, "position")) {
        stopSearch(launcher);
        uciPosition(state, line);
    } else if (stringStartsWith(line, "go")) {
        stopSearch(launcher);
        startSearch(launcher, line, state.pool, &state.board);
    } else if (stringEquals(line, "stop")) stopSearch(launcher);
    else if (stringEquals(line, "ponderhit")) ponderHit(launcher);
    else if (stringEquals(line, "quit")) return false;
    else if (stringStartsWith(line, "perft")) {
        stopSearch(launcher);
        uciPerft(state, line);
    } else if (stringStartsWith(line, "print")) {
        printBoard(state.board, state.out);
        std::fflush(state.out);
    } else if (stringEquals(line, "eval")) {
        printEvaluation(state.board, state.out);
        std::fflush(state.out);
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
    int threads = 1, hash = 16;
    if (argc > 3) threads = clampToRange(readInteger(argv[3]), 1, 2048);
    if (argc > 4) hash = clampToRange(readInteger(argv[4]), 1, 65536);

    initEngine(0, hash);
    LoopState state;
    openLoopState(state, createSearchPool(threads, stdout), stdout);

    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
        int depth = argc > 2 ? readInt(argv[2]) : 0;
        runBenchmark(state.pool, depth <= 0 ? 13 : depth, stdout);
        std::fflush(stdout);
        closeLoopState(state);
        return 0;
    }
    prefaultTT();
    // Ends at once, without waiting for a search that is still running.
    exitAtOnce(commandLoop(state, stdin));
}
