#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "output_file.h"
#include "platform/line_input.h"

namespace {

// Lines as the command loop reads them: any length, the line end kept, a last line without one,
// then the end of the input, with one buffer grown across calls.
TEST(LineInput, LinesOfAnyLengthThenTheEnd) {
    const std::string longLine = "position startpos moves" + std::string(200000, 'x');
    OutputFile input;
    std::fputs(("uci\n" + longLine + "\n\nisready\r\nquit").c_str(), input.file);
    std::rewind(input.file);

    char* buffer = nullptr;
    std::size_t capacity = 0;
    const std::string expected[] = {"uci\n", longLine + "\n", "\n", "isready\r\n", "quit"};
    for (const std::string& line : expected) {
        const long length = readInputLine(input.file, &buffer, &capacity);
        ASSERT_EQ(length, static_cast<long>(line.size()));
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), line);
    }
    EXPECT_EQ(readInputLine(input.file, &buffer, &capacity), -1);
    EXPECT_EQ(readInputLine(input.file, &buffer, &capacity), -1);
    std::free(buffer);
}

}  // namespace
