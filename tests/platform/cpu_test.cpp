/*
 * Checks the detected processor features against the flags line of /proc/cpuinfo, then checks from
 * fixed tables which instruction is reported missing and which program is named for a processor.
 * Only the first test depends on the machine it runs on, and it skips itself where there is
 * nothing to compare with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cpu.h"

namespace {

// The processor's own answer (cpuid) must match what the kernel lists for it.
TEST(ProcessorFeatures, DetectionMatchesProcCpuinfo) {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "cpuid and these flags are x86's";
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Stops at the first line that begins with "flags". If the file cannot be opened, line stays
    // empty and the test is skipped below.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {}
    if (line.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
    // Without a colon, find gives npos, and npos + 1 wraps to 0, so the whole line would be split.
    std::istringstream words(line.substr(line.find(':') + 1));
    bool popcnt = false, bmi2 = false, avx2 = false;
    for (std::string word; words >> word;) {
        // Whole words are compared, so a flag such as "avx" does not count as avx2.
        popcnt |= word == "popcnt";
        bmi2 |= word == "bmi2";
        avx2 |= word == "avx2";
    }
    const ProcessorFeatures detected = detectProcessorFeatures();
    EXPECT_EQ(detected.popcnt, popcnt);
    EXPECT_EQ(detected.bmi2, bmi2);
    EXPECT_EQ(detected.avx2, avx2);
}

TEST(ProcessorFeatures, MissingInstructionAndTheProgramToUseInstead) {
    struct Case {
        // The braces below give popcnt, bmi2 and avx2 in that order.
        ProcessorFeatures present, needed;
        const char* missing;
        const char* program;
    };
    const Case cases[] = {
        {{false, false, false}, {false, false, false}, nullptr, "velloric"},
        {{false, false, false}, {true, false, false}, "popcnt", "velloric"},
        {{false, false, false}, {true, true, false}, "popcnt", "velloric"},
        {{false, true, false}, {true, true, false}, "popcnt", "velloric"},
        {{true, false, false}, {true, false, false}, nullptr, "velloric-popcnt"},
        {{true, false, false}, {true, true, false}, "bmi2", "velloric-popcnt"},
        {{true, true, false}, {true, true, false}, nullptr, "velloric-bmi2"},
        {{true, true, false}, {false, false, false}, nullptr, "velloric-bmi2"},
        // The avx2 program: popcnt is asked for first; AVX2 beats bmi2 where both are present.
        {{false, false, true}, {true, false, true}, "popcnt", "velloric"},
        {{true, true, false}, {true, false, true}, "avx2", "velloric-bmi2"},
        {{true, false, false}, {true, false, true}, "avx2", "velloric-popcnt"},
        {{true, false, true}, {true, false, true}, nullptr, "velloric-avx2"},
        {{true, true, true}, {true, false, true}, nullptr, "velloric-avx2"},
    };
    for (const Case& c : cases) {
        const char* missing = missingInstruction(c.present, c.needed);
        // A null expectation means that nothing needed is absent. It is tested apart because the
        // message may stream missing only when it is not null, which is just when that check
        // fails.
        if (c.missing)
            EXPECT_STREQ(missing, c.missing);
        else
            EXPECT_EQ(missing, nullptr) << missing;
        // The name follows from what is present alone: popcnt with bmi2 gives "velloric-bmi2"
        // whether or not anything is needed.
        EXPECT_STREQ(programFor(c.present), c.program);
    }
}

}  // namespace
