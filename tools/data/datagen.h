#pragma once
// The data generator's games: Velloric against itself in this process, one search thread at a
// fixed node budget a move, from varied starts (an opening line or a book position, or a Chess960
// start, then random legal plies), adjudicated by the rules, the tables and the scores; and the
// files they go to, which a restart continues. Every game is a function of the seed and its number
// alone (fresh table and histories each game), so a run and its resumption give the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "../match/openings.h"
#include "../match/referee.h"
#include "board/bitboards.h"
#include "board/board.h"
#include "board/move.h"
#include "movegen/movegen.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "search/driver.h"
#include "search/thread.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"
#include "training_record.h"

struct DatagenSettings {
    uint64_t seed = 1;
    uint64_t nodes = 5000;       // per move
    int chess960Permille = 100;  // share of games from a Chess960 start
    int randomPliesMin = 6;      // random legal plies after the opening line or start position
    int randomPliesMax = 9;
    int startMargin = 500;   // a start the first search scores beyond this is drawn again
    int resignScore = 1000;  // the game is won once every score of resignPlies plies in a
    int resignPlies = 6;     //   row, from white's view, is beyond this on the same side
    int drawScore = 10;      // and drawn from drawAfterPly on, once drawPlies scores in a
    int drawPlies = 12;      //   row are within this of zero
    int drawAfterPly = 80;
    int maxPlies = 800;             // a game this long is a draw
    std::vector<std::string> book;  // start positions (FEN) in place of the opening lines
};

// White's result: 2 a white win, 1 a draw, 0 a black win; -1 while the game goes on.
constexpr int GAME_GOES_ON = -1;

// The seed of a game's random source: a function of the run's seed and the game's number alone,
// so that any game of a run can be played again by itself.
inline uint64_t datagenGameSeed(uint64_t seed, uint64_t game) {
    return firstRandom(firstRandom(seed) ^ firstRandom(~game));
}

// Whether the tables (null: none) may answer for this position (and the search would answer from
// them).
inline bool datagenTablesCover(const TBRegistry* tables, const Board& board) {
    const int largest = tablebasesLargest(tables);
    return largest > 0 && popcount(occupied(board)) <= largest && !board.castlingRights;
}

// The game's end by the rules or the tables, as white's result; GAME_GOES_ON otherwise.
inline int datagenAdjudicateBoard(const TBRegistry* tables, Board& board, const char** reason) {
    const Verdict verdict = refereeVerdict(board);
    if (verdict.over) {
        *reason = verdict.reason;
        return static_cast<int>(verdict.whiteScore * 2);
    }
    if (datagenTablesCover(tables, board)) {
        int success = 0;
        const int wdl = tablebasesProbeWDL(*tables, board, &success);
        if (success) {
            // A win the fifty-move rule spoils (wdl 1 or -1) is a draw.
            const int mover = wdl == 2 ? 2 : wdl == -2 ? 0 : 1;
            *reason = "tablebase";
            return board.sideToMove == WHITE ? mover : 2 - mover;
        }
    }
    return GAME_GOES_ON;
}

// The game's end by its scores so far (white's view, one per searched ply, the last at ply - 1),
// as white's result; GAME_GOES_ON otherwise.
inline int datagenAdjudicateScores(const DatagenSettings& s, const std::vector<int>& whiteScores, int ply,
                                   const char** reason) {
    const int n = static_cast<int>(whiteScores.size());
    if (s.resignPlies > 0 && n >= s.resignPlies) {
        const auto first = whiteScores.end() - s.resignPlies;
        if (std::all_of(first, whiteScores.end(), [&](int v) { return v >= s.resignScore; })) {
            *reason = "resign rule";
            return 2;
        }
        if (std::all_of(first, whiteScores.end(), [&](int v) { return v <= -s.resignScore; })) {
            *reason = "resign rule";
            return 0;
        }
    }
    if (s.drawPlies > 0 && n >= s.drawPlies && ply >= s.drawAfterPly &&
        std::all_of(whiteScores.end() - s.drawPlies, whiteScores.end(),
                    [&](int v) { return v >= -s.drawScore && v <= s.drawScore; })) {
        *reason = "draw rule";
        return 1;
    }
    if (ply >= s.maxPlies) {
        *reason = "length";
        return 1;
    }
    return GAME_GOES_ON;
}

// Whether the position before best is one to learn from: not in check, a quiet best move, a
// score of the evaluation's kind (no mate or tablebase score), no table covering it.
inline bool datagenWorthLearning(const TBRegistry* tables, const Board& board, Move best, int score) {
    if (board.checkers || best == NO_MOVE) return false;
    const int type = moveType(best);
    if (type == PROMOTION_MOVE || type == ENPASS_MOVE) return false;
    if (type != CASTLE_MOVE && board.mailbox[moveTo(best)] != EMPTY) return false;
    if (score >= TB_WIN_SCORE - 2000 || score <= -(TB_WIN_SCORE - 2000)) return false;
    return !datagenTablesCover(tables, board);
}

struct GameRecord {
    int whiteResult;
    const char* reason;
    int plies;      // since the start position
    int positions;  // records written
    bool chess960;
    int starts;  // starts drawn (more than one when one was too lopsided)
};

inline Move datagenSearch(Thread* pool, Board& board, const DatagenSettings& s, const SearchSettings& settings,
                          int* score) {
    Limits limits;
    limits.nodeLimit = s.nodes;
    limits.startTime = getRealTime();
    SearchOutcome outcome;
    const Move best = playableMove(board, getBestMove(pool, board, limits, settings, nullptr, &outcome));
    *score = outcome.value;
    return best;
}

// Sets up a start: Chess960 or not, the line or book position, then the random plies; false when
// they ended the game (by the rules or the tables).
inline bool datagenStart(const DatagenSettings& s, const TBRegistry* tables, SplitMix& random, Board& board, int& ply,
                         bool& chess960) {
    chess960 = randomBelow(random, 1000) < s.chess960Permille;
    ply = 0;
    if (chess960) {
        boardFromFEN(board, chess960StartFEN(randomBelow(random, 960)), nullptr, true);
    } else if (!s.book.empty()) {
        const std::string& fen = s.book[static_cast<std::size_t>(randomBelow(random, static_cast<int>(s.book.size())))];
        boardFromFEN(board, fen);
        // The ply of the book position is what its move number (the last field) tells.
        const int moveNumber = std::atoi(fen.c_str() + fen.find_last_of(' ') + 1);
        ply = 2 * std::max(moveNumber - 1, 0) + (board.sideToMove == BLACK);
    } else {
        boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        const std::string_view line = OpeningLines[randomBelow(random, OPENING_LINE_COUNT)];
        for (std::size_t i = 0; i < line.size(); i += 5, ply++)
            playGameMove(board, moveFromText(board, line.substr(i, 4)));
    }
    const int randomPlies = s.randomPliesMin + randomBelow(random, s.randomPliesMax - s.randomPliesMin + 1);
    for (int i = 0; i < randomPlies; i++, ply++) {
        Move legal[MAX_MOVES];
        const int count = genAllLegalMoves(board, legal);
        if (count == 0) return false;
        playGameMove(board, legal[randomBelow(random, count)]);
    }
    const char* reason = "";
    return datagenAdjudicateBoard(tables, board, &reason) == GAME_GOES_ON;
}

// Plays game number `game` and appends its records (results filled in) to out.
inline GameRecord datagenPlayGame(Thread* pool, const DatagenSettings& s, const SearchSettings& settings, uint64_t game,
                                  std::vector<uint8_t>& out) {
    SplitMix random{datagenGameSeed(s.seed, game)};
    resetThreadPool(pool);
    clearTT(*settings.table);
    GameRecord record{1, "", 0, 0, false, 0};
    Board board;
    int ply = 0;
    int score = 0;
    Move best = NO_MOVE;
    // A start the engine already sees as decided teaches little: draw another.
    for (;;) {
        record.starts++;
        if (!datagenStart(s, settings.tables, random, board, ply, record.chess960)) continue;
        best = datagenSearch(pool, board, s, settings, &score);
        if (record.starts >= 100 || (score <= s.startMargin && score >= -s.startMargin)) break;
    }
    std::vector<int> whiteScores;
    struct Pending {
        uint8_t bytes[TRAINING_RECORD_SIZE];
        int side;
    };
    std::vector<Pending> pending;
    for (;;) {
        Pending p;
        if (datagenWorthLearning(settings.tables, board, best, score)) {
            packTrainingRecord(board, score, RECORD_DRAW, record.chess960, ply, p.bytes);
            p.side = board.sideToMove;
            pending.push_back(p);
        }
        whiteScores.push_back(board.sideToMove == WHITE ? score : -score);
        playGameMove(board, best);
        ply++;
        int result = datagenAdjudicateBoard(settings.tables, board, &record.reason);
        if (result == GAME_GOES_ON) result = datagenAdjudicateScores(s, whiteScores, ply, &record.reason);
        if (result != GAME_GOES_ON) {
            record.whiteResult = result;
            break;
        }
        best = datagenSearch(pool, board, s, settings, &score);
    }
    for (Pending& p : pending) {
        p.bytes[26] = static_cast<uint8_t>(p.side == WHITE ? record.whiteResult : 2 - record.whiteResult);
        out.insert(out.end(), p.bytes, p.bytes + TRAINING_RECORD_SIZE);
    }
    record.plies = ply;
    record.positions = static_cast<int>(pending.size());
    return record;
}

// An output file being continued: its records so far and the number of its next game. The state
// file beside it ("PATH.state") notes both after every game; without one, the records are
// counted and the games numbered on from a number derived from that count.
struct DatagenFile {
    std::string path;
    std::FILE* file = nullptr;
    uint64_t records = 0;
    uint64_t nextGame = 0;
};

inline std::string datagenStatePath(const std::string& path) { return path + ".state"; }

// Opens path to append, cutting off what follows the last complete game the state file notes
// (or, without it, a half-written last record). False with *why when it cannot.
inline bool datagenOpen(DatagenFile& f, const std::string& path, std::string& why) {
    f.path = path;
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    const uint64_t size = exists ? std::filesystem::file_size(path, error) : 0;
    if (error) {
        why = path + ": " + error.message();
        return false;
    }
    uint64_t games = 0, records = 0;
    std::ifstream state(datagenStatePath(path));
    std::string gamesWord, recordsWord;
    if (state >> gamesWord >> games >> recordsWord >> records && gamesWord == "games" && recordsWord == "records" &&
        records * TRAINING_RECORD_SIZE <= size) {
        f.records = records;
        f.nextGame = games;
    } else {
        // Numbers from 2^40 on are never reached by a file that kept its state.
        f.records = size / TRAINING_RECORD_SIZE;
        f.nextGame = f.records == 0 ? 0 : (uint64_t{1} << 40) + f.records;
    }
    state.close();
    const uint64_t keep = f.records * TRAINING_RECORD_SIZE;
    if (exists && keep != size) {
        std::filesystem::resize_file(path, keep, error);
        if (error) {
            why = path + ": cannot cut to " + std::to_string(keep) + " bytes: " + error.message();
            return false;
        }
    }
    f.file = std::fopen(path.c_str(), "ab");
    if (!f.file) {
        why = path + ": cannot be opened for writing";
        return false;
    }
    return true;
}

// Appends one game's records and notes the state; false when the disk refused.
inline bool datagenAppend(DatagenFile& f, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.file) != bytes.size()) return false;
    if (std::fflush(f.file) != 0) return false;
    f.records += bytes.size() / TRAINING_RECORD_SIZE;
    f.nextGame++;
    const std::string temporary = datagenStatePath(f.path) + ".new";
    {
        std::ofstream state(temporary, std::ios::trunc);
        state << "games " << f.nextGame << " records " << f.records << "\n";
        if (!state) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, datagenStatePath(f.path), error);
    if (error) {
        // A runtime whose rename does not replace an existing file.
        std::filesystem::remove(datagenStatePath(f.path), error);
        std::filesystem::rename(temporary, datagenStatePath(f.path), error);
    }
    return !error;
}

inline void datagenClose(DatagenFile& f) {
    if (f.file) std::fclose(f.file);
    f.file = nullptr;
}
