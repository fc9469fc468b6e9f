// The engine's own book through the protocol: "go" answered from the book at once, the searches
// it leaves alone, and books that are refused without harm.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#ifdef _WIN32
#include <windows.h>
#endif
#include "uci/engine_process.h"
#include "uci/engine_session.h"

namespace {

// The directory comes from a macro that must be a string literal, since it is joined to the
// relative path by literal concatenation; the book itself lies beside the source tree, not in it.
const std::string BOOK = VELLORIC_SOURCE_DIR "/../shared/polyglot/test.bin";

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in: here
// that has to be the test body. The do/while makes it one statement that takes a semicolon.
#define REQUIRE_TEST_BOOK()                                                                 \
    do {                                                                                    \
        struct stat st;                                                                     \
        if (stat(BOOK.c_str(), &st) != 0) GTEST_SKIP() << "no ../shared/polyglot/test.bin"; \
    } while (0)

// rfind with position 0 can match only at the start of a line, so a prefix further along is not
// counted.
int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The lines after the setoption replies: what the go (or the goes) of the script wrote.
std::vector<std::string> runWithBook(const std::string& options, const std::string& commands) {
    // The caller's options come after BookFile and OwnBook, so a case can override them, as
    // "OwnBook value false" does. The first readyok ends the option replies, and the script waits
    // for it before sending any command.
    const std::string script = "setoption name BookFile value " + BOOK + "\nsetoption name OwnBook value true\n" +
                               options + "isready\n#wait readyok\n" + commands + "isready\n#wait readyok\nquit\n";
    std::vector<std::string> lines = outputLines(runEngine(script).out);
    const auto ready = std::find(lines.begin(), lines.end(), "readyok");
    // Without the marker the whole output goes back, so the caller's failed comparison shows what
    // the engine did write.
    if (ready == lines.end()) return lines;
    // Leaves out everything up to the first readyok, and the last line, which is the reply to the
    // second isready.
    return std::vector<std::string>(ready + 1, lines.end() - 1);
}

TEST(OwnBook, ReadingTheBookAndTheOptionReplies) {
    REQUIRE_TEST_BOOK();
    EngineRun run = runEngine("setoption name BookFile value " + BOOK +
                              "\nsetoption name OwnBook value true\n"
                              "setoption name BookBestMove value true\nsetoption name OwnBook value maybe\n"
                              "setoption name BookFile value <empty>\nquit\n");
    // A book that loads gives two lines, its entry count and then the option's own reply; clearing
    // it with <empty> gives only the reply. The refused "maybe" leaves OwnBook at true.
    EXPECT_EQ(run.out, "info string book file " + BOOK +
                           ": 290 entries\n"
                           "info string set BookFile to " +
                           BOOK +
                           "\n"
                           "info string set OwnBook to true\n"
                           "info string set BookBestMove to true\n"
                           "info string OwnBook takes true or false, stays true\n"
                           "info string set BookFile to <empty>\n");
}

TEST(OwnBook, GoIsAnsweredFromTheBook) {
    REQUIRE_TEST_BOOK();
    const struct {
        const char* options;
        const char* commands;
        std::vector<std::string> lines;
    } cases[] = {
        {"setoption name BookBestMove value true\n",
         "position startpos\ngo wtime 60000 btime 60000\n",
         {"info string book move e2e4 (weight 22 of 40)", "bestmove e2e4"}},
        {"setoption name BookBestMove value true\n",
         "position startpos moves e2e4\ngo depth 12 movetime 5000\n",
         {"info string book move c7c5 (weight 6 of 22)", "bestmove c7c5"}},
        // The book's castle, written as the king onto its rook, is our e1g1.
        {"",
         "position fen r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 5\ngo movetime 5000\n",
         {"info string book move e1g1 (weight 2 of 2)", "bestmove e1g1"}},
        // With Ponder on, the ponder move is the book's heaviest reply where it has one.
        {"setoption name BookBestMove value true\nsetoption name Ponder value true\n",
         "position startpos\ngo wtime 60000 btime 60000\n",
         {"info string book move e2e4 (weight 22 of 40)", "bestmove e2e4 ponder c7c5"}},
        {"setoption name Ponder value true\n",
         "position fen r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 5\ngo movetime 5000\n",
         {"info string book move e1g1 (weight 2 of 2)", "bestmove e1g1"}},
    };
    // The lists are compared whole, so a single "info depth" line from a search would fail the
    // case, whatever limits its "go" carries.
    for (const auto& c : cases) {
        const std::vector<std::string> lines = runWithBook(c.options, c.commands);
        EXPECT_EQ(lines, c.lines) << c.options << c.commands;
    }
}

// Without BookBestMove the move is drawn by weight: every answer is one of the book's moves with
// its own weight, and the lighter moves come up too.
TEST(OwnBook, DrawnMovesAreTheBooksWithTheirWeights) {
    REQUIRE_TEST_BOOK();
    std::string commands;
    for (int i = 0; i < 40; i++) commands += "position startpos\ngo wtime 60000 btime 60000\n";
    const std::vector<std::string> lines = runWithBook("", commands);
    // Each go answers with two lines, the book move and the bestmove, so 40 goes make 80. The loop
    // below reads lines[i + 1] and relies on this even count.
    ASSERT_EQ(lines.size(), 80u);
    // The book's moves at the start position; their weights add up to the 40 in the expected line:
    // 22 + 12 + 4 + 2.
    const std::vector<std::pair<std::string, int>> entries = {{"e2e4", 22}, {"d2d4", 12}, {"c2c4", 4}, {"g1f3", 2}};
    int notHeaviest = 0;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        // "bestmove " is nine characters long, so "bestmove d2d4" leaves "d2d4". Ponder is not set
        // here, so nothing follows the move.
        const std::string move = lines[i + 1].substr(9);
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == move; });
        ASSERT_NE(entry, entries.end()) << lines[i + 1];
        EXPECT_EQ(lines[i], "info string book move " + move + " (weight " + std::to_string(entry->second) + " of 40)");
        notHeaviest += move != "e2e4";
    }
    // Drawn by weight, e2e4 comes up 22 times in 40, so 40 independent draws would all give it
    // with a chance of about 0.55 to the 40th power, roughly 4 in 100 billion.
    EXPECT_GT(notHeaviest, 0) << "40 draws, all of them the heaviest move";
}

// Analysis, Chess960, positions the book does not hold and OwnBook off are searched as ever.
TEST(OwnBook, SearchesTheBookLeavesAlone) {
    REQUIRE_TEST_BOOK();
    // The infinite and ponder searches wait for a depth 2 line before "stop", so there is search
    // output to count by the time they end.
    const struct {
        const char* options;
        const char* commands;
    } cases[] = {
        {"", "go infinite\n#wait info depth 2\nstop\n"},
        {"", "go ponder wtime 60000 btime 60000\n#wait info depth 2\nstop\n"},
        {"", "go searchmoves e2e4 d2d4 depth 3\n"},
        {"", "go mate 1 depth 3\n"},
        {"", "go nodes 20000\n"},
        {"setoption name UCI_Chess960 value true\n", "position startpos\ngo depth 3\n"},
        {"", "position startpos moves a2a3\ngo depth 3\n"},
        {"setoption name OwnBook value false\n", "position startpos\ngo depth 3\n"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = runWithBook(c.options, c.commands);
        // Three counts together: no book line, at least one searched depth, and exactly one
        // bestmove, so an answer given both ways would fail too.
        EXPECT_EQ(countPrefix(lines, "info string book move"), 0) << c.options << c.commands;
        EXPECT_GT(countPrefix(lines, "info depth "), 0) << c.options << c.commands;
        EXPECT_EQ(countPrefix(lines, "bestmove "), 1) << c.options << c.commands;
    }
}

// A bad book: one line says what is wrong, the book before it stays in use and the engine plays on.
TEST(OwnBook, BadBooksAreRefusedWithOneLine) {
    REQUIRE_TEST_BOOK();
    const ScratchDir scratch("own_book");
    const std::string dir = scratch.path;
    // An empty path would put the files below at the root of the file system, so the test ends
    // here instead.
    ASSERT_FALSE(dir.empty());
    std::ifstream in(BOOK, std::ios::binary);
    // Read in binary and in full: the truncated case is cut from these bytes. The 290 entries of
    // 16 bytes make 4640, so 1000 bytes can be taken, and 1000 is 62 entries and 8 bytes over.
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    const struct {
        std::string name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"truncated.bin", good.substr(0, 1000),
         "is not a book: its 1000 bytes are not a whole number of 16-byte entries"},
        {"empty.bin", "", "is empty"},
        {"missing.bin", "", "cannot be opened"},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        // missing.bin is never written, which is its whole case. The temporary stream closes at
        // the end of the statement, so the bytes are on disk before the engine starts.
        if (c.name != "missing.bin") std::ofstream(path, std::ios::binary) << c.bytes;
        // The bad BookFile is sent among the commands, after the good book has loaded, so its
        // refusal is in the returned lines and the go after it shows which book is in use.
        const std::vector<std::string> lines =
            runWithBook("setoption name BookBestMove value true\n",
                        "setoption name BookFile value " + path + "\nposition startpos\ngo wtime 60000 btime 60000\n");
        const std::vector<std::string> expected = {
            "info string book file " + path + " " + c.reason + "; BookFile stays " + BOOK,
            "info string book move e2e4 (weight 22 of 40)", "bestmove e2e4"};
        EXPECT_EQ(lines, expected) << c.name;
        std::remove(path.c_str());
    }

    // With no book before it, nothing is used: the engine searches.
    const std::vector<std::string> lines =
        outputLines(runEngine("setoption name OwnBook value true\nsetoption name BookFile value " + dir +
                              "/none.bin\ngo depth 2\nisready\n#wait readyok\nquit\n")
                        .out);
    // This run does not go through runWithBook, so the option replies are still in front and are
    // checked by index.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "info string set OwnBook to true");
    EXPECT_EQ(lines[1], "info string book file " + dir + "/none.bin cannot be opened; BookFile stays <empty>");
    // One line for each of the two depths: OwnBook is on, but with no book loaded the go is
    // searched.
    EXPECT_EQ(countPrefix(lines, "info depth "), 2);
}

// The book is read whole when it is set: cut short (or rewritten) afterwards, the file changes
// nothing under the engine, which plays the moves it read.
TEST(OwnBook, ABookCutShortAfterLoadingIsStillPlayed) {
    REQUIRE_TEST_BOOK();
    const ScratchDir scratch("own_book");
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = scratch.path + "/book.bin";
    std::filesystem::copy_file(BOOK, path);
    EngineSession engine;
    ASSERT_TRUE(startEngine(engine, VELLORIC_BINARY));
    sendLine(engine, "setoption name BookFile value " + path);
    sendLine(engine, "setoption name OwnBook value true");
    sendLine(engine, "setoption name BookBestMove value true");
    sendLine(engine, "isready");
    ASSERT_NE(awaitLine(engine, "readyok", 10000), "");
    std::filesystem::resize_file(path, 0);
    sendLine(engine, "position startpos");
    sendLine(engine, "go wtime 1000 btime 1000");
    EXPECT_EQ(awaitLine(engine, "bestmove", 10000), "bestmove e2e4");
    EXPECT_EQ(engine.lines.end()[-2], "info string book move e2e4 (weight 22 of 40)");
    sendLine(engine, "isready");
    EXPECT_EQ(awaitLine(engine, "readyok", 10000), "readyok");
    EXPECT_EQ(endEngine(engine), 0);
}

// A book whose name goes beyond ASCII is found whichever way a GUI spells the name: in UTF-8
// and, on Windows, in the ANSI code page as well.
TEST(OwnBook, ABookNamedBeyondAsciiIsFound) {
    REQUIRE_TEST_BOOK();
    const ScratchDir scratch("own_book");
    ASSERT_FALSE(scratch.path.empty());
    std::filesystem::copy_file(BOOK, std::filesystem::path(scratch.path) / std::u8string(u8"tb_\u00f1\u00e9.bin"));
    std::vector<std::string> spellings = {scratch.path + "/tb_\xc3\xb1\xc3\xa9.bin"};
#ifdef _WIN32
    if (GetACP() == 1252) spellings.push_back(scratch.path + "/tb_\xf1\xe9.bin");
#endif
    for (const std::string& path : spellings) {
        const EngineRun run = runEngine("setoption name BookFile value " + path + "\nquit\n");
        EXPECT_EQ(run.out,
                  "info string book file " + path + ": 290 entries\ninfo string set BookFile to " + path + "\n");
    }
#ifdef _WIN32
    EXPECT_EQ(spellings.size(), 2u) << "the ANSI code page is " << GetACP() << ", not 1252";
#endif
}

#ifndef _WIN32
// What is not a regular file is no book: a pipe (whose opening would wait for a writer for ever)
// and a device are refused at once with the line of a file that cannot be opened.
TEST(OwnBook, APipeOrADeviceIsRefusedWithoutBlocking) {
    const ScratchDir scratch("own_book");
    ASSERT_FALSE(scratch.path.empty());
    const std::string pipe = scratch.path + "/pipe.bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        const EngineRun run =
            runEngine("setoption name BookFile value " + path + "\nisready\nquit\n", "", VELLORIC_BINARY, 10000);
        EXPECT_EQ(run.out, "info string book file " + path + " cannot be opened; BookFile stays <empty>\nreadyok\n");
        EXPECT_EQ(run.status, 0) << path;
    }
}
#endif

}  // namespace
