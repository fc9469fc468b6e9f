#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/attack_queries.h"
#include "helpers.h"
#include "movegen/movegen.h"

namespace {

std::vector<std::string> texts(const Move* moves, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        char text[8];
        moveToString(moves[i], text);
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> noisy(const Board& board) {
    Move moves[MAX_MOVES];
    int count = 0;
    genAllNoisyMoves(board, moves, &count);
    return texts(moves, count);
}

std::vector<std::string> quiet(const Board& board) {
    Move moves[MAX_MOVES];
    int count = 0;
    genAllQuietMoves(board, moves, &count);
    return texts(moves, count);
}

using Texts = std::vector<std::string>;

TEST(MoveGeneration, StartPositionOrder) {
    const Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(noisy(board).empty());
    EXPECT_EQ(quiet(board), (Texts{"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                                   "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}));
}

// Both lists follow the fixed order of move kinds; the generators append after what is there.
TEST(MoveGeneration, OrderOfMoveKinds) {
    const Board board = boardOf("1r2k2r/P1P5/8/3pP3/8/8/8/R3K1NQ w KQk d6 0 1");
    EXPECT_EQ(noisy(board), (Texts{"e5d6",                              // en passant
                                   "a7a8q", "a7a8r", "a7a8b", "a7a8n",  // push promotions
                                   "c7c8q", "c7c8r", "c7c8b", "c7c8n", "c7b8q", "c7b8r", "c7b8b",
                                   "c7b8n",                             // left (+7) capture promotions
                                   "a7b8q", "a7b8r", "a7b8b", "a7b8n",  // right (+9) capture promotions
                                   "h1d5",                              // diagonal captures
                                   "h1h8"}));                           // straight captures
    EXPECT_EQ(quiet(board), (Texts{"e5e6",                              // pushes
                                   "g1e2", "g1f3", "g1h3",              // knights
                                   "h1g2", "h1f3", "h1e4",              // diagonal
                                   "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5",
                                   "a1a6", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7",  // straight
                                   "e1d1", "e1f1", "e1d2", "e1e2", "e1f2",                  // king
                                   "e1c1"}));  // castles last; the knight blocks the king side

    Move moves[MAX_MOVES] = {};
    moves[0] = 1234;
    int count = 1;
    genAllNoisyMoves(board, moves, &count);
    EXPECT_EQ(moves[0], 1234);
    EXPECT_EQ(count, 1 + static_cast<int>(noisy(board).size()));
}

TEST(MoveGeneration, PawnCapturesLeftThenRight) {
    EXPECT_EQ(noisy(boardOf("4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1")), (Texts{"d4c5", "d4e5"}));
    // For black the left direction is -7: towards the h-file.
    EXPECT_EQ(noisy(boardOf("4k3/8/8/3p4/2P1P3/8/8/4K3 b - - 0 1")), (Texts{"d5e4", "d5c4"}));
}

TEST(MoveGeneration, EnPassantCapturersInSquareOrder) {
    const Board board = boardOf("4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1");
    const Texts n = noisy(board);
    ASSERT_GE(n.size(), 2u);
    EXPECT_EQ(n[0], "d5e6");
    EXPECT_EQ(n[1], "f5e6");
    const Board black = boardOf("4k3/8/8/8/1pPp4/8/8/4K3 b - c3 0 1");
    EXPECT_EQ(noisy(black), (Texts{"b4c3", "d4c3"}));
}

TEST(MoveGeneration, DoubleCheckLeavesOnlyKingMoves) {
    // Knight d3 and rook e2 both check; the queen could take the rook, but only the king may move.
    const Board board = boardOf("1k6/8/8/8/4Q3/3n4/4r3/4K3 w - - 0 1");
    EXPECT_EQ(noisy(board), (Texts{"e1e2"}));
    EXPECT_EQ(quiet(board), (Texts{"e1d1", "e1f1", "e1d2", "e1f2"}));
    // The king's quiet moves are not tested for safety here.
    const Board open = boardOf("4k3/8/8/8/8/1Q3n2/8/r3K3 w - - 0 1");
    EXPECT_TRUE(noisy(open).empty());
    EXPECT_EQ(quiet(open), (Texts{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
}

TEST(MoveGeneration, LeaperCheckAllowsOnlyKingQuietMoves) {
    // Knight on d3 checks; every piece may still take it, the king may take anything.
    const Board board = boardOf("4k3/1P6/8/8/8/3n4/2P1p3/R3K2R w KQ - 0 1");
    EXPECT_EQ(noisy(board), (Texts{"c2d3", "b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1e2"}));
    EXPECT_EQ(quiet(board), (Texts{"e1d1", "e1f1", "e1d2", "e1f2"}));
}

TEST(MoveGeneration, SliderCheckAllowsInterpositions) {
    const Board rook = boardOf("4r1k1/8/8/8/8/8/3P4/4K1N1 w - - 0 1");
    EXPECT_TRUE(noisy(rook).empty());
    EXPECT_EQ(quiet(rook), (Texts{"g1e2", "e1d1", "e1f1", "e1e2", "e1f2"}));
    const Board bishop = boardOf("4k3/8/8/8/1b6/8/2P5/4K3 w - - 0 1");
    EXPECT_EQ(quiet(bishop), (Texts{"c2c3", "e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
    // The double push blocks although the square it passes is no interposition.
    const Board rank = boardOf("4k3/8/8/8/r5K1/8/1P6/8 w - - 0 1");
    EXPECT_EQ(quiet(rank), (Texts{"b2b4", "g4f3", "g4g3", "g4h3", "g4f4", "g4h4", "g4f5", "g4g5", "g4h5"}));
}

TEST(MoveGeneration, PromotionsAreNoisyOnly) {
    const Board board = boardOf("4k3/PPP5/8/8/8/8/8/4K3 w - - 0 1");
    for (const std::string& m : quiet(board)) EXPECT_NE(m[3], '8') << m;
    EXPECT_EQ(noisy(board), (Texts{"a7a8q", "a7a8r", "a7a8b", "a7a8n", "b7b8q", "b7b8r", "b7b8b", "b7b8n", "c7c8q",
                                   "c7c8r", "c7c8b", "c7c8n"}));
}

TEST(MoveGeneration, CastlingConditions) {
    auto castles = [](const char* fen) {
        Texts out;
        for (const std::string& m : quiet(boardOf(fen)))
            if (m == "e1g1" || m == "e1c1" || m == "e8g8" || m == "e8c8") out.push_back(m);
        return out;
    };
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), (Texts{"e1g1", "e1c1"}));
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"), (Texts{"e8g8", "e8c8"}));
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/6p1/R3K2R w KQkq - 0 1"), (Texts{"e1c1"}));        // f1 attacked
    EXPECT_EQ(castles("r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1"), (Texts{"e1g1", "e1c1"}));  // only g1 attacked
    EXPECT_EQ(castles("r2rk3/8/8/8/8/8/8/R3K2R w KQq - 0 1"), (Texts{"e1g1"}));           // d1 attacked
    EXPECT_EQ(castles("1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (Texts{"e1g1", "e1c1"}));    // b1 attacked only
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1"), (Texts{"e1g1"}));         // b1 occupied
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1"), (Texts{"e1g1"}));
    EXPECT_TRUE(castles("r3k2r/8/8/8/8/8/8/R3K2r w KQ - 0 1").empty());  // in check
}

// With at most sixteen pieces a side and no more promoted pieces than missing pawns, the
// move-richest positions stay well inside the room every caller provides: the published
// record of 218 legal moves (all of them pseudo-legal too), the richest placement a random
// search over accepted positions found, and eight pawns about to promote.
TEST(MoveGeneration, RichestPositionsFitTheMoveList) {
    const struct {
        const char* fen;
        int legal;  // published count, or -1
    } cases[] = {
        {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 218},
        {"3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - - 0 1", 218},
        {"3Q3b/1Q5R/4Q2r/2Q4B/Q4Q1n/3Q3K/1Q4R1/b3Q1bk w - - 0 1", -1},
        {"1n1n1n1n/PPPPPPPP/8/8/4k3/8/8/RNBQKBNR w KQ - 0 1", -1},
    };
    for (const auto& c : cases) {
        Board board = boardOf(c.fen);
        Move moves[MAX_MOVES];
        EXPECT_LE(genAllMoves(board, moves), MAX_MOVES - 32) << c.fen;
        if (c.legal >= 0) {
            EXPECT_EQ(genAllLegalMoves(board, moves), c.legal) << c.fen;
        }
    }
    // Four pushes and seven captures onto the knights, four pieces each.
    const Board promotions = boardOf("1n1n1n1n/PPPPPPPP/8/8/4k3/8/8/RNBQKBNR w KQ - 0 1");
    Move moves[MAX_MOVES];
    int count = 0;
    genAllNoisyMoves(promotions, moves, &count);
    EXPECT_EQ(std::count_if(moves, moves + count, [](Move m) { return moveType(m) == PROMOTION_MOVE; }), 44);
}

TEST(MoveGeneration, LegalMovesKeepGenerationOrder) {
    Board board = boardOf("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    Move all[MAX_MOVES], legal[MAX_MOVES];
    const int count = genAllMoves(board, all);
    const int legalCount = genAllLegalMoves(board, legal);
    EXPECT_EQ(legalCount, 48);
    int j = 0;
    for (int i = 0; i < count && j < legalCount; i++)
        if (all[i] == legal[j]) j++;
    EXPECT_EQ(j, legalCount);  // a subsequence of the full list

    Board pinned = boardOf("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_EQ(texts(legal, genAllLegalMoves(pinned, legal)), (Texts{"e1e2", "e1d1", "e1f1"}));
}

// Text to move over the legal moves only: pinned, into-check and castling-through-check moves
// read as NO_MOVE, and the board is left as it was either way.
TEST(MoveFromText, ReadsLegalMovesOnly) {
    const struct {
        const char* fen;
        const char* text;
        bool legal;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e5", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5", false},  // not the mover's
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1e2", true},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false},  // pinned to the king
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", true},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", false},  // onto the rook's file
        {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", "e1f1", false},   // stays on the rook's rank
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", true},
        {"r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq - 0 1", "e1g1", false},  // through the attacked f1
        {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8n", true},
        {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", false},  // a promotion names its piece
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4e", false},
    };
    for (const auto& c : cases) {
        Board board = boardOf(c.fen);
        const std::string before = fenOf(board);
        const Move move = moveFromText(board, c.text);
        EXPECT_EQ(move != NO_MOVE, c.legal) << c.fen << " " << c.text;
        if (move != NO_MOVE) {
            EXPECT_EQ(moveText(move), c.text);
        }
        EXPECT_EQ(fenOf(board), before);
    }
}

// A test's setup line with a move that is not legal where it stands must fail that test.
TEST(TestHelpers, IllegalSetupMoveFailsTheTest) {
    const char* pinned = "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1";
    Board board = boardOf(pinned);
    bool played = true;
    EXPECT_NONFATAL_FAILURE(played = playMoves(board, "e1d1 e7d7 e2e3"), "no legal move e2e3");  // in check
    EXPECT_FALSE(played);
    EXPECT_NE(board.checkers, 0u);  // the moves before it were played
    EXPECT_NONFATAL_FAILURE(moveOf(boardOf(pinned), "e2d3"), "no legal move e2d3");
}

}  // namespace
