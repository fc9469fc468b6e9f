#include "platform/cpu.h"

ProcessorFeatures detectProcessorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    // Also called from a start-up constructor, before the runtime's own detection may have run.
    __builtin_cpu_init();
    return {__builtin_cpu_supports("popcnt") != 0, __builtin_cpu_supports("bmi2") != 0};
#else
    // Every ARMv8 processor counts bits in one instruction (CNT); bit extraction is x86's alone.
    return {true, false};
#endif
}

const char* missingInstruction(ProcessorFeatures present, ProcessorFeatures needed) {
    if (needed.popcnt && !present.popcnt) return "popcnt";
    if (needed.bmi2 && !present.bmi2) return "bmi2";
    return nullptr;
}

const char* programFor(ProcessorFeatures present) {
    if (!present.popcnt) return "velloric";
    return present.bmi2 ? "velloric-bmi2" : "velloric-popcnt";
}
