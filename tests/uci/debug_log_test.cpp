// The debug log: lines in order with their time and direction, closing, a path that cannot be
// opened, and two threads writing at once.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "uci/debug_log.h"

namespace {

// A path of its own in a folder removed when the tests end.
std::string tempPath() {
    // Built on the first call and shared by every later one, so the folder outlives each test. The
    // counter gives velloric0.log, velloric1.log and so on: a log opened again is appended to, so
    // a shared name would mix the lines of two tests.
    static const ScratchDir dir("log");
    static int made = 0;
    EXPECT_FALSE(dir.path.empty());
    return dir.path + "/velloric" + std::to_string(made++) + ".log";
}

// "2026-12-24 17:03:12.345 " at the start of the line.
bool startsWithTime(const std::string& line) {
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
    // Keeps line[i] in range below, where the index runs over the 24 characters of shape.
    if (line.size() < shape.size()) return false;
    // A 'd' in shape accepts any digit; every other character must match exactly. The cast is
    // needed because isdigit is undefined for negative char values.
    for (std::size_t i = 0; i < shape.size(); i++)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
    return true;
}

// The "\n" that ends the last line adds no empty entry, and a file that cannot be opened gives an
// empty vector.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DebugLog, LinesInOrderWithTimeAndDirection) {
    const std::string path = tempPath();
    std::string why;
    debugLogLines(true, "before the log");  // nothing open yet: dropped
    ASSERT_TRUE(setDebugLog(path, &why)) << why;
    debugLogLines(true, "uci");
    // One call, two entries: each line gets its own time and "out", and the final "\n" adds no
    // third.
    debugLogLines(false, "id name Velloric\nuciok\n");
    // Empty text is still an entry, the bare "in  " expected below.
    debugLogLines(true, "");
    debugLogLines(false, "readyok\n");
    // "<empty>" closes the log just as "" does, so the next line must not appear in the file.
    ASSERT_TRUE(setDebugLog("<empty>", &why));
    debugLogLines(true, "after the log");
    // Setting it again appends.
    ASSERT_TRUE(setDebugLog(path, &why)) << why;
    debugLogLines(true, "quit");
    ASSERT_TRUE(setDebugLog("", &why));

    const std::vector<std::string> lines = linesOf(path);
    const std::vector<std::string> expected = {"in  uci", "out id name Velloric", "out uciok",
                                               "in  ",    "out readyok",          "in  quit"};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
        EXPECT_TRUE(startsWithTime(lines[i])) << lines[i];
        // Drops the time: 10 characters of date, a space, 12 of clock and a space make 24.
        EXPECT_EQ(lines[i].substr(24), expected[i]);
    }
    std::remove(path.c_str());
}

TEST(DebugLog, UnopenablePathKeepsTheLogAsItWas) {
    const std::string path = tempPath();
    std::string why;
    ASSERT_TRUE(setDebugLog(path, &why));
    debugLogLines(true, "one");
    // Cleared so that any text found afterwards comes from the failed call.
    why.clear();
    EXPECT_FALSE(setDebugLog("/nonexistent-folder/velloric.log", &why));
    EXPECT_FALSE(why.empty());
    // Must land in the first file, which the failed call left open.
    debugLogLines(true, "two");
    ASSERT_TRUE(setDebugLog("", &why));
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(24), "in  two");
    std::remove(path.c_str());
}

// The command loop and the search's main thread write at once: every line whole.
TEST(DebugLogConcurrent, ThreadsWriteWholeLines) {
    const std::string path = tempPath();
    std::string why;
    ASSERT_TRUE(setDebugLog(path, &why));
    std::thread search([] {
        for (int i = 0; i < 500; i++) debugLogLines(false, "info depth 1 score cp 0\ninfo depth 2 score cp 5\n");
    });
    for (int i = 0; i < 500; i++) debugLogLines(true, "isready");
    // Joined before the log is closed, since lines written after that would be dropped.
    search.join();
    ASSERT_TRUE(setDebugLog("", &why));
    const std::vector<std::string> lines = linesOf(path);
    // 500 calls of two lines from the thread and 500 of one line from here.
    ASSERT_EQ(lines.size(), 1500u);
    int depth1 = 0, depth2 = 0, ready = 0;
    for (const std::string& l : lines) {
        const std::string rest = l.substr(24);
        // Each comparison adds 0 or 1. A torn or mixed line matches none of the three, leaving
        // some count short of 500.
        depth1 += rest == "out info depth 1 score cp 0";
        depth2 += rest == "out info depth 2 score cp 5";
        ready += rest == "in  isready";
    }
    EXPECT_EQ(depth1, 500);
    EXPECT_EQ(depth2, 500);
    EXPECT_EQ(ready, 500);
    std::remove(path.c_str());
}

}  // namespace
