// The book key: the embedded numbers against the published list, and the published keys of
// positions (en-passant squares that count and that do not) from their FENs and from play.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "book/polyglot_key.h"
#include "book/polyglot_random.h"
#include "book_data.h"
#include "helpers.h"

namespace {

TEST(PolyglotKey, EmbeddedNumbersAreThePublishedOnes) {
    REQUIRE_POLYGLOT_DATA();
    std::ifstream in(polyglotDir() + "/random64.txt");
    int count = 0;
    for (std::string line; std::getline(in, line) && count < 781; count++)
        EXPECT_EQ(PolyglotRandom[count], std::stoull(line, nullptr, 16)) << "number " << count;
    EXPECT_EQ(count, 781);
}

TEST(PolyglotKey, PublishedKeysFromTheirFens) {
    REQUIRE_POLYGLOT_DATA();
    const auto lines = dataLines("keys.txt");
    ASSERT_EQ(lines.size(), 9u) << "every position of keys.txt should read";
    for (const auto& fields : lines) {
        const Board board = boardOf(fields.at(0));
        EXPECT_EQ(polyglotKey(board), std::stoull(fields.at(1), nullptr, 16)) << fields.at(0);
    }
}

// The same positions reached by moves: the board then keeps an en-passant square only where a
// pawn stands beside the pushed one, and castling rights are lost by moving the king or a rook.
TEST(PolyglotKey, PublishedKeysAfterPlayedMoves) {
    const struct {
        const char* moves;
        uint64_t key;
    } cases[] = {
        {"", 0x463b96181691fc9cull},
        {"e2e4", 0x823c9b50fd114196ull},
        {"e2e4 d7d5", 0x0756b94461c50fb0ull},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ull},
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ull},
    };
    for (const auto& c : cases) {
        Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        ASSERT_TRUE(playMoves(board, c.moves));
        EXPECT_EQ(polyglotKey(board), c.key) << c.moves;
    }
}

}  // namespace
