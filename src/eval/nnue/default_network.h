#pragma once
// The bytes of the built-in network file, compiled into the programs by the build (the array is
// made from src/eval/nnue/gen6-0558.vlnn by cmake/embed_file.cmake).
#include <cstddef>

extern const unsigned char DefaultNetworkData[];
extern const std::size_t DefaultNetworkSize;
