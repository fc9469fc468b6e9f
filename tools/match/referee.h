#pragma once
// The match tool's referee: accepts a move given as text only when it is legal in the game's
// position, and decides when a game is over and how, with our own move generator.
#include <string>
#include <string_view>

#include "board/bitboards.h"
#include "board/board.h"
#include "board/move.h"
#include "movegen/movegen.h"

// Chess960 start position number 0 to 959 (518 is the standard one) as a FEN: the bishops on
// opposite colours, the queen, the knights by the ten ways of placing two on five squares, then
// rook, king, rook on the three squares left.
inline std::string chess960StartFEN(int number) {
    static const int KnightPairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    char rank[9] = "........";
    auto emptyFile = [&](int nth) {  // the file of the nth empty square, counting from 0
        for (int file = 0; file < 8; file++)
            if (rank[file] == '.' && nth-- == 0) return file;
        return -1;
    };
    rank[2 * (number % 4) + 1] = 'b';
    number /= 4;
    rank[2 * (number % 4)] = 'b';
    number /= 4;
    rank[emptyFile(number % 6)] = 'q';
    number /= 6;
    const int first = emptyFile(KnightPairs[number][0]), second = emptyFile(KnightPairs[number][1]);
    rank[first] = rank[second] = 'n';
    for (char piece : {'r', 'k', 'r'}) rank[emptyFile(0)] = piece;
    std::string white = rank;
    for (char& c : white) c = static_cast<char>(c - 'a' + 'A');
    return std::string(rank) + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

// Plays a move in coordinate text (Chess960 castles as king onto rook on a Chess960 board) if
// it is legal; false (board unchanged) otherwise.
inline bool refereePlayMove(Board& board, std::string_view text) {
    const Move move = moveFromText(board, text);
    if (move == NO_MOVE) return false;
    playGameMove(board, move);
    return true;
}

// Three occurrences of the position with the same side to move, castling rights and
// en-passant square: the keys of the two earlier ones lie an even number of plies back.
inline bool refereeThreefold(const Board& board) {
    int seen = 0;
    for (int i = board.historyCount - 2; i >= 0; i -= 2) seen += board.keyHistory[i] == board.key;
    return seen >= 2;
}

// Neither side can ever mate: bare kings, a single minor piece, or only bishops that all stand
// on squares of one colour.
inline bool refereeDeadPosition(const Board& board) {
    if (board.byType[PAWN] | board.byType[ROOK] | board.byType[QUEEN]) return false;
    Bitboard minors = board.byType[KNIGHT] | board.byType[BISHOP];
    if (popcount(minors) <= 1) return true;
    Bitboard bishops = board.byType[BISHOP];
    return !board.byType[KNIGHT] && ((bishops & LightSquares) == 0 || (bishops & ~LightSquares) == 0);
}

struct Verdict {
    bool over;
    double whiteScore;   // 1, 0.5 or 0 when over
    const char* reason;  // "checkmate", "stalemate", ... when over
};

// Whether the game in this position has ended. Mate and stalemate come first: a move that
// mates on the hundredth reversible ply still wins.
inline Verdict refereeVerdict(Board& board) {
    Move legal[MAX_MOVES];
    if (genAllLegalMoves(board, legal) == 0) {
        if (board.checkers) return {true, board.sideToMove == WHITE ? 0.0 : 1.0, "checkmate"};
        return {true, 0.5, "stalemate"};
    }
    if (board.halfmoveClock >= 100) return {true, 0.5, "fifty-move rule"};
    if (refereeThreefold(board)) return {true, 0.5, "threefold repetition"};
    if (refereeDeadPosition(board)) return {true, 0.5, "insufficient material"};
    return {false, 0, ""};
}
