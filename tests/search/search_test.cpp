#include "search/search.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/move.h"
#include "movegen/movegen.h"
#include "search_helpers.h"

namespace {

// Plays moves given in coordinate text, each of which must be legal.
void play(Board& board, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        Move list[MAX_MOVES];
        const int count = genAllLegalMoves(board, list);
        bool found = false;
        for (int i = 0; i < count && !found; i++)
            if (moveText(list[i]) == text) {
                Undo undo;
                applyMove(board, list[i], undo);
                found = true;
            }
        ASSERT_TRUE(found) << text;
    }
}

class AlphaBeta : public SearchTest {};

TEST_F(AlphaBeta, FindsMatesWithTheirDistance) {
    struct Case {
        const char* fen;
        int depth;
        const char* move;  // nullptr when several moves mate equally fast
        // Depths leave room for the pruning of quiet moves near the leaves.
        int value;
    };
    const Case cases[] = {
        // Back-rank mate in one.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", MATE - 1},
        // The a-rook takes the seventh rank, the b-rook mates: 1. Ra7 Kg8 2. Rb8#.
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 8, "a2a7", MATE - 3},
        // Mate in three.
        {"8/8/8/8/8/6k1/R7/1R4K1 w - - 0 1", 14, nullptr, MATE - 5},
        // Black's only move walks into the rook's mate: Kb8 Rh8#.
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 6, "a8b8", -(MATE - 2)},
    };
    for (const Case& c : cases) {
        const SearchResult result = searchToDepth(pool, c.fen, c.depth);
        EXPECT_EQ(result.value, c.value) << c.fen;
        if (c.move) {
            EXPECT_EQ(moveText(result.move), c.move) << c.fen;
        }
    }
}

TEST_F(AlphaBeta, PositionsWithoutMovesScoreMateOrStalemate) {
    const char* mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
    const char* stalemate = "k7/8/1Q6/8/8/8/8/7K b - - 0 1";
    // The driver answers such a root without searching it.
    EXPECT_EQ(searchToDepth(pool, mated, 7).move, NO_MOVE);
    EXPECT_EQ(searchToDepth(pool, stalemate, 7).move, NO_MOVE);

    // Searched all the same, the aspiration windows of a deep root search still end.
    auto windowed = [&](const char* fen) {
        limits = depthLimits(7);
        info = SearchInfo{};
        info.startTime = getRealTime();
        newSearchThreadPool(pool, boardOf(fen), &limits, &info);
        pool->shared->ABORT_SIGNAL.store(0);
        pool[0].lastValue = 0;
        return aspirationWindow(pool[0], 7);
    };
    EXPECT_EQ(windowed(mated), -MATE);
    EXPECT_EQ(windowed(stalemate), 0);

    // Inside the tree: checkmate scores by its height.
    EXPECT_EQ(searchNode(boardOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"), -MATE, MATE, 3, 5), -MATE + 5);
}

TEST_F(AlphaBeta, CheckAtTheHorizonStillSearchesEveryEvasion) {
    // Depth 0 while in check and mated: quiescence search would have stood pat.
    EXPECT_EQ(searchNode(boardOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"), -MATE, MATE, 0, 3), -MATE + 3);
}

TEST_F(AlphaBeta, RepetitionAfterTheRootScoresZero) {
    // White is a queen up; knight and king shuffle back to the position after e8d8.
    Board board = boardOf("4k3/8/8/8/8/8/8/Q3K1N1 w - - 0 1");
    play(board, {"g1f3", "e8d8", "f3g1", "d8e8", "g1f3", "e8d8"});

    // A root before the first e8d8: the repeated position lies inside the tree.
    EXPECT_EQ(searchNode(board, -MATE, MATE, 2, 5), 0);
    // A root at the first e8d8 itself: one occurrence at the root is not yet a draw, and
    // white, to move, steers clear of repeating.
    EXPECT_GT(searchNode(board, -MATE, MATE, 2, 4), 500);
}

TEST_F(AlphaBeta, FiftyMoveRuleDrawsInsideTheTreeButNotAMate) {
    EXPECT_EQ(searchNode(boardOf("4k3/8/8/8/8/8/8/Q3K3 w - - 100 80"), -MATE, MATE, 2, 1), 0);
    // One ply before the limit only the capture, which resets the count, keeps the game going.
    EXPECT_GT(searchNode(boardOf("4k3/8/8/8/8/8/r7/Q3K3 w - - 99 80"), -MATE, MATE, 2, 1), 500);
    EXPECT_EQ(moveText(pool[0].pv.line[0]), "a1a2");
    // Mated on the hundredth reversible ply: the mate stands.
    EXPECT_EQ(searchNode(boardOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80"), -MATE, MATE, 2, 1), -MATE + 1);
}

// White's one move, Kh2, is the hundredth reversible ply: drawn there, before black's Rh8 mate.
// A draw one ply late shows as a mate once the search is deep enough to see it.
TEST_F(AlphaBeta, FiftyMoveDrawComesOnTheHundredthPlyAtEveryDepth) {
    Board board = boardOf("r7/8/8/8/8/8/5k2/7K w - - 99 80");
    resetThreadPool(pool);
    clearTT(testTable());
    ReportLines reports;
    EXPECT_EQ(moveText(getBestMove(pool, board, depthLimits(6), testSettings(), &reports.reporter)), "h1h2");
    std::istringstream lines(reports.text());
    int depths = 0;
    for (std::string line; std::getline(lines, line); depths++)
        EXPECT_NE(line.find(" score cp 0 "), std::string::npos) << line;
    EXPECT_EQ(depths, 6) << reports.text();
}

TEST_F(AlphaBeta, FixedDepthNodeCountIsReproducible) {
    const char* fen = "r1bqk2r/pppp1ppp/5n2/4b3/4P3/P1N5/1PP2PPP/R1BQKB1R w KQkq - 0 5";
    const SearchResult first = searchToDepth(pool, fen, 6);
    const SearchResult second = searchToDepth(pool, fen, 6);
    EXPECT_GT(first.nodes, 1000u);
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.move, second.move);
    EXPECT_EQ(first.value, second.value);
}

TEST_F(AlphaBeta, PrincipalVariationIsALegalLineStartingWithTheBestMove) {
    const char* fen = "2r4r/1p4k1/1Pnp4/3Qb1pq/8/4BpPp/5P2/2RR1BK1 w - - 0 42";
    const SearchResult result = searchToDepth(pool, fen, 6);
    const PVariation& pv = pool[0].pv;
    ASSERT_GE(pv.length, 6);
    EXPECT_EQ(pv.line[0], result.move);
    Board board = boardOf(fen);
    std::vector<std::string> line;
    for (int i = 0; i < pv.length; i++) line.push_back(moveText(pv.line[i]));
    play(board, line);
}

// Only the back-rank mate reaches beta: it gains history, and so does no quiet move tried
// before it, which all lose.
TEST_F(AlphaBeta, CutoffRewardsTheQuietMoveAndPenalisesTheQuietMovesBeforeIt) {
    const Board board = boardOf("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    resetThreadPool(pool);
    clearTT(testTable());
    EXPECT_GE(searchNode(board, MATE_IN_MAX, MATE_IN_MAX + 2, 1, 0), MATE_IN_MAX + 2);

    Board scratch = board;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(scratch, moves);
    int penalised = 0;
    for (int i = 0; i < count; i++) {
        const int entry = pool[0].ordering.history[WHITE][moveFrom(moves[i])][moveTo(moves[i])];
        if (moveText(moves[i]) == "a1a8") {
            EXPECT_GT(entry, 0);
        } else {
            EXPECT_LE(entry, 0) << moveText(moves[i]);
            penalised += entry < 0;
        }
    }
    EXPECT_GT(penalised, 0) << "the mate was tried first: nothing to penalise";
}

TEST(BoardIsDrawn, CountsRepetitionsRelativeToTheRoot) {
    const std::vector<std::string> cycle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    play(board, cycle);

    // Back at the start position: one earlier occurrence, at or before the root, is no draw.
    EXPECT_FALSE(boardIsDrawn(board, 4));
    EXPECT_FALSE(boardIsDrawn(board, 2));
    EXPECT_FALSE(boardIsDrawn(board, 0));

    Board again = board;
    play(again, {"g1f3"});
    // After Nf3 again: the first Nf3 came after a root at the start position.
    EXPECT_TRUE(boardIsDrawn(again, 5));
    // Root after the first Nf3 or later: only one occurrence at or before it.
    EXPECT_FALSE(boardIsDrawn(again, 4));

    play(board, cycle);
    // The start position twice before, both at or before the root: drawn.
    EXPECT_TRUE(boardIsDrawn(board, 0));
    EXPECT_TRUE(boardIsDrawn(board, 4));
}

TEST(BoardIsDrawn, LooksNoFurtherBackThanTheLastIrreversibleMove) {
    Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    play(board, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"});
    // Same history, but the clock says the last irreversible move was only two plies ago.
    board.halfmoveClock = 2;
    EXPECT_FALSE(boardIsDrawn(board, 5));
    board.halfmoveClock = 4;
    EXPECT_TRUE(boardIsDrawn(board, 5));

    // A null move in the history never matches a key.
    board.keyHistory[1] = NULL_MOVE;
    EXPECT_FALSE(boardIsDrawn(board, 5));
}

}  // namespace
