// Child processes as the match tool and the tests start them: pipes that no other child holds,
// arguments and lines as written, and how a child ended.
#include "../../../tools/match/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> stub(std::vector<std::string> words) {
    words.insert(words.begin(), VELLORIC_CHILD_STUB);
    return words;
}

// Each child's pipes are its own: ending the first one's input ends it even while a second
// child, started after it, still runs (an inherited copy of the write end would keep it open).
TEST(ChildProcess, NoChildHoldsAnotherChildsPipes) {
    ChildProcess first, second;
    ASSERT_TRUE(startChild(first, stub({"echo"})));
    ASSERT_TRUE(startChild(second, stub({"echo"})));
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
    ASSERT_TRUE(startChild(child, stub({"partial"})));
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

// Paths and option values reach the child as they were given, blanks, quotes and backslashes
// included (Windows passes one command line that the child splits again).
TEST(ChildProcess, ArgumentsArriveAsGiven) {
    const std::vector<std::string> words = {"plain",        "two words", "",         "say \"hi\"",
                                            "C:\\tables\\", "C:\\a b\\", "a\\\\\"b", "\\\\server",
                                            "tab\there",    "\"",        "\\"};
    std::vector<std::string> argv = {"args"};
    argv.insert(argv.end(), words.begin(), words.end());
    ChildProcess child;
    ASSERT_TRUE(startChild(child, stub(argv)));
    std::string line;
    for (const std::string& word : words) {
        ASSERT_EQ(readLine(child, line, getRealTime() + 5000), ReadResult::LINE) << word;
        EXPECT_EQ(line, "[" + word + "]");
    }
    EXPECT_EQ(readLine(child, line, getRealTime() + 5000), ReadResult::CLOSED);
    stopChild(child);
}

TEST(ChildProcess, StatusTellsAnExitFromAKill) {
    ChildProcess child;
    ASSERT_TRUE(startChild(child, stub({"exit", "3"})));
    std::string line;
    EXPECT_EQ(readLine(child, line, getRealTime() + 5000), ReadResult::CLOSED);
    ASSERT_TRUE(awaitExit(child, 5000));
    EXPECT_EQ(exitStatus(child), 3);
    EXPECT_EQ(describeExit(child), "exited with status 3");
    stopChild(child);
    EXPECT_EQ(exitStatus(child), 3);
    EXPECT_FALSE(childStarted(child));

    // A child that does not end by itself is killed; writing to it afterwards fails and does not
    // end this process.
    ASSERT_TRUE(startChild(child, stub({"echo"})));
    EXPECT_TRUE(childStarted(child));
    EXPECT_FALSE(awaitExit(child, 50));
    EXPECT_EQ(describeExit(child), "still running");
#ifdef _WIN32
    HANDLE input = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), child.toChild, GetCurrentProcess(), &input, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    stopChild(child);
    EXPECT_EQ(describeExit(child), "killed");
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(input, "after\n", 6, &written, nullptr));
    CloseHandle(input);
#else
    const int input = dup(child.toChild);
    stopChild(child);
    EXPECT_EQ(describeExit(child), "killed by signal 9");
    const std::string text = "after\n";
    EXPECT_LT(write(input, text.data(), text.size()), 0);
    close(input);
#endif
    EXPECT_EQ(exitStatus(child), -1);
    EXPECT_FALSE(writeLine(child, "after"));

    // A program that cannot be run: Windows refuses to start it, and on POSIX systems, where the
    // child is made before the program is looked for, it ends at once with status 127.
#ifdef _WIN32
    EXPECT_FALSE(startChild(child, {"Z:\\nonexistent\\program.exe"}));
#else
    ASSERT_TRUE(startChild(child, {"/nonexistent/program"}));
    ASSERT_TRUE(awaitExit(child, 5000));
    EXPECT_EQ(exitStatus(child), 127);
    stopChild(child);
#endif
}

#ifdef _WIN32
// A child gets only the handles made for it: a pipe that this process left inheritable (as
// another thread's start-up briefly does) is not passed on, so its end is seen while the child runs.
TEST(ChildProcess, OnlyItsOwnHandlesAreInherited) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    ChildProcess child;
    ASSERT_TRUE(startChild(child, stub({"echo"})));
    CloseHandle(writeEnd);
    // No writer left: the pipe is broken (a child holding a copy would leave it open and empty).
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(readEnd);
    stopChild(child);
}
#endif

}  // namespace
