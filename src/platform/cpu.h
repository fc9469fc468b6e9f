#pragma once
// The instructions a program can be built to rely on, and whether this processor has them.
//
// cpu.cpp is compiled for the baseline x86-64 instruction set in every x86 program, so that asking
// is safe on any processor.

struct ProcessorFeatures {
    bool popcnt;
    bool bmi2;
    bool avx2;
};

// What this processor offers, as the processor itself reports it (cpuid; on ARM64 popcnt stands
// for its own bit count, which every such processor has).
ProcessorFeatures detectProcessorFeatures();

// The first instruction of `needed` that `present` lacks ("popcnt", then "bmi2", then "avx2"), or nullptr.
const char* missingInstruction(ProcessorFeatures present, ProcessorFeatures needed);

// The fastest of our programs that runs with the given features.
const char* programFor(ProcessorFeatures present);
