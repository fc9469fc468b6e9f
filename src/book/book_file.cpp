/*
 * Maps a book file and answers key lookups straight from its bytes, decoding entries only when
 * they are asked for. openBook checks size and key order on a local mapping before handing it to
 * the Book, and bookEntriesOf relies on that order. The entries returned are copies, so they
 * outlive closeBook.
 */
#include "book/book_file.h"

#include <string>


namespace {

// Built byte by byte, so the host's byte order and alignment do not matter: 01 02 gives 258. count
// is at most 8.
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
    const FileHandle file = openReadOnlyFile(path.c_str());
    if (file == NO_FILE) return refuse(why, path, "cannot be opened");
    MappedFile mapping;
    unsigned long error = 0;
    const bool sized = createFileMapping(file, &mapping);
    const std::size_t size = mapping.size;
    // The size tests come before mapFileView, so an empty or ragged file is never mapped.
    const bool mapped = sized && size > 0 && size % BOOK_ENTRY_SIZE == 0 && mapFileView(file, &mapping, &error);
    // The view stays valid after the file is closed.
    closeFile(file);
    int unmapError = 0;
    if (sized && !mapped) unmapFile(&mapping, &unmapError);  // the mapping object, where there is one
    if (!sized) return refuse(why, path, "cannot be read");
    if (size == 0) return refuse(why, path, "is empty");
    if (size % BOOK_ENTRY_SIZE != 0)
        return refuse(
            why, path,
            "is not a book: its " + std::to_string(size) + " bytes are not a whole number of 16-byte entries");
    if (!mapped) return refuse(why, path, "cannot be mapped (system error " + std::to_string(error) + ")");

    // The lookup halves the file by key, so one entry out of order would hide others.
    const std::size_t count = size / BOOK_ENTRY_SIZE;
    // Equal neighbours pass, since one position may have several moves.
    for (std::size_t i = 1; i < count; i++) {
        if (keyAt(mapping.data, i) < keyAt(mapping.data, i - 1)) {
            unmapFile(&mapping, &unmapError);
            return refuse(
                why, path,
                "is not sorted by key (entry " + std::to_string(i + 1) + " comes before the one ahead of it)");
        }
    }
    // The old book is closed only now, so every refusal above leaves it usable.
    closeBook(book);
    book->mapping = mapping;
    book->entryCount = count;
    book->path = path;
    return true;
}

void closeBook(Book* book) {
    int error = 0;
    if (book->mapping.data) unmapFile(&book->mapping, &error);
    // With no entries, bookIsOpen turns false and bookEntriesOf never reads the released view.
    book->entryCount = 0;
    book->path.clear();
}

BookEntry bookEntry(const Book& book, std::size_t index) {
    const uint8_t* bytes = book.mapping.data + index * BOOK_ENTRY_SIZE;
    return {readBigEndian(bytes, 8), static_cast<uint16_t>(readBigEndian(bytes + 8, 2)),
            static_cast<uint16_t>(readBigEndian(bytes + 10, 2)), static_cast<uint32_t>(readBigEndian(bytes + 12, 4))};
}

std::vector<BookEntry> bookEntriesOf(const Book& book, uint64_t key) {
    // The first entry whose key is not below key.
    std::size_t low = 0, high = book.entryCount;
    // Keys before low are below key; those from high on are not. For keys 3, 5, 5, 9 and key 5,
    // high falls to 2, then 1, and low rises to 1, the first 5.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(book.mapping.data, middle) < key)
            low = middle + 1;
        else
            high = middle;
    }
    std::vector<BookEntry> entries;
    // The bound is tested first because low equals entryCount when every key is smaller.
    for (std::size_t i = low; i < book.entryCount && keyAt(book.mapping.data, i) == key; i++)
        entries.push_back(bookEntry(book, i));
    return entries;
}
