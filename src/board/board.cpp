#include "board/board.h"

#include <algorithm>
#include <cstring>

#include "board/attack_queries.h"
#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/move.h"
#include "platform/random.h"

uint64_t ZorbistKeys[32][64];
int PSQT[32][64];
uint64_t PawnKingKeys[32][64];

void initializeZorbist() {
    XorShift random{ZORBIST_SEED};
    const auto rand64 = [&random] { return nextRandom(random); };
    std::memset(ZorbistKeys, 0, sizeof(ZorbistKeys));
    std::memset(PawnKingKeys, 0, sizeof(PawnKingKeys));

    for (int type = PAWN; type <= KING; type++) {
        for (int sq = 0; sq < 64; sq++) {
            ZorbistKeys[makePiece(type, WHITE)][sq] = rand64();
            ZorbistKeys[makePiece(type, BLACK)][sq] = rand64();
        }
    }

    for (int file = 0; file < 8; file++) ZorbistKeys[3][file] = rand64();

    ZorbistKeys[2][WHITE_KING_RIGHT] = rand64();
    ZorbistKeys[2][WHITE_QUEEN_RIGHT] = rand64();
    ZorbistKeys[2][BLACK_KING_RIGHT] = rand64();
    ZorbistKeys[2][BLACK_QUEEN_RIGHT] = rand64();

    for (int rights = 0; rights < 16; rights++) {
        uint64_t key = 0;
        for (int bit = 1; bit < 16; bit <<= 1)
            if (rights & bit) key ^= ZorbistKeys[2][bit];
        ZorbistKeys[2][rights] = key;
    }

    ZorbistKeys[6][0] = rand64();

    for (int piece : {makePiece(PAWN, WHITE), makePiece(PAWN, BLACK), makePiece(KING, WHITE), makePiece(KING, BLACK)})
        std::memcpy(PawnKingKeys[piece], ZorbistKeys[piece], sizeof(PawnKingKeys[piece]));
}

void squareToString(int sq, char* text) {
    text[0] = static_cast<char>('a' + fileOf(sq));
    text[1] = static_cast<char>('1' + rankOf(sq));
    text[2] = '\0';
}

namespace {

bool reject(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

const char* const ColourName[2] = {"white", "black"};

// Reads the placement field into an empty board. Every square is accounted for: a rank must
// describe exactly eight squares and there must be exactly eight ranks.
bool readPlacement(Board& board, std::string_view placement, std::string* why) {
    int rank = 7, file = 0;
    for (char c : placement) {
        if (c == '/') {
            if (file < 8) return reject(why, "rank " + std::to_string(rank + 1) + " has fewer than eight squares");
            if (rank == 0) return reject(why, "more than eight ranks");
            rank--, file = 0;
            continue;
        }
        if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return reject(why, "rank " + std::to_string(rank + 1) + " is longer than eight squares");
            continue;
        }
        const int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
        const char* found = std::strchr(PieceLabel[colour], c);
        if (c == '\0' || !found) {
            // Appended piece by piece: GCC 12 sees a false overflow in the one-expression form.
            std::string what = "unknown character '";
            what += c;
            what += "' in the piece placement";
            return reject(why, what);
        }
        if (file >= 8) return reject(why, "rank " + std::to_string(rank + 1) + " is longer than eight squares");

        const int type = static_cast<int>(found - PieceLabel[colour]);
        const int piece = makePiece(type, colour);
        const int sq = square(rank, file);
        board.mailbox[sq] = static_cast<uint8_t>(piece);
        setBit(&board.byColour[colour], sq);
        setBit(&board.byType[type], sq);
        board.psqtScore += PSQT[piece][sq];
        board.key ^= ZorbistKeys[piece][sq];
        if (type == PAWN || type == KING) board.pawnKingKey ^= PawnKingKeys[piece][sq];
        file++;
    }
    if (rank != 0 || file != 8) return reject(why, "the piece placement does not cover all 64 squares");
    return true;
}

// A side holds what a game can leave it: one king, at most eight pawns, and no more extra
// pieces than pawns it has promoted. That also keeps every move list within MAX_MOVES.
bool checkMaterial(const Board& board, std::string* why) {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        const int kings = popcount(piecesOf(board, colour, KING));
        if (kings != 1) return reject(why, std::string(ColourName[colour]) + " must have exactly one king");
        const int pawns = popcount(piecesOf(board, colour, PAWN));
        if (pawns > 8) return reject(why, std::string(ColourName[colour]) + " has more than eight pawns");
        if (popcount(board.byColour[colour]) > 16)
            return reject(why, std::string(ColourName[colour]) + " has more than sixteen pieces");
        const int initial[5] = {8, 2, 2, 2, 1};
        int promoted = 0;
        for (int type = KNIGHT; type <= QUEEN; type++) {
            const int extra = popcount(piecesOf(board, colour, type)) - initial[type];
            if (extra > 0) promoted += extra;
        }
        if (promoted > 8 - pawns)
            return reject(why,
                          std::string(ColourName[colour]) + " has more pieces than its pawns could have promoted to");
    }
    if (board.byType[PAWN] & (Ranks[0] | Ranks[7])) return reject(why, "a pawn stands on the first or last rank");
    return true;
}

// Standard castling: KQkq only, king and rooks on their original squares; rights whose king
// and rook are not there could never be used and are dropped. Other characters are ignored.
int readStandardRights(const Board& board, std::string_view field) {
    int rights = 0;
    for (char c : field) {
        if (c == 'K') rights |= WHITE_KING_RIGHT;
        if (c == 'Q') rights |= WHITE_QUEEN_RIGHT;
        if (c == 'k') rights |= BLACK_KING_RIGHT;
        if (c == 'q') rights |= BLACK_QUEEN_RIGHT;
    }
    const int whiteKing = makePiece(KING, WHITE), blackKing = makePiece(KING, BLACK);
    const int whiteRook = makePiece(ROOK, WHITE), blackRook = makePiece(ROOK, BLACK);
    const uint8_t* m = board.mailbox;
    if (m[4] != whiteKing || m[7] != whiteRook) rights &= ~WHITE_KING_RIGHT;
    if (m[4] != whiteKing || m[0] != whiteRook) rights &= ~WHITE_QUEEN_RIGHT;
    if (m[60] != blackKing || m[63] != blackRook) rights &= ~BLACK_KING_RIGHT;
    if (m[60] != blackKing || m[56] != blackRook) rights &= ~BLACK_QUEEN_RIGHT;
    return rights;
}

// Chess960 castling: K/Q (k/q) name the outermost rook on that side of the king, a file letter
// (upper case for white) the rook on that file; the side follows from where the rook stands.
// A right needs the king and that rook on their home rank; the first spelling of a right counts.
int readChess960Rights(const Board& board, std::string_view field, uint8_t rooks[4]) {
    int rights = 0;
    for (char c : field) {
        const int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
        const char letter = colour == BLACK ? static_cast<char>(c - 'a' + 'A') : c;
        const Bitboard homeRank = Ranks[colour == WHITE ? 0 : 7];
        const Bitboard king = piecesOf(board, colour, KING) & homeRank;
        if (!king) continue;
        const int kingSq = getlsb(king);
        const Bitboard homeRooks = piecesOf(board, colour, ROOK) & homeRank;
        const Bitboard kingSideRooks = homeRooks & ((~0ull << kingSq) << 1);
        const Bitboard queenSideRooks = homeRooks & ((1ull << kingSq) - 1);

        int rook = -1;
        if (letter == 'K' && kingSideRooks)
            rook = getmsb(kingSideRooks);
        else if (letter == 'Q' && queenSideRooks)
            rook = getlsb(queenSideRooks);
        else if (letter >= 'A' && letter <= 'H') {
            const int sq = (kingSq & 56) + (letter - 'A');
            if (testBit(homeRooks, sq)) rook = sq;
        }
        if (rook < 0) continue;

        const int index = castleIndex(colour, rook < kingSq);
        if (rights & (1 << index)) continue;
        rights |= 1 << index;
        rooks[index] = static_cast<uint8_t>(rook);
    }
    return rights;
}

// The squares from a to b, both included; a and b share a rank.
Bitboard rankSpan(int a, int b) {
    const int low = a < b ? a : b, high = a < b ? b : a;
    return (2ull << high) - (1ull << low);  // for h8 the first term wraps to 0, as it should
}

// Derives everything move generation and making need from the rights and their rooks. For the
// standard rights this gives the original squares and paths.
void setUpCastling(Board& board, int rights, const uint8_t rooks[4]) {
    board.castlingRights = rights;
    std::fill(board.castleMask, board.castleMask + 64, 15);
    for (int index = 0; index < 4; index++) {
        board.castleRooks[index] = rooks[index];
        board.castleEmpty[index] = board.castleSafe[index] = 0;
        board.castleMoves[index] = NO_MOVE;
        if (!(rights & (1 << index))) continue;

        const int colour = index >> 1;
        const bool kingSide = !(index & 1);
        const int kingFrom = kingSquare(board, colour), rookFrom = rooks[index];
        const int kingTo = (kingFrom & 56) + (kingSide ? 6 : 2), rookTo = (kingFrom & 56) + (kingSide ? 5 : 3);
        const Bitboard movers = (1ull << kingFrom) | (1ull << rookFrom);
        board.castleEmpty[index] = (rankSpan(kingFrom, kingTo) | rankSpan(rookFrom, rookTo)) & ~movers;
        board.castleSafe[index] = rankSpan(kingFrom, kingTo) & ~(1ull << kingFrom) & ~(1ull << kingTo);
        board.castleMoves[index] = makeMove(kingFrom, kingTo, CASTLE_MOVE);
        board.castleMask[kingFrom] &= ~(3 << (2 * colour));
        board.castleMask[rookFrom] &= ~(1 << index);
    }
}

// The square behind a pawn that has just advanced two squares, if the field names one;
// otherwise -1. Whether a capture there is possible is not asked.
int readEnPassantSquare(const Board& board, std::string_view field) {
    if (field.size() < 2 || field[0] < 'a' || field[0] > 'h' || field[1] < '1' || field[1] > '8') return -1;
    const int sq = (field[0] - 'a') + 8 * (field[1] - '1');
    const int us = board.sideToMove, them = !us;
    const int forward = us == WHITE ? 8 : -8;  // from the pushed pawn's origin towards its square
    if (relativeRankOf(us, sq) != 5) return -1;
    if (board.mailbox[sq - forward] != makePiece(PAWN, them)) return -1;
    if (board.mailbox[sq] != EMPTY || board.mailbox[sq + forward] != EMPTY) return -1;
    return sq;
}

}  // namespace

bool boardFromFEN(Board& board, std::string_view text, std::string* why, bool chess960) {
    std::string_view fields[5];
    int fieldCount = 0;
    for (size_t i = 0; i < text.size() && fieldCount < 5;) {
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (i < text.size() && isSpace(text[i])) i++;
        size_t start = i;
        while (i < text.size() && !isSpace(text[i])) i++;
        if (i > start) fields[fieldCount++] = text.substr(start, i - start);
    }
    if (fieldCount == 0) return reject(why, "no piece placement");

    Board fresh;
    std::memset(&fresh, 0, sizeof(fresh));
    fresh.enPassantSquare = -1;
    std::memset(fresh.mailbox, EMPTY, sizeof(fresh.mailbox));

    if (!readPlacement(fresh, fields[0], why)) return false;
    if (!checkMaterial(fresh, why)) return false;

    if (fieldCount < 2) return reject(why, "no side to move");
    // Anything else would be read as one side or the other without a word, and play the wrong one.
    if (fields[1] != "w" && fields[1] != "b")
        return reject(why, "side to move '" + std::string(fields[1]) + "' is neither w nor b");
    fresh.sideToMove = fields[1] == "w" ? WHITE : BLACK;
    if (fresh.sideToMove == BLACK) fresh.key ^= sideKey();

    if (attackersToSquare(fresh, !fresh.sideToMove, kingSquare(fresh, !fresh.sideToMove)))
        return reject(why, "the side not to move is in check");

    uint8_t rooks[4] = {7, 0, 63, 56};  // by right: h1, a1, h8, a8
    const std::string_view castling = fieldCount > 2 ? fields[2] : std::string_view();
    const int rights = chess960 ? readChess960Rights(fresh, castling, rooks) : readStandardRights(fresh, castling);
    setUpCastling(fresh, rights, rooks);
    fresh.chess960 = chess960;
    fresh.key ^= castleKey(fresh.castlingRights);

    if (fieldCount > 3) fresh.enPassantSquare = readEnPassantSquare(fresh, fields[3]);
    if (fresh.enPassantSquare != -1) fresh.key ^= enPassantKey(fresh.enPassantSquare);

    // Leading digits; a clock beyond any game's length is held at a bound instead of overflowing.
    if (fieldCount > 4) {
        for (char c : fields[4]) {
            if (c < '0' || c > '9') break;
            fresh.halfmoveClock = fresh.halfmoveClock * 10 + (c - '0');
            if (fresh.halfmoveClock > 100000) fresh.halfmoveClock = 100000;
        }
    }

    fresh.historyCount = 0;
    fresh.checkers = attackersToKingSquare(fresh);
    board = fresh;
    return true;
}

namespace {

// What boardIsConsistent finds wrong first, or nullptr. The debug builds ask it after every
// make and unmake, under the sanitizers: it is left uninstrumented (it indexes the tables only
// with pieces it has checked) and written with builtins alone, since the sanitized helpers would
// not inline into it. That takes the sanitizer run's perft test from about 18 s to 6 s.
__attribute__((no_sanitize("address", "undefined"))) const char* firstInconsistency(const Board& board) {
    if ((board.sideToMove & ~1) || (board.castlingRights & ~63) || board.enPassantSquare < -1 ||
        board.enPassantSquare > 63)
        return "side to move, castling rights or en-passant square out of range";
    const Bitboard white = board.byColour[WHITE], black = board.byColour[BLACK];
    if (white & black) return "a square is in both colours' sets";
    Bitboard typed = 0;
    for (int type = PAWN; type <= KING; type++) {
        if (typed & board.byType[type]) return "a square is in two piece types' sets";
        typed |= board.byType[type];
    }
    if (typed != (white | black)) return "the piece-type sets and the colour sets differ";

    // Every piece of the sets must stand in the square array; the array must hold no piece
    // elsewhere, which counting its occupied squares settles.
    uint64_t key = 0, pawnKingKey = 0;
    int psqtScore = 0;
    for (Bitboard pieces = typed; pieces; pieces &= pieces - 1) {
        const int sq = __builtin_ctzll(pieces);
        const int piece = board.mailbox[sq];
        const int type = piece >> 2, colour = piece & 3;
        if (piece == EMPTY || type > KING || colour > BLACK ||
            !((board.byType[type] & board.byColour[colour]) >> sq & 1))
            return "the square array and the piece sets differ";
        key ^= ZorbistKeys[piece][sq];
        pawnKingKey ^= PawnKingKeys[piece][sq];
        psqtScore += PSQT[piece][sq];
    }
    int occupiedSquares = 0;
    for (int sq = 0; sq < 64; sq++) occupiedSquares += board.mailbox[sq] != EMPTY;
    if (occupiedSquares != __builtin_popcountll(typed)) return "the square array holds a piece the sets do not";
    const Bitboard kings = board.byType[KING];
    if (__builtin_popcountll(kings & white) != 1 || __builtin_popcountll(kings & black) != 1)
        return "a side without exactly one king";
    // A castling right needs its king and its rook still on their squares.
    for (int index = 0; index < 4; index++) {
        if (!((board.castlingRights >> index) & 1)) continue;
        const int colour = index >> 1;
        if (board.mailbox[board.castleRooks[index] & 63] != 4 * ROOK + colour ||
            board.mailbox[board.castleMoves[index] & 63] != 4 * KING + colour)
            return "a castling right without its king or rook";
    }

    if (board.sideToMove == BLACK) key ^= sideKey();
    key ^= castleKey(board.castlingRights);
    if (board.enPassantSquare != -1) key ^= enPassantKey(board.enPassantSquare);
    if (key != board.key) return "key";
    if (pawnKingKey != board.pawnKingKey) return "pawn-king key";
    if (psqtScore != board.psqtScore) return "material and square sum";
    if (attackersToKingSquare(board) != board.checkers) return "checkers";
    return nullptr;
}

}  // namespace

bool boardIsConsistent(const Board& board, std::string* why) {
    const char* wrong = firstInconsistency(board);
    if (!wrong) return true;
    return reject(why, wrong);
}

void boardToFEN(const Board& board, char* text) {
    char* out = text;
    for (int rank = 7; rank >= 0; rank--) {
        int emptyRun = 0;
        for (int file = 0; file < 8; file++) {
            const int piece = board.mailbox[square(rank, file)];
            if (piece == EMPTY) {
                emptyRun++;
                continue;
            }
            if (emptyRun) *out++ = static_cast<char>('0' + emptyRun), emptyRun = 0;
            *out++ = PieceLabel[pieceColour(piece)][pieceType(piece)];
        }
        if (emptyRun) *out++ = static_cast<char>('0' + emptyRun);
        if (rank) *out++ = '/';
    }

    *out++ = ' ';
    *out++ = board.sideToMove == WHITE ? 'w' : 'b';
    *out++ = ' ';
    // KQkq while every right's rook stands in a corner file, else the rooks' files (Shredder-FEN).
    bool byFile = false;
    for (int index = 0; index < 4; index++)
        if ((board.castlingRights >> index) & 1) byFile |= fileOf(board.castleRooks[index]) % 7 != 0;
    for (int index = 0; index < 4; index++) {
        if (!((board.castlingRights >> index) & 1)) continue;
        const char letter = byFile ? static_cast<char>('A' + fileOf(board.castleRooks[index])) : "KQ"[index & 1];
        *out++ = index >= 2 ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    if (!board.castlingRights) *out++ = '-';
    *out++ = ' ';
    if (board.enPassantSquare != -1) {
        squareToString(board.enPassantSquare, out);
        out += 2;
    } else {
        *out++ = '-';
    }
    std::snprintf(out, 16, " %d", board.halfmoveClock);
}

void printBoard(const Board& board, std::FILE* out) {
    static const char* const Separator = "  |---|---|---|---|---|---|---|---|\n";
    for (int rank = 7; rank >= 0; rank--) {
        std::fputs(Separator, out);
        std::fprintf(out, "%d |", rank + 1);
        for (int file = 0; file < 8; file++) {
            const int sq = square(rank, file);
            const int piece = board.mailbox[sq];
            char c = '.';
            if (piece != EMPTY)
                c = PieceLabel[pieceColour(piece)][pieceType(piece)];
            else if (sq == board.enPassantSquare)
                c = '*';
            std::fprintf(out, " %c |", c);
        }
        std::fputc('\n', out);
    }
    std::fputs(Separator, out);
    std::fputs("    A   B   C   D   E   F   G   H\n", out);

    char fen[128];
    boardToFEN(board, fen);
    std::fprintf(out, "fen: %s\n", fen);

    if (board.checkers) {
        std::fputs("checkers:", out);
        for (Bitboard b = board.checkers; b;) {
            char sq[3];
            squareToString(poplsb(&b), sq);
            std::fprintf(out, " %s", sq);
        }
        std::fputc('\n', out);
    }
}
