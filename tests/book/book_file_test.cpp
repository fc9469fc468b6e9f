// Reading a book: the entries of the shared test book for each position, in file order, and the
// files that are refused, each with its reason and without harm to the book already open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/book_file.h"
#include "book/polyglot_key.h"
#include "book_data.h"
#include "helpers.h"

namespace {

TEST(BookFile, EntriesOfEachPositionInFileOrder) {
    REQUIRE_POLYGLOT_DATA();
    Book book;
    std::string why;
    ASSERT_TRUE(openBook(&book, polyglotDir() + "/test.bin", &why)) << why;
    EXPECT_EQ(book.entryCount, 290u);

    const auto expected = expectedEntries();
    ASSERT_EQ(expected.size(), 11u) << "every position of expected.txt should read";
    for (const ExpectedEntries& e : expected) {
        const uint64_t key = polyglotKey(boardOf(e.fen));
        EXPECT_EQ(key, e.key) << e.fen;
        std::vector<std::pair<std::string, int>> found;
        for (const BookEntry& entry : bookEntriesOf(book, key))
            found.push_back({bookMoveText(entry.move), entry.weight});
        EXPECT_EQ(found, e.entries) << e.fen;
    }
    closeBook(&book);
    EXPECT_FALSE(bookIsOpen(book));
    EXPECT_TRUE(bookEntriesOf(book, 0x463b96181691fc9cull).empty());
}

// Keys at both ends of the file and runs of one key at its start and end: the search must not
// stop one entry short or read past the last.
TEST(BookFile, LookupAtTheEdgesOfTheFile) {
    ScratchFile file("edges.bin");
    file.write(
        bookBytes({{1, 0x10, 1, 0}, {1, 0x11, 2, 0}, {5, 0x12, 3, 0}, {~0ull, 0x13, 4, 0}, {~0ull, 0x14, 5, 0}}));
    Book book;
    std::string why;
    ASSERT_TRUE(openBook(&book, file.path, &why)) << why;
    auto weights = [&](uint64_t key) {
        std::vector<int> w;
        for (const BookEntry& e : bookEntriesOf(book, key)) w.push_back(e.weight);
        return w;
    };
    EXPECT_EQ(weights(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(weights(5), (std::vector<int>{3}));
    EXPECT_EQ(weights(~0ull), (std::vector<int>{4, 5}));
    EXPECT_TRUE(weights(0).empty());
    EXPECT_TRUE(weights(3).empty());
    EXPECT_TRUE(weights(~0ull - 1).empty());
    closeBook(&book);
}

TEST(BookFile, BadFilesAreRefusedAndTheOpenBookStays) {
    REQUIRE_POLYGLOT_DATA();
    const std::string good = fileBytes(polyglotDir() + "/test.bin");
    ASSERT_EQ(good.size(), 290u * 16);
    std::string swapped = good;  // the first two entries of different keys exchanged
    swapped.replace(0, 32, good.substr(16, 16) + good.substr(0, 16));

    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"truncated.bin", good.substr(0, good.size() - 5),
         "is not a book: its 4635 bytes are not a whole number of 16-byte entries"},
        {"empty.bin", "", "is empty"},
        {"unsorted.bin", swapped, "is not sorted by key (entry 2 comes before the one ahead of it)"},
        {"missing.bin", "", "cannot be opened"},
    };
    Book book;
    std::string why;
    ASSERT_TRUE(openBook(&book, polyglotDir() + "/test.bin", &why)) << why;
    for (const auto& c : cases) {
        ScratchFile file(c.name);
        if (std::string(c.name) != "missing.bin") file.write(c.bytes);
        EXPECT_FALSE(openBook(&book, file.path, &why)) << c.name;
        EXPECT_EQ(why, "book file " + file.path + " " + c.reason);
        EXPECT_EQ(book.path, polyglotDir() + "/test.bin") << c.name;
        EXPECT_EQ(bookEntriesOf(book, 0x463b96181691fc9cull).size(), 4u) << c.name;
    }
    EXPECT_FALSE(openBook(&book, ::testing::TempDir(), &why)) << "a folder is no book";
    closeBook(&book);
}

}  // namespace
