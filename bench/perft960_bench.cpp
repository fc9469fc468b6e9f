// Chess960 move generation speed: perft of every position of a reference file (lines of
// "FEN ;D1 n ;D2 n ;...", such as ../shared/chess960/perft.txt) to one depth, checked against
// the file's count.
//
//   perft960_bench [FILE [DEPTH]]     (defaults: ../shared/chess960/perft.txt, depth 5)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "uci/init_tables.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "../shared/chess960/perft.txt";
    const int depth = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream in(path);
    // A depth argument that is not a number becomes 0 through atoi and ends here too. Exit code 2
    // keeps a bad call apart from code 1, which reports failures.
    if (!in || depth < 1) {
        std::fprintf(stderr, "usage: perft960_bench [FILE [DEPTH]] (no file %s, or depth below 1)\n", path);
        return 2;
    }
    initTables();

    int positions = 0, failures = 0;
    uint64_t totalNodes = 0;
    double totalTime = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string fen, field;
        std::getline(fields, fen, ';');
        uint64_t expected = 0;
        bool known = false;
        // Only the field for the requested depth is kept. With depth 2, the fields "D1 20" and "D2
        // 400" leave expected at 400; if no field matches, known stays false.
        while (std::getline(fields, field, ';')) {
            int d = 0;
            unsigned long long n = 0;
            if (std::sscanf(field.c_str(), "D%d %llu", &d, &n) == 2 && d == depth) {
                expected = n;
                known = true;
            }
        }
        Board board;
        std::string why;
        // A line with no text before its first semicolon is skipped quietly, while a position that
        // cannot be read is printed and counted as a failure.
        if (fen.empty() || !boardFromFEN(board, fen, &why, true)) {
            if (!fen.empty()) std::printf("%s: %s\n", fen.c_str(), why.c_str());
            failures += !fen.empty();
            continue;
        }
        // The clock covers perft alone, so reading and parsing the file do not lower the speed.
        const double start = getRealTime();
        const uint64_t nodes = perft(board, depth);
        totalTime += getRealTime() - start;
        totalNodes += nodes;
        positions++;
        // A position without a count for this depth still adds to the nodes and time, but is not
        // checked.
        if (known && nodes != expected) {
            failures++;
            std::printf("%s depth %d: nodes %" PRIu64 ", expected %" PRIu64 "\n", fen.c_str(), depth, nodes, expected);
        }
    }
    std::printf("total: %d positions depth %d nodes %" PRIu64 " time %.0f ms nps %.0f%s\n", positions, depth,
                totalNodes, totalTime, totalTime > 0 ? totalNodes / totalTime * 1000.0 : 0.0,
                failures ? " (WRONG COUNTS)" : "");
    return failures ? 1 : 0;
}
