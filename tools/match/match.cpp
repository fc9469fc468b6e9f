// Plays two UCI engines against each other from varied openings, both colours each, refereed by
// Velloric's own move generator, and reports the result with an Elo estimate and every fault seen:
// crashes, hangs, illegal moves, losses on time and (with a fixed move time) late moves. A game in
// which an engine is at fault counts as a loss for it; an engine that crashed or hung is killed
// and started again for the next game. With --ponder both engines think on the opponent's time,
// as a GUI lets them: "go ponder" on the reply they expect, then "ponderhit" or "stop".
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "board/bitboards.h"
#include "child_process.h"
#include "elo.h"
#include "openings.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "referee.h"
#include "search/search_values.h"
#include "sprt.h"
#include "spsa.h"
#include "uci/init_tables.h"
#include "uci/wdl.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

constexpr const char* const* Openings = OpeningLines;
constexpr int OPENING_COUNT = OPENING_LINE_COUNT;

struct Settings {
    std::string engine[2];
    std::string name[2] = {"engine1", "engine2"};
    int threads[2] = {1, 1};
    int hash = 16;
    int games = 60;
    int concurrency = 1;
    double baseMs = 2000, incMs = 50;  // clock per side and increment per move
    double moveTimeMs = -1;            // a fixed time per move instead of a clock
    long long nodesPerMove = -1;       // a fixed node count per move instead of a clock
    int randomPlies = 0;               // random legal moves after the opening, drawn afresh for each game
    std::string recordPath;            // --record: every position played, with its score and the result
    double lateMarginMs = 50;          // with a fixed move time: later than this is reported
    double hangAfterMs = 5000;         // silence past the move's time that counts as a hang
    int maxPlies = 300;                // a game this long is adjudicated a draw
    std::vector<std::pair<std::string, std::string>> options;        // further setoption lines, both engines
    std::vector<std::pair<std::string, std::string>> ownOptions[2];  // and for one engine, after those
    int chess960 = -1;          // -1 standard chess; a start position number; CHESS960_RANDOM
    uint64_t chess960Seed = 0;  // picks the start position of each pair when random
    bool sprt = false;          // play game pairs until the sequential test decides, --games at most
    double elo0 = 0, elo1 = 0, alpha = 0.05, beta = 0.05;
    std::string bookPath;  // --openings: positions from this file replace the lines above
    std::vector<std::string> bookFens;
    bool ponder = false;  // --ponder: both engines ponder (under a clock only)
    // --spsa: tune the search values, engine 1 playing the plus side of each pair; its state file,
    // the values to tune (--spsa-values, all of them when empty) and the end of the schedule.
    std::string spsaPath;
    std::string spsaValues;
    double spsaREnd = 0.002;
};

using OptionList = std::vector<std::pair<std::string, std::string>>;

constexpr int CHESS960_RANDOM = 960;

// The Chess960 start position of a game: the same for both games of a pair.
int chess960Number(const Settings& s, int game) {
    if (s.chess960 != CHESS960_RANDOM) return s.chess960;
    return static_cast<int>(mixBits(s.chess960Seed + SPLITMIX_STEP * static_cast<uint64_t>(game / 2 + 1)) % 960);
}

// An engine's process: its pipes, what it wrote that was not yet read, how it ended.
using Engine = ChildProcess;

bool startEngine(Engine& e, const std::string& path) { return startChild(e, {path}); }

void stopEngine(Engine& e) { stopChild(e); }

// Called once the engine's output has ended: how the process ended, waiting briefly for it.
std::string describeCrash(Engine& e) {
    if (!awaitExit(e, 500)) return "crash (closed its output)";
    return "crash (" + describeExit(e) + ")";
}

// A failed write means the engine is gone; the next read sees its output closed.
void send(Engine& e, const std::string& line) { writeLine(e, line); }

ReadResult waitFor(Engine& e, const std::string& word, double timeoutMs) {
    double deadline = getRealTime() + timeoutMs;
    std::string line;
    ReadResult r;
    while ((r = readLine(e, line, deadline)) == ReadResult::LINE)
        if (line == word) return r;
    return r;
}

bool prepareEngine(Engine& e, const Settings& s, int side) {
    if (!startEngine(e, s.engine[side])) return false;
    send(e, "uci");
    bool ready = waitFor(e, "uciok", 10000) == ReadResult::LINE;
    if (ready) {
        send(e, "setoption name Threads value " + std::to_string(s.threads[side]));
        send(e, "setoption name Hash value " + std::to_string(s.hash));
        if (s.chess960 >= 0) send(e, "setoption name UCI_Chess960 value true");
        if (s.ponder) send(e, "setoption name Ponder value true");
        for (const auto& [name, value] : s.options) send(e, "setoption name " + name + " value " + value);
        for (const auto& [name, value] : s.ownOptions[side]) send(e, "setoption name " + name + " value " + value);
        send(e, "isready");
        ready = waitFor(e, "readyok", 20000) == ReadResult::LINE;
    }
    if (!ready) stopEngine(e);
    return ready;
}

struct Tally {
    std::mutex lock;
    int wins = 0, draws = 0, losses = 0;  // from engine 1's point of view
    std::vector<std::string> faults;
    int lateMoves = 0;
    double worstLateMs = 0;
    long long moves = 0;
    double slowestMs = 0;
    double leastLeftMs = 1e18;  // under a clock: the least time left on it when a move arrived
    // Under a clock: the time the moves took by move number (1-20, 21-40, 41-60, 61 on), and the
    // moves that left less than a hundredth of the base time on the clock.
    double phaseMs[4] = {};
    long long phaseMoves[4] = {};
    long long lowClockMoves = 0;
    std::vector<std::string> late;
    // With --ponder: moves answered after "ponderhit" and the others, with their total time.
    long long ponderhitMoves = 0, otherMoves = 0;
    double ponderhitMs = 0, otherMs = 0, slowestPonderhitMs = 0, slowestOtherMs = 0;
    int nextGame = 0, played = 0;
    // The sequential test: the pairs complete so far, the first result of each pair still open,
    // and the decision with the LLR and the games of the pairs it rests on when it crossed a bound.
    Pentanomial pairs;
    std::map<int, double> openPairs;
    SprtDecision decision = SprtDecision::CONTINUE;
    double decisionLLR = 0;
    int decisionGames = 0;
};

std::string ms(double value) { return std::to_string(static_cast<long long>(std::floor(value))); }

// The move after "bestmove", or "" when the line has none.
std::string bestMoveOf(const std::string& line) {
    std::size_t from = line.find_first_not_of(' ', 8);
    if (from == std::string::npos) return "";
    return line.substr(from, line.find(' ', from) - from);
}

// The move after "ponder" in a bestmove line, or "".
std::string ponderMoveOf(const std::string& line) {
    std::size_t at = line.find(" ponder ");
    if (at == std::string::npos) return "";
    std::size_t from = line.find_first_not_of(' ', at + 8);
    if (from == std::string::npos) return "";
    return line.substr(from, line.find(' ', from) - from);
}

// An engine pondering on the reply it expects.
struct Pondering {
    bool on = false;
    std::string expected;
};

// One position an engine moved from, for --record: its score from the mover's side as the last
// info line before bestmove gave it, and what was on the board.
struct RecordedMove {
    int ply, moveNumber, material;  // material as the win/draw/loss model counts it
    bool moverWhite, mate;
    int value;  // centipawns, or moves to mate (negative when mated)
};

// The score of an info line into *r; false when the line has none. Bounds are kept too: the
// last line before bestmove is the one the move was played on.
bool readScore(const std::string& line, RecordedMove& r) {
    std::size_t at = line.find(" score ");
    if (line.rfind("info ", 0) != 0 || at == std::string::npos) return false;
    char kind[8] = "";
    int value = 0;
    if (std::sscanf(line.c_str() + at, " score %7s %d", kind, &value) != 2) return false;
    std::string_view k = kind;
    if (k != "cp" && k != "mate") return false;
    r.mate = k == "mate";
    r.value = value;
    return true;
}

// Reads up to the bestmove line; with scored, the last score on the way goes there (*scoredSeen).
ReadResult readBestmove(Engine& e, std::string& line, double deadline, RecordedMove* scored = nullptr,
                        bool* scoredSeen = nullptr) {
    ReadResult r;
    while ((r = readLine(e, line, deadline)) == ReadResult::LINE) {
        if (line == "bestmove" || line.rfind("bestmove ", 0) == 0) break;
        if (scored && readScore(line, *scored)) *scoredSeen = true;
    }
    return r;
}

struct GameResult {
    double score1;  // engine 1's score: 1, 0.5 or 0
    std::string reason;
};

GameResult playMoves(const Settings& s, Engine engines[2], int game, bool engine1White, Tally& tally,
                     Pondering pondering[2], std::vector<RecordedMove>& record, const OptionList* gameOptions) {
    bool book = !s.bookFens.empty();
    int opening = (game / 2) % (book ? static_cast<int>(s.bookFens.size()) : OPENING_COUNT);
    std::string fen = book ? s.bookFens[opening] : START_FEN;
    std::string moves = book ? "" : Openings[opening];
    if (s.chess960 >= 0) {
        // A Chess960 game starts from its start position itself, sent as a FEN, without a line.
        book = true;
        fen = chess960StartFEN(chess960Number(s, game));
        moves.clear();
    }
    Board board;
    boardFromFEN(board, fen, nullptr, s.chess960 >= 0);
    for (std::size_t i = 0; i < moves.size(); i += 5) refereePlayMove(board, std::string_view(moves).substr(i, 4));
    int startPly = moves.empty() ? 0 : static_cast<int>(moves.size() + 1) / 5;
    // Random plies after the line, different in each game: an engine playing itself would
    // otherwise play the second game of a pair move for move like the first. The tuner's two
    // sides differ, and its pairs need one start for both games: it draws them by pair.
    const int drawn = s.spsaPath.empty() ? game : game / 2;
    uint64_t draw = s.chess960Seed ^ (0xD1B54A32D192ED03ull * static_cast<uint64_t>(drawn + 1));
    for (int i = 0; i < s.randomPlies; i++) {
        Move legal[MAX_MOVES];
        const int count = genAllLegalMoves(board, legal);
        if (count == 0) break;
        draw = firstRandom(draw);
        char text[8];
        moveToString(board, legal[draw % static_cast<uint64_t>(count)], text);
        refereePlayMove(board, text);
        if (!moves.empty()) moves += ' ';
        moves += text;
        startPly++;
    }
    record.clear();
    int ply = 0;
    auto fault = [&](int engine, const std::string& what) {
        std::string colour = engine1White == (engine == 0) ? "white" : "black";
        std::string where = "game " + std::to_string(game + 1) + ", " + colour + ", ply " + std::to_string(ply + 1) +
                            (s.chess960 >= 0 ? " from Chess960 position " + std::to_string(chess960Number(s, game))
                                             : " after opening " + std::to_string(opening + 1));
        std::lock_guard<std::mutex> guard(tally.lock);
        tally.faults.push_back(s.name[engine] + ": " + what + " (" + where + "; " + (book ? "fen " + fen + "; " : "") +
                               "moves " + moves + ")");
        return GameResult{engine == 0 ? 0.0 : 1.0, s.name[engine] + " " + what};
    };
    // An engine that crashed or hung was stopped: it starts afresh here, and loses the game if it
    // cannot come up.
    for (int side = 0; side < 2; side++)
        if (!childStarted(engines[side]) && !prepareEngine(engines[side], s, side)) return fault(side, "did not start");
    for (int side = 0; side < 2; side++) {
        Engine& e = engines[side];
        // This game's own values (the tuner's), kept by the engine from here on.
        if (gameOptions)
            for (const auto& [name, value] : gameOptions[side]) send(e, "setoption name " + name + " value " + value);
        send(e, "ucinewgame");
        send(e, "isready");
        ReadResult r = waitFor(e, "readyok", 20000);
        if (r == ReadResult::LINE) continue;
        std::string what = r == ReadResult::CLOSED ? describeCrash(e) : "hang (no readyok after ucinewgame)";
        GameResult lost = fault(side, what);
        stopEngine(e);
        return lost;
    }

    double clock[2] = {s.baseMs, s.baseMs};  // by colour
    auto clocks = [&] {
        return " wtime " + ms(clock[WHITE]) + " btime " + ms(clock[BLACK]) + " winc " + ms(s.incMs) + " binc " +
               ms(s.incMs);
    };
    for (;; ply++) {
        Verdict verdict = refereeVerdict(board);
        if (verdict.over) return {engine1White ? verdict.whiteScore : 1 - verdict.whiteScore, verdict.reason};
        if (ply >= s.maxPlies) return {0.5, "move limit"};

        int stm = board.sideToMove;
        int mover = (stm == WHITE) == engine1White ? 0 : 1;
        Engine& e = engines[mover];
        const std::string position = book ? "position fen " + fen : "position startpos";
        const bool clocked = s.moveTimeMs <= 0 && s.nodesPerMove <= 0;
        double budget = s.nodesPerMove > 0 ? 0 : s.moveTimeMs > 0 ? s.moveTimeMs : clock[stm];
        RecordedMove scored{ply, (startPly + ply) / 2 + 1, wdlMaterial(board), stm == WHITE, false, 0};
        bool scoredSeen = false;
        RecordedMove* recording = s.recordPath.empty() ? nullptr : &scored;
        // The mover's clock runs from the opponent's move on, whatever it was pondering.
        double start = getRealTime();
        std::string line;
        ReadResult r = ReadResult::LINE;
        bool hit = false;
        if (pondering[mover].on) {
            pondering[mover].on = false;
            hit = !moves.empty() && moves.substr(moves.rfind(' ') + 1) == pondering[mover].expected;
            send(e, hit ? "ponderhit" : "stop");
            // A miss: the answer to the position it pondered is not a move of this game.
            if (!hit) r = readBestmove(e, line, start + s.hangAfterMs);
        }
        if (!hit && r == ReadResult::LINE) {
            send(e, position + (moves.empty() ? "" : " moves " + moves));
            send(e, s.nodesPerMove > 0 ? "go nodes " + std::to_string(s.nodesPerMove)
                    : s.moveTimeMs > 0 ? "go movetime " + ms(s.moveTimeMs)
                                       : "go" + clocks());
        }
        if (r == ReadResult::LINE) r = readBestmove(e, line, start + budget + s.hangAfterMs, recording, &scoredSeen);
        double used = getRealTime() - start;

        if (r != ReadResult::LINE) {
            std::string what =
                r == ReadResult::CLOSED ? describeCrash(e) : "hang (no bestmove after " + ms(used) + " ms)";
            GameResult lost = fault(mover, what);
            stopEngine(e);
            return lost;
        }
        {
            std::lock_guard<std::mutex> guard(tally.lock);
            tally.moves++;
            tally.slowestMs = std::max(tally.slowestMs, used);
            if (clocked) {
                tally.leastLeftMs = std::min(tally.leastLeftMs, clock[stm] - used);
                const int phase = std::min(3, (scored.moveNumber - 1) / 20);
                tally.phaseMs[phase] += used;
                tally.phaseMoves[phase]++;
                tally.lowClockMoves += clock[stm] - used < s.baseMs / 100;
            }
            if (s.ponder) {
                (hit ? tally.ponderhitMoves : tally.otherMoves)++;
                (hit ? tally.ponderhitMs : tally.otherMs) += used;
                double& slowest = hit ? tally.slowestPonderhitMs : tally.slowestOtherMs;
                slowest = std::max(slowest, used);
            }
            if (s.moveTimeMs > 0 && used > s.moveTimeMs + s.lateMarginMs) {
                tally.lateMoves++;
                tally.worstLateMs = std::max(tally.worstLateMs, used - s.moveTimeMs);
                if (tally.late.size() < 20)
                    tally.late.push_back(s.name[mover] + ": " + ms(used) + " ms (game " + std::to_string(game + 1) +
                                         ", ply " + std::to_string(ply + 1) + ")");
            }
        }
        if (scoredSeen) record.push_back(scored);
        if (clocked) {
            if (used > clock[stm])
                return fault(mover, "loss on time (" + ms(used) + " ms used, " + ms(clock[stm]) + " ms left)");
            clock[stm] += s.incMs - used;
        }
        std::string best = bestMoveOf(line);
        if (!refereePlayMove(board, best)) return fault(mover, "illegal move \"" + best + "\"");
        moves += (moves.empty() ? "" : " ") + best;

        // On the opponent's time, the mover thinks about the reply it expects (a legal one).
        const std::string expected = s.ponder ? ponderMoveOf(line) : "";
        Board after = board;
        if (!expected.empty() && refereePlayMove(after, expected)) {
            send(e, position + " moves " + moves + " " + expected);
            send(e, "go ponder" + clocks());
            pondering[mover] = {true, expected};
        }
    }
}

// A game, after which no engine is left pondering: one still at it is stopped, and one that does
// not answer "stop" is killed and counted as hung.
GameResult playGame(const Settings& s, Engine engines[2], int game, bool engine1White, Tally& tally,
                    std::vector<RecordedMove>& record, const OptionList* gameOptions = nullptr) {
    Pondering pondering[2];
    GameResult result = playMoves(s, engines, game, engine1White, tally, pondering, record, gameOptions);
    for (int side = 0; side < 2; side++) {
        if (!pondering[side].on || !childStarted(engines[side])) continue;
        send(engines[side], "stop");
        std::string line;
        if (readBestmove(engines[side], line, getRealTime() + s.hangAfterMs) == ReadResult::LINE) continue;
        std::lock_guard<std::mutex> guard(tally.lock);
        tally.faults.push_back(s.name[side] + ": hang (no bestmove after stop at the end of game " +
                               std::to_string(game + 1) + ")");
        stopEngine(engines[side]);
    }
    return result;
}

void usage() {
    std::fprintf(stderr,
                 "usage: match ENGINE1 ENGINE2 [--games N] [--tc BASE_MS+INC_MS | --movetime MS | --nodes N]\n"
                 "             [--threads1 N] [--threads2 N] [--hash MB] [--concurrency N]\n"
                 "             [--name1 S] [--name2 S] [--late-margin MS] [--hang-after MS] [--max-plies N]\n"
                 "             [--option NAME=VALUE ...] [--option1 NAME=VALUE ...] [--option2 NAME=VALUE ...]\n"
                 "             [--sprt ELO0 ELO1 [--alpha A] [--beta B]] [--openings FILE] [--chess960 N|random]\n"
                 "             [--ponder] [--random-plies N] [--record FILE]\n"
                 "             [--spsa STATE [--spsa-values NAME,NAME...] [--spsa-r-end R]]\n");
}

// A whole decimal number and nothing else.
bool readNumber(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(value);
}

std::string eloText(double value, const char* format) {
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string clockText(const Settings& s) {
    if (s.nodesPerMove > 0) return "nodes:" + std::to_string(s.nodesPerMove);
    if (s.moveTimeMs > 0) return "movetime:" + ms(s.moveTimeMs);
    return ms(s.baseMs) + "+" + ms(s.incMs);
}

// A new run over the values named (comma-separated; every table entry when none), from the
// network's defaults; false with the reason when a name is not in the table.
bool startSpsaRun(const Settings& s, SpsaRun& run, std::string& error) {
    run.iterations = std::max(1, s.games / 2);
    run.seed = (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    run.rEnd = s.spsaREnd;
    run.clock = clockText(s);
    std::vector<const SearchValueEntry*> chosen;
    if (s.spsaValues.empty())
        for (const SearchValueEntry& entry : SearchValueTable) chosen.push_back(&entry);
    for (std::size_t from = 0; from < s.spsaValues.size();) {
        std::size_t comma = std::min(s.spsaValues.find(',', from), s.spsaValues.size());
        const std::string name = s.spsaValues.substr(from, comma - from);
        const SearchValueEntry* entry = findSearchValue(name);
        if (!entry) {
            error = "--spsa-values: " + name + " is not a tunable search value";
            return false;
        }
        chosen.push_back(entry);
        from = comma + 1;
    }
    for (const SearchValueEntry* e : chosen)
        run.params.push_back({std::string(e->name), static_cast<double>(e->network), e->min, e->max, e->step});
    return true;
}

void printSpsaValues(const SpsaRun& run) {
    std::printf("values after %d of %d pairs:", run.done, run.iterations);
    for (const SpsaParam& p : run.params) std::printf(" %s=%ld", p.name.c_str(), std::lround(p.value));
    std::printf("\n");
}

// The tuner: game pairs between engine 1 on the plus side of each perturbation and engine 2 on
// the minus side (normally the same program), the state written after each pair.
int runSpsa(const Settings& s, bool gamesGiven) {
    SpsaRun run;
    std::string error;
    std::ifstream existing(s.spsaPath);
    if (existing) {
        std::stringstream text;
        text << existing.rdbuf();
        if (!readSpsaState(text.str(), run, error)) {
            std::fprintf(stderr, "%s: not an SPSA state (%s)\n", s.spsaPath.c_str(), error.c_str());
            return 2;
        }
        std::printf("resuming %s: %d of %d pairs done, played at %s\n", s.spsaPath.c_str(), run.done, run.iterations,
                    run.clock.c_str());
        if (gamesGiven && s.games / 2 != run.iterations)
            std::printf("(--games is left aside: the run's length is that of its state, %d pairs)\n", run.iterations);
    } else {
        if (!startSpsaRun(s, run, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        if (!writeSpsaState(s.spsaPath, run)) {
            std::fprintf(stderr, "%s: cannot be written\n", s.spsaPath.c_str());
            return 2;
        }
        std::printf("new SPSA run in %s: %zu values, %d pairs at %s\n", s.spsaPath.c_str(), run.params.size(),
                    run.iterations, run.clock.c_str());
    }
    std::fflush(stdout);

    Tally tally;
    int next = run.done + 1;
    bool writeFailed = false;
    auto worker = [&]() {
        Engine engines[2];
        std::vector<RecordedMove> record;
        while (true) {
            SpsaPoint point;
            {
                std::lock_guard<std::mutex> guard(tally.lock);
                if (next > run.iterations || writeFailed) break;
                point = spsaPoint(run, next++);
            }
            OptionList options[2];
            for (std::size_t i = 0; i < run.params.size(); i++) {
                options[0].emplace_back(run.params[i].name, std::to_string(point.plus[i]));
                options[1].emplace_back(run.params[i].name, std::to_string(point.minus[i]));
            }
            // Both games of the pair from the same opening, the plus side white first.
            double points = 0;
            int wins = 0, draws = 0;
            for (int g = 2 * (point.k - 1); g < 2 * point.k; g++) {
                const double score = playGame(s, engines, g, g % 2 == 0, tally, record, options).score1;
                points += score;
                wins += score == 1;
                draws += score == 0.5;
            }
            std::lock_guard<std::mutex> guard(tally.lock);
            spsaApply(run, point, points - (2 - points));
            run.wins += wins;
            run.draws += draws;
            run.losses += 2 - wins - draws;
            tally.played += 2;
            if (!writeSpsaState(s.spsaPath, run)) writeFailed = true;
            std::printf("pair %d (%d of %d done): plus side %g - %g  [+%lld =%lld -%lld]\n", point.k, run.done,
                        run.iterations, points, 2 - points, run.wins, run.draws, run.losses);
            if (run.done % 20 == 0) printSpsaValues(run);
            std::fflush(stdout);
        }
        stopEngine(engines[0]);
        stopEngine(engines[1]);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < s.concurrency; i++) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();

    printSpsaValues(run);
    std::printf("as options:");
    for (const SpsaParam& p : run.params) std::printf(" --option1 %s=%ld", p.name.c_str(), std::lround(p.value));
    std::printf("\nmoves %lld, slowest %s ms\n", tally.moves, ms(tally.slowestMs).c_str());
    std::printf("faults: %zu\n", tally.faults.size());
    for (const std::string& f : tally.faults) std::printf("  %s\n", f.c_str());
    if (writeFailed) {
        std::printf("%s: could not be written; the run stopped\n", s.spsaPath.c_str());
        return 2;
    }
    return tally.faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    bool gamesGiven = false, errorRatesGiven = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            usage();
            return 0;
        }
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        if (a == "--ponder") {
            s.ponder = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        if (a == "--sprt" || a == "--alpha" || a == "--beta") {
            bool good = true;
            if (a == "--sprt") {
                good = i + 2 < argc && readNumber(argv[i + 1], s.elo0) && readNumber(argv[i + 2], s.elo1);
                i += 2;
                s.sprt = true;
            } else {
                good = readNumber(argv[++i], a == "--alpha" ? s.alpha : s.beta);
                errorRatesGiven = true;
            }
            if (!good) {
                std::fprintf(stderr, "%s needs %s\n", a.c_str(), a == "--sprt" ? "two Elo numbers" : "a number");
                return 2;
            }
            continue;
        }
        std::string value = argv[++i];
        double number = std::atof(value.c_str());
        if (a == "--games")
            s.games = static_cast<int>(number), gamesGiven = true;
        else if (a == "--tc") {
            s.moveTimeMs = -1;
            s.baseMs = number;
            std::size_t plus = value.find('+');
            s.incMs = plus == std::string::npos ? 0 : std::atof(value.c_str() + plus + 1);
        } else if (a == "--movetime")
            s.moveTimeMs = number;
        else if (a == "--nodes")
            s.nodesPerMove = static_cast<long long>(number);
        else if (a == "--random-plies")
            s.randomPlies = std::max(0, static_cast<int>(number));
        else if (a == "--record")
            s.recordPath = value;
        else if (a == "--threads1")
            s.threads[0] = static_cast<int>(number);
        else if (a == "--threads2")
            s.threads[1] = static_cast<int>(number);
        else if (a == "--hash")
            s.hash = static_cast<int>(number);
        else if (a == "--concurrency")
            s.concurrency = std::max(1, static_cast<int>(number));
        else if (a == "--name1")
            s.name[0] = value;
        else if (a == "--name2")
            s.name[1] = value;
        else if (a == "--late-margin")
            s.lateMarginMs = number;
        else if (a == "--hang-after")
            s.hangAfterMs = number;
        else if (a == "--max-plies")
            s.maxPlies = static_cast<int>(number);
        else if (a == "--openings")
            s.bookPath = value;
        else if (a == "--spsa")
            s.spsaPath = value;
        else if (a == "--spsa-values")
            s.spsaValues = value;
        else if (a == "--spsa-r-end" && number > 0)
            s.spsaREnd = number;
        else if ((a == "--option" || a == "--option1" || a == "--option2") && value.find('=') != std::string::npos) {
            auto& list = a == "--option" ? s.options : s.ownOptions[a == "--option1" ? 0 : 1];
            list.emplace_back(value.substr(0, value.find('=')), value.substr(value.find('=') + 1));
        } else if (a == "--chess960" &&
                   (value == "random" ||
                    (number >= 0 && number <= 959 && value.find_first_not_of("0123456789") == std::string::npos)))
            s.chess960 = value == "random" ? CHESS960_RANDOM : static_cast<int>(number);
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (positional.size() != 2 || s.games < 1 || s.baseMs <= 0 || s.incMs < 0) {
        usage();
        return 2;
    }
    if (s.ponder && (s.moveTimeMs > 0 || s.nodesPerMove > 0)) {
        std::fprintf(stderr, "--ponder needs a clock (--tc), not --movetime or --nodes\n");
        return 2;
    }
    if (s.sprt) {
        const char* problem = nullptr;
        if (s.elo0 >= s.elo1)
            problem = "--sprt needs ELO0 below ELO1";
        else if (!(s.alpha > 0 && s.beta > 0 && s.alpha + s.beta < 1))
            problem = "--alpha and --beta must be above 0, with a sum below 1";
        else if (gamesGiven && s.games % 2)
            problem = "--games must be even with --sprt: games are played in pairs";
        if (problem) {
            std::fprintf(stderr, "%s\n", problem);
            return 2;
        }
        if (!gamesGiven) s.games = 1 << 30;  // until the test decides
    } else if (errorRatesGiven) {
        std::fprintf(stderr, "--alpha and --beta need --sprt\n");
        return 2;
    }
    if (!s.spsaPath.empty() && (s.sprt || s.ponder)) {
        std::fprintf(stderr, "--spsa plays pairs of its own: not with --sprt or --ponder\n");
        return 2;
    }
    s.engine[0] = positional[0];
    s.engine[1] = positional[1];
    s.chess960Seed = (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();

    initTables();

    std::string bookError;
    if (!s.bookPath.empty() && !readOpeningBook(s.bookPath, s.bookFens, bookError)) {
        std::fprintf(stderr, "%s\n", bookError.c_str());
        return 2;
    }

    // An engine that cannot even start is a set-up mistake, not a result.
    for (int side = 0; side < 2; side++) {
        Engine probe;
        if (!prepareEngine(probe, s, side)) {
            std::fprintf(stderr, "cannot start %s as a UCI engine\n", s.engine[side].c_str());
            return 2;
        }
        stopEngine(probe);
    }

    // The record: one line per position an engine moved from and reported a score in, written
    // when its game ends, with the game's result from the mover's side.
    FILE* recordFile = nullptr;
    if (!s.recordPath.empty()) {
        recordFile = std::fopen(s.recordPath.c_str(), "a");
        if (!recordFile) {
            std::fprintf(stderr, "%s: cannot be written\n", s.recordPath.c_str());
            return 2;
        }
    }

    if (!s.spsaPath.empty()) {
        if (recordFile) std::fclose(recordFile);
        return runSpsa(s, gamesGiven);
    }

    Tally tally;
    SprtBounds bounds = sprtBounds(s.alpha, s.beta);
    auto worker = [&]() {
        Engine engines[2];
        std::vector<RecordedMove> record;
        while (true) {
            int g;
            {
                // Once the test has decided no new pair starts, but the second game of a pair
                // under way is still played so that the pair counts.
                std::lock_guard<std::mutex> guard(tally.lock);
                if (tally.nextGame >= s.games) break;
                if (tally.decision != SprtDecision::CONTINUE && tally.nextGame % 2 == 0) break;
                g = tally.nextGame++;
            }
            // Each opening twice in a row: engine 1 white first, then black.
            bool engine1White = g % 2 == 0;
            GameResult result = playGame(s, engines, g, engine1White, tally, record);
            double whiteScore = engine1White ? result.score1 : 1 - result.score1;
            std::lock_guard<std::mutex> guard(tally.lock);
            if (recordFile) {
                // game ply move-number material cp|mate value result (1, 0.5, 0 for the mover)
                for (const RecordedMove& m : record)
                    std::fprintf(recordFile, "%d %d %d %d %s %d %g\n", g + 1, m.ply, m.moveNumber, m.material,
                                 m.mate ? "mate" : "cp", m.value, m.moverWhite ? whiteScore : 1 - whiteScore);
                std::fflush(recordFile);
            }
            tally.played++;
            (result.score1 == 1 ? tally.wins : result.score1 == 0 ? tally.losses : tally.draws)++;
            std::printf("game %d: %s - %s  %s (%s)  [+%d =%d -%d]", g + 1, s.name[engine1White ? 0 : 1].c_str(),
                        s.name[engine1White ? 1 : 0].c_str(),
                        whiteScore == 1   ? "1-0"
                        : whiteScore == 0 ? "0-1"
                                          : "1/2-1/2",
                        result.reason.c_str(), tally.wins, tally.draws, tally.losses);
            if (s.chess960 >= 0) std::printf("  Chess960 #%d", chess960Number(s, g));
            if (s.sprt) {
                auto open = tally.openPairs.find(g / 2);
                if (open == tally.openPairs.end())
                    tally.openPairs[g / 2] = result.score1;
                else {
                    addPair(tally.pairs, open->second + result.score1);
                    tally.openPairs.erase(open);
                    double llr = sprtLLR(tally.pairs, s.elo0, s.elo1);
                    std::printf("  LLR %.2f", llr);
                    if (tally.decision == SprtDecision::CONTINUE) {
                        tally.decision = sprtDecide(llr, bounds);
                        tally.decisionLLR = llr;
                        tally.decisionGames = static_cast<int>(2 * pairCount(tally.pairs));
                    }
                }
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        stopEngine(engines[0]);
        stopEngine(engines[1]);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < s.concurrency; i++) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();

    EloEstimate elo = s.sprt ? pentanomialElo(tally.pairs) : estimateElo(tally.wins, tally.draws, tally.losses);
    std::printf("%s vs %s: %d games, ", s.name[0].c_str(), s.name[1].c_str(), tally.played);
    if (s.nodesPerMove > 0)
        std::printf("%lld nodes per move\n", s.nodesPerMove);
    else if (s.moveTimeMs > 0)
        std::printf("%s ms per move\n", ms(s.moveTimeMs).c_str());
    else
        std::printf("%s ms + %s ms per move\n", ms(s.baseMs).c_str(), ms(s.incMs).c_str());
    if (!s.bookFens.empty()) std::printf("openings: %zu positions from %s\n", s.bookFens.size(), s.bookPath.c_str());
    std::printf("wins %d draws %d losses %d  score %.1f%%\n", tally.wins, tally.draws, tally.losses,
                100 * (tally.wins + 0.5 * tally.draws) / std::max(1, tally.played));
    if (s.sprt) {
        const long long* n = tally.pairs.counts;
        std::printf("pairs scoring 0, 1/2, 1, 3/2, 2 points: %lld %lld %lld %lld %lld\n", n[0], n[1], n[2], n[3], n[4]);
    }
    std::printf("elo %s +/- %s (95%%%s)\n", eloText(elo.elo, "%+.1f").c_str(), eloText(elo.errorBar, "%.1f").c_str(),
                s.sprt ? ", from the pairs" : "");
    if (s.sprt) {
        std::printf("sprt: elo0 %g elo1 %g (logistic), alpha %g beta %g, bounds %.2f %.2f\n", s.elo0, s.elo1, s.alpha,
                    s.beta, bounds.lower, bounds.upper);
        if (tally.decision == SprtDecision::CONTINUE)
            std::printf("no decision: LLR %.2f after %d games, the --games limit\n",
                        sprtLLR(tally.pairs, s.elo0, s.elo1), tally.played);
        else {
            std::printf("%s accepted: LLR %.2f after %d games\n",
                        tally.decision == SprtDecision::ACCEPT_H1 ? "H1" : "H0", tally.decisionLLR,
                        tally.decisionGames);
            if (tally.played > tally.decisionGames)
                std::printf(
                    "(%d games under way at the decision were played out and are counted above; LLR %.2f with "
                    "them)\n",
                    tally.played - tally.decisionGames, sprtLLR(tally.pairs, s.elo0, s.elo1));
        }
    }
    std::printf("moves %lld, slowest %s ms", tally.moves, ms(tally.slowestMs).c_str());
    if (s.moveTimeMs <= 0 && s.nodesPerMove <= 0 && tally.moves)
        std::printf(", least left on a clock %s ms", ms(tally.leastLeftMs).c_str());
    std::printf("\n");
    if (s.moveTimeMs <= 0 && s.nodesPerMove <= 0 && tally.moves) {
        // How the clock was spent: the average move, and by move number.
        const auto average = [](double total, long long n) { return n ? total / static_cast<double>(n) : 0.0; };
        double total = 0;
        for (double phase : tally.phaseMs) total += phase;
        std::printf(
            "clock: average move %.0f ms; by move number 1-20 %.0f, 21-40 %.0f, 41-60 %.0f, 61+ %.0f ms; "
            "%lld moves left under %s ms\n",
            average(total, tally.moves), average(tally.phaseMs[0], tally.phaseMoves[0]),
            average(tally.phaseMs[1], tally.phaseMoves[1]), average(tally.phaseMs[2], tally.phaseMoves[2]),
            average(tally.phaseMs[3], tally.phaseMoves[3]), tally.lowClockMoves, ms(s.baseMs / 100).c_str());
    }
    if (s.ponder) {
        auto average = [](double total, long long n) { return n ? total / static_cast<double>(n) : 0.0; };
        std::printf("after ponderhit: %lld moves, average %.1f ms, slowest %s ms\n", tally.ponderhitMoves,
                    average(tally.ponderhitMs, tally.ponderhitMoves), ms(tally.slowestPonderhitMs).c_str());
        std::printf("other moves: %lld moves, average %.1f ms, slowest %s ms\n", tally.otherMoves,
                    average(tally.otherMs, tally.otherMoves), ms(tally.slowestOtherMs).c_str());
    }
    if (s.moveTimeMs > 0) {
        std::printf("late moves (over %s ms + %s ms): %d", ms(s.moveTimeMs).c_str(), ms(s.lateMarginMs).c_str(),
                    tally.lateMoves);
        if (tally.lateMoves) std::printf(", worst %s ms over", ms(tally.worstLateMs).c_str());
        std::printf("\n");
        for (const std::string& l : tally.late) std::printf("  %s\n", l.c_str());
        if (tally.lateMoves > static_cast<int>(tally.late.size())) std::printf("  ...\n");
    }
    std::printf("faults: %zu\n", tally.faults.size());
    for (const std::string& f : tally.faults) std::printf("  %s\n", f.c_str());
    if (recordFile) std::fclose(recordFile);
    return tally.faults.empty() && tally.lateMoves == 0 ? 0 : 1;
}
