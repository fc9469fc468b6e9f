#include "uci/go.h"

#include <cstdio>

#include "board/move.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "search/driver.h"
#include "uci/parse.h"

std::mutex READYLOCK;

namespace {

struct GoArgs {
    std::string text;
    Thread* pool;
    Board* board;
};

// Launcher state; every field is read and written under READYLOCK except the thread handle,
// which only the command loop touches.
GoArgs args;
PlatformThread launcher;
bool running = false;
bool onlyStopEnds = false;
int readyPending = 0;

void* uciGo(void* raw) {
    GoArgs& a = *static_cast<GoArgs*>(raw);
    double startTime = getRealTime();
    Limits limits = parseGoLimits(a.text, a.board->sideToMove, startTime);
    Move best = getBestMove(a.pool, *a.board, limits);
    std::string line = "bestmove " + bestMoveText(*a.board, best) + "\n";

    std::lock_guard<std::mutex> guard(READYLOCK);
    std::fputs(line.c_str(), stdout);
    for (; readyPending > 0; readyPending--) std::fputs("readyok\n", stdout);
    std::fflush(stdout);
    running = false;
    return nullptr;
}

}  // namespace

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

void startSearch(std::string_view line, Thread* pool, Board* board) {
    Limits probe = parseGoLimits(line, board->sideToMove, 0);
    {
        std::lock_guard<std::mutex> guard(READYLOCK);
        args.text.assign(line);
        args.pool = pool;
        args.board = board;
        running = true;
        onlyStopEnds = !probe.selfManaged && !probe.byDepth && !probe.byMoveTime;
        readyPending = 0;
    }
    if (!startThread(launcher, uciGo, &args)) {
        // No thread to search on: answer on this one rather than leave the GUI waiting.
        uciGo(&args);
    }
}

void stopSearch() {
    // The search clears the flag when it begins, so a "stop" that arrives before that would be
    // lost: keep raising it until the launcher has ended.
    do ABORT_SIGNAL.store(1);
    while (!joinThreadFor(launcher, 20));
}

bool searchIsRunning() { return launcher.running; }

void answerIsReady() {
    std::lock_guard<std::mutex> guard(READYLOCK);
    if (running && !onlyStopEnds) {
        readyPending++;
        return;
    }
    std::fputs("readyok\n", stdout);
    std::fflush(stdout);
}
