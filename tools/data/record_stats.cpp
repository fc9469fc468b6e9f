// Reads training record files and prints what they hold: the count and any bad records, the
// results, scores, plies, piece counts, side to move and the share from Chess960 starts; and, set
// up on a board, how many are positions the engine refuses or with the side to move in check
// (which the generator never writes).
//
//   record_stats FILE... [--every N]   (--every N reads one record in N)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/bitboards.h"
#include "training_record.h"
#include "uci/init_tables.h"

namespace {

// The edges must be ascending and not empty: add stops at the first edge above the value, and
// print reads the first and last edge without a check.
struct Histogram {
    const char* title;
    std::vector<int> edges;  // bucket i holds values below edges[i] (and at least edges[i-1])
    std::vector<unsigned long long> counts;

    // counts is sized from the member edges, because bucketEdges has been moved from by then. This
    // relies on edges being declared before counts; n edges give n + 1 buckets.
    Histogram(const char* name, std::vector<int> bucketEdges)
        : title(name), edges(std::move(bucketEdges)), counts(edges.size() + 1, 0) {}

    void add(int value) {
        // With the score edges, 0 passes the six edges up to -10 and stops at 11, so it lands in
        // bucket 6, printed as "-10 .. 10"; 11 itself goes to bucket 7. A value at or above the
        // last edge ends in the extra bucket.
        std::size_t i = 0;
        while (i < edges.size() && value >= edges[i]) i++;
        counts[i]++;
    }

    void print(unsigned long long total) const {
        std::printf("%s:\n", title);
        for (std::size_t i = 0; i < counts.size(); i++) {
            char range[48];
            if (i == 0)
                std::snprintf(range, sizeof range, "< %d", edges[0]);
            else if (i == edges.size())
                std::snprintf(range, sizeof range, ">= %d", edges.back());
            else
                std::snprintf(range, sizeof range, "%d .. %d", edges[i - 1], edges[i] - 1);
            std::printf("  %-16s %12llu  %5.1f%%\n", range, counts[i],
                        total ? 100.0 * static_cast<double>(counts[i]) / static_cast<double>(total) : 0.0);
        }
    }
};

// The record's position as a FEN (no castling rights, no en-passant square).
std::string fenOfRecord(const TrainingPosition& p) {
    std::string fen;
    // FEN lists the eighth rank first, while square 0 is a1, so the ranks run downwards and the
    // files upwards.
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int piece = p.piece[8 * rank + file];
            if (piece < 0) {
                empty++;
                continue;
            }
            // The run of empty squares must be written before the piece that ends it; a run
            // reaching the h-file is written after the loop, so a bare rank becomes "8".
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            // The piece code is colour * 8 + type: 13 splits into colour 1 and type 5.
            fen += PieceLabel[piece >> 3][piece & 7];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (p.flags & RECORD_BLACK_TO_MOVE ? " b - - 0 1" : " w - - 0 1");
}

}  // namespace

// Returns 2 without a file, 1 when a file cannot be read or a sampled record is bad or a file ends
// in part of one, and 0 otherwise. Refused positions and checks are reported but leave the exit
// code alone.
int main(int argc, char** argv) {
    std::vector<std::string> paths;
    long long every = 1;
    for (int i = 1; i < argc; i++) {
        // Text that is not a number reads as 0 and is raised to 1, so the modulo in the reading
        // loop never divides by zero.
        if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc)
            every = std::max(1LL, std::atoll(argv[++i]));
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: record_stats FILE... [--every N]\n");
        return 2;
    }
    initTables();
    unsigned long long total = 0, bad = 0, truncated = 0, chess960 = 0, black = 0, refused = 0, inCheck = 0;
    unsigned long long results[3] = {0, 0, 0}, whiteResults[3] = {0, 0, 0};
    double scoreSum = 0, absSum = 0;
    // The positive edges are one above round numbers so that the buckets mirror each other: -50 ..
    // -11 matches 11 .. 50.
    Histogram scores("score (side to move, cp)", {-1000, -400, -200, -100, -50, -10, 11, 51, 101, 201, 401, 1001});
    Histogram plies("ply", {10, 20, 40, 60, 80, 100, 140, 200, 300});
    Histogram pieces("pieces on the board", {4, 8, 12, 16, 20, 24, 28, 32});
    Histogram halfmove("halfmove clock", {1, 5, 10, 20, 50, 80});
    for (const std::string& path : paths) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        uint8_t record[TRAINING_RECORD_SIZE];
        long long index = 0;
        std::size_t got = 0;
        // An element size of 1 makes fread return bytes, so a partial last record leaves 1 to 31
        // in got, which is tested after the loop.
        while ((got = std::fread(record, 1, sizeof record, f)) == sizeof record) {
            // index counts skipped records too: with N = 3, records 0, 3 and 6 are taken. Skipped
            // ones are not checked either.
            if (index++ % every != 0) continue;
            TrainingPosition p;
            const char* why = "";
            if (!unpackTrainingRecord(record, p, &why)) {
                // At most five bad records are named over all files together, numbered from 0;
                // index has already moved on, hence the - 1.
                if (bad++ < 5) std::fprintf(stderr, "%s: record %lld is bad: %s\n", path.c_str(), index - 1, why);
                continue;
            }
            total++;
            Board board;
            // A refused position still counts in total and in everything below; only the check
            // test is left out for it.
            if (!boardFromFEN(board, fenOfRecord(p)))
                refused++;
            else
                inCheck += board.checkers != 0;
            // The index stays in range because unpackTrainingRecord turns away results above 2.
            results[p.result]++;
            const bool blackToMove = p.flags & RECORD_BLACK_TO_MOVE;
            black += blackToMove;
            // Turns the result to white's view: a win (2) with black to move becomes 0, a black
            // win.
            whiteResults[blackToMove ? 2 - p.result : p.result]++;
            chess960 += (p.flags & RECORD_CHESS960) != 0;
            scoreSum += p.score;
            absSum += std::abs(p.score);
            scores.add(p.score);
            plies.add(p.ply);
            int count = 0;
            for (int sq = 0; sq < 64; sq++) count += p.piece[sq] >= 0;
            pieces.add(count);
            halfmove.add(p.halfmoveClock);
        }
        if (got != 0) truncated++;
        std::fclose(f);
    }
    // With no good record the sums are divided by 1 and print as zeros.
    const double n = total ? static_cast<double>(total) : 1.0;
    std::printf("records read: %llu (one in %lld), bad: %llu, files ending in a partial record: %llu\n", total, every,
                bad, truncated);
    std::printf("positions the engine refuses: %llu; with the side to move in check: %llu\n", refused, inCheck);
    std::printf("result for the side to move: loss %.1f%%, draw %.1f%%, win %.1f%%\n", 100 * results[0] / n,
                100 * results[1] / n, 100 * results[2] / n);
    std::printf("result for white: black wins %.1f%%, draw %.1f%%, white wins %.1f%%\n", 100 * whiteResults[0] / n,
                100 * whiteResults[1] / n, 100 * whiteResults[2] / n);
    std::printf("black to move: %.1f%%; from Chess960 starts: %.1f%%\n", 100 * black / n, 100 * chess960 / n);
    std::printf("score: mean %.1f, mean absolute %.1f\n", scoreSum / n, absSum / n);
    scores.print(total);
    plies.print(total);
    pieces.print(total);
    halfmove.print(total);
    return bad || truncated ? 1 : 0;
}
