// Child processes as the match tool and the tests start them: pipes that no other child holds,
// lines as written, and how a child ended.
#include "../../tools/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Each child's pipes are its own: ending the first one's input ends it even while a second
// child, started after it, still runs (an inherited copy of the write end would keep it open).
TEST(ChildProcess, NoChildHoldsAnotherChildsPipes) {
    ChildProcess first, second;
    ASSERT_TRUE(startChild(first, {"/bin/cat"}));
    ASSERT_TRUE(startChild(second, {"/bin/cat"}));
    ASSERT_TRUE(writeLine(first, "one"));
    std::string line;
    ASSERT_EQ(readLine(first, line, getRealTime() + 5000), ReadResult::LINE);
    EXPECT_EQ(line, "one");

    closeInput(first);
    EXPECT_EQ(readLine(first, line, getRealTime() + 5000), ReadResult::CLOSED);
    EXPECT_TRUE(awaitExit(first, 5000));
    EXPECT_EQ(exitStatus(first), 0);

    ASSERT_TRUE(writeLine(second, "two"));
    ASSERT_EQ(readLine(second, line, getRealTime() + 5000), ReadResult::LINE);
    EXPECT_EQ(line, "two");
    stopChild(first);
    stopChild(second);
}

TEST(ChildProcess, LinesComeWholeWithoutTheirLineEnds) {
    ChildProcess child;
    ASSERT_TRUE(startChild(child, shell("printf 'a\\r\\nb\\n\\npart'; sleep 5")));
    std::string line;
    for (const char* expected : {"a", "b", ""}) {
        ASSERT_EQ(readLine(child, line, getRealTime() + 5000), ReadResult::LINE);
        EXPECT_EQ(line, expected);
    }
    // An unfinished line is not a line: the read times out and keeps what came.
    EXPECT_EQ(readLine(child, line, getRealTime() + 200), ReadResult::TIMEOUT);
    EXPECT_EQ(child.pending, "part");
    stopChild(child);
}

TEST(ChildProcess, StatusTellsAnExitFromAKill) {
    ChildProcess child;
    ASSERT_TRUE(startChild(child, shell("exit 3")));
    std::string line;
    EXPECT_EQ(readLine(child, line, getRealTime() + 5000), ReadResult::CLOSED);
    ASSERT_TRUE(awaitExit(child, 5000));
    EXPECT_EQ(exitStatus(child), 3);
    stopChild(child);
    EXPECT_EQ(exitStatus(child), 3);

    // A child that does not end by itself is killed; writing to it afterwards fails and does not
    // end this process.
    ASSERT_TRUE(startChild(child, {"/bin/cat"}));
    EXPECT_FALSE(awaitExit(child, 50));
    const int input = dup(child.toChild);
    stopChild(child);
    EXPECT_EQ(exitStatus(child), -1);
    EXPECT_TRUE(WIFSIGNALED(child.status));
    const std::string text = "after\n";
    EXPECT_LT(write(input, text.data(), text.size()), 0);
    close(input);

    // A program that cannot be run ends at once with status 127.
    ASSERT_TRUE(startChild(child, {"/nonexistent/program"}));
    ASSERT_TRUE(awaitExit(child, 5000));
    EXPECT_EQ(exitStatus(child), 127);
    stopChild(child);
}

}  // namespace
