#include "platform/cpu.h"

ProcessorFeatures detectProcessorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    // Also called from a start-up constructor, before the runtime's own detection may have run.
    __builtin_cpu_init();
    // avx2 counts only where the system also saves the 256-bit registers, as the runtime checks.
    return {__builtin_cpu_supports("popcnt") != 0, __builtin_cpu_supports("bmi2") != 0,
            __builtin_cpu_supports("avx2") != 0};
#else
    // Every ARMv8 processor counts bits in one instruction (CNT); bit extraction and AVX2 are x86's.
    return {true, false, false};
#endif
}

const char* missingInstruction(ProcessorFeatures present, ProcessorFeatures needed) {
    if (needed.popcnt && !present.popcnt) return "popcnt";
    if (needed.bmi2 && !present.bmi2) return "bmi2";
    if (needed.avx2 && !present.avx2) return "avx2";
    return nullptr;
}

const char* programFor(ProcessorFeatures present) {
    if (!present.popcnt) return "velloric";
    if (present.avx2) return "velloric-avx2";
    return present.bmi2 ? "velloric-bmi2" : "velloric-popcnt";
}
