#include "eval/nnue/output_layer.h"

#include <algorithm>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

// The plain path: any compiler, any processor, and SCReLU with a QA above 255 on x86 and
// WebAssembly (whose vector paths square in 16 bits). The loader's bound keeps every partial sum within 32 bits.
[[maybe_unused]] int32_t outputSumPlain(const Network& net, const int16_t* acc, const int16_t* w) {
    int64_t sum = 0;
    for (int i = 0; i < net.hidden; i++) {
        const int64_t v = std::clamp<int16_t>(acc[i], 0, net.clampHigh);
        sum += (net.activation == NNUE_SCRELU ? v * v : v) * w[i];
    }
    return static_cast<int32_t>(sum);
}

#if defined(__AVX2__)
// The x86 vector path below at the widest set this program has: sixteen units at a time with
// AVX2 (the loader keeps the hidden size a multiple of 32), eight with SSE2.
using Lanes = __m256i;
constexpr int LANES = 16;
Lanes loadLanes(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
Lanes splat16(int16_t x) { return _mm256_set1_epi16(x); }
Lanes clampLanes(Lanes a, Lanes low, Lanes high) { return _mm256_min_epi16(_mm256_max_epi16(a, low), high); }
Lanes add32(Lanes a, Lanes b) { return _mm256_add_epi32(a, b); }
Lanes madd16(Lanes a, Lanes b) { return _mm256_madd_epi16(a, b); }
Lanes square16(Lanes a) { return _mm256_mullo_epi16(a, a); }
Lanes whereTopBit(Lanes a, Lanes b) { return _mm256_and_si256(_mm256_srai_epi16(a, 15), b); }
Lanes times65536(Lanes a) { return _mm256_slli_epi32(a, 16); }
int32_t horizontalSum(Lanes v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}
#elif defined(__SSE2__)
using Lanes = __m128i;
constexpr int LANES = 8;
Lanes loadLanes(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
Lanes splat16(int16_t x) { return _mm_set1_epi16(x); }
Lanes clampLanes(Lanes a, Lanes low, Lanes high) { return _mm_min_epi16(_mm_max_epi16(a, low), high); }
Lanes add32(Lanes a, Lanes b) { return _mm_add_epi32(a, b); }
Lanes madd16(Lanes a, Lanes b) { return _mm_madd_epi16(a, b); }
Lanes square16(Lanes a) { return _mm_mullo_epi16(a, a); }
Lanes whereTopBit(Lanes a, Lanes b) { return _mm_and_si128(_mm_srai_epi16(a, 15), b); }
Lanes times65536(Lanes a) { return _mm_slli_epi32(a, 16); }
int32_t horizontalSum(Lanes v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}
#elif defined(__wasm_simd128__)
// WebAssembly's SIMD as the SSE2 path uses it: each operation below is one SSE2 instruction to the
// browser's compiler (the multiply-add is pmaddwd), where 32-bit multiplies would not be.
using Lanes = v128_t;
constexpr int LANES = 8;
Lanes loadLanes(const int16_t* p) { return wasm_v128_load(p); }
Lanes splat16(int16_t x) { return wasm_i16x8_splat(x); }
Lanes clampLanes(Lanes a, Lanes low, Lanes high) { return wasm_i16x8_min(wasm_i16x8_max(a, low), high); }
Lanes add32(Lanes a, Lanes b) { return wasm_i32x4_add(a, b); }
Lanes madd16(Lanes a, Lanes b) { return wasm_i32x4_dot_i16x8(a, b); }
Lanes square16(Lanes a) { return wasm_i16x8_mul(a, a); }
Lanes whereTopBit(Lanes a, Lanes b) { return wasm_v128_and(wasm_i16x8_shr(a, 15), b); }
Lanes times65536(Lanes a) { return wasm_i32x4_shl(a, 16); }
int32_t horizontalSum(Lanes v) {
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 2, 3, 0, 1));
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 1, 0, 3, 2));
    return wasm_i32x4_extract_lane(v, 0);
}
#endif

#if defined(__SSE2__) || defined(__wasm_simd128__)
// 32-bit lanes wrap; the true sum fits 32 bits (the loader's bound), so the wrapped sum is exact.
int32_t outputSum(const Network& net, const int16_t* acc, const int16_t* w) {
    if (net.activation == NNUE_SCRELU && net.qa > 255) return outputSumPlain(net, acc, w);
    const Lanes zero = splat16(0), high = splat16(net.clampHigh), ones = splat16(1);
    Lanes sum = zero, carry = zero;
    for (int i = 0; i < net.hidden; i += LANES) {
        const Lanes v = clampLanes(loadLanes(acc + i), zero, high);
        const Lanes weights = loadLanes(w + i);
        if (net.activation == NNUE_CRELU) {
            sum = add32(sum, madd16(v, weights));
            continue;
        }
        // v*v < 65536 is exact in 16 bits unsigned; the multiply-add reads it signed, 65536 too
        // small where its top bit is set, which the carry adds back: 65536 times those weights.
        const Lanes square = square16(v);
        sum = add32(sum, madd16(square, weights));
        carry = add32(carry, madd16(whereTopBit(square, weights), ones));
    }
    return horizontalSum(add32(sum, times65536(carry)));
}
#elif defined(__ARM_NEON) && defined(__aarch64__)
int32_t outputSum(const Network& net, const int16_t* acc, const int16_t* w) {
    const int16x8_t zero = vdupq_n_s16(0), high = vdupq_n_s16(net.clampHigh);
    int32x4_t sum = vdupq_n_s32(0);
    for (int i = 0; i < net.hidden; i += 8) {
        const int16x8_t v = vminq_s16(vmaxq_s16(vld1q_s16(acc + i), zero), high);
        const int16x8_t weights = vld1q_s16(w + i);
        if (net.activation == NNUE_CRELU) {
            sum = vmlal_s16(sum, vget_low_s16(v), vget_low_s16(weights));
            sum = vmlal_high_s16(sum, v, weights);
            continue;
        }
        // (v*w) exact in 32 bits, then times v with 32-bit lanes that wrap: exact, as the true
        // sum fits (the loader's bound).
        const int32x4_t low = vmull_s16(vget_low_s16(v), vget_low_s16(weights));
        const int32x4_t top = vmull_high_s16(v, weights);
        sum = vmlaq_s32(sum, low, vmovl_s16(vget_low_s16(v)));
        sum = vmlaq_s32(sum, top, vmovl_high_s16(v));
    }
    return vaddvq_s32(sum);
}
#else
int32_t outputSum(const Network& net, const int16_t* acc, const int16_t* w) { return outputSumPlain(net, acc, w); }
#endif

}  // namespace

int64_t nnueOutput(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    const int16_t* w = net.w2.data() + static_cast<std::size_t>(bucket) * 2 * net.hidden;
    const int32_t sum = outputSum(net, us, w) + outputSum(net, them, w + net.hidden);
    const int64_t out = (net.activation == NNUE_SCRELU ? sum / net.qa : sum) + static_cast<int64_t>(net.b2[bucket]);
    return out * net.scale / (static_cast<int64_t>(net.qa) * net.qb);
}
