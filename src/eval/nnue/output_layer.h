#pragma once
// The layers after the accumulators: the clamp (squared for SCReLU), the output neuron and the
// scaling to engine centipawns, in exact integer arithmetic.
#include <cstdint>

#include "eval/nnue/network.h"

// The output of the network for the side to move's accumulator us and the other side's them, by
// the output bucket's weights, from the side to move's point of view, before the search's bounds
// are applied.
int64_t nnueOutput(const Network& net, const int16_t* us, const int16_t* them, int bucket = 0);
