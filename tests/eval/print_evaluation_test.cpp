// The "eval" command's table and its final line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval_test_helpers.h"
#include "movegen/movegen.h"
#include "platform/random.h"
#include "uci/bench.h"

namespace {

std::vector<std::string> printedLines(const Board& board) {
    std::vector<std::string> lines;
    std::istringstream in(printedText([&](std::FILE* out) { printEvaluation(board, out); }));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string* findRow(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& line : lines)
        if (line.rfind(label, 0) == 0) return &line;
    return nullptr;
}

// The six numbers after the label: white mg eg, black mg eg, total mg eg.
std::vector<int> rowNumbers(const std::string& row) {
    std::string digits = row.substr(row.find('|'));
    for (char& c : digits)
        if (c == '|') c = ' ';
    std::istringstream in(digits);
    std::vector<int> numbers;
    for (int n; in >> n;) numbers.push_back(n);
    return numbers;
}

TEST(PrintEvaluation, TableAndFinalLine) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "4k3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 b - - 0 1",
        "3qk3/8/8/8/8/8/8/QQQQK3 w - - 0 1",
        "4k3/8/8/8/8/8/8/2NNK3 w - - 0 1",
    };
    for (const char* fen : fens) {
        const Board board = boardOf(fen);
        auto table = newPawnKingTable();
        const int eval = evaluateBoard(board, *table);
        const std::vector<std::string> lines = printedLines(board);
        ASSERT_FALSE(lines.empty()) << fen;
        EXPECT_EQ(lines.back(), "eval " + std::to_string(eval)) << fen;

        // The group rows add up to the total row, and each row's total is white minus black.
        const char* groups[] = {"Material+PSQT", "Pawns+shelter", "Knights",      "Bishops", "Rooks",
                                "Queens",        "King safety",   "Passed pawns", "Threats", "Tempo"};
        std::vector<int> sum(6, 0);
        for (const char* group : groups) {
            const std::string* row = findRow(lines, group);
            ASSERT_NE(row, nullptr) << group << " in " << fen;
            const std::vector<int> n = rowNumbers(*row);
            ASSERT_EQ(n.size(), 6u) << *row;
            EXPECT_EQ(n[4], n[0] - n[2]) << *row;
            EXPECT_EQ(n[5], n[1] - n[3]) << *row;
            for (int i = 0; i < 6; i++) sum[i] += n[i];
        }
        const std::string* total = findRow(lines, "Total");
        ASSERT_NE(total, nullptr) << fen;
        EXPECT_EQ(rowNumbers(*total), sum) << fen;
        EXPECT_NE(findRow(lines, "Phase"), nullptr) << fen;
        EXPECT_NE(findRow(lines, "Scale factor"), nullptr) << fen;
    }
}

TEST(PrintEvaluation, StartPositionRows) {
    const std::vector<std::string> lines =
        printedLines(boardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"));
    // Black to move: the tempo belongs to black, so the total is -25, -12 from white's side.
    EXPECT_EQ(rowNumbers(*findRow(lines, "Tempo")), (std::vector<int>{0, 0, 25, 12, -25, -12}));
    const std::vector<int> material = rowNumbers(*findRow(lines, "Material+PSQT"));
    EXPECT_EQ(material[0], material[2]);
    EXPECT_EQ(material[4], 0);
    EXPECT_EQ(lines.back(), "eval 25");
    EXPECT_NE(findRow(lines, "Phase: 0 "), nullptr);
    EXPECT_NE(findRow(lines, "Scale factor: 128 "), nullptr);
}

TEST(PrintEvaluation, ScaleFactorAndDrawShown) {
    const std::vector<std::string> ocb = printedLines(boardOf("4k3/p4p2/1p2b3/8/8/2B5/P4PP1/4K3 w - - 0 1"));
    EXPECT_NE(findRow(ocb, "Scale factor: 64 "), nullptr);
    EXPECT_EQ(ocb.back(), "eval -7");

    const std::vector<std::string> drawn = printedLines(boardOf("4k3/8/8/8/8/8/8/2NNK3 w - - 0 1"));
    EXPECT_NE(findRow(drawn, "Drawn material"), nullptr);
    EXPECT_EQ(drawn.back(), "eval 0");
}

// The trace reruns the evaluation's steps on its own, so it could drift from the evaluation.
// Its blended total must be evaluateBoard's score (white's view) over the bench positions and
// the positions of seeded random playouts from them, with one warm cache for evaluateBoard so
// that its cache-hit path is compared too.
TEST(PrintEvaluation, TraceTotalIsTheEvaluation) {
    auto table = newPawnKingTable();
    XorShift random{SPLITMIX_STEP};
    auto next = [&random] { return nextRandom(random); };
    int compared = 0;
    for (int n = 0; Benchmarks[n][0] != '\0'; n++) {
        Board board = boardOf(Benchmarks[n]);
        for (int ply = 0; ply <= 60; ply++) {
            const std::vector<std::string> lines = printedLines(board);
            const int eval = evaluateBoard(board, *table);
            const int whiteView = board.sideToMove == WHITE ? eval : -eval;
            if (findRow(lines, "Drawn material")) {
                EXPECT_EQ(eval, 0) << fenOf(board);
            } else {
                const std::string* blended = findRow(lines, "Blended (white's view): ");
                ASSERT_NE(blended, nullptr) << fenOf(board);
                EXPECT_EQ(std::stoi(blended->substr(blended->find(':') + 1)), whiteView) << fenOf(board);
            }
            compared++;

            Move moves[MAX_MOVES];
            const int count = genAllLegalMoves(board, moves);
            if (count == 0) break;
            Undo undo;
            applyMove(board, moves[next() % count], undo);
        }
    }
    EXPECT_GT(compared, 2500);  // the playouts did run
}

}  // namespace
