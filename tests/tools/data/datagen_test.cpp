// The data generator: its records as the agreed format lays them out, which positions it keeps,
// how games end, and its files: the same bytes for a seed, and a restart that continues a file
// cut off in the middle of a record as if nothing had happened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../tools/data/datagen.h"
#include "../../../tools/data/training_record.h"
#include "helpers.h"
#include "scratch_dir.h"
#include "tablebase/registry.h"

namespace {

// The test tables (../shared/syzygy, or VELLORIC_SYZYGY), in a registry of their own for the rest
// of a test; the tablebase tests' helpers cannot be included beside the referee, whose verdict
// record they share a name with.
struct TestTables {
    std::unique_ptr<TBRegistry> registry = std::make_unique<TBRegistry>();
    bool loaded = false;
    TestTables() {
        const char* env = std::getenv("VELLORIC_SYZYGY");
        const std::string dir = env && *env ? env : VELLORIC_SOURCE_DIR "/../shared/syzygy";
        if (std::filesystem::exists(dir + "/KQvK.rtbw")) loaded = tb_init_impl(*registry, dir.c_str()) > 0;
    }
};

TEST(TrainingRecord, LaysOutTheAgreedBytes) {
    // King e1, rook h1, king e8: occupancy bits 4, 7, 60; nibbles 5, 3, 13 in square order.
    const Board board = boardOf("4k3/8/8/8/8/8/8/4K2R b K - 7 40");
    uint8_t bytes[TRAINING_RECORD_SIZE];
    packTrainingRecord(board, -300, RECORD_WIN, true, 0x1234, bytes);
    const uint8_t expected[TRAINING_RECORD_SIZE] = {0x90, 0,    0, 0, 0, 0, 0, 0x10,              // occupancy
                                                    0x35, 0x0D, 0, 0, 0, 0, 0, 0,                 // nibbles
                                                    0,    0,    0, 0, 0, 0, 0, 0,    0xD4, 0xFE,  // -300
                                                    2,           // a win for the side to move
                                                    3,           // black to move, Chess960
                                                    0x34, 0x12,  // ply
                                                    7,    0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), std::vector<uint8_t>(expected, expected + 32));
}

TEST(TrainingRecord, ReadsBackWhatWasWritten) {
    struct Case {
        const char* fen;
        bool chess960;
        int score, result, ply, halfmove;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0, RECORD_DRAW, 0, 0},
        {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 5 4", false, -32000 + 767, RECORD_LOSS, 7,
         5},
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1", true, 32767, RECORD_WIN, 65535, 0},
        {"8/8/8/3k4/8/8/2K5/8 w - - 300 200", false, -32768, RECORD_DRAW, 399, 255},  // clock capped
    };
    for (const Case& c : cases) {
        const Board board = boardOf(c.fen, c.chess960);
        uint8_t bytes[TRAINING_RECORD_SIZE];
        packTrainingRecord(board, c.score, c.result, c.chess960, c.ply, bytes);
        TrainingPosition p;
        const char* why = "";
        ASSERT_TRUE(unpackTrainingRecord(bytes, p, &why)) << c.fen << ": " << why;
        for (int sq = 0; sq < 64; sq++) {
            const int piece = board.mailbox[sq];
            const int expected = piece == EMPTY ? -1 : pieceColour(piece) * 8 + pieceType(piece);
            EXPECT_EQ(p.piece[sq], expected) << c.fen << ", square " << sq;
        }
        EXPECT_EQ(p.score, c.score) << c.fen;
        EXPECT_EQ(p.result, c.result) << c.fen;
        EXPECT_EQ(p.flags, (board.sideToMove == BLACK ? 1 : 0) | (c.chess960 ? 2 : 0)) << c.fen;
        EXPECT_EQ(p.ply, c.ply) << c.fen;
        EXPECT_EQ(p.halfmoveClock, c.halfmove) << c.fen;
    }
}

TEST(TrainingRecord, RefusesBadRecords) {
    // King e1, pawn e2, king e8: occupancy bytes 0, 1 and 7 are 0x10; nibbles 5, 0, 13.
    uint8_t good[TRAINING_RECORD_SIZE];
    packTrainingRecord(boardOf("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), 10, RECORD_DRAW, false, 20, good);
    struct Case {
        const char* fault;
        std::vector<std::pair<int, uint8_t>> changes;  // byte offset, new value
    };
    const Case cases[] = {
        {"flag bit 2", {{27, 4}}},
        {"result 3", {{26, 3}}},
        {"reserved byte", {{31, 1}}},
        {"piece type 6", {{8, 0x06}}},
        {"two white kings", {{8, 0x55}}},
        {"no black king", {{9, 0x0C}}},
        {"an unused nibble", {{9, 0x1D}}},
        {"a lone king", {{1, 0}, {7, 0}, {9, 0}}},
        {"a pawn on rank 8", {{1, 0}, {7, 0x90}, {8, 0xD5}, {9, 0x00}}},  // e1 K, e8 k, h8 P
        {"64 pieces", {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}}},
    };
    TrainingPosition p;
    ASSERT_TRUE(unpackTrainingRecord(good, p, nullptr));
    for (const Case& c : cases) {
        uint8_t bytes[TRAINING_RECORD_SIZE];
        std::copy(good, good + 32, bytes);
        for (auto [offset, value] : c.changes) bytes[offset] = value;
        const char* why = "";
        EXPECT_FALSE(unpackTrainingRecord(bytes, p, &why)) << c.fault;
    }
}

TEST(Datagen, KeepsOnlyQuietPositionsWithAnEvaluationScore) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
        bool kept;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 20, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0, true},                            // castling
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "e4d5", 50, false},  // capture
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 900, false},                             // promotion
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 0, false},                              // en passant
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1d2", -500, false},                              // in check
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", MATE - 3, false},                          // mate score
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", -(TB_WIN_SCORE - 10), false},              // table score
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 2500, true},
    };
    for (const Case& c : cases) {
        Board board = boardOf(c.fen);
        const Move move = moveFromText(board, c.move);
        ASSERT_NE(move, NO_MOVE) << c.fen << " " << c.move;
        EXPECT_EQ(datagenWorthLearning(nullptr, board, move, c.score), c.kept) << c.fen << " " << c.move;
    }
}

TEST(Datagen, EndsGamesByTheRulesAndTheScores) {
    struct BoardCase {
        const char* fen;
        int whiteResult;
    };
    const BoardCase boards[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 0},  // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 1},                                 // stalemate
        {"8/8/4k3/8/8/3NK3/8/8 w - - 0 1", 1},                                 // insufficient material
        {"8/8/4k3/8/8/3RK3/8/8 w - - 100 80", 1},                              // fifty moves
        {"8/8/4k3/8/8/3RK3/8/8 w - - 99 80", GAME_GOES_ON},
    };
    for (const BoardCase& c : boards) {
        Board board = boardOf(c.fen);
        const char* reason = "";
        EXPECT_EQ(datagenAdjudicateBoard(nullptr, board, &reason), c.whiteResult) << c.fen;
    }

    DatagenSettings s;  // resign at 1000 for 6 plies; draw within 10 for 12 plies from ply 80
    struct ScoreCase {
        std::vector<int> scores;  // white's view, the last ones
        int ply;
        int whiteResult;
    };
    const std::vector<int> quiet(12, 5);
    const ScoreCase scores[] = {
        {{0, 1000, 1200, 1100, 1500, 1000, 1300}, 30, 2},
        {{-1000, -1200, -31990, -1500, -1000, -1300}, 30, 0},
        {{1000, 1200, 1100, 999, 1000, 1300}, 30, GAME_GOES_ON},  // one ply short of the margin
        {{1000, 1200, 1100, 1000, 1300}, 30, GAME_GOES_ON},       // too few plies
        {quiet, 80, 1},
        {quiet, 79, GAME_GOES_ON},  // too early
        {{5, 5, 5, 5, 5, 11, 5, 5, 5, 5, 5, 5}, 90, GAME_GOES_ON},
        {{40}, 800, 1},  // too long
    };
    for (const ScoreCase& c : scores) {
        const char* reason = "";
        EXPECT_EQ(datagenAdjudicateScores(s, c.scores, c.ply, &reason), c.whiteResult) << "ply " << c.ply;
    }
}

TEST(Datagen, EndsGamesTheTablesDecide) {
    const TestTables tables;
    if (!tables.loaded) GTEST_SKIP() << "no Syzygy test tables (set VELLORIC_SYZYGY or provide ../shared/syzygy)";
    struct Case {
        const char* fen;
        int whiteResult;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3QK3/8/8 b - - 0 1", 2},  // KQ v K
        {"8/8/4k3/8/8/3QK3/8/8 w - - 0 1", 2},
        {"8/8/4k3/4r3/8/3NK3/8/8 w - - 0 1", 1},  // KN v KR: a draw
        {"8/8/4k3/4q3/8/4K3/8/8 w - - 0 1", 0},   // K v KQ
    };
    for (const Case& c : cases) {
        Board board = boardOf(c.fen);
        const char* reason = "";
        EXPECT_EQ(datagenAdjudicateBoard(tables.registry.get(), board, &reason), c.whiteResult) << c.fen;
    }
}

struct DatagenRun : ::testing::Test {
    static Thread* pool;
    static TTable table;
    static void SetUpTestSuite() {
        pool = createThreadPool(1);
        initTT(table, 16);
    }
    static void TearDownTestSuite() {
        deleteThreadPool(pool);
        releaseTT(table);
    }

    ScratchDir scratch{"datagen"};

    static DatagenSettings settings(uint64_t seed) {
        DatagenSettings s;
        s.seed = seed;
        s.nodes = 400;
        s.chess960Permille = 300;
        return s;
    }

    // Continues the file at path by `games` games; the number of records it then holds.
    static uint64_t run(const std::string& path, const DatagenSettings& s, int games) {
        DatagenFile file;
        std::string why;
        EXPECT_TRUE(datagenOpen(file, path, why)) << why;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < games && file.file; i++) {
            bytes.clear();
            SearchSettings searchSettings;
            searchSettings.table = &table;
            datagenPlayGame(pool, s, searchSettings, file.nextGame, bytes);
            EXPECT_TRUE(datagenAppend(file, bytes));
        }
        datagenClose(file);
        return file.records;
    }

    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void appendJunk(const std::string& path, int count) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(static_cast<std::size_t>(count), '\x5A');
    }
};

Thread* DatagenRun::pool = nullptr;
TTable DatagenRun::table{};

TEST_F(DatagenRun, GivesTheSameBytesForASeedAndValidRecords) {
    const std::string a = scratch.path + "/a.bin", b = scratch.path + "/b.bin", c = scratch.path + "/c.bin";
    const uint64_t records = run(a, settings(11), 4);
    EXPECT_GT(records, 20u);
    run(b, settings(11), 4);
    run(c, settings(12), 4);
    const std::string bytes = bytesOf(a);
    ASSERT_EQ(bytes.size(), records * TRAINING_RECORD_SIZE);
    EXPECT_EQ(bytes, bytesOf(b));
    EXPECT_NE(bytes, bytesOf(c));
    const DatagenSettings s = settings(11);
    for (uint64_t i = 0; i < records; i++) {
        TrainingPosition p;
        const char* why = "";
        ASSERT_TRUE(unpackTrainingRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + i * 32, p, &why))
            << "record " << i << ": " << why;
        EXPECT_GE(p.ply, s.randomPliesMin) << "record " << i;
        EXPECT_LT(std::abs(p.score), TB_WIN_SCORE - 2000) << "record " << i;
    }
}

// Scores and results are the side to move's: from a start where black, to move, is a queen and a
// rook up, black's positions are scored above 0 and marked won, white's below 0 and lost.
TEST_F(DatagenRun, WritesScoresAndResultsFromTheSideToMovesView) {
    DatagenSettings s = settings(3);
    s.chess960Permille = 0;
    s.randomPliesMin = s.randomPliesMax = 0;
    s.startMargin = 100000;
    s.book = {"rq2k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b q - 0 1"};
    std::vector<uint8_t> bytes;
    SearchSettings searchSettings;
    searchSettings.table = &table;
    const GameRecord game = datagenPlayGame(pool, s, searchSettings, 0, bytes);
    EXPECT_EQ(game.whiteResult, 0) << game.reason;
    int sides[2] = {0, 0};
    for (std::size_t at = 0; at < bytes.size(); at += TRAINING_RECORD_SIZE) {
        TrainingPosition p;
        const char* why = "";
        ASSERT_TRUE(unpackTrainingRecord(bytes.data() + at, p, &why)) << why;
        const bool black = p.flags & RECORD_BLACK_TO_MOVE;
        sides[black]++;
        EXPECT_EQ(p.score > 0, black) << "record " << at / TRAINING_RECORD_SIZE << ": score " << p.score;
        EXPECT_EQ(p.result, black ? RECORD_WIN : RECORD_LOSS) << "record " << at / TRAINING_RECORD_SIZE;
    }
    EXPECT_GT(sides[0], 0);
    EXPECT_GT(sides[1], 0);
}

TEST_F(DatagenRun, ContinuesAFileCutOffInARecord) {
    const std::string whole = scratch.path + "/whole.bin", cut = scratch.path + "/cut.bin";
    run(whole, settings(5), 3);
    // Two games, then a kill in the middle of writing the third: part of its records.
    run(cut, settings(5), 2);
    appendJunk(cut, 32 * 3 + 13);
    run(cut, settings(5), 1);
    EXPECT_EQ(bytesOf(cut), bytesOf(whole));

    // Without the state file the records are counted, the half record cut off and new games
    // appended after them.
    const std::string before = bytesOf(whole);
    std::filesystem::remove(datagenStatePath(whole));
    appendJunk(whole, 13);
    const uint64_t records = run(whole, settings(5), 1);
    const std::string after = bytesOf(whole);
    ASSERT_EQ(after.size(), records * TRAINING_RECORD_SIZE);
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
}

}  // namespace
