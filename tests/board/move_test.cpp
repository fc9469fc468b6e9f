/*
 * Checks that making, unmaking and describing moves keeps a Board equal to the one a reader builds
 * from the same FEN. The broadest check is walk: it applies each generated move, holds the result
 * against matchesItsFEN, recurses into legal children, then reverts and asks sameBoard whether the
 * parent came back. The smaller tests pin single rules on chosen positions: en passant, castling
 * rights, captures, promotions, the change record and the move encoding. An apply and its revert
 * share one Undo, and children are reverted before their parent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "board/attack_queries.h"
#include "board/move.h"
#include "eval/psqt.h"
#include "helpers.h"
#include "movegen/movegen.h"

namespace {

// The whole position and its derived fields; key history entries past historyCount are scratch.
::testing::AssertionResult sameBoard(const Board& a, const Board& b) {
    // Raw bytes are compared, so every field laid out before keyHistory counts, derived ones
    // included. This suits two boards where one began as a copy of the other.
    if (std::memcmp(&a, &b, offsetof(Board, keyHistory)) != 0)
        return ::testing::AssertionFailure() << fenOf(a) << " vs " << fenOf(b);
    if (std::memcmp(a.keyHistory, b.keyHistory, sizeof(uint64_t) * a.historyCount) != 0)
        return ::testing::AssertionFailure() << "key history differs";
    return ::testing::AssertionSuccess();
}

// What move making keeps incrementally must equal what the reader computes from the FEN.
::testing::AssertionResult matchesItsFEN(const Board& board) {
    // The mode goes along with the text, because a castling field such as GAga read by the
    // standard rules would lose its rights.
    const Board fresh = boardOf(fenOf(board), board.chess960);
    // Fields are compared one group at a time so that the message names the one that drifted.
    if (std::memcmp(fresh.mailbox, board.mailbox, sizeof(board.mailbox)) != 0)
        return ::testing::AssertionFailure() << "mailbox";
    if (std::memcmp(fresh.byType, board.byType, sizeof(Bitboard) * 6) != 0)
        return ::testing::AssertionFailure() << "byType";
    if (std::memcmp(fresh.byColour, board.byColour, sizeof(Bitboard) * 2) != 0)
        return ::testing::AssertionFailure() << "byColour";
    if (fresh.key != board.key) return ::testing::AssertionFailure() << "key " << fenOf(board);
    if (fresh.pawnKingKey != board.pawnKingKey) return ::testing::AssertionFailure() << "pawnKingKey " << fenOf(board);
    if (fresh.psqtScore != board.psqtScore) return ::testing::AssertionFailure() << "psqtScore " << fenOf(board);
    if (fresh.checkers != board.checkers) return ::testing::AssertionFailure() << "checkers " << fenOf(board);
    if (fresh.castlingRights != board.castlingRights || fresh.enPassantSquare != board.enPassantSquare ||
        fresh.halfmoveClock != board.halfmoveClock || fresh.sideToMove != board.sideToMove)
        return ::testing::AssertionFailure() << "state fields " << fenOf(board);
    return ::testing::AssertionSuccess();
}

// Walks the legal tree: every child matches its own FEN, a null move where allowed matches
// too, and every unmake (of illegal moves as well) restores the parent exactly.
void walk(Board& board, int depth, uint64_t& nodes) {
    Move moves[MAX_MOVES];
    // These moves may leave the mover's own king attacked; legality is only settled after the move
    // is on the board.
    const int count = genAllMoves(board, moves);
    for (int i = 0; i < count; i++) {
        const Board before = board;
        // Has to be computed before applyMove, since it starts from the parent position.
        const uint64_t predicted = keyAfterMove(board, moves[i]);
        Undo undo;
        applyMove(board, moves[i], undo);
        // The key computed ahead of a normal move is exact but for the en-passant square it made.
        if (moveType(moves[i]) == NORMAL_MOVE) {
            // Takes the new en-passant square back out of the key by a second XOR. After e2e4
            // beside a black pawn on d4 the square is e3, so board.key ^ enPassantKey(e3) must
            // equal the prediction; with -1 there is nothing to remove.
            const uint64_t made =
                board.enPassantSquare == -1 ? board.key : board.key ^ enPassantKey(board.enPassantSquare);
            ASSERT_EQ(made, predicted) << fenOf(before) << " " << moveText(moves[i]);
        }
        // The parent's key goes into the first free history slot and the count grows by one.
        ASSERT_EQ(board.historyCount, before.historyCount + 1);
        ASSERT_EQ(board.keyHistory[before.historyCount], before.key);
        // applyMove has already passed the turn, so the side that moved is the opposite of
        // sideToMove.
        const int mover = !board.sideToMove;
        // A move that leaves its own king attacked is neither counted nor searched deeper, but it
        // still goes through the revert and comparison below.
        if (!squareIsAttacked(board, mover, kingSquare(board, mover))) {
            nodes++;
            ASSERT_TRUE(matchesItsFEN(board));
            if (depth > 1) walk(board, depth - 1, nodes);
        }
        revertMove(board, moves[i], undo);
        ASSERT_TRUE(sameBoard(board, before));
        // A failed ASSERT returns only from the walk call it stands in, so each caller has to look
        // for the failure and stop as well.
        if (::testing::Test::HasFatalFailure()) return;
    }

    // A null move in check would leave the king to be taken, so it is tried only when there are no
    // checkers.
    if (!board.checkers) {
        const Board before = board;
        Undo undo;
        applyNullMove(board, undo);
        // For a null move the history slot holds the NULL_MOVE marker instead of the parent's key.
        EXPECT_EQ(board.keyHistory[before.historyCount], NULL_MOVE);
        ASSERT_TRUE(matchesItsFEN(board));
        revertNullMove(board, undo);
        ASSERT_TRUE(sameBoard(board, before));
    }
}

TEST(MakeUnmake, IncrementalFieldsMatchTheReaderOverWholeTrees) {
    const struct {
        const char* fen;
        int depth;
        // Rows that give no third value are standard chess.
        bool chess960 = false;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1", 3},  // promotions onto rook corners, en passant
        {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 3},                  // double check
        {"8/5k2/8/3pP3/8/1B6/8/4K3 w - d6 0 1", 2},               // taking en passant uncovers the bishop's check
        {"5k2/8/8/8/8/8/8/R3K2R w KQ - 0 1", 3},                  // castling gives check with the rook
        // Chess960: kings on b, d, f and g, rooks beside them, on their targets and inner rooks;
        // every child is read back from its Shredder-FEN.
        {"r2k2rq/pp1ppppp/8/8/8/8/PP1PPPPP/RK3R2 w FAga - 0 1", 3, true},
        {"1r3kr1/8/8/8/8/8/8/RK4R1 w GAgb - 0 1", 3, true},
        {"rk2r3/1pp5/8/8/8/8/5PP1/4RKR1 b GEea - 0 1", 3, true},
    };
    for (const auto& c : cases) {
        Board board = boardOf(c.fen, c.chess960);
        // Counts legal children at every level of the walk, not just the leaves.
        uint64_t nodes = 0;
        walk(board, c.depth, nodes);
        // Fatal failures inside walk do not end this test by themselves; this line does, and adds
        // the starting FEN to the report.
        ASSERT_FALSE(HasFatalFailure()) << c.fen;
        // A position without a single legal move would pass the walk having tested next to
        // nothing.
        EXPECT_GT(nodes, 0u);
    }
}

TEST(MakeUnmake, DoublePushSetsEnPassantOnlyWithAnEnemyPawnBeside) {
    Board board = boardOf("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const uint64_t keyBefore = board.key;
    ASSERT_TRUE(playMoves(board, "e2e4"));
    EXPECT_EQ(board.enPassantSquare, -1);
    // Equal to the key of a FEN with no en-passant square, so the double push added no en-passant
    // part.
    EXPECT_EQ(board.key, boardOf("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1").key);
    EXPECT_NE(board.key, keyBefore);

    // An enemy pawn on the rank but not beside the pushed pawn cannot take it.
    board = boardOf("4k3/8/8/8/7p/8/P7/4K3 w - - 0 1");
    ASSERT_TRUE(playMoves(board, "a2a4"));
    EXPECT_EQ(board.enPassantSquare, -1);
    EXPECT_EQ(board.key, boardOf("4k3/8/8/8/P6p/8/8/4K3 b - - 0 1").key);

    board = boardOf("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    ASSERT_TRUE(playMoves(board, "e2e4"));
    // The stored square is the one the pawn passed over, e3, not e4 where it landed.
    EXPECT_EQ(board.enPassantSquare, sq("e3"));
    EXPECT_EQ(board.key ^ enPassantKey(sq("e3")), boardOf("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1").key);

    // The square lasts one move only.
    ASSERT_TRUE(playMoves(board, "e8e7"));
    EXPECT_EQ(board.enPassantSquare, -1);
}

TEST(MakeUnmake, CastlingMovesTheRookAndClearsRights) {
    Board board = boardOf("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1");
    ASSERT_TRUE(playMoves(board, "e1g1"));
    EXPECT_EQ(board.mailbox[sq("g1")], makePiece(KING, WHITE));
    EXPECT_EQ(board.mailbox[sq("f1")], makePiece(ROOK, WHITE));
    EXPECT_EQ(board.mailbox[sq("h1")], EMPTY);
    EXPECT_EQ(board.mailbox[sq("e1")], EMPTY);
    EXPECT_EQ(board.castlingRights, BLACK_KING_RIGHT | BLACK_QUEEN_RIGHT);
    // Castling neither captures nor moves a pawn, so the clock runs on from 5 to 6.
    EXPECT_EQ(board.halfmoveClock, 6);
    ASSERT_TRUE(playMoves(board, "e8c8"));
    EXPECT_EQ(board.mailbox[sq("c8")], makePiece(KING, BLACK));
    EXPECT_EQ(board.mailbox[sq("d8")], makePiece(ROOK, BLACK));
    EXPECT_EQ(board.castlingRights, 0);
    // Both lookups take the king's target square. The rook's starting square is still found
    // although no castling right is left by now.
    EXPECT_EQ(castleGetRookFrom(board, sq("g1")), sq("h1"));
    EXPECT_EQ(castleGetRookTo(sq("g1")), sq("f1"));
    EXPECT_EQ(castleGetRookFrom(board, sq("c8")), sq("a8"));
    EXPECT_EQ(castleGetRookTo(sq("c8")), sq("d8"));
}

TEST(MakeUnmake, CapturesOnCornersRemoveTheRights) {
    Board board = boardOf("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(playMoves(board, "h1h8"));
    // One move touches two corners: the rook leaves h1 and takes on h8. With the masks checked in
    // CastleMaskTable that is 15 & 14 & 11 = 10, which leaves both queen-side rights.
    EXPECT_EQ(board.castlingRights, BLACK_QUEEN_RIGHT | WHITE_QUEEN_RIGHT);

    board = boardOf("r3k2r/8/8/8/8/8/1p6/R3K2R b KQkq - 0 1");
    // The moving piece is a pawn, so only the captured rook's corner a1 matters: 15 & 13 = 14, and
    // White's queen-side right alone is gone.
    ASSERT_TRUE(playMoves(board, "b2a1q"));
    EXPECT_EQ(board.castlingRights, WHITE_KING_RIGHT | BLACK_KING_RIGHT | BLACK_QUEEN_RIGHT);
    EXPECT_EQ(board.mailbox[sq("a1")], makePiece(QUEEN, BLACK));
    EXPECT_EQ(board.halfmoveClock, 0);
}

TEST(MakeUnmake, EnPassantAndPromotionDetails) {
    Board board = boardOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6 3 1");
    Move moves[MAX_MOVES];
    const int count = genAllMoves(board, moves);
    const Move enPassant = makeMove(sq("e5"), sq("d6"), ENPASS_MOVE);
    // The search ends at moves + count because the array entries beyond it were never filled.
    ASSERT_NE(std::find(moves, moves + count, enPassant), moves + count);
    Undo undo;
    applyMove(board, enPassant, undo);
    // The captured pawn is recorded although the target square d6 was empty; it stood on d5.
    EXPECT_EQ(undo.capturedPiece, makePiece(PAWN, BLACK));
    EXPECT_EQ(board.mailbox[sq("d5")], EMPTY);
    EXPECT_EQ(board.mailbox[sq("d6")], makePiece(PAWN, WHITE));
    EXPECT_EQ(board.halfmoveClock, 0);

    board = boardOf("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    // The last argument picks the promotion piece, counted from the knight at 0 up to the queen at
    // 3.
    const Move knightPromotion = makeMove(sq("e7"), sq("e8"), PROMOTION_MOVE, 0);
    applyMove(board, knightPromotion, undo);
    EXPECT_EQ(board.mailbox[sq("e8")], makePiece(KNIGHT, WHITE));
    // Pins the stored number of a white knight, so renumbering the pieces shows up here.
    EXPECT_EQ(board.mailbox[sq("e8")], 4);
    EXPECT_EQ(undo.capturedPiece, EMPTY);
}

// What a move reports it changed: the moving piece first, from where it stood to where it landed
// (as what it became), then a captured piece or a castle's rook; and the board it leaves is the
// same as without the record.
TEST(MakeUnmake, TheChangeRecordNamesEveryPieceTakenOffOrPutOn) {
    // The expected strings are compared as a whole, so the order of the pieces counts too. In the
    // Chess960 row g1h1 the king starts and ends on g1, yet it is listed both as removed and as
    // added.
    struct Case {
        const char* fen;
        bool chess960;
        const char* move;
        const char* removed;  // "Pe2 pd5": piece letter and square
        const char* added;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false, "e2e4", "Pe2", "Pe4"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", false, "e4d5", "Pe4 pd5", "Pd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "e5d6", "Pe5 pd5", "Pd6"},
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", false, "b2b1n", "pb2", "nb1"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1", false, "b2a1q", "pb2 Ra1", "qa1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "Ke1 Rh1", "Kg1 Rf1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8c8", "ke8 ra8", "kc8 rd8"},
        // Chess960: the king onto its rook, where both may land on the other's square.
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", true, "g1h1", "Kg1 Rh1", "Kg1 Rf1"},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true, "f1g1", "Kf1 Rg1", "Kg1 Rf1"},
        {"4k3/8/8/8/8/8/8/1KR5 w C - 0 1", true, "b1c1", "Kb1 Rc1", "Kg1 Rf1"},
    };
    // Writes the first count entries as piece letter plus square, upper case for White, joined by
    // single spaces.
    const auto text = [](const PlacedPiece* placed, int count) {
        std::string out;
        for (int i = 0; i < count; i++) {
            char name[3];
            squareToString(placed[i].square, name);
            out +=
                std::string(i ? " " : "") + PieceLabel[pieceColour(placed[i].piece)][pieceType(placed[i].piece)] + name;
        }
        return out;
    };
    for (const Case& c : cases) {
        // The copy is taken before any move, so both overloads of applyMove start from the same
        // position.
        Board board = boardOf(c.fen, c.chess960), plain = board;
        const Move move = moveOf(board, c.move);
        Undo undo, plainUndo;
        BoardChange change{};
        applyMove(board, move, undo, change);
        applyMove(plain, move, plainUndo);
        EXPECT_EQ(text(change.removed, change.removedCount), c.removed) << c.fen << " " << c.move;
        EXPECT_EQ(text(change.added, change.addedCount), c.added) << c.fen << " " << c.move;
        EXPECT_EQ(fenOf(board), fenOf(plain)) << c.move;
        EXPECT_EQ(board.key, plain.key) << c.move;
    }
}

TEST(MoveText, Encoding) {
    char text[8];
    moveToString(NO_MOVE, text);
    EXPECT_STREQ(text, "a1a1");
    moveToString(makeMove(sq("e2"), sq("e4"), NORMAL_MOVE), text);
    EXPECT_STREQ(text, "e2e4");
    moveToString(makeMove(sq("e7"), sq("e8"), PROMOTION_MOVE, 0), text);
    EXPECT_STREQ(text, "e7e8n");
    moveToString(makeMove(sq("b2"), sq("a1"), PROMOTION_MOVE, 3), text);
    EXPECT_STREQ(text, "b2a1q");
    // The low six bits hold the from square, the next six the to square, and the move type sits
    // from bit 12. For e1g1 as a castle that is 4 + 6 * 64 + 4096 = 4484, or 0x1184.
    moveToString(0x1184, text);
    EXPECT_STREQ(text, "e1g1");
    EXPECT_EQ(makeMove(sq("e1"), sq("g1"), CASTLE_MOVE), 0x1184);
    EXPECT_EQ(makeMove(sq("e1"), sq("c1"), CASTLE_MOVE), 0x1084);
    EXPECT_EQ(makeMove(sq("e8"), sq("g8"), CASTLE_MOVE), 0x1FBC);
    EXPECT_EQ(makeMove(sq("e8"), sq("c8"), CASTLE_MOVE), 0x1EBC);
    EXPECT_EQ(movePromoType(makeMove(0, 8, PROMOTION_MOVE, 2)), ROOK);
}

TEST(CastleMaskTable, OnlyHomeSquaresClearRights) {
    const Board board = boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int s = 0; s < 64; s++) {
        // Each value is 15 less the rights lost when a move touches that square. A rook corner
        // costs one bit, as 15 - 2 = 13 on a1; a king square costs its side both, as 15 - 1 - 2 =
        // 12 on e1.
        const int expected = s == sq("a1")   ? 13
                             : s == sq("e1") ? 12
                             : s == sq("h1") ? 14
                             : s == sq("a8") ? 7
                             : s == sq("e8") ? 3
                             : s == sq("h8") ? 11
                                             : 15;
        EXPECT_EQ(board.castleMask[s], expected) << s;
    }
}

}  // namespace
