#pragma once
// Opening books for the match tool: a text file of positions, one a line, as FEN or as EPD (the
// first four FEN fields followed by operations such as `bm Nf3;` or `id "...";`). Blank lines and
// lines starting with # are skipped. Each position is checked with our own FEN reader and written
// back in its normal form, so that the engines and the referee start from the same position.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/move.h"
#include "movegen/movegen.h"

// Short, varied opening lines from the start position, in coordinate text: the match tool's
// default openings and the data generator's.
inline constexpr const char* OpeningLines[] = {
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4",
    "e2e4 c7c5 b1c3 b8c6 g2g3 g7g6", "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6", "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5",
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6", "e2e4 g8f6 e4e5 f6d5 d2d4 d7d6", "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6", "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4", "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6", "d2d4 f7f5 g2g3 g8f6 f1g2 g7g6",
    "d2d4 d7d5 c1f4 g8f6 e2e3 c7c5", "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6", "c2c4 c7c5 g1f3 g8f6 b1c3 b8c6",
    "g1f3 d7d5 g2g3 g8f6 f1g2 c7c6", "g1f3 g8f6 c2c4 b7b6 g2g3 c8b7", "b2b3 e7e5 c1b2 b8c6 e2e3 g8f6",
    "f2f4 d7d5 g1f3 g8f6 e2e3 g7g6", "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5", "e2e4 e7e5 d2d4 e5d4 d1d4 b8c6",
    "e2e4 b7b6 d2d4 c8b7 f1d3 e7e6", "d2d4 e7e6 e2e4 b7b6 b1c3 c8b7", "e2e4 c7c5 c2c3 g8f6 e4e5 f6d5",
    "d2d4 g8f6 g1f3 e7e6 c1g5 c7c5", "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6", "c2c4 g8f6 b1c3 e7e5 g2g3 d7d5",
};
inline constexpr int OPENING_LINE_COUNT = static_cast<int>(sizeof(OpeningLines) / sizeof(OpeningLines[0]));

inline bool openingAllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The position of one line as a FEN with both clocks, or false with *why. Clocks that are absent
// (EPD) are 0 and 1.
inline bool openingFromLine(std::string_view line, std::string& fen, std::string& why) {
    std::istringstream words{std::string(line)};
    std::vector<std::string> field;
    for (std::string w; field.size() < 6 && words >> w;) field.push_back(w);
    if (field.size() < 4) {
        why = "a position needs at least four fields: placement, side to move, castling rights, en passant";
        return false;
    }
    if (field[1] != "w" && field[1] != "b") {
        why = "the side to move must be w or b, not \"" + field[1] + "\"";
        return false;
    }
    if (field[2] != "-" && field[2].find_first_not_of("KQkq") != std::string::npos) {
        why = "castling rights must be - or letters of KQkq, not \"" + field[2] + "\"";
        return false;
    }
    const std::string& ep = field[3];
    if (ep != "-" && !(ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && (ep[1] == '3' || ep[1] == '6'))) {
        why = "the en-passant square must be - or a square on rank 3 or 6, not \"" + ep + "\"";
        return false;
    }
    bool halfmove = field.size() > 4 && openingAllDigits(field[4]);
    bool fullmove = halfmove && field.size() > 5 && openingAllDigits(field[5]);
    std::string clocks = (halfmove ? field[4] : "0") + " " + (fullmove ? field[5] : "1");
    Board board;
    if (!boardFromFEN(board, field[0] + " " + field[1] + " " + field[2] + " " + field[3] + " " + clocks, &why))
        return false;
    Move moves[MAX_MOVES];
    if (genAllLegalMoves(board, moves) == 0) {
        why = board.checkers ? "the side to move is already checkmated" : "the side to move is already stalemated";
        return false;
    }
    char text[100];
    boardToFEN(board, text);  // castling and en-passant fields the placement contradicts are dropped
    fen = std::string(text) + " " + (fullmove ? field[5] : "1");
    return true;
}

// Appends the positions of a book file; false with *error naming the file and the line of the
// first position that cannot be read, or when there is none.
inline bool readOpeningBook(const std::string& path, std::vector<std::string>& fens, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::size_t before = fens.size();
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string fen, why;
        if (!openingFromLine(line, fen, why)) {
            error = path + ", line " + std::to_string(number) + ": " + why;
            return false;
        }
        fens.push_back(fen);
    }
    if (fens.size() == before) {
        error = path + ": no positions";
        return false;
    }
    return true;
}
