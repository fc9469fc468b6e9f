// Chess960 move generation: reference perft counts of the shared data set, castling through each
// kind of obstacle, and castles as remembered moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack_queries.h"
#include "helpers.h"
#include "movegen/movegen.h"
#include "movegen/movepicker.h"
#include "movegen/perft.h"
#include "movegen/see.h"

namespace {

struct ReferenceCase {
    std::string fen;
    std::vector<uint64_t> counts;  // depths 1, 2, ...
};

// Lines of "FEN ;D1 n ;D2 n ;...".
std::vector<ReferenceCase> readReferenceCounts() {
    std::ifstream in(VELLORIC_SOURCE_DIR "/../shared/chess960/perft.txt");
    std::vector<ReferenceCase> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        ReferenceCase c;
        std::getline(fields, c.fen, ';');
        for (std::string field; std::getline(fields, field, ';');) {
            int depth = 0;
            uint64_t nodes = 0;
            if (std::sscanf(field.c_str(), "D%d %" SCNu64, &depth, &nodes) == 2 &&
                depth == static_cast<int>(c.counts.size()) + 1)
                c.counts.push_back(nodes);
        }
        if (!c.counts.empty()) cases.push_back(c);
    }
    return cases;
}

const std::vector<ReferenceCase>& referenceCases() {
    static const std::vector<ReferenceCase> cases = readReferenceCounts();
    return cases;
}

#define REQUIRE_REFERENCE_COUNTS()                                                   \
    if (referenceCases().empty()) GTEST_SKIP() << "no ../shared/chess960/perft.txt"; \
    ASSERT_EQ(referenceCases().size(), 80u) << "every line of the data set should read"

void expectReferenceCounts(const ReferenceCase& c, int maxDepth) {
    Board board;
    std::string why;
    ASSERT_TRUE(boardFromFEN(board, c.fen, &why, true)) << c.fen << ": " << why;
    for (int depth = 1; depth <= maxDepth && depth <= static_cast<int>(c.counts.size()); depth++)
        EXPECT_EQ(perft(board, depth), c.counts[depth - 1]) << c.fen << " depth " << depth;
}

TEST(Chess960Perft, ReferenceCountsToDepthFour) {
    REQUIRE_REFERENCE_COUNTS();
    for (const ReferenceCase& c : referenceCases()) expectReferenceCounts(c, 4);
}

// Depth 5 is 1.76 billion nodes in all: split in eight parts that the test runner spreads over its
// jobs, and left to optimised builds without sanitizers, where each part takes seconds.
class Chess960PerftDepthFive : public ::testing::TestWithParam<int> {};

TEST_P(Chess960PerftDepthFive, ReferenceCounts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
    GTEST_SKIP() << "depth 5 runs only in the optimised build without sanitizers";
#endif
    REQUIRE_REFERENCE_COUNTS();
    const std::vector<ReferenceCase>& cases = referenceCases();
    for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += 8) expectReferenceCounts(cases[i], 5);
}

INSTANTIATE_TEST_SUITE_P(Slice, Chess960PerftDepthFive, ::testing::Range(0, 8));

Board chess960(const char* fen) { return boardOf(fen, true); }

bool isLegal(Board& board, Move move) {
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    return std::find(moves, moves + count, move) != moves + count;
}

bool isGenerated(const Board& board, Move move) {
    Move moves[MAX_MOVES];
    const int count = genAllMoves(board, moves);
    return std::find(moves, moves + count, move) != moves + count;
}

// Each case names one castle by its right; whether it is legal, and whether generation offers
// it at all (the landing square is the after-move test's, as for every move).
TEST(Chess960Castling, EachKindOfObstacle) {
    const struct {
        const char* fen;
        int colour;
        bool queenSide;
        bool generated;
        bool legal;
        const char* why;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", WHITE, true, true, true, "free: king f1 to c1 over e1 and d1"},
        {"4k3/8/8/8/8/8/8/1R1N1KR1 w GB - 0 1", WHITE, true, false, false, "a knight on the king's path"},
        {"4k3/8/8/8/8/8/8/NR3KR1 w GB - 0 1", WHITE, true, true, true, "a knight behind the rook is no obstacle"},
        {"4k3/8/8/8/8/8/8/RN2K3 w A - 0 1", WHITE, true, false, false, "a knight on the rook's path only"},
        {"4k3/8/8/8/8/8/8/R1N1K3 w A - 0 1", WHITE, true, false, false, "a knight on the king's target"},
        {"3rk3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", WHITE, true, false, false, "the king's path attacked on d1"},
        {"2r1k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", WHITE, true, true, false, "the king's target attacked"},
        {"1r2k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", WHITE, true, true, true, "only the rook's start attacked"},
        {"5r1k/8/8/8/8/8/8/1R3KR1 w GB - 0 1", WHITE, true, false, false, "the king in check"},
        {"4k3/8/8/8/8/8/8/r1R1K3 w C - 0 1", WHITE, true, true, false, "the leaving rook uncovers the target"},
        {"4k3/8/8/8/8/8/8/3RK3 w D - 0 1", WHITE, true, true, true, "the rook already on its target"},
        {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", WHITE, true, true, true, "king and rook swap"},
        {"4k3/8/8/8/8/8/8/R1K5 w A - 0 1", WHITE, true, true, true, "the king already on its target"},
        {"4k3/8/8/8/8/8/8/RNK5 w A - 0 1", WHITE, true, false, false,
         "king on its target, a knight on the rook's path"},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", WHITE, false, true, true, "king and rook swap, king side"},
        {"4k3/8/8/8/8/8/8/5KRr w G - 0 1", WHITE, false, true, false, "the swapped king lands beside a rook"},
        {"4k3/8/8/8/8/8/8/1K3BR1 w G - 0 1", WHITE, false, false, false, "a bishop on the rook's target"},
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", WHITE, false, true, true, "the king already on g1"},
        {"1k4rr/8/8/8/8/8/8/4K3 b g - 0 1", BLACK, false, true, true, "black, a rook beyond the castling one"},
        {"rk6/8/8/8/8/8/8/2R1K3 b a - 0 1", BLACK, true, true, false, "black, the king's target attacked"},
    };
    for (const auto& c : cases) {
        Board board = chess960(c.fen);
        const int index = castleIndex(c.colour, c.queenSide);
        ASSERT_TRUE((board.castlingRights >> index) & 1) << c.why;
        const Move castle = board.castleMoves[index];
        EXPECT_EQ(isGenerated(board, castle), c.generated) << c.why;
        EXPECT_EQ(isLegal(board, castle), c.legal) << c.why;
        // A castle remembered from elsewhere passes the table-move test exactly when generated here.
        EXPECT_EQ(moveIsPsuedoLegal(board, castle) != 0, c.generated) << c.why;
    }
}

// Castles of the other side, of a right given up, or from another position are no table moves.
TEST(Chess960Castling, ForeignCastlesAreNotPlayable) {
    Board board = chess960("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w BGbg - 0 1");
    const Move whiteKingSide = board.castleMoves[castleIndex(WHITE, false)];
    const Move blackKingSide = board.castleMoves[castleIndex(BLACK, false)];
    EXPECT_TRUE(moveIsPsuedoLegal(board, whiteKingSide));
    EXPECT_FALSE(moveIsPsuedoLegal(board, blackKingSide));
    const Board onlyQueenSide = chess960("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w B - 0 1");
    EXPECT_FALSE(moveIsPsuedoLegal(onlyQueenSide, whiteKingSide));
    // The king-side castle of a king standing on g1 is the move g1-g1: nothing else may take it.
    const Board kingOnG1 = chess960("4k3/8/8/8/8/8/8/6KR w H - 0 1");
    const Move stay = kingOnG1.castleMoves[castleIndex(WHITE, false)];
    EXPECT_EQ(moveFrom(stay), moveTo(stay));
    EXPECT_TRUE(moveIsPsuedoLegal(kingOnG1, stay));
    EXPECT_FALSE(moveIsPsuedoLegal(kingOnG1, static_cast<Move>(stay & ~CASTLE_MOVE)));
    EXPECT_FALSE(moveIsPsuedoLegal(board, stay));
}

// A castle onto its own rook's square takes nothing: it is a quiet move with an even exchange.
TEST(Chess960Castling, ACastleOntoItsRookIsQuiet) {
    const Board board = chess960("4k3/8/8/8/8/8/8/2RK4 w C - 0 1");
    const Move castle = board.castleMoves[castleIndex(WHITE, true)];
    ASSERT_EQ(board.mailbox[moveTo(castle)], makePiece(ROOK, WHITE));
    EXPECT_FALSE(moveIsTactical(board, castle));
    EXPECT_TRUE(staticExchangeEvaluation(board, castle, 0));
    EXPECT_FALSE(staticExchangeEvaluation(board, castle, 1));
    Move noisy[MAX_MOVES];
    int count = 0;
    genAllNoisyMoves(board, noisy, &count);
    EXPECT_EQ(std::find(noisy, noisy + count, castle), noisy + count);
}

}  // namespace
