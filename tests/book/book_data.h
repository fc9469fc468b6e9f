#pragma once
// The Polyglot test data of ../shared/polyglot, and small books written for one test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book_file.h"

inline std::string polyglotDir() { return VELLORIC_SOURCE_DIR "/../shared/polyglot"; }

#define REQUIRE_POLYGLOT_DATA()                                                     \
    do {                                                                            \
        struct stat st;                                                             \
        if (stat((polyglotDir() + "/test.bin").c_str(), &st) != 0)                  \
            GTEST_SKIP() << "no Polyglot test data (../shared/polyglot is absent)"; \
    } while (0)

// One line of expected.txt: a position, its key and the entries of test.bin for it.
struct ExpectedEntries {
    std::string fen;
    uint64_t key;
    std::vector<std::pair<std::string, int>> entries;  // move text as the book writes it, weight
};

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The "FEN ; key[ ; ...]" lines of a data file, split at " ; ".
inline std::vector<std::vector<std::string>> dataLines(const std::string& name) {
    std::ifstream in(polyglotDir() + "/" + name);
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ';');) fields.push_back(trimmed(field));
        lines.push_back(fields);
    }
    return lines;
}

inline std::vector<ExpectedEntries> expectedEntries() {
    std::vector<ExpectedEntries> all;
    for (const auto& fields : dataLines("expected.txt")) {
        ExpectedEntries e{fields.at(0), std::stoull(fields.at(1), nullptr, 16), {}};
        std::istringstream moves(fields.at(2));
        for (std::string token; moves >> token;) {
            if (token == "none") continue;
            const auto colon = token.find(':');
            e.entries.push_back({token.substr(0, colon), std::stoi(token.substr(colon + 1))});
        }
        all.push_back(e);
    }
    return all;
}

// The text of a book move as the format writes it ("e1h1" for a castle, "e7e8q").
inline std::string bookMoveText(uint16_t move) {
    std::string text;
    for (int sq : {(move >> 6) & 63, move & 63}) {
        text += static_cast<char>('a' + (sq & 7));
        text += static_cast<char>('1' + (sq >> 3));
    }
    const int promotion = (move >> 12) & 7;
    if (promotion) text += " nbrq"[promotion];
    return text;
}

// A book move from its text ("e2e4", "e7e8q").
inline uint16_t bookMoveFrom(const std::string& text) {
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    int promotion = 0;
    if (text.size() > 4) promotion = static_cast<int>(std::string(" nbrq").find(text[4]));
    return static_cast<uint16_t>(to | from << 6 | promotion << 12);
}

// A file in the test's temporary folder, removed when it goes.
struct ScratchFile {
    std::string path;
    explicit ScratchFile(const std::string& name)
        : path(::testing::TempDir() + "velloric_book_" + std::to_string(getpid()) + "_" + name) {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { std::remove(path.c_str()); }

    void write(const std::string& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

// Entries as the format stores them: 16 big-endian bytes each, in the order given.
inline std::string bookBytes(const std::vector<BookEntry>& entries) {
    std::string bytes;
    auto put = [&](uint64_t value, int count) {
        for (int i = count - 1; i >= 0; i--) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    for (const BookEntry& e : entries) put(e.key, 8), put(e.move, 2), put(e.weight, 2), put(e.learn, 4);
    return bytes;
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
