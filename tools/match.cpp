// Plays two UCI engines against each other from varied openings, both colours each, refereed by
// Velloric's own move generator, and reports the result with an Elo estimate and every fault seen:
// crashes, hangs, illegal moves, losses on time and (with a fixed move time) late moves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/attack_queries.h"
#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/psqt.h"
#include "movegen/movegen.h"
#include "platform/clock.h"

namespace {

// Short, varied opening lines from the start position.
const char* const Openings[] = {
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",     "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5",     "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4",
    "e2e4 c7c5 b1c3 b8c6 g2g3 g7g6",     "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6",     "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5",
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6",     "e2e4 g8f6 e4e5 f6d5 d2d4 d7d6",     "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",     "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6",     "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",     "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6",     "d2d4 f7f5 g2g3 g8f6 f1g2 g7g6",
    "d2d4 d7d5 c1f4 g8f6 e2e3 c7c5",     "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6",     "c2c4 c7c5 g1f3 g8f6 b1c3 b8c6",
    "g1f3 d7d5 g2g3 g8f6 f1g2 c7c6",     "g1f3 g8f6 c2c4 b7b6 g2g3 c8b7",     "b2b3 e7e5 c1b2 b8c6 e2e3 g8f6",
    "f2f4 d7d5 g1f3 g8f6 e2e3 g7g6",     "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5",     "e2e4 e7e5 d2d4 e5d4 d1d4 b8c6",
    "e2e4 b7b6 d2d4 c8b7 f1d3 e7e6",     "d2d4 e7e6 e2e4 b7b6 b1c3 c8b7",     "e2e4 c7c5 c2c3 g8f6 e4e5 f6d5",
    "d2d4 g8f6 g1f3 e7e6 c1g5 c7c5",     "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6",     "c2c4 g8f6 b1c3 e7e5 g2g3 d7d5",
};

// Index 0 is engine 1 and index 1 engine 2, whatever colour they play. A positive moveTimeMs
// switches the whole match to fixed move times, and baseMs and incMs then play no part.
struct Settings {
    std::string engine[2] = {"", ""};
    std::string name[2] = {"engine1", "engine2"};
    int threads[2] = {1, 1};
    int hash = 16;
    int games = 60;
    int concurrency = 1;
    double baseMs = 2000, incMs = 50;  // clock per side and increment
    double moveTimeMs = -1;            // fixed time per move instead of a clock
    double lateMarginMs = 50;
    int maxPlies = 300;
};

// A running engine process and this side's ends of its two pipes. pending holds output already
// read but not yet handed out as lines; a pid of -1 means no process.
struct Engine {
    pid_t pid = -1;
    int toEngine = -1, fromEngine = -1;
    std::string pending;
};

// True means only that the fork worked. A path that cannot be executed makes the child exit with
// 127, which the caller notices when the awaited reply does not come.
bool startEngine(Engine& e, const std::string& path) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    e.pid = fork();
    if (e.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // _exit leaves out the exit handlers and the flushing of stdio buffers, which the child
        // holds as copies of the parent's.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held out[1] itself, read could never report
    // the end of the engine's output.
    close(in[0]);
    close(out[1]);
    e.toEngine = in[1];
    e.fromEngine = out[0];
    // Output left from an earlier process must not be taken for the new one's.
    e.pending.clear();
    return e.pid > 0;
}

void stopEngine(Engine& e) {
    // Makes a second call on a stopped engine harmless.
    if (e.pid <= 0) return;
    // SIGKILL cannot be caught or ignored, so the blocking waitpid does not depend on a hung
    // engine's cooperation.
    kill(e.pid, SIGKILL);
    waitpid(e.pid, nullptr, 0);
    close(e.toEngine);
    close(e.fromEngine);
    e.pid = -1;
}

// False when the pipe is broken or took only part of the line. The callers don't look at it: a
// dead engine shows itself by the missing reply.
bool send(Engine& e, const std::string& line) {
    std::string text = line + "\n";
    return write(e.toEngine, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Reads one line within the deadline (a clock reading); false on timeout or end of output.
bool readLine(Engine& e, std::string& line, double deadline) {
    while (true) {
        // Buffered lines come first, even past the deadline, since one read may have brought
        // several.
        std::size_t nl = e.pending.find('\n');
        if (nl != std::string::npos) {
            line = e.pending.substr(0, nl);
            e.pending.erase(0, nl + 1);
            return true;
        }
        double left = deadline - getRealTime();
        if (left <= 0) return false;
        pollfd p{e.fromEngine, POLLIN, 0};
        // The cast rounds down, so 1 is added: with 0.4 ms left poll waits 1 ms instead of
        // spinning on 0. A timeout or an interrupted poll goes back to the deadline test.
        if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(e.fromEngine, buffer, sizeof buffer);
        if (n <= 0) return false;
        e.pending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool waitFor(Engine& e, const std::string& word, double timeoutMs) {
    // One deadline covers the whole wait, so other lines the engine prints in between do not
    // extend it.
    double deadline = getRealTime() + timeoutMs;
    for (std::string line; readLine(e, line, deadline);)
        if (line == word) return true;
    return false;
}

// Follows the UCI order: options go out only after uciok, and readyok then shows that the engine
// has worked through them. Also used by playGame to replace an engine that gave no move.
bool prepareEngine(Engine& e, const Settings& s, int side) {
    if (!startEngine(e, s.engine[side])) return false;
    send(e, "uci");
    if (!waitFor(e, "uciok", 10000)) return false;
    send(e, "setoption name Threads value " + std::to_string(s.threads[side]));
    send(e, "setoption name Hash value " + std::to_string(s.hash));
    send(e, "isready");
    return waitFor(e, "readyok", 20000);
}

// Shared by all workers, which hold lock for every change; main reads it without the lock, after
// joining them.
struct Tally {
    std::mutex lock;
    int wins = 0, draws = 0, losses = 0;  // from engine 1's point of view
    std::vector<std::string> faults;
    double worstLateMs = 0;
    int lateMoves = 0;
};

// Covers bare kings and a single minor piece. Two minor pieces, even one on each side, count as
// enough, and such games end by the other rules.
bool insufficientMaterial(const Board& b) {
    Bitboard heavy = b.byType[PAWN] | b.byType[ROOK] | b.byType[QUEEN];
    if (heavy) return false;
    return popcount(b.byType[KNIGHT] | b.byType[BISHOP]) <= 1;
}

// Comparing the text with the names of the legal moves means that malformed and illegal moves
// alike return false and leave the board as it was.
bool playMove(Board& board, const std::string& text) {
    Move moves[MAX_MOVES];
    int count = genAllLegalMoves(board, moves);
    char name[8];
    for (int i = 0; i < count; i++) {
        moveToString(moves[i], name);
        if (text == name) {
            Undo undo;
            applyMove(board, moves[i], undo);
            // After a capture or pawn move no earlier position can come back, so threefold need
            // not look at them.
            if (board.halfmoveClock == 0) board.historyCount = 0;
            return true;
        }
    }
    return false;
}

bool threefold(const Board& board) {
    int seen = 0;
    // Goes two entries at a time, as a position repeats only with the same side to move. Two
    // earlier matches and the present position make three.
    for (int i = board.historyCount - 2; i >= 0; i -= 2) seen += board.keyHistory[i] == board.key;
    return seen >= 2;
}

// Plays one game; returns engine 1's score (1, 0.5, 0) and records faults.
double playGame(const Settings& s, Engine engines[2], int opening, bool engine1White, Tally& tally) {
    Board board;
    boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // moves must stay in step with board: the engines get the whole game from it with each
    // position command. Every opening move is four letters and a space, hence the steps of 5.
    std::string moves = Openings[opening];
    for (std::size_t i = 0; i < moves.size(); i += 5) playMove(board, moves.substr(i, 4));
    double clock[2] = {s.baseMs, s.baseMs};  // by colour
    for (int side = 0; side < 2; side++) {
        // Waiting for readyok here keeps the engine's clearing up for a new game out of its first
        // move's time.
        send(engines[side], "ucinewgame");
        send(engines[side], "isready");
        waitFor(engines[side], "readyok", 20000);
    }
    // Takes tally.lock, which is not recursive, so it must not be called with that lock held.
    // moves is captured by reference, so the report shows the game up to the fault.
    auto fault = [&](int engineIndex, const std::string& what) {
        std::lock_guard<std::mutex> guard(tally.lock);
        tally.faults.push_back(s.name[engineIndex] + ": " + what + " (opening " + std::to_string(opening) +
                               ", after " + moves + ")");
    };
    // ply starts at 0 after the opening, whose moves do not count towards maxPlies.
    for (int ply = 0;; ply++) {
        Move legal[MAX_MOVES];
        int count = genAllLegalMoves(board, legal);
        int stm = board.sideToMove;
        double whiteScore;
        // Mate and stalemate are tested before the draw rules, so a mate given on the hundredth
        // quiet ply still wins. A whiteScore of -1 means the game goes on.
        if (count == 0) whiteScore = board.checkers ? (stm == WHITE ? 0 : 1) : 0.5;
        else if (board.halfmoveClock >= 100 || threefold(board) || insufficientMaterial(board) || ply >= s.maxPlies)
            whiteScore = 0.5;
        else whiteScore = -1;
        if (whiteScore >= 0) return engine1White ? whiteScore : 1 - whiteScore;

        // clock goes by colour but engines by number; this links them. With engine 1 black and
        // black to move both sides of the comparison are false, so mover is 0.
        int mover = (stm == WHITE) == engine1White ? 0 : 1;
        Engine& e = engines[mover];
        send(e, "position startpos moves " + moves);
        std::string go = s.moveTimeMs > 0
                             ? "go movetime " + std::to_string(static_cast<int>(s.moveTimeMs))
                             : "go wtime " + std::to_string(static_cast<int>(clock[WHITE])) + " btime " +
                                   std::to_string(static_cast<int>(clock[BLACK])) + " winc " +
                                   std::to_string(static_cast<int>(s.incMs)) + " binc " +
                                   std::to_string(static_cast<int>(s.incMs));
        double start = getRealTime();
        send(e, go);
        double budget = s.moveTimeMs > 0 ? s.moveTimeMs : clock[stm];
        std::string line, best;
        // Reading goes on 5 seconds past the budget, so that an engine which is merely late is
        // told from one that hangs; lateness is judged further down.
        while (readLine(e, line, start + budget + 5000))
            if (line.rfind("bestmove ", 0) == 0) {
                // Cuts off a ponder move: in "bestmove e2e4 ponder e7e5" the next space is at 13,
                // and 13 - 9 leaves the four letters "e2e4".
                best = line.substr(9, line.find(' ', 9) == std::string::npos ? std::string::npos : line.find(' ', 9) - 9);
                break;
            }
        double used = getRealTime() - start;
        // The result if the mover forfeits, from engine 1's side: 0 when engine 1 is to move, 1
        // when its opponent is.
        double engine1Loses = mover == 0 ? 0 : 1;
        if (best.empty()) {
            int status = 0;
            // WNOHANG returns at once, with the pid if the process has ended and 0 if it still
            // runs, which tells a crash from a hang.
            bool dead = waitpid(e.pid, &status, WNOHANG) == e.pid;
            fault(mover, dead ? "crash" : "hang (no bestmove " + std::to_string(static_cast<int>(used)) + " ms)");
            // The game is lost, but the worker plays its next games with the same pair, so a new
            // process takes this slot.
            stopEngine(e);
            prepareEngine(e, s, mover);
            return engine1Loses;
        }
        // A late move is only counted and the game goes on. The margin decides whether it counts,
        // not how late it is: 170 ms used of 100, with a margin of 50, is recorded as 70.
        if (s.moveTimeMs > 0 && used > s.moveTimeMs + s.lateMarginMs) {
            std::lock_guard<std::mutex> guard(tally.lock);
            tally.lateMoves++;
            tally.worstLateMs = std::max(tally.worstLateMs, used - s.moveTimeMs);
        }
        if (s.moveTimeMs <= 0) {
            // The increment is added only after the test: with 30 ms left, a move taking 40 loses
            // even if the increment is 50. Exactly 0 left is still in time.
            clock[stm] -= used;
            if (clock[stm] < 0) {
                fault(mover, "loss on time (" + std::to_string(static_cast<int>(-clock[stm])) + " ms over)");
                return engine1Loses;
            }
            clock[stm] += s.incMs;
        }
        if (!playMove(board, best)) {
            fault(mover, "illegal move " + best);
            return engine1Loses;
        }
        moves += (moves.empty() ? "" : " ") + best;
    }
}

double eloFromScore(double p) {
    // Scores of 0 and 1 would give infinite Elo; the clamp holds the result to about 1600 either
    // way. A score of 0.75 gives about +191.
    p = std::clamp(p, 1e-4, 1 - 1e-4);
    return -400.0 * std::log10(1.0 / p - 1.0);
}

void usage() {
    std::fprintf(stderr,
                 "usage: match ENGINE1 ENGINE2 [--games N] [--tc BASE_MS+INC_MS | --movetime MS]\n"
                 "             [--threads1 N] [--threads2 N] [--hash MB] [--concurrency N]\n"
                 "             [--name1 S] [--name2 S] [--late-margin MS]\n");
}

}  // namespace

// Returns 0 for a match without faults, 1 when any was recorded and 2 for wrong usage. Lost games
// and late moves do not change it.
int main(int argc, char** argv) {
    Settings s;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Moves i on to the option's value; with none left it gives an empty string, which the
        // number options read as 0.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--games") s.games = std::atoi(next().c_str());
        else if (a == "--tc") {
            // In "2000+50" atof stops at the plus sign, giving a base of 2000 and an increment of
            // 50. Without a plus the increment becomes 0, not the default.
            std::string tc = next();
            s.baseMs = std::atof(tc.c_str());
            std::size_t plus = tc.find('+');
            s.incMs = plus == std::string::npos ? 0 : std::atof(tc.c_str() + plus + 1);
        } else if (a == "--movetime") s.moveTimeMs = std::atof(next().c_str());
        else if (a == "--threads1") s.threads[0] = std::atoi(next().c_str());
        else if (a == "--threads2") s.threads[1] = std::atoi(next().c_str());
        else if (a == "--hash") s.hash = std::atoi(next().c_str());
        else if (a == "--concurrency") s.concurrency = std::max(1, std::atoi(next().c_str()));
        else if (a == "--name1") s.name[0] = next();
        else if (a == "--name2") s.name[1] = next();
        else if (a == "--late-margin") s.lateMarginMs = std::atof(next().c_str());
        else if (a == "--help") { usage(); return 0; }
        else positional.push_back(a);
    }
    if (positional.size() != 2) { usage(); return 2; }
    s.engine[0] = positional[0];
    s.engine[1] = positional[1];
    // Writing to an engine that has died would otherwise end the whole match; ignored, the signal
    // becomes a failed write in send.
    signal(SIGPIPE, SIG_IGN);

    // The shared tables are set up before any worker thread exists.
    initAttacks();
    initializePSQT();
    initMasks();
    initializeZorbist();

    Tally tally;
    std::atomic<int> nextGame{0};
    const int openingCount = static_cast<int>(sizeof(Openings) / sizeof(Openings[0]));
    // Each worker keeps its own two engines from game to game. If they fail to start, only this
    // worker gives up; the others go on drawing game numbers.
    auto worker = [&]() {
        Engine engines[2];
        if (!prepareEngine(engines[0], s, 0) || !prepareEngine(engines[1], s, 1)) {
            std::lock_guard<std::mutex> guard(tally.lock);
            tally.faults.push_back("an engine did not start");
            return;
        }
        // fetch_add hands every number out once, whichever worker asks. Games 0 and 1 use opening
        // 0, games 2 and 3 opening 1, and with 30 openings game 60 starts over.
        for (int g; (g = nextGame.fetch_add(1)) < s.games;) {
            // Each opening twice in a row, engine 1 white first, then black.
            double score = playGame(s, engines, (g / 2) % openingCount, g % 2 == 0, tally);
            std::lock_guard<std::mutex> guard(tally.lock);
            (score == 1 ? tally.wins : score == 0 ? tally.losses : tally.draws)++;
            std::fprintf(stderr, "game %d: %s  (+%d =%d -%d)\n", g + 1,
                         score == 1 ? "1-0 for engine1" : score == 0 ? "0-1 for engine1" : "draw", tally.wins,
                         tally.draws, tally.losses);
        }
        stopEngine(engines[0]);
        stopEngine(engines[1]);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < s.concurrency; i++) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();

    int n = tally.wins + tally.draws + tally.losses;
    double p = n ? (tally.wins + 0.5 * tally.draws) / n : 0.5;
    // The variance of one game's score around the mean. For 5 wins, 2 draws and 3 losses p is 0.6,
    // the variance 0.19 and the margin 1.96 * sqrt(0.019), about 0.27.
    double variance = n ? (tally.wins * (1 - p) * (1 - p) + tally.draws * (0.5 - p) * (0.5 - p) +
                           tally.losses * p * p) / n : 0;
    double margin = n ? 1.96 * std::sqrt(variance / n) : 0;
    double elo = eloFromScore(p);
    // Elo is not linear in the score, so the interval is uneven around elo; half its full width is
    // printed as a single figure.
    double errorBar = (eloFromScore(std::min(p + margin, 1.0)) - eloFromScore(std::max(p - margin, 0.0))) / 2;

    std::printf("%s vs %s: %d games\n", s.name[0].c_str(), s.name[1].c_str(), n);
    std::printf("wins %d draws %d losses %d  score %.1f%%\n", tally.wins, tally.draws, tally.losses, 100 * p);
    std::printf("elo %+.0f +/- %.0f (95%%)\n", elo, errorBar);
    if (s.moveTimeMs > 0)
        std::printf("late moves (over %.0f ms + %.0f ms): %d, worst %.0f ms over\n", s.moveTimeMs, s.lateMarginMs,
                    tally.lateMoves, tally.worstLateMs);
    std::printf("faults: %zu\n", tally.faults.size());
    for (const std::string& f : tally.faults) std::printf("  %s\n", f.c_str());
    return tally.faults.empty() ? 0 : 1;
}
