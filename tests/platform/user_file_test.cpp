// Files named in options: what is taken and what is refused, without ever waiting, and names
// beyond ASCII in either encoding a GUI may send on Windows.
#include "platform/user_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

// Reads a file that is expected to be readable. A refusal is recorded with its reason but does not
// end the test, since an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> contentOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_TRUE(readRegularFile(path, &bytes, &why)) << path << ": " << why;
    return bytes;
}

TEST(UserFile, RegularFilesAreReadWholeAndTheRestRefused) {
    const ScratchDir dir("user_file");
    ASSERT_FALSE(dir.path.empty());
    dir.write("book.bin", {1, 2, 3, 250});
    dir.write("empty.bin", {});
    EXPECT_EQ(contentOf(dir.path + "/book.bin"), (std::vector<uint8_t>{1, 2, 3, 250}));
    // An empty file is a successful read of no bytes; a refusal would be recorded inside
    // contentOf.
    EXPECT_TRUE(contentOf(dir.path + "/empty.bin").empty());

    std::vector<std::string> refused = {dir.path + "/missing.bin", dir.path};
#ifndef _WIN32
    // A pipe without a writer: an ordinary blocking open for reading would hang here, so the
    // refusal has to come without waiting for one.
    ASSERT_EQ(mkfifo((dir.path + "/pipe.bin").c_str(), 0600), 0);
    refused.push_back(dir.path + "/pipe.bin");
    refused.push_back("/dev/null");
#endif
    for (const std::string& path : refused) {
        // The 7 is a marker: a refused read must leave the caller's bytes as they were, neither
        // cleared nor partly filled.
        std::vector<uint8_t> bytes = {7};
        std::string why;
        EXPECT_FALSE(readRegularFile(path, &bytes, &why)) << path;
        EXPECT_FALSE(why.empty()) << path;
        EXPECT_EQ(bytes, std::vector<uint8_t>{7}) << path;
        EXPECT_EQ(openRegularFile(path.c_str(), nullptr), NO_FILE) << path;
    }
}

TEST(UserFile, AppendingTakesFilesAndDevicesOnly) {
    const ScratchDir dir("user_file");
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/engine.log";
    // The file does not exist on the first pass and must be created; the second pass opens it anew
    // and must add to it rather than truncate it.
    for (const char* text : {"one\n", "two\n"}) {
        std::string why;
        std::FILE* file = openForAppending(log, false, &why);
        ASSERT_NE(file, nullptr) << why;
        std::fputs(text, file);
        std::fclose(file);
    }
    const std::vector<uint8_t> logged = contentOf(log);
    EXPECT_EQ(std::string(logged.begin(), logged.end()), "one\ntwo\n");

#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
    // Opening a pipe for writing normally blocks until a reader comes. It must be refused even
    // though the call below passes true, which admits devices.
    ASSERT_EQ(mkfifo((dir.path + "/pipe.log").c_str(), 0600), 0);
    std::string refusal;
    EXPECT_EQ(openForAppending(dir.path + "/pipe.log", true, &refusal), nullptr) << "a pipe nothing reads";
    EXPECT_FALSE(refusal.empty());
#endif
    std::string why;
    std::FILE* file = openForAppending(device, true, &why);
    EXPECT_NE(file, nullptr) << device << ": " << why;
    if (file) std::fclose(file);
    // The same device with the flag false, so the flag alone decides between this result and the
    // one above.
    EXPECT_EQ(openForAppending(device, false, &why), nullptr) << device << " where devices are not taken";
    EXPECT_EQ(openForAppending(dir.path, true, &why), nullptr) << "a folder";
}

// "tb_ñé": a GUI sends it in UTF-8 or, an older one on Windows, in the ANSI code page; both name
// the same file. Elsewhere a name is bytes, and UTF-8 is what the system's names are.
TEST(UserFile, NamesBeyondAsciiInEitherEncoding) {
    const ScratchDir dir("user_file");
    ASSERT_FALSE(dir.path.empty());
    // Built from a u8string so that the path is converted from UTF-8 whatever the system's code
    // page is.
    const std::filesystem::path name(std::u8string(u8"tb_\u00f1\u00e9.bin"));
    // The temporary stream is closed at the end of this statement, so both bytes are in the file
    // before it is read back.
    std::ofstream(std::filesystem::path(dir.path) / name, std::ios::binary) << "ab";
    std::vector<std::string> spellings = {dir.path + "/tb_\xc3\xb1\xc3\xa9.bin"};
#ifdef _WIN32
    char ansi[16] = {};
    BOOL lost = FALSE;
    // The length -1 makes the call convert the terminating zero as well, so ansi can be used as a
    // C string. The lost flag is set when a character had to be replaced by a default one.
    const int length = WideCharToMultiByte(CP_ACP, 0, L"tb_\u00f1\u00e9.bin", -1, ansi, sizeof ansi, nullptr, &lost);
    if (length > 0 && !lost && std::string(ansi) != "tb_\xc3\xb1\xc3\xa9.bin")
        spellings.push_back(dir.path + "/" + ansi);
    else
        ADD_FAILURE() << "the ANSI code page " << GetACP() << " cannot spell the name";
#endif
    // What the file should hold so far. Each spelling must first read what the earlier ones
    // appended: the first sees "ab", a second sees "abc", which shows that both reach one file.
    std::string written = "ab";
    for (const std::string& path : spellings) {
        const std::vector<uint8_t> bytes = contentOf(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), written) << path;
        written += "c";
        std::string why;
        std::FILE* log = openForAppending(path, false, &why);
        ASSERT_NE(log, nullptr) << path << ": " << why;
        std::fputs("c", log);
        std::fclose(log);
        // Opening by handle must accept the spelling as well. The handle is closed at once,
        // because Windows can refuse to remove the scratch folder while a file in it is open.
        const FileHandle opened = openRegularFile(path.c_str(), nullptr);
        EXPECT_NE(opened, NO_FILE) << path;
        closeFile(opened);
    }
    // Reads through the first spelling again, to see what was appended through the last: "abc"
    // with one spelling, "abcc" with two.
    const std::vector<uint8_t> bytes = contentOf(spellings[0]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), written);
    // Nothing else was made under another spelling of the name.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

}  // namespace
