#include <cstdio>
#include <cstdlib>

#include "platform/cpu.h"
#include "uci/uci.h"

namespace {

// This file and platform/cpu.cpp are compiled for the baseline instruction set whatever the program
// is built for, so the check below is safe to run anywhere.
#if defined(USE_PEXT)
constexpr const char* PROGRAM = "velloric-bmi2";
constexpr ProcessorFeatures NEEDED = {true, true, false};
#elif defined(USE_AVX2)
constexpr const char* PROGRAM = "velloric-avx2";
constexpr ProcessorFeatures NEEDED = {true, false, true};
#elif defined(USE_POPCNT)
constexpr const char* PROGRAM = "velloric-popcnt";
constexpr ProcessorFeatures NEEDED = {true, false, false};
#else
constexpr const char* PROGRAM = "velloric";
constexpr ProcessorFeatures NEEDED = {false, false, false};
#endif

// Runs before every other static initialiser, any of which may already use the instructions the
// program was built for: a processor without them gets one clear line instead of a crash later.
__attribute__((constructor(101))) void refuseUnsupportedProcessor() {
    const ProcessorFeatures present = detectProcessorFeatures();
    if (const char* missing = missingInstruction(present, NEEDED)) {
        std::fprintf(stderr, "%s: this processor lacks the %s instruction; use %s instead\n", PROGRAM, missing,
                     programFor(present));
        std::_Exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) { return uciMain(argc, argv); }
