/*
 * Loads a book into memory and answers lookups by key from that copy. openBook reads the file into
 * a local buffer and hands it to the Book only once its size and key order have passed.
 * bookEntriesOf relies on that order for its binary search and does not check it again. Entries
 * stay raw bytes until they are asked for.
 */
#include "book/book_file.h"

#include <string>

#include "platform/user_file.h"

namespace {

// Takes the most significant byte first, whatever the host's own byte order: 01 02 gives 1 * 256 +
// 2 = 258. count may be at most 8.
uint64_t readBigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; i++) value = value << 8 | bytes[i];
    return value;
}

uint64_t keyAt(const uint8_t* data, std::size_t index) { return readBigEndian(data + index * BOOK_ENTRY_SIZE, 8); }

bool refuse(std::string* why, const std::string& path, const std::string& reason) {
    *why = "book file " + path + " " + reason;
    return false;
}

}  // namespace

bool openBook(Book* book, const std::string& path, std::string* why) {
    std::vector<uint8_t> bytes;
    if (!readRegularFile(path, &bytes, nullptr)) return refuse(why, path, "cannot be opened");
    const std::size_t size = bytes.size();
    if (size == 0) return refuse(why, path, "is empty");
    if (size % BOOK_ENTRY_SIZE != 0)
        return refuse(
            why, path,
            "is not a book: its " + std::to_string(size) + " bytes are not a whole number of 16-byte entries");

    // The lookup halves the file by key, so one entry out of order would hide others.
    const std::size_t count = size / BOOK_ENTRY_SIZE;
    // Equal neighbours pass, since one key may hold several entries. The message counts from 1, so
    // i = 1 reports entry 2.
    for (std::size_t i = 1; i < count; i++) {
        if (keyAt(bytes.data(), i) < keyAt(bytes.data(), i - 1))
            return refuse(
                why, path,
                "is not sorted by key (entry " + std::to_string(i + 1) + " comes before the one ahead of it)");
    }
    book->bytes = std::move(bytes);
    book->entryCount = count;
    book->path = path;
    return true;
}

void closeBook(Book* book) {
    book->bytes = std::vector<uint8_t>();
    book->entryCount = 0;
    book->path.clear();
}

BookEntry bookEntry(const Book& book, std::size_t index) {
    const uint8_t* bytes = book.bytes.data() + index * BOOK_ENTRY_SIZE;
    return {readBigEndian(bytes, 8), static_cast<uint16_t>(readBigEndian(bytes + 8, 2)),
            static_cast<uint16_t>(readBigEndian(bytes + 10, 2)), static_cast<uint32_t>(readBigEndian(bytes + 12, 4))};
}

std::vector<BookEntry> bookEntriesOf(const Book& book, uint64_t key) {
    // The first entry whose key is not below key.
    std::size_t low = 0, high = book.entryCount;
    // Entries before low are below key; those from high on are not. For key 5 in 3, 5, 5, 9, high
    // drops to 2, then 1, low rises to 1, and entries 1 and 2 are returned.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(book.bytes.data(), middle) < key)
            low = middle + 1;
        else
            high = middle;
    }
    std::vector<BookEntry> entries;
    for (std::size_t i = low; i < book.entryCount && keyAt(book.bytes.data(), i) == key; i++)
        entries.push_back(bookEntry(book, i));
    return entries;
}
