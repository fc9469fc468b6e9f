/*
 * Checks the compact bitboard position of the tablebase code, its move generators and its move
 * maker against small positions worked out by hand. A FEN becomes a Board, then a TBPosition; a
 * generator fills a caller's array and returns its end, and the moves between the two are turned
 * into coordinate text, so that an expected list also fixes the order. Moves to be made are built
 * from squares directly, without the generators, and the resulting position is compared field by
 * field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "helpers.h"
#include "tablebase/tbposition.h"

namespace {

// Sets the fifty-move clock and the en-passant square from the board itself. The board marks "no
// en passant" with a negative square, a TBPosition with 0, which is free for this because a1 can
// never be an en-passant square.
TBPosition tbPositionOf(const char* fen) {
    const Board board = boardOf(fen);
    TBPosition pos = tb_position_from_board(board);
    pos.rule50 = static_cast<uint8_t>(board.halfmoveClock);
    pos.ep = static_cast<uint8_t>(board.enPassantSquare < 0 ? 0 : board.enPassantSquare);
    return pos;
}

// Squares count from a1 = 0 along the ranks, so the low three bits are the file and the rest the
// rank: 35 gives 3 and 4, "d5". The promotion code indexes " qrbn" from 1; 0 means no promotion
// and adds no letter.
std::string text(TBMove m) {
    std::string s;
    s += static_cast<char>('a' + (tb_move_from(m) & 7));
    s += static_cast<char>('1' + (tb_move_from(m) >> 3));
    s += static_cast<char>('a' + (tb_move_to(m) & 7));
    s += static_cast<char>('1' + (tb_move_to(m) >> 3));
    if (tb_move_promotes(m)) s += " qrbn"[tb_move_promotes(m)];
    return s;
}

std::vector<std::string> texts(const TBMove* begin, const TBMove* end) {
    std::vector<std::string> out;
    for (const TBMove* m = begin; m < end; m++) out.push_back(text(*m));
    return out;
}

TEST(TBPosition, BuiltFromBoard) {
    const TBPosition pos = tbPositionOf("4k3/8/8/8/8/8/4P3/R3K2N b - - 7 30");
    EXPECT_EQ(pos.turn, 0);
    EXPECT_EQ(pos.white, (1ull << sq("a1")) | (1ull << sq("e1")) | (1ull << sq("h1")) | (1ull << sq("e2")));
    EXPECT_EQ(pos.black, 1ull << sq("e8"));
    EXPECT_EQ(pos.kings, (1ull << sq("e1")) | (1ull << sq("e8")));
    EXPECT_EQ(pos.rooks, 1ull << sq("a1"));
    EXPECT_EQ(pos.knights, 1ull << sq("h1"));
    EXPECT_EQ(pos.pawns, 1ull << sq("e2"));
    EXPECT_EQ(pos.queens | pos.bishops, 0u);
    // Piece codes put black 8 above white, so 14 is 8 + 6, a king. Codes 7, 8 and 15 stand for no
    // piece and must give an empty set.
    EXPECT_EQ(get_pieces(pos, 4), pos.rooks);          // white rook
    EXPECT_EQ(get_pieces(pos, 14), 1ull << sq("e8"));  // black king
    EXPECT_EQ(get_pieces(pos, 7) | get_pieces(pos, 8) | get_pieces(pos, 15), 0u);
}

TEST(TBPosition, GeneratorOrder) {
    // king first, then queen, rook, bishop, knight, pawns; targets in increasing square order
    const TBPosition pos = tbPositionOf("k7/8/8/8/8/8/P7/KNBRQ3 w - - 0 1");
    TBMove moves[TB_MAX_MOVES];
    const std::vector<std::string> all = texts(moves, gen_moves(pos, moves));
    ASSERT_GE(all.size(), 4u);
    // b2 is the king's only free neighbour, as its own pieces stand on a2 and b1, so the queen's
    // moves begin at index 1.
    EXPECT_EQ(all[0], "a1b2");
    size_t i = 1;
    while (i < all.size() && all[i].substr(0, 2) == "e1") i++;
    EXPECT_GT(i, 1u);
    EXPECT_EQ(all[i].substr(0, 2), "d1");
    EXPECT_EQ(all[all.size() - 2], "a2a3");
    EXPECT_EQ(all.back(), "a2a4");
    // Targets need to rise only within one piece's moves, so neighbours with different origins are
    // skipped. No move here promotes, which leaves exactly the target square after the first two
    // characters.
    for (size_t j = 1; j + 1 < all.size(); j++) {
        if (all[j].substr(0, 2) == all[j + 1].substr(0, 2)) {
            EXPECT_LT(sq(all[j].c_str() + 2), sq(all[j + 1].c_str() + 2));
        }
    }

    // black's double step comes first: lower target square
    const TBPosition black = tbPositionOf("4k3/3p4/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(texts(moves, gen_pawn_pushes(black, moves)), (std::vector<std::string>{"d7d5", "d7d6"}));
}

TEST(TBPosition, CapturesAndPromotions) {
    const TBPosition pos = tbPositionOf("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    TBMove moves[TB_MAX_MOVES];
    // A promotion without a capture is listed among the captures too. Targets still rise, d8 (59)
    // before e8 (60), with the four pieces grouped under each.
    EXPECT_EQ(texts(moves, gen_captures(pos, moves)),
              (std::vector<std::string>{"e7d8q", "e7d8n", "e7d8r", "e7d8b", "e7e8q", "e7e8n", "e7e8r", "e7e8b"}));

    // a blocked pawn on the seventh promotes only by capturing
    const TBPosition blocked = tbPositionOf("3rn3/4P3/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(texts(moves, gen_captures(blocked, moves)),
              (std::vector<std::string>{"e7d8q", "e7d8n", "e7d8r", "e7d8b"}));

    // the king's captures come before the pawn's en-passant capture
    TBPosition ep = tbPositionOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    // Moves the white king from e1 to c4, beside the d5 pawn, by editing both sets that hold it;
    // the en-passant square stays d6.
    ep.kings = (1ull << sq("e8")) | (1ull << sq("c4"));
    ep.white = (ep.white & ~(1ull << sq("e1"))) | (1ull << sq("c4"));
    EXPECT_EQ(texts(moves, gen_captures(ep, moves)), (std::vector<std::string>{"c4d5", "e5d6"}));
}

TEST(TBPosition, DoMove) {
    TBPosition next;
    // a double step past an enemy pawn gives an en-passant square, otherwise none
    const TBPosition withPawn = tbPositionOf("4k3/8/8/8/3p4/8/4P3/4K3 w - - 5 1");
    ASSERT_TRUE(do_move(next, withPawn, tb_make_move(sq("e2"), sq("e4"))));
    EXPECT_EQ(next.ep, sq("e3"));
    EXPECT_EQ(next.rule50, 0);
    EXPECT_EQ(next.turn, 0);
    const TBPosition alone = tbPositionOf("4k3/8/8/8/2p5/8/4P3/4K3 w - - 5 1");
    ASSERT_TRUE(do_move(next, alone, tb_make_move(sq("e2"), sq("e4"))));
    EXPECT_EQ(next.ep, 0);

    // the en-passant capture removes the passed pawn from its colour and from the pawns
    ASSERT_TRUE(do_move(next, withPawn, tb_make_move(sq("e2"), sq("e4"))));
    // A copy, so that the source of the next move stays apart from the position that other calls
    // overwrite.
    const TBPosition epPos = next;
    TBPosition after;
    ASSERT_TRUE(do_move(after, epPos, tb_make_move(sq("d4"), sq("e3"))));
    EXPECT_EQ(after.pawns, 1ull << sq("e3"));
    EXPECT_EQ(after.white, 1ull << sq("e1"));
    EXPECT_EQ(after.black, (1ull << sq("e8")) | (1ull << sq("e3")));
    EXPECT_EQ(after.rule50, 0);

    // quiet moves count up, captures reset, promotions make the piece
    const TBPosition quiet = tbPositionOf("r3k3/1P6/8/8/8/8/8/4K2R w - - 5 1");
    ASSERT_TRUE(do_move(next, quiet, tb_make_move(sq("h1"), sq("h2"))));
    EXPECT_EQ(next.rule50, 6);
    ASSERT_TRUE(do_move(next, quiet, tb_make_move(sq("b7"), sq("a8"), TB_PROMO_KNIGHT)));
    EXPECT_EQ(next.knights, 1ull << sq("a8"));
    EXPECT_EQ(next.pawns | (next.black & ~next.kings), 0u);
    EXPECT_EQ(next.rule50, 0);
    // Starts from quiet again, not from the previous result, so the clock is once more 5 + 1.
    ASSERT_TRUE(do_move(next, quiet, tb_make_move(sq("h1"), sq("h8"))));
    EXPECT_EQ(next.rule50, 6);

    // illegal: next to the enemy king, or leaving the king in check
    const TBPosition kings = tbPositionOf("8/8/8/3k4/8/4K3/8/7r w - - 0 1");
    // e4 touches the king on d5, and the rook on h1 covers f1 along the first rank; f2 is clear of
    // both.
    EXPECT_FALSE(do_move(next, kings, tb_make_move(sq("e3"), sq("e4"))));
    EXPECT_FALSE(do_move(next, kings, tb_make_move(sq("e3"), sq("f1"))));
    EXPECT_TRUE(do_move(next, kings, tb_make_move(sq("e3"), sq("f2"))));
}

}  // namespace
