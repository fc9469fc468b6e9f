// Playing from the book: book moves as our moves (castles king onto rook, promotions, moves not
// legal here), the weighted draw and the heaviest move.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "book/book_choice.h"
#include "book/polyglot_key.h"
#include "book_data.h"
#include "helpers.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string textOf(const Board& board, Move move) {
    if (move == NO_MOVE) return "none";
    char text[8];
    moveToString(board, move, text);
    return text;
}

TEST(BookChoice, BookMovesAsOurMoves) {
    const struct {
        const char* fen;
        const char* bookMove;
        const char* played;  // our move's text, "none" when the entry is not legal here
        bool chess960 = false;
    } cases[] = {
        {START, "e2e4", "e2e4"},
        {START, "g1f3", "g1f3"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "e8c8"},
        // The king's own two-square step is not how the book writes a castle.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "none"},
        // Without the right, or through an attacked square, the castle is not legal here.
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1h1", "none"},
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1h1", "none"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", "b7b8q"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", "b7b8n"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", "none"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},
        // A pinned piece, a piece that is not there, a pawn step onto a promotion square written
        // with a promotion that is not a piece.
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", "none"},
        {START, "e4e5", "none"},
        // In Chess960 the castle keeps the king-onto-rook text.
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1g1", "e1g1", true},
    };
    for (const auto& c : cases) {
        Board board = boardOf(c.fen, c.chess960);
        const std::string before = fenOf(board);
        EXPECT_EQ(textOf(board, moveFromBookMove(board, bookMoveFrom(c.bookMove))), c.played)
            << c.fen << " " << c.bookMove;
        EXPECT_EQ(fenOf(board), before);
    }
    Board board = boardOf("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(moveFromBookMove(board, bookMoveFrom("b7b8") | 5 << 12), NO_MOVE) << "promotion field 5 is no piece";
}

// A book of its own for the start position: an entry that is not legal here (skipped), one of
// weight 0 (never played) and two that share the weight.
struct SmallBook : ::testing::Test {
    ScratchFile file{"choice.bin"};
    Book book;
    Board board = boardOf(START);
    void SetUp() override {
        const uint64_t key = polyglotKey(board);
        file.write(bookBytes({{key, bookMoveFrom("e2e5"), 50, 0},
                              {key, bookMoveFrom("g1f3"), 0, 0},
                              {key, bookMoveFrom("d2d4"), 1, 0},
                              {key, bookMoveFrom("c2c4"), 3, 0}}));
        std::string why;
        ASSERT_TRUE(openBook(&book, file.path, &why)) << why;
    }
    void TearDown() override { closeBook(&book); }
};

TEST_F(SmallBook, IllegalEntriesAreSkippedAndWeightZeroNeverPlayed) {
    const std::vector<BookMove> legal = legalBookMoves(book, board);
    ASSERT_EQ(legal.size(), 3u);
    EXPECT_EQ(textOf(board, legal[0].move), "g1f3");

    SplitMix random{7};
    std::map<std::string, int> drawn;
    for (int i = 0; i < 400; i++) {
        const BookChoice choice = chooseBookMove(book, board, false, random);
        EXPECT_EQ(choice.totalWeight, 4);
        drawn[textOf(board, choice.move)]++;
    }
    EXPECT_EQ(drawn.count("g1f3"), 0u);
    EXPECT_EQ(drawn.count("e2e5"), 0u);
    EXPECT_EQ(drawn["d2d4"] + drawn["c2c4"], 400);
    EXPECT_GT(drawn["d2d4"], 0);
    EXPECT_GT(drawn["c2c4"], drawn["d2d4"]);

    const BookChoice heaviest = chooseBookMove(book, board, true, random);
    EXPECT_EQ(textOf(board, heaviest.move), "c2c4");
    EXPECT_EQ(heaviest.weight, 3);
    EXPECT_EQ(heaviest.totalWeight, 4);
}

TEST_F(SmallBook, NothingToPlayWhereTheBookHasNoWeight) {
    SplitMix random{1};
    Board other = boardOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(chooseBookMove(book, other, false, random).move, NO_MOVE);
    EXPECT_EQ(chooseBookMove(book, other, true, random).move, NO_MOVE);

    ScratchFile lost("lost.bin");
    lost.write(bookBytes({{polyglotKey(board), bookMoveFrom("g1f3"), 0, 0}}));
    Book onlyLosses;
    std::string why;
    ASSERT_TRUE(openBook(&onlyLosses, lost.path, &why)) << why;
    EXPECT_EQ(chooseBookMove(onlyLosses, board, false, random).move, NO_MOVE);
    EXPECT_EQ(chooseBookMove(onlyLosses, board, true, random).move, NO_MOVE);
    closeBook(&onlyLosses);
}

// Every position of the shared book: the draw picks one of its entries, about as often as its
// weight says, the heaviest is the first of the greatest weight, and castles come out as ours.
TEST(BookChoice, MovesOfTheTestBook) {
    REQUIRE_POLYGLOT_DATA();
    Book book;
    std::string why;
    ASSERT_TRUE(openBook(&book, polyglotDir() + "/test.bin", &why)) << why;
    SplitMix random{2026};
    for (const ExpectedEntries& e : expectedEntries()) {
        Board board = boardOf(e.fen);
        std::map<std::string, int> weightOf;  // by our move's text
        int total = 0;
        std::string heaviest = "none";
        int heaviestWeight = 0;
        for (const auto& [bookText, weight] : e.entries) {
            const std::string ours = textOf(board, moveFromBookMove(board, bookMoveFrom(bookText)));
            weightOf[ours] = weight;
            total += weight;
            if (weight > heaviestWeight) heaviest = ours, heaviestWeight = weight;
        }
        const BookChoice best = chooseBookMove(book, board, true, random);
        EXPECT_EQ(textOf(board, best.move), heaviest) << e.fen;
        EXPECT_EQ(best.weight, heaviestWeight) << e.fen;
        EXPECT_EQ(best.totalWeight, total) << e.fen;

        constexpr int DRAWS = 2000;
        std::map<std::string, int> drawn;
        for (int i = 0; i < DRAWS; i++) drawn[textOf(board, chooseBookMove(book, board, false, random).move)]++;
        if (e.entries.empty()) {
            EXPECT_EQ(drawn["none"], DRAWS) << e.fen;
            continue;
        }
        for (const auto& [move, count] : drawn) {
            ASSERT_TRUE(weightOf.count(move)) << e.fen << ": " << move << " is none of its entries";
            const double share = static_cast<double>(weightOf[move]) / total;
            EXPECT_NEAR(static_cast<double>(count) / DRAWS, share, 0.05) << e.fen << " " << move;
        }
        EXPECT_EQ(drawn.size(), weightOf.size()) << e.fen << ": every entry is drawn sometimes";
    }
    Board castles = boardOf("r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 5");
    EXPECT_EQ(textOf(castles, chooseBookMove(book, castles, true, random).move), "e1g1");
    closeBook(&book);
}

}  // namespace
