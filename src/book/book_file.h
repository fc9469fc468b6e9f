#pragma once
// A Polyglot opening book on disk: 16-byte big-endian entries (key, move, weight, learn) sorted
// by key, read into memory whole and looked up by binary search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t BOOK_ENTRY_SIZE = 16;

struct BookEntry {
    uint64_t key;
    uint16_t move;  // the format's own move: to-square in bits 0-5, from-square 6-11, promotion 12-14
    uint16_t weight;
    uint32_t learn;
};

// An open book: the whole file as it was read. Books are small, and a copy of their own cannot
// change when the file is rewritten or cut short while the engine plays (a view of the file
// would end the program at the first read of a page that is gone). Empty when no book is open.
struct Book {
    std::vector<uint8_t> bytes;
    std::size_t entryCount = 0;
    std::string path;
};

// Opens and checks the book at path. A file that cannot be read, is empty, is not a whole number
// of entries or has its entries out of key order is refused: false, *book untouched, and *why
// says what is wrong. On success any book held in *book before is closed.
bool openBook(Book* book, const std::string& path, std::string* why);

// Releases the entries; the book is empty afterwards.
void closeBook(Book* book);

inline bool bookIsOpen(const Book& book) { return book.entryCount > 0; }

BookEntry bookEntry(const Book& book, std::size_t index);

// The entries filed under key, in file order; none when the book is empty.
std::vector<BookEntry> bookEntriesOf(const Book& book, uint64_t key);
