/*
 * Covers the board's life outside search: hash keys, reading and writing FEN, the printed diagram
 * and the check that compares stored fields with the pieces. Most tests build a board from a FEN,
 * then recompute its keys by hand, write it back as text or compare it byte for byte with another
 * board. Refused input must leave the caller's board alone, and accepted input must survive a
 * round trip through its own FEN. The last tests damage single fields and expect the consistency
 * check to name the right one, also from inside make and unmake.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/bitboards.h"
#include "board/board.h"
#include "board/move.h"
#include "board/score.h"
#include "eval/psqt.h"
#include "helpers.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Zobrist, FirstDrawsAndTableShape) {
    EXPECT_EQ(ZorbistKeys[0][0], 0x083610FB1CD7C6A5ull);
    EXPECT_EQ(ZorbistKeys[1][0], 0xA37F944BE9DFC323ull);
    EXPECT_EQ(ZorbistKeys[2][0], 0u);
    // A set of rights has the XOR of its single-right keys: index 6 is right 2 combined with right
    // 4. Index 0 is zero, so a position without rights adds nothing to the key.
    EXPECT_EQ(ZorbistKeys[2][15], ZorbistKeys[2][1] ^ ZorbistKeys[2][2] ^ ZorbistKeys[2][4] ^ ZorbistKeys[2][8]);
    EXPECT_EQ(ZorbistKeys[2][6], ZorbistKeys[2][2] ^ ZorbistKeys[2][4]);
    EXPECT_NE(sideKey(), 0u);
    for (int sq = 0; sq < 64; sq++) {
        // Zero keys for the empty piece let a loop XOR in all 64 mailbox entries without skipping
        // empty squares; the key recomputations in this file depend on it.
        EXPECT_EQ(ZorbistKeys[EMPTY][sq], 0u);
        EXPECT_EQ(PawnKingKeys[EMPTY][sq], 0u);
        // Pawns and kings share their keys with the main table, while the other pieces have zero
        // there. The pawn-king key can therefore be summed over the whole mailbox too, and the
        // other pieces drop out by themselves.
        for (int piece : {0, 1, 20, 21}) EXPECT_EQ(PawnKingKeys[piece][sq], ZorbistKeys[piece][sq]);
        for (int piece : {4, 5, 8, 9, 12, 13, 16, 17}) EXPECT_EQ(PawnKingKeys[piece][sq], 0u);
    }
}

// Replays the generator from its seed: the draw order fixes every key.
TEST(Zobrist, DrawOrder) {
    uint64_t seed = 0x105524;
    // The seed is captured by reference, so each call advances the same state. The multiplication
    // shapes only the returned value and is not fed back into the state.
    auto next = [&seed] {
        seed ^= seed >> 12;
        seed ^= seed << 25;
        seed ^= seed >> 27;
        return seed * 0x2545F4914F6CDD1Dull;
    };
    // Colour is the innermost loop: white and black draw one after the other for the same square,
    // before the next square and then the next piece type. After these 768 draws come eight file
    // keys, four single-right keys and the side key. Swapping any two loops or blocks changes the
    // keys, and with them the literal values in the test above.
    for (int type = PAWN; type <= KING; type++)
        for (int s = 0; s < 64; s++)
            for (int colour : {WHITE, BLACK}) ASSERT_EQ(ZorbistKeys[makePiece(type, colour)][s], next());
    for (int file = 0; file < 8; file++) EXPECT_EQ(ZorbistKeys[3][file], next());
    for (int right : {1, 2, 4, 8}) EXPECT_EQ(ZorbistKeys[2][right], next());
    EXPECT_EQ(sideKey(), next());
}

TEST(BoardFromFEN, StartPosition) {
    Board board = boardOf(START);
    EXPECT_EQ(board.castlingRights, 15);
    EXPECT_EQ(board.enPassantSquare, -1);
    EXPECT_EQ(board.halfmoveClock, 0);
    EXPECT_EQ(board.checkers, 0u);
    EXPECT_EQ(board.historyCount, 0);
    // Both sides have mirrored pieces, so white's and black's material and square values cancel to
    // zero.
    EXPECT_EQ(board.psqtScore, 0);
    EXPECT_EQ(board.sideToMove, WHITE);
    EXPECT_EQ(board.mailbox[sq("e1")], makePiece(KING, WHITE));
    EXPECT_EQ(board.mailbox[sq("d8")], makePiece(QUEEN, BLACK));
    EXPECT_EQ(board.mailbox[sq("e4")], EMPTY);
    EXPECT_EQ(board.byColour[WHITE], 0xFFFFull);
    EXPECT_EQ(board.byType[PAWN], Ranks[1] | Ranks[6]);

    // The sum starts from the key of all four rights. No side key is added with white to move, and
    // no file key because there is no en-passant square.
    uint64_t key = ZorbistKeys[2][15], pawnKingKey = 0;
    for (int s = 0; s < 64; s++) {
        key ^= ZorbistKeys[board.mailbox[s]][s];
        pawnKingKey ^= PawnKingKeys[board.mailbox[s]][s];
    }
    EXPECT_EQ(board.key, key);
    EXPECT_EQ(board.pawnKingKey, pawnKingKey);
    EXPECT_EQ(fenOf(board), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0");
}

TEST(BoardFromFEN, KeysFollowTheFields) {
    const Board white = boardOf("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Board black = boardOf("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    const Board fewerRights = boardOf("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
    const Board laterMove = boardOf("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 57");
    // The two positions differ in the side to move alone, so everything else cancels in the XOR
    // and only the side key is left.
    EXPECT_EQ(white.key ^ black.key, sideKey());
    EXPECT_NE(white.key, fewerRights.key);
    EXPECT_EQ(fewerRights.castlingRights, WHITE_KING_RIGHT | BLACK_QUEEN_RIGHT);
    // The full-move number is read past and not stored, so 1 and 57 give the same board. A byte
    // comparison also covers any padding, so it holds only if equal positions are equal in every
    // byte of the object.
    EXPECT_EQ(std::memcmp(&white, &laterMove, sizeof(Board)), 0);

    // Pieces other than pawns and kings never enter the pawn-king key.
    const Board bare = boardOf("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
    const Board pieces = boardOf("1n2k3/pp6/8/3q4/2B5/8/PP6/R3K3 w - - 0 1");
    EXPECT_EQ(bare.pawnKingKey, pieces.pawnKingKey);
    EXPECT_NE(bare.key, pieces.key);
}

TEST(BoardFromFEN, EnPassantSquareKeptWhenADoublePushCouldHaveMadeIt) {
    // No white pawn can take on e6, but the square is a possible one: it is kept and keyed.
    const Board kept = boardOf("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2");
    const Board none = boardOf("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 2");
    EXPECT_EQ(kept.enPassantSquare, sq("e6"));
    // The FENs differ in the en-passant field alone, so the XOR of their keys must be exactly that
    // square's key.
    EXPECT_EQ(kept.key ^ none.key, enPassantKey(sq("e6")));
    EXPECT_EQ(fenOf(kept), "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0");

    const Board black = boardOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(black.enPassantSquare, sq("e3"));
    EXPECT_EQ(fenOf(black), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0");
}

// Fields a double push could not have produced read as none; the rest of the FEN stands.
TEST(BoardFromFEN, ImpossibleEnPassantAndCastlingFieldsAreDropped) {
    struct Case {
        const char* fen;
        int castlingRights;
    };
    // The FEN is accepted in each row and only the bad field is dropped. For castling, each right
    // is judged by its own king and rook: in the row with rooks on a8, g8, b1 and h1, black keeps
    // the queen's side through a8 and white the king's side through h1, while the other two rights
    // go. The last row shows that unknown letters between valid ones are skipped.
    const Case cases[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 2", 15},    // wrong rank for white to move
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq d6 0 2", 15},    // no black pawn in front of it
        {"rnbqkb1r/pppp1ppp/4n3/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2", 15},  // the square is occupied
        {"rnbqkb1r/ppppnppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2", 15},    // the square behind is occupied
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 2", 15},    // not a square
        {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e 0 2", 15},
        {"4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WHITE_KING_RIGHT | WHITE_QUEEN_RIGHT},    // no black rooks
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", BLACK_KING_RIGHT | BLACK_QUEEN_RIGHT},  // white king moved
        {"r3k1r1/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", WHITE_KING_RIGHT | BLACK_QUEEN_RIGHT},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KxQ- - 0 1", WHITE_KING_RIGHT | WHITE_QUEEN_RIGHT},
    };
    for (const Case& c : cases) {
        Board board = boardOf(c.fen);
        EXPECT_EQ(board.enPassantSquare, -1) << c.fen;
        EXPECT_EQ(board.castlingRights, c.castlingRights) << c.fen;
        // Built from the rights that remain, not from those in the text, so a dropped right that
        // still leaked into the key would fail here. No side key is needed because white is to
        // move in all rows.
        uint64_t key = ZorbistKeys[2][c.castlingRights];
        for (int s = 0; s < 64; s++) key ^= ZorbistKeys[board.mailbox[s]][s];
        EXPECT_EQ(board.key, key) << c.fen;
    }
}

TEST(BoardFromFEN, MissingTrailingFieldsMeanNone) {
    const Board full = boardOf("r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1");
    // Shortened, oddly spaced and unreadable endings must all give the same bytes as the full
    // text. In the last one the clock field starts with a letter, so it counts as 0.
    for (const char* fen : {"r3k2r/8/8/8/8/8/8/R3K2R b", "r3k2r/8/8/8/8/8/8/R3K2R b -", "r3k2r/8/8/8/8/8/8/R3K2R b - -",
                            "  r3k2r/8/8/8/8/8/8/R3K2R   b  -   -  ", "r3k2r/8/8/8/8/8/8/R3K2R b - - x7 9"}) {
        const Board board = boardOf(fen);
        EXPECT_EQ(std::memcmp(&board, &full, sizeof(Board)), 0) << fen;
    }
    EXPECT_EQ(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w - - 37 80").halfmoveClock, 37);
    // Leading digits are taken and reading stops at the first other character.
    EXPECT_EQ(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w - - 12moves").halfmoveClock, 12);
    // The command loop hands over the FEN with its move list behind it.
    EXPECT_EQ(fenOf(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w KQ - 3 1 moves e1g1")), "r3k2r/8/8/8/8/8/8/R3K2R w KQ - 3");
    // Twenty nines do not fit in 64 bits; the clock is capped at 100000 instead of wrapping round.
    EXPECT_EQ(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w - - 99999999999999999999 1").halfmoveClock, 100000);
}

// Every refused FEN leaves the caller's board exactly as it was and says why.
TEST(BoardFromFEN, RejectsPositionsTheEngineCannotHold) {
    struct Case {
        const char* fen;
        // A null reason marks a control: a position close to a refused one that must be accepted,
        // so that a rule which is too strict fails as well.
        const char* reason;
    };
    // The promotion rows count pieces beyond the starting set against missing pawns. Two queens
    // with eight pawns make one extra piece and no missing pawn: refused. Nine queens and no pawns
    // make eight extra and eight missing: accepted. A tenth queen, or eleven knights, makes nine
    // extra, one more than eight pawns can supply. Several rows break more than one rule, so the
    // expected text also fixes which check speaks first.
    const Case cases[] = {
        {"", "no piece placement"},
        {"   ", "no piece placement"},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown character '9'"},
        {"rnbqkbnr/pppppppp/43/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 6 has fewer than eight squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1", "rank 1 is longer than eight squares"},
        {"rnbqkbnr/pppppppp/8/8p/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 5 is longer than eight squares"},
        {"rnbqkbnr/pppppppp/8/72/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 5 is longer than eight squares"},
        {"rnbqkbnr/pppppppp/8/7/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 5 has fewer than eight squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", "does not cover all 64 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", "does not cover all 64 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "more than eight ranks"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1", "more than eight ranks"},
        {"rnbqkbnr/pppppppp/8/8/4X3/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown character 'X'"},
        {"rnbqkbnr/pppppppp/8/8/4*3/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown character '*'"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1", "white must have exactly one king"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1", "white must have exactly one king"},
        {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", "black must have exactly one king"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "white must have exactly one king"},
        {"rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "white has more than eight pawns"},
        {"rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "white has more than sixteen pieces"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1", nullptr},   // control: fifteen white pieces
        {"rnbqkbnr/pppppppp/8/8/8/Q7/PPPPPPP1/RNBQKBNR w KQkq - 0 1", nullptr},  // control: one pawn promoted
        {"4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", "more pieces than its pawns could have promoted to"},
        {"4k3/8/8/8/8/pppppppp/QQQQQQQ1/QQ2K3 w - - 0 1", nullptr},  // control: eight promotions
        {"4k3/8/8/8/8/pppppppp/QQQQQQQQ/QQ2K3 w - - 0 1", "more pieces than its pawns could have promoted to"},
        {"nnnnnnnn/nnnk4/8/8/8/8/8/4K3 b - - 0 1", "more pieces than its pawns could have promoted to"},
        {"4k3/p7/8/8/8/8/8/4K2P w - - 0 1", "a pawn stands on the first or last rank"},
        {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn stands on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4K2R", "no side to move"},
        {"4k3/8/8/8/8/8/8/4K2R w", nullptr},  // control: the other fields may be missing
        {"4k3/8/8/8/8/8/8/4K2R b", nullptr},
        {"4k3/8/8/8/8/8/8/4K2R W - - 0 1", "side to move 'W' is neither w nor b"},
        {"4k3/8/8/8/8/8/8/4K2R x - - 0 1", "side to move 'x' is neither w nor b"},
        {"4k3/8/8/8/8/8/8/4K2R - - - 0 1", "side to move '-' is neither w nor b"},
        {"4k3/8/8/8/8/8/8/4K2R 1 - - 0 1", "side to move '1' is neither w nor b"},
        {"4k3/8/8/8/8/8/8/4K2R white - - 0 1", "side to move 'white' is neither w nor b"},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", nullptr},  // control: only the side to move is in check
        {"8/8/8/8/8/8/8/3kK3 w - - 0 1", "the side not to move is in check"},
    };
    const Board start = boardOf(START);
    for (const Case& c : cases) {
        // A fresh copy for each row, filled with a known position, so that a partial write by a
        // refused FEN shows up in the byte comparison below.
        Board board = start;
        std::string why;
        const bool accepted = boardFromFEN(board, c.fen, &why);
        if (!c.reason) {
            EXPECT_TRUE(accepted) << c.fen << ": " << why;
            continue;
        }
        EXPECT_FALSE(accepted) << c.fen;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.fen << " gave: " << why;
        // The reason must stay on one line.
        EXPECT_EQ(why.find('\n'), std::string::npos);
        EXPECT_EQ(std::memcmp(&board, &start, sizeof(Board)), 0) << c.fen;
        // The reason argument may be omitted; the refusal has to work without a string to write
        // to.
        EXPECT_FALSE(boardFromFEN(board, c.fen)) << "without a reason wanted: " << c.fen;
    }
}

// Arbitrary bytes and mangled FENs never crash the reader; whatever it accepts is a position
// whose own FEN reads back to the same board.
TEST(BoardFromFEN, SurvivesMangledInput) {
    const std::string seeds[] = {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                 "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                                 "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2"};
    const std::string alphabet = "pnbrqkPNBRQK12345678/ -wbKQkqabcdefgh0129x\t";
    // The seed is fixed and the standard defines this generator's output, so each run tries the
    // same 20000 texts and a failure can be repeated.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int trial = 0; trial < 20000; trial++) {
        std::string text = seeds[trial % 4];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; e++) {
            // The position may equal the length, which is valid for inserting at the end. Erasing
            // and overwriting need an existing character, so those cases test the bound first and
            // otherwise leave the text as it is.
            const size_t at = rng() % (text.size() + 1);
            switch (rng() % 4) {
                case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1:
                    if (at < text.size()) text.erase(at, 1);
                    break;
                case 2:
                    if (at < text.size()) text[at] = alphabet[rng() % alphabet.size()];
                    break;
                default:
                    // Covers all byte values, including zero and those outside ASCII, which the
                    // alphabet above does not reach.
                    if (at < text.size()) text[at] = static_cast<char>(rng() % 256);
                    break;
            }
        }
        Board board;
        if (!boardFromFEN(board, text)) continue;
        accepted++;
        Board again;
        // The written FEN has to carry all that the board stores: placement, side, remaining
        // rights, en-passant square and clock. A field that was normalised on reading must come
        // out in its normalised form, or the second board would differ.
        ASSERT_TRUE(boardFromFEN(again, fenOf(board))) << text;
        ASSERT_EQ(std::memcmp(&board, &again, sizeof(Board)), 0) << text;
        ASSERT_EQ(popcount(board.byType[KING] & board.byColour[WHITE]), 1);
        ASSERT_EQ(popcount(board.byType[KING] & board.byColour[BLACK]), 1);
    }
    // Without this bound a reader that refused everything would pass, since the checks in the loop
    // run only for accepted texts.
    EXPECT_GT(accepted, 100);  // the mangling keeps a good share of readable positions
}

TEST(BoardToFEN, FieldsAsWritten) {
    // The trailing full-move number is not written back, so the text ends with the halfmove clock.
    EXPECT_EQ(fenOf(boardOf("8/8/8/8/8/8/8/K1k5 b - - 12 70")), "8/8/8/8/8/8/8/K1k5 b - - 12");
    EXPECT_EQ(fenOf(boardOf("r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1")), "r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0");
}

TEST(PrintBoard, StartPositionLayout) {
    const std::string expected =
        "  |---|---|---|---|---|---|---|---|\n"
        "8 | r | n | b | q | k | b | n | r |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "7 | p | p | p | p | p | p | p | p |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "6 | . | . | . | . | . | . | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "5 | . | . | . | . | . | . | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "4 | . | . | . | . | . | . | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "3 | . | . | . | . | . | . | . | . |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "2 | P | P | P | P | P | P | P | P |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "1 | R | N | B | Q | K | B | N | R |\n"
        "  |---|---|---|---|---|---|---|---|\n"
        "    A   B   C   D   E   F   G   H\n"
        "fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0\n";
    EXPECT_EQ(printedBoard(boardOf(START)), expected);
}

TEST(PrintBoard, EnPassantSquareAndCheckers) {
    Board board = boardOf(START);
    ASSERT_TRUE(playMoves(board, "e2e4 d7d5 e4e5 f7f5"));
    // Black's last move f7f5 passes over f6, so the diagram marks that empty square with a star
    // and the FEN line names it.
    const std::string text = printedBoard(board);
    EXPECT_NE(text.find("6 | . | . | . | . | . | * | . | . |\n"), std::string::npos) << text;
    EXPECT_NE(text.find("5 | . | . | . | p | P | p | . | . |\n"), std::string::npos) << text;
    const std::string fenLine = "fen: rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0\n";
    // Comparing the very end of the text also shows that no checkers line follows when nobody is
    // in check.
    EXPECT_EQ(text.substr(text.size() - fenLine.size()), fenLine);

    board = boardOf(START);
    // With the f-pawn gone from f7 the queen on h5 sees e8 through g6 and f7, so a checkers line
    // must follow the FEN.
    ASSERT_TRUE(playMoves(board, "e2e4 f7f6 d1h5"));
    const std::string checked = printedBoard(board);
    const std::string ending = "fen: rnbqkbnr/ppppp1pp/5p2/7Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1\ncheckers: h5\n";
    EXPECT_EQ(checked.substr(checked.size() - ending.size()), ending);

    // Two checkers, lowest square first.
    const std::string doubled = printedBoard(boardOf("4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1"));
    EXPECT_NE(doubled.find("checkers: a1 f3\n"), std::string::npos) << doubled;
}

TEST(SquareText, Names) {
    // Room for the file letter, the rank digit and the terminating zero that the string comparison
    // relies on.
    char text[3];
    squareToString(0, text);
    EXPECT_STREQ(text, "a1");
    // Square numbers run along the ranks from a1: 28 is 3 * 8 + 4, the fourth rank and the fifth
    // file.
    squareToString(28, text);
    EXPECT_STREQ(text, "e4");
    squareToString(63, text);
    EXPECT_STREQ(text, "h8");
}

// The from-scratch comparison names each field that no longer agrees with the pieces.
TEST(BoardIsConsistent, NamesTheCorruptedField) {
    // White in check from the knight on d3, an en-passant square and castling rights: every kept
    // field has something to get wrong.
    const Board intact = boardOf("r3k2r/8/8/3pP3/8/3n4/8/R3K2R w KQkq d6 0 1");
    std::string why;
    // The undamaged board has to pass first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(boardIsConsistent(intact, &why)) << why;
    ASSERT_NE(intact.checkers, 0u);

    // Each row damages a copy through a lambda without captures, which converts to a plain
    // function pointer. Side to move, rights and en-passant square all feed the hash key, so
    // changing one of them to another valid value is reported as a key mismatch. Rights of 64 lie
    // above the highest valid value, 15, and are reported as out of range instead.
    const struct {
        const char* what;
        void (*corrupt)(Board&);
        const char* reason;
    } cases[] = {
        {"key bit", [](Board& b) { b.key ^= 1; }, "key"},
        {"side to move alone", [](Board& b) { b.sideToMove = BLACK; }, "key"},
        {"castling rights alone", [](Board& b) { b.castlingRights = 0; }, "key"},
        {"en-passant square alone", [](Board& b) { b.enPassantSquare = -1; }, "key"},
        {"pawn-king key", [](Board& b) { b.pawnKingKey ^= 1ull << 40; }, "pawn-king key"},
        {"square sum", [](Board& b) { b.psqtScore += MakeScore(1, 0); }, "material and square sum"},
        {"checkers dropped", [](Board& b) { b.checkers = 0; }, "checkers"},
        {"piece only in the square array", [](Board& b) { b.mailbox[sq("c4")] = makePiece(QUEEN, WHITE); },
         "the square array holds a piece the sets do not"},
        {"piece only in the sets",
         [](Board& b) {
             // Type and colour sets are flipped together so that they still agree with each other;
             // only the comparison with the square array can then notice the extra knight.
             b.byType[KNIGHT] ^= bb("c4");
             b.byColour[WHITE] ^= bb("c4");
         },
         "the square array and the piece sets differ"},
        {"colour set alone", [](Board& b) { b.byColour[WHITE] ^= bb("e5"); },
         "the piece-type sets and the colour sets differ"},
        {"type changed in the sets only",
         [](Board& b) {
             // The white pawn on e5 becomes a bishop in the type sets. The union of all types is
             // unchanged and still matches the colours, so the piece code in the square array is
             // what gives it away.
             b.byType[PAWN] ^= bb("e5");
             b.byType[BISHOP] ^= bb("e5");
         },
         "the square array and the piece sets differ"},
        {"square in both colours", [](Board& b) { b.byColour[BLACK] |= bb("e1"); },
         "a square is in both colours' sets"},
        {"rights out of range", [](Board& b) { b.castlingRights = 64; },
         "side to move, castling rights or en-passant square"},
        {"castling rook elsewhere", [](Board& b) { b.castleRooks[castleIndex(WHITE, false)] = sq("g1"); },
         "a castling right without its king or rook"},
    };
    for (const auto& c : cases) {
        Board board = intact;
        c.corrupt(board);
        // Emptied so that text from an earlier row cannot satisfy the comparison below.
        why.clear();
        EXPECT_FALSE(boardIsConsistent(board, &why)) << c.what;
        // Compared as a prefix, because details may follow the reason. Searching anywhere in the
        // text would be too weak: "key" also occurs inside "pawn-king key".
        EXPECT_EQ(why.substr(0, std::string(c.reason).size()), c.reason) << c.what << ": " << why;
    }
}

// Without NDEBUG (the sanitizer builds) every make and unmake asks the check and stops the
// program at the first wrong board.
TEST(BoardIsConsistent, DebugBuildsCheckEveryMakeAndUnmake) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check after make and unmake is compiled only without NDEBUG";
#else
    // In this style the child process runs the test program afresh instead of continuing from a
    // bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Board start = boardOf(START);
    const Move e2e4 = moveOf(start, "e2e4");
    // The statement runs in a child process, so its abort does not end this test. The key is wrong
    // before the move is made; the update carries the flipped bit along, and the check after the
    // move finds it.
    EXPECT_DEATH(
        {
            Board board = start;
            board.key ^= 1;
            Undo undo;
            applyMove(board, e2e4, undo);
        },
        "board inconsistent after applyMove: key");
    // Here the board is sound and the saved state is altered between make and unmake. Reverting
    // brings the changed sum back with it, which the check after the unmake reports.
    EXPECT_DEATH(
        {
            Board board = start;
            Undo undo;
            applyMove(board, e2e4, undo);
            undo.psqtScore += 1;
            revertMove(board, e2e4, undo);
        },
        "board inconsistent after revertMove: material and square sum");
    // A null move moves no piece, so the pawn-king key keeps the error it came in with and is
    // compared afterwards.
    EXPECT_DEATH(
        {
            Board board = start;
            board.pawnKingKey ^= 1;
            Undo undo;
            applyNullMove(board, undo);
        },
        "board inconsistent after applyNullMove: pawn-king key");
    // The same idea for undoing a null move: the flipped bit in the saved key reaches the board
    // when it is restored.
    EXPECT_DEATH(
        {
            Board board = start;
            Undo undo;
            applyNullMove(board, undo);
            undo.key ^= 1;
            revertNullMove(board, undo);
        },
        "board inconsistent after revertNullMove: key");
    // An intact board passes through make and unmake untouched.
    Board board = start;
    // Make and unmake share this one record: the first call fills it and the second needs it
    // unchanged, with the same move.
    Undo undo;
    applyMove(board, e2e4, undo);
    revertMove(board, e2e4, undo);
    EXPECT_EQ(board.key, start.key);
#endif
}

}  // namespace
