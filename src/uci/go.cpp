#include "uci/go.h"

#include <algorithm>

#include "board/move.h"
#include "movegen/movegen.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/time_management.h"
#include "uci/parse.h"

namespace {

// The keywords of a "go" line; a "searchmoves" list ends at the next of them.
bool isGoKeyword(std::string_view t) {
    for (std::string_view k : {"wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes", "mate", "movetime",
                               "infinite", "ponder", "searchmoves"})
        if (t == k) return true;
    return false;
}

void* uciGo(void* raw) {
    Launcher& launcher = *static_cast<Launcher*>(raw);
    double startTime = getRealTime();
    bool unmatched = false;
    Limits limits = parseGoLimits(launcher.text, *launcher.board, startTime, &unmatched);
    limits.output = launcher.out;
    limits.multiPV = launcher.multiPV;
    limits.ponderhit = &launcher.ponderhitAt;
    if (skillElo(launcher.skill)) limits.skill = &launcher.skill;
    if (unmatched) {
        std::fputs("info string no legal move among searchmoves, searching every move\n", launcher.out);
        std::fflush(launcher.out);
    }
    SearchOutcome outcome;
    Move best = getBestMove(launcher.pool, *launcher.board, limits, &outcome);
    std::string line = "bestmove " + bestMoveText(*launcher.board, best);
    if (launcher.ponderOption && best != NO_MOVE && outcome.ponder != NO_MOVE) line += " ponder " + bestMoveText(*launcher.board, outcome.ponder);
    line += "\n";

    // Only "stop" answers an infinite search, and a ponder search only "stop" or "ponderhit";
    // "mate" alone answers by itself only with its mate.
    const bool mateAlone = limits.mateLimit && !limits.selfManaged && !limits.byDepth && !limits.byMoveTime
                        && !limits.nodeLimit;
    const bool holds = limits.infinite || (mateAlone && !mateLimitReached(limits, outcome.value));

    std::unique_lock<std::mutex> guard(launcher.lock);
    while (holds && !launcher.stopRequested && !(limits.ponder && launcher.ponderhitReceived))
        launcher.waitForCommand.wait(guard);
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
    launcher.stopRequested = false;
    launcher.ponderhitReceived = false;
    launcher.ponderhitAt.store(-1);
    launcher.ponderOption = false;
    launcher.multiPV = 1;
    launcher.skill = defaultSkill();
}

Limits parseGoLimits(std::string_view line, const Board& board, double startTime, bool* unmatched) {
    double wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = -1, movetime = -1;
    int depth = -1, mate = 0;
    int64_t nodes = 0;
    bool infinite = false, ponder = false, nodesGiven = false, mateGiven = false, searchMovesGiven = false;
    std::vector<std::string_view> named;
    std::vector<std::string_view> tokens = splitTokens(line);
    for (std::size_t i = 1; i < tokens.size(); i++) {
        std::string_view t = tokens[i];
        // A keyword at the end of the line has no value and is ignored.
        bool hasValue = i + 1 < tokens.size();
        if (t == "infinite") infinite = true;
        else if (t == "ponder") ponder = true;
        else if (t == "searchmoves") {
            searchMovesGiven = true;
            for (; i + 1 < tokens.size() && !isGoKeyword(tokens[i + 1]); i++) named.push_back(tokens[i + 1]);
        } else if (!hasValue) continue;
        else if (t == "wtime") wtime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "btime") btime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "winc") winc = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "binc") binc = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "movestogo") movestogo = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "depth") depth = readInt(tokens[++i]);
        else if (t == "movetime") movetime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "nodes") nodesGiven = true, nodes = readInteger(tokens[++i]);
        else if (t == "mate") mateGiven = true, mate = readInt(tokens[++i]);
    }
    const int side = board.sideToMove;
    const bool clockGiven = side == WHITE ? wtime != -1 : btime != -1;
    Limits limits{};
    limits.depthLimit = depth;
    limits.moveTime = movetime;
    limits.byMoveTime = movetime != -1;
    limits.byDepth = depth != -1;
    // A node or mate limit without a clock is the whole limit, not a clock game with no time.
    limits.selfManaged = depth == -1 && movetime == -1 && !infinite && (clockGiven || (!nodesGiven && !mateGiven));
    limits.startTime = startTime;
    limits.timeLeft = side == WHITE ? wtime : btime;
    limits.increment = side == WHITE ? winc : binc;
    limits.movesToGo = movestogo;
    // Zero or fewer nodes or moves still ask for a limit: the least there is.
    if (nodesGiven) limits.nodeLimit = static_cast<uint64_t>(std::max<int64_t>(nodes, 1));
    if (mateGiven) limits.mateLimit = std::max(mate, 1);
    limits.infinite = infinite || ponder;
    limits.ponder = ponder;

    if (searchMovesGiven) {
        Board root = board;
        Move legal[MAX_MOVES];
        const int count = genAllLegalMoves(root, legal);
        char text[8];
        for (int i = 0; i < count; i++) {
            moveToString(root, legal[i], text);
            if (std::find(named.begin(), named.end(), std::string_view(text)) != named.end())
                limits.searchMoves[limits.searchMoveCount++] = legal[i];
        }
        if (unmatched) *unmatched = limits.searchMoveCount == 0 && count > 0;
    }
    return limits;
}

std::string bestMoveText(const Board& board, Move move) {
    // The driver answers only legal moves, and NO_MOVE when the position has none.
    if (move == NO_MOVE) return "0000";
    char text[8];
    moveToString(board, move, text);
    return text;
}

// Whether only "stop" (or "ponderhit") can end a search with these limits.
static bool endsOnlyOnCommand(const Limits& limits) {
    return limits.infinite || (!limits.selfManaged && !limits.byDepth && !limits.byMoveTime && !limits.nodeLimit);
}

void startSearch(Launcher& launcher, std::string_view line, Thread* pool, Board* board) {
    Limits probe = parseGoLimits(line, *board, 0);
    {
        std::lock_guard<std::mutex> guard(launcher.lock);
        launcher.text.assign(line);
        launcher.pool = pool;
        launcher.board = board;
        launcher.running = true;
        launcher.onlyStopEnds = endsOnlyOnCommand(probe);
        launcher.readyPending = 0;
        launcher.stopRequested = false;
        launcher.ponderhitReceived = false;
        launcher.ponderhitAt.store(-1);
        launcher.ponderLimits = probe;
    }
    if (!startThread(launcher.thread, uciGo, &launcher)) {
        // No thread to search on: answer on this one rather than leave the GUI waiting, and
        // without holding the answer for a "stop" this thread could never read.
        {
            std::lock_guard<std::mutex> guard(launcher.lock);
            launcher.stopRequested = true;
        }
        uciGo(&launcher);
    }
}

void stopSearch(Launcher& launcher) {
    {
        std::lock_guard<std::mutex> guard(launcher.lock);
        launcher.stopRequested = true;
    }
    launcher.waitForCommand.notify_all();
    // The search clears the flag when it begins, so a "stop" that arrives before that would be
    // lost: keep raising it until the launcher has ended.
    do ABORT_SIGNAL.store(1);
    while (!joinThreadFor(launcher.thread, 20));
}

void ponderHit(Launcher& launcher) {
    {
        std::lock_guard<std::mutex> guard(launcher.lock);
        if (!launcher.running || !launcher.ponderLimits.ponder || launcher.ponderhitReceived) return;
        launcher.ponderhitReceived = true;
        launcher.ponderhitAt.store(getRealTime(), std::memory_order_release);
        // From now on the clock can end the search: "isready" waits for its answer.
        Limits timed = launcher.ponderLimits;
        timed.infinite = 0;
        launcher.onlyStopEnds = endsOnlyOnCommand(timed);
    }
    launcher.waitForCommand.notify_all();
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
