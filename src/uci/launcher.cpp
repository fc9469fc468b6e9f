#include "uci/launcher.h"

#include <algorithm>

#include "board/move.h"
#include "movegen/movegen.h"
#include "platform/clock.h"
#include "platform/line_input.h"
#include "search/driver.h"
#include "search/stop_rule.h"
#include "uci/parse.h"
#include "uci/protocol_output.h"
#include "uci/uci_reporter.h"

namespace {

// The keywords of a "go" line; a "searchmoves" list ends at the next of them.
bool isGoKeyword(std::string_view t) {
    for (std::string_view k : {"wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes", "mate", "movetime",
                               "infinite", "ponder", "searchmoves"})
        if (t == k) return true;
    return false;
}

#ifdef VELLORIC_SEARCH_YIELDS
// The launcher of the search running on the reading thread; none during "bench".
Launcher* SEARCHING = nullptr;

void takeWaitingCommands();

// Lets the messages in, then carries out what they brought.
void readCommandsWhileHolding() {
    letInputArrive(10);
    takeWaitingCommands();
}
#endif

// The answer to a "go", however it was found: "bestmove", once the limits let it go (under
// "infinite", "ponder" or "mate" alone it waits for "stop" or "ponderhit"), then the "isready"
// lines that waited for it.
void answerGo(Launcher& launcher, Move best, const SearchOutcome& outcome) {
    std::string text = bestMoveLine(*launcher.board, best, outcome.ponder, launcher.options->ponder);

    const Limits& limits = launcher.limits;
    const bool holds = answerWaits(limits, outcome.value);
    std::unique_lock<std::mutex> guard(launcher.READYLOCK);
#ifdef VELLORIC_SEARCH_YIELDS
    // Searching on the reading thread, nobody else can release the answer: keep reading commands
    // until "stop" or "ponderhit" (or a command that ends the search) comes.
    if (SEARCHING == &launcher) {
        while (holds && !launcher.stopRequested && !(limits.ponder && ponderhitNoted(launcher.pool))) {
            guard.unlock();
            readCommandsWhileHolding();
            guard.lock();
        }
    }
#endif
    while (holds && !launcher.stopRequested && !(limits.ponder && ponderhitNoted(launcher.pool)))
        launcher.waitForCommand.wait(guard);
    for (; launcher.readyPending > 0; launcher.readyPending--) text += "readyok\n";
    protocolWrite(launcher.out, text);
    launcher.running = false;
}

// The launcher thread: the search of the position, then its answer.
void* uciGo(void* raw) {
    Launcher& launcher = *static_cast<Launcher*>(raw);
    const Reporter reporter = uciReporter(launcher.out, launcher.options->showWdl);
    SearchOutcome outcome;
    const Move best =
        searchReadyPool(launcher.pool, *launcher.board, launcher.limits, launcher.options->search, &reporter, &outcome);
    answerGo(launcher, best, outcome);
    return nullptr;
}

}  // namespace

#ifdef VELLORIC_SEARCH_YIELDS
// Every 20 ms of a search the messages get a turn; then "isready", "ponderhit" and "stop" are
// carried out as the command loop would. Any other line ends the search and waits for the
// loop, as the commands that stop a search would have done there.
void readCommandsDuringSearch() {
    static double lastTurn = 0;
    if (!SEARCHING) return;
    const double now = getRealTime();
    if (now - lastTurn < 20) return;
    letInputArrive(0);
    lastTurn = getRealTime();
    takeWaitingCommands();
}

namespace {

void takeWaitingCommands() {
    // Without input to come, nothing could release a held answer: the end of input stops.
    if (inputHasEnded()) stopSearch(*SEARCHING);
    for (std::string line; SEARCHING && peekInputLine(line);) {
        // The line as the command loop reads it: white space around the words does not count.
        const std::string_view word = trimBlanks(std::string_view(line).substr(0, line.find('\n')));
        if (word == "isready")
            answerIsReady(*SEARCHING);
        else if (word == "ponderhit")
            ponderHit(*SEARCHING);
        else if (word == "stop")
            stopSearch(*SEARCHING);
        else {
            // Left for the command loop, which takes it once the search has answered.
            stopSearch(*SEARCHING);
            return;
        }
        dropInputLine();
    }
}

}  // namespace
#endif

void initLauncher(Launcher& launcher, FILE* out) {
    std::lock_guard<std::mutex> guard(launcher.READYLOCK);
    launcher.thread.running = false;
    launcher.limits = Limits{};
    launcher.pool = nullptr;
    launcher.board = nullptr;
    launcher.options = nullptr;
    launcher.out = out;
    launcher.running = false;
    launcher.onlyStopEnds = false;
    launcher.readyPending = 0;
    launcher.stopRequested = false;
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
        if (t == "infinite")
            infinite = true;
        else if (t == "ponder")
            ponder = true;
        else if (t == "searchmoves") {
            searchMovesGiven = true;
            for (; i + 1 < tokens.size() && !isGoKeyword(tokens[i + 1]); i++) named.push_back(tokens[i + 1]);
        } else if (!hasValue)
            continue;
        else if (t == "wtime")
            wtime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "btime")
            btime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "winc")
            winc = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "binc")
            binc = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "movestogo")
            movestogo = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "depth")
            depth = readInt(tokens[++i]);
        else if (t == "movetime")
            movetime = static_cast<double>(readInteger(tokens[++i]));
        else if (t == "nodes")
            nodesGiven = true, nodes = readInteger(tokens[++i]);
        else if (t == "mate")
            mateGiven = true, mate = readInt(tokens[++i]);
    }
    const int side = board.sideToMove;
    Limits limits;
    limits.depthLimit = depth;
    limits.moveTime = movetime;
    limits.startTime = startTime;
    limits.timeLeft = side == WHITE ? wtime : btime;
    limits.increment = side == WHITE ? winc : binc;
    limits.movesToGo = movestogo;
    // Zero or fewer nodes or moves still ask for a limit: the least there is.
    if (nodesGiven) limits.nodeLimit = static_cast<uint64_t>(std::max<int64_t>(nodes, 1));
    if (mateGiven) limits.mateLimit = std::max(mate, 1);
    limits.infinite = infinite;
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

std::string bestMoveLine(const Board& board, Move best, Move ponder, bool ponderOption) {
    std::string text = "bestmove " + bestMoveText(board, best);
    if (ponderOption && best != NO_MOVE && ponder != NO_MOVE) text += " ponder " + bestMoveText(board, ponder);
    return text + "\n";
}

void startSearch(Launcher& launcher, const Limits& limits, bool unmatched, Thread* pool, Board* board,
                 const EngineOptions& options) {
    if (unmatched) protocolWrite(launcher.out, "info string no legal move among searchmoves, searching every move\n");
    armPonderhit(pool);
    // Lowered here, before the search thread exists: a "stop" read from now on is never lost.
    readySearch(pool);
    {
        std::lock_guard<std::mutex> guard(launcher.READYLOCK);
        launcher.limits = limits;
        launcher.pool = pool;
        launcher.board = board;
        launcher.options = &options;
        launcher.running = true;
        launcher.onlyStopEnds = endsOnlyOnCommand(limits);
        launcher.readyPending = 0;
        launcher.stopRequested = false;
    }
    if (!startThread(launcher.thread, uciGo, &launcher)) {
#ifdef VELLORIC_SEARCH_YIELDS
        // No thread to search on: this one searches and reads the commands as it goes.
        SEARCHING = &launcher;
        uciGo(&launcher);
        SEARCHING = nullptr;
#else
        // No thread to search on: answer on this one rather than leave the GUI waiting, and
        // without holding the answer for a "stop" this thread could never read.
        {
            std::lock_guard<std::mutex> guard(launcher.READYLOCK);
            launcher.stopRequested = true;
        }
        uciGo(&launcher);
#endif
    }
}

void stopSearch(Launcher& launcher) {
    {
        std::lock_guard<std::mutex> guard(launcher.READYLOCK);
        launcher.stopRequested = true;
    }
    launcher.waitForCommand.notify_all();
#ifdef VELLORIC_SEARCH_YIELDS
    // A search on the reading thread, which reads this "stop" in a turn of its node test: raising
    // the flag ends it, and it answers once that turn is over.
    if (SEARCHING == &launcher) {
        abortSearch(launcher.pool);
        return;
    }
#endif
    // The flag was lowered before the search thread started, so raising it once ends the search.
    // Without a search there is nothing to stop (and the pool of the last one may be gone).
    if (!searchIsRunning(launcher)) return;
    abortSearch(launcher.pool);
    joinThread(launcher.thread);
}

void ponderHit(Launcher& launcher) {
    {
        std::lock_guard<std::mutex> guard(launcher.READYLOCK);
        if (!launcher.running || !launcher.limits.ponder || ponderhitNoted(launcher.pool)) return;
        notePonderhit(launcher.pool, getRealTime());
        // From now on the clock can end the search: "isready" waits for its answer.
        launcher.onlyStopEnds = endsOnlyOnCommand(launcher.limits, true);
    }
    launcher.waitForCommand.notify_all();
}

bool searchIsRunning(const Launcher& launcher) { return launcher.thread.running; }

void answerIsReady(Launcher& launcher) {
    std::lock_guard<std::mutex> guard(launcher.READYLOCK);
    if (launcher.running && !launcher.onlyStopEnds) {
        launcher.readyPending++;
        return;
    }
    protocolWrite(launcher.out, "readyok\n");
}
