#include "platform/cpu.h"

ProcessorFeatures detectProcessorFeatures() {
    // Also called from a start-up constructor, before the runtime's own detection may have run.
    __builtin_cpu_init();
    return {__builtin_cpu_supports("popcnt") != 0, __builtin_cpu_supports("bmi2") != 0};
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
