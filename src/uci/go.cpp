#include "uci/go.h"

#include "board/move.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "uci/parse.h"

namespace {

void* uciGo(void* raw) {
    Launcher& launcher = *static_cast<Launcher*>(raw);
    double startTime = getRealTime();
    Limits limits = parseGoLimits(launcher.text, launcher.board->sideToMove, startTime);
    limits.output = launcher.out;
    Move best = getBestMove(launcher.pool, *launcher.board, limits);
    std::string line = "bestmove " + bestMoveText(*launcher.board, best) + "\n";

    std::lock_guard<std::mutex> guard(launcher.lock);
    std::fputs(line.c_str(), launcher.out);
    for (; launcher.readyPending > 0; launcher.readyPending--) std::fputs("readyok\n", launcher.out);
    std::fflush(launcher.out);
    launcher.running = false;
    return nullptr;
}

}  // namespace

void initLauncher(Launcher& launcher, FILE* out) {
    std::lock_guard<std::mutex> guard(launcher.lock);
    launcher.thread = PlatformThread{};
    launcher.text.clear();
    launcher.pool = nullptr;
    launcher.board = nullptr;
    launcher.out = out;
    launcher.running = false;
    launcher.onlyStopEnds = false;
    launcher.readyPending = 0;
}

Limits parseGoLimits(std::string_view line, int sideToMove, double startTime) {
    double wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = -1, movetime = -1;
    int depth = -1;
    bool infinite = false;
    std::vector<std::string_view> tokens = splitTokens(line);
    for (std::size_t i = 1; i < tokens.size(); i++) {
        std::string_view t = tokens[i];
        // A keyword at the end of the line has no value and is ignored.
        bool hasValue = i + 1 < tokens.size();
        if (t == "infinite") infinite = true;
        else if (!hasValue) continue;
        else if (t == "wtime") wtime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "btime") btime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "winc") winc = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "binc") binc = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "movestogo") movestogo = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "depth") depth = readInt(tokens[++i]);
        else if (t == "movetime") movetime = static_cast<double>(readInteger(tokens[++i]));
    }
    Limits limits{};
    limits.depthLimit = depth;
    limits.moveTime = movetime;
    limits.byMoveTime = movetime != -1;
    limits.byDepth = depth != -1;
    limits.selfManaged = depth == -1 && movetime == -1 && !infinite;
    limits.startTime = startTime;
    limits.timeLeft = sideToMove == WHITE ? wtime : btime;
    limits.increment = sideToMove == WHITE ? winc : binc;
    limits.movesToGo = movestogo;
    return limits;
}

std::string bestMoveText(const Board& board, Move move) {
    // The driver answers only legal moves, and NO_MOVE when the position has none.
    if (move == NO_MOVE) return "0000";
    char text[8];
    moveToString(board, move, text);
    return text;
}

void startSearch(Launcher& launcher, std::string_view line, Thread* pool, Board* board) {
    Limits probe = parseGoLimits(line, board->sideToMove, 0);
    {
        std::lock_guard<std::mutex> guard(launcher.lock);
        launcher.text.assign(line);
        launcher.pool = pool;
        launcher.board = board;
        launcher.running = true;
        launcher.onlyStopEnds = !probe.selfManaged && !probe.byDepth && !probe.byMoveTime;
        launcher.readyPending = 0;
    }
    if (!startThread(launcher.thread, uciGo, &launcher)) {
        // No thread to search on: answer on this one rather than leave the GUI waiting.
        uciGo(&launcher);
    }
}

void stopSearch(Launcher& launcher) {
    // The search clears the flag when it begins, so a "stop" that arrives before that would be
    // lost: keep raising it until the launcher has ended.
    do ABORT_SIGNAL.store(1);
    while (!joinThreadFor(launcher.thread, 20));
}

bool searchIsRunning(const Launcher& launcher) { return launcher.thread.running; }

void answerIsReady(Launcher& launcher) {
    std::lock_guard<std::mutex> guard(launcher.lock);
    if (launcher.running && !launcher.onlyStopEnds) {
        launcher.readyPending++;
        return;
    }
    std::fputs("readyok\n", launcher.out);
    std::fflush(launcher.out);
}
