// The avx2 program's own test run (the output layer and accumulator tests, linked against its core)
// can only run where the processor has AVX2. Elsewhere it stops before any code built for AVX2
// runs, with the status ctest counts as skipped. Compiled for the baseline instruction set.
#include <cstdio>
#include <cstdlib>

#include "platform/cpu.h"

namespace {

__attribute__((constructor(101))) void skipWithoutAvx2() {
    if (detectProcessorFeatures().avx2) return;
    std::fputs("this processor has no avx2: the avx2 program's tests are skipped\n", stderr);
    std::_Exit(77);
}

}  // namespace
