// Chess960 positions: reading the three spellings of the castling field, writing it back, move
// text in both modes, and castles made and unmade.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "helpers.h"
#include "movegen/movegen.h"

namespace {

Board chess960(const std::string& fen) { return boardOf(fen, true); }

// The legal moves of the position in the text of its game, separated by spaces.
std::string legalMoveTexts(Board& board) {
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    std::string texts;
    for (int i = 0; i < count; i++) {
        char text[8];
        moveToString(board, moves[i], text);
        texts += std::string(texts.empty() ? "" : " ") + text;
    }
    return texts;
}

bool hasMove(Board& board, const std::string& text) {
    std::string all = " ";
    all += legalMoveTexts(board);
    all += ' ';
    return all.find(' ' + text + ' ') != std::string::npos;
}

TEST(Chess960FEN, ThreeSpellingsOfTheCastlingFieldReadAlike) {
    // White: rooks a1, c1, g1 around the king on e1; black: rooks c8, g8, h8 around e8. The
    // rights are those of c1, g1, c8 and g8: the inner rooks c1 and g8 need their file in X-FEN.
    const char* placement = "2r1k1rr/1ppppppp/8/8/8/8/PPPPPPP1/R1R1K1R1 w ";
    const Board shredder = chess960(std::string(placement) + "GCgc - 0 1");
    const Board xfen = chess960(std::string(placement) + "KCgq - 0 1");
    const Board mixed = chess960(std::string(placement) + "CGqg - 0 1");
    EXPECT_EQ(shredder.castlingRights, 15);
    EXPECT_EQ(shredder.castleRooks[castleIndex(WHITE, true)], sq("c1"));
    EXPECT_EQ(shredder.castleRooks[castleIndex(WHITE, false)], sq("g1"));
    EXPECT_EQ(shredder.castleRooks[castleIndex(BLACK, true)], sq("c8"));
    EXPECT_EQ(shredder.castleRooks[castleIndex(BLACK, false)], sq("g8"));
    for (const Board* other : {&xfen, &mixed}) {
        EXPECT_EQ(other->castlingRights, shredder.castlingRights);
        EXPECT_EQ(std::memcmp(other->castleRooks, shredder.castleRooks, sizeof(shredder.castleRooks)), 0);
        EXPECT_EQ(other->key, shredder.key);
        EXPECT_EQ(fenOf(*other), fenOf(shredder));
    }
    EXPECT_EQ(fenOf(shredder), std::string(placement) + "GCgc - 0");

    // KQkq names the outermost rooks, which are other rooks here: a1 and h8.
    const Board outer = chess960(std::string(placement) + "KQkq - 0 1");
    EXPECT_EQ(outer.castleRooks[castleIndex(WHITE, true)], sq("a1"));
    EXPECT_EQ(outer.castleRooks[castleIndex(BLACK, false)], sq("h8"));
    EXPECT_EQ(outer.key, shredder.key);                            // the same four rights, so the same key...
    EXPECT_EQ(fenOf(outer), std::string(placement) + "GAhc - 0");  // ...but other rooks

    // A start position: KQkq and the files read alike; files are written while a rook is off
    // the corner files, KQkq once all are on them.
    const std::string start = "rbbnknrq/pppppppp/8/8/8/8/PPPPPPPP/RBBNKNRQ w ";
    EXPECT_EQ(fenOf(chess960(start + "KQkq - 0 1")), start + "GAga - 0");
    EXPECT_EQ(chess960(start + "GAga - 0 1").key, chess960(start + "KQkq - 0 1").key);
    EXPECT_EQ(fenOf(chess960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1")),
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0");
}

TEST(Chess960FEN, RightsWithoutTheirKingOrRookAreDropped) {
    const struct {
        const char* fen;
        int rights;
    } cases[] = {
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w BGbg - 0 1", 15},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w AHah - 0 1", 0},                                     // no rook on a or h
        {"1r2k1r1/8/8/8/8/8/8/1RK3R1 w BGbg - 0 1", 15},                                     // any king file
        {"1r4r1/4k3/8/8/8/8/8/1R2K1R1 w BGbg - 0 1", WHITE_KING_RIGHT | WHITE_QUEEN_RIGHT},  // king off its rank
        {"1r2k3/6r1/8/8/8/8/8/4K1R1 w KQkq - 0 1", WHITE_KING_RIGHT | BLACK_QUEEN_RIGHT},    // no rook beyond
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w EeXx- - 0 1", 0},  // the king's file is no rook's
    };
    for (const auto& c : cases) EXPECT_EQ(chess960(c.fen).castlingRights, c.rights) << c.fen;
}

// In standard chess nothing changes: file letters mean nothing and KQkq needs the corners.
TEST(Chess960FEN, StandardReadingIgnoresFileLetters) {
    Board board;
    ASSERT_TRUE(boardFromFEN(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"));
    EXPECT_EQ(board.castlingRights, 0);
    ASSERT_TRUE(boardFromFEN(board, "r3k1r1/8/8/8/8/8/8/1R2K2R w KQkq - 0 1"));
    EXPECT_EQ(board.castlingRights, WHITE_KING_RIGHT | BLACK_QUEEN_RIGHT);
    EXPECT_EQ(chess960("r3k1r1/8/8/8/8/8/8/1R2K2R w KQkq - 0 1").castlingRights, 15);
}

TEST(Chess960MoveText, CastlesAreTheKingOntoItsRookOnlyInChess960) {
    const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    Board standard;
    ASSERT_TRUE(boardFromFEN(standard, fen));
    Board board960 = chess960(fen);
    EXPECT_TRUE(hasMove(standard, "e1g1"));
    EXPECT_TRUE(hasMove(standard, "e1c1"));
    EXPECT_FALSE(hasMove(standard, "e1h1"));
    EXPECT_TRUE(hasMove(board960, "e1h1"));
    EXPECT_TRUE(hasMove(board960, "e1a1"));
    EXPECT_FALSE(hasMove(board960, "e1g1"));
    EXPECT_FALSE(hasMove(board960, "e1c1"));

    // Both forms make the same move.
    ASSERT_TRUE(playMoves(standard, "e1g1 e8c8"));
    ASSERT_TRUE(playMoves(board960, "e1h1 e8a8"));
    EXPECT_EQ(fenOf(board960), fenOf(standard));
    EXPECT_EQ(board960.key, standard.key);

    // A king beside its rook: "b1c1" steps, "b1a1" castles to c1 with the rook on d1.
    Board step = chess960("r3k3/8/8/8/8/8/8/RK4R1 w GA - 0 1");
    Board castle = step;
    ASSERT_TRUE(playMoves(step, "b1c1"));
    EXPECT_EQ(fenOf(step), "r3k3/8/8/8/8/8/8/R1K3R1 b - - 1");
    ASSERT_TRUE(playMoves(castle, "b1a1"));
    EXPECT_EQ(fenOf(castle), "r3k3/8/8/8/8/8/8/2KR2R1 b - - 1");

    // The option off on the same board: the castle reads and writes as the king's own move.
    Board off = chess960("r3k3/8/8/8/8/8/8/RK4R1 w GA - 0 1");
    off.chess960 = false;
    EXPECT_TRUE(hasMove(off, "b1g1"));
    EXPECT_FALSE(hasMove(off, "b1a1"));
}

// A castle made and unmade restores everything, whichever of king and rook moves.
TEST(Chess960MakeUnmake, CastlesFromEveryKingFileRestoreTheBoard) {
    const struct {
        const char* fen;
        const char* castle;
        const char* after;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR2R1 b - - 1"},
        {"4k3/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1g1", "4k3/8/8/8/8/8/8/R4RK1 b - - 1"},
        {"4k3/8/8/8/8/8/8/R2K3R w HA - 0 1", "d1a1", "4k3/8/8/8/8/8/8/2KR3R b - - 1"},
        {"4k3/8/8/8/8/8/8/2RK3R w HC - 0 1", "d1c1", "4k3/8/8/8/8/8/8/2KR3R b - - 1"},    // king and rook swap
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1g1", "4k3/8/8/8/8/8/8/1R3RK1 b - - 1"},  // king and rook swap
        {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1h1", "4k3/8/8/8/8/8/8/1R3RK1 b - - 1"},   // only the rook moves
        {"4k3/8/8/8/8/8/8/R1K4R w HA - 0 1", "c1a1", "4k3/8/8/8/8/8/8/2KR3R b - - 1"},    // only the rook moves
        {"4k3/8/8/8/8/8/8/1RK2R2 w FB - 0 1", "c1f1", "4k3/8/8/8/8/8/8/1R3RK1 b - - 1"},  // only the king moves
        {"rk3r2/8/8/8/8/8/8/4K3 b fa - 0 1", "b8a8", "2kr1r2/8/8/8/8/8/8/4K3 w - - 1"},
        {"rk3r2/8/8/8/8/8/8/4K3 b fa - 0 1", "b8f8", "r4rk1/8/8/8/8/8/8/4K3 w - - 1"},  // only the king moves
    };
    for (const auto& c : cases) {
        Board board = chess960(c.fen);
        const Board before = board;
        Move moves[MAX_MOVES];
        const int count = genAllLegalMoves(board, moves);
        Move castle = NO_MOVE;
        for (int i = 0; i < count; i++) {
            char text[8];
            moveToString(board, moves[i], text);
            if (c.castle == std::string(text)) castle = moves[i];
        }
        ASSERT_EQ(moveType(castle), CASTLE_MOVE) << c.fen << " " << c.castle;

        Undo undo;
        applyMove(board, castle, undo);
        EXPECT_EQ(fenOf(board), c.after) << c.fen << " " << c.castle;
        const Board reread = chess960(fenOf(board));
        EXPECT_EQ(board.key, reread.key) << c.fen << " " << c.castle;
        EXPECT_EQ(board.pawnKingKey, reread.pawnKingKey) << c.fen;
        EXPECT_EQ(board.psqtScore, reread.psqtScore) << c.fen;
        EXPECT_EQ(std::memcmp(board.byType, reread.byType, sizeof(Bitboard) * 6), 0) << c.fen;
        EXPECT_EQ(std::memcmp(board.byColour, reread.byColour, sizeof(Bitboard) * 2), 0) << c.fen;

        revertMove(board, castle, undo);
        EXPECT_EQ(fenOf(board), fenOf(before)) << c.fen << " " << c.castle;
        EXPECT_EQ(std::memcmp(&board, &before, offsetof(Board, keyHistory)), 0) << c.fen << " " << c.castle;
    }
}

// Rights go with the king's move, with the rook's move and with the rook's capture, each only
// for its own side.
TEST(Chess960MakeUnmake, RightsFollowTheirKingAndRooks) {
    const char* fen = "1r2kr2/8/8/8/8/8/8/1R2KR2 w FBfb - 0 1";
    const struct {
        const char* moves;
        const char* rights;
    } cases[] = {
        {"e1d1", "fb"},           // the king
        {"b1b7", "Ffb"},          // the queen-side rook
        {"f1f7", "Bfb"},          // the king-side rook
        {"b1b8", "Ff"},           // a rook taken on its square
        {"e1d2 b8b2 d2e1", "f"},  // a king back home has still lost its rights
    };
    for (const auto& c : cases) {
        Board board = chess960(fen);
        ASSERT_TRUE(playMoves(board, c.moves)) << c.moves;
        const std::string written = fenOf(board);
        EXPECT_NE(written.find(std::string(" ") + c.rights + " "), std::string::npos) << c.moves << ": " << written;
    }
}

}  // namespace
