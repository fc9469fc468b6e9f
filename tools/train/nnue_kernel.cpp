// The trainer's first layer, activation and output layer in one pass each way, built by
// torch.utils.cpp_extension the first time the trainer runs (nnue_kernel.py loads it).
//
// forward: for each position and each side, acc = b1 + the sum of the W1 rows of its features,
// a = clamp(acc, 0, 1), y = b2 + W2 . [f(a_us), f(a_them)] with f(a) = a^2 (SCReLU) or a (CReLU),
// W2 and b2 those of the position's output bucket. It keeps a and the buckets for the backward pass.
// backward: the gradients of W1, b1, W2 and b2 from that of y, with no sort of the indices: each
// thread adds up its share of the positions in order, then the shares are added in thread order,
// so a given number of threads gives the same gradients bit for bit.
//
// Each call is one parallel region of its own threads (the count given): on a loaded machine every
// region costs a wake-up of the workers, so the trainer runs its other, small operations on one.
#include <ATen/ATen.h>
#include <omp.h>
#include <torch/library.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kSlots = 32;
// Columns go in chunks of this many floats (one or two vector registers), so that the inner loops
// have a fixed length the compiler unrolls.
constexpr int64_t kLanes = 16;
constexpr int64_t kMaxHidden = 2048;

int64_t bucket_of(const int16_t* us, int64_t pad, int64_t buckets) {
    int64_t pieces = 0;
    for (int64_t k = 0; k < kSlots; ++k) pieces += us[k] != pad;
    return std::clamp<int64_t>((pieces - 2) * buckets / 31, 0, buckets - 1);
}

void check_shapes(const at::Tensor& w1, const at::Tensor& b1, const at::Tensor& w2, const at::Tensor& us,
                  const at::Tensor& them) {
    TORCH_CHECK(w1.dim() == 2 && w1.scalar_type() == at::kFloat && w1.is_contiguous(), "W1: contiguous float [R][H]");
    const int64_t hidden = w1.size(1);
    TORCH_CHECK(hidden % kLanes == 0 && hidden <= kMaxHidden, "H must be a multiple of 16, at most 2048");
    TORCH_CHECK(b1.numel() == hidden && b1.scalar_type() == at::kFloat && b1.is_contiguous(), "b1: float [H]");
    TORCH_CHECK(w2.dim() == 2 && w2.size(1) == 2 * hidden && w2.scalar_type() == at::kFloat && w2.is_contiguous(),
                "W2: contiguous float [B][2H]");
    for (const auto* side : {&us, &them})
        TORCH_CHECK(side->dim() == 2 && side->size(1) == kSlots && side->scalar_type() == at::kShort &&
                        side->is_contiguous() && side->size(0) == us.size(0),
                    "features: contiguous int16 [M][32]");
}

const int64_t* positions_of(const at::Tensor& positions) {
    TORCH_CHECK(positions.dim() == 1 && positions.scalar_type() == at::kLong && positions.is_contiguous(),
                "positions: contiguous int64 [N]");
    return positions.data_ptr<int64_t>();
}

// What is wrong with a position's row of features, checked by the thread that reads it before it
// follows any index (the trainer's rows lie all over the arrays: checked apart, every row would be
// fetched from memory twice). Bad inputs are refused once the threads are done.
enum Fault : int { kNone = 0, kPosition = 1, kFeature = 2 };

int fault_of(int64_t position, int64_t records, const int16_t* us, const int16_t* them, int64_t rows) {
    if (position < 0 || position >= records) return kPosition;
    bool bad = false;
    for (int64_t k = 0; k < kSlots; ++k) {
        bad |= us[position * kSlots + k] < 0 || us[position * kSlots + k] >= rows;
        bad |= them[position * kSlots + k] < 0 || them[position * kSlots + k] >= rows;
    }
    return bad ? kFeature : kNone;
}

void refuse(int fault) {
    TORCH_CHECK(!(fault & kPosition), "position outside the feature arrays");
    TORCH_CHECK(!(fault & kFeature), "feature index outside W1");
}

int threads_of(int64_t threads) { return static_cast<int>(std::clamp<int64_t>(threads, 1, 256)); }

}  // namespace

// The features of position i are rows positions[i] of us and them [M][32]: the trainer passes all
// its positions' features and each chunk's rows, which the threads read where they lie. Returns
// y [N], a [N][2H] (the clamped accumulators, the side to move's half first) and each position's
// output bucket [N].
std::vector<at::Tensor> forward(const at::Tensor& w1, const at::Tensor& b1, const at::Tensor& w2, const at::Tensor& b2,
                                const at::Tensor& us, const at::Tensor& them, const at::Tensor& positions, bool screlu,
                                int64_t threads) {
    check_shapes(w1, b1, w2, us, them);
    const int64_t n = positions.numel(), hidden = w1.size(1), rows = w1.size(0), buckets = w2.size(0);
    const int64_t pad = rows - 1, records = us.size(0);
    TORCH_CHECK(b2.numel() == buckets && b2.scalar_type() == at::kFloat && b2.is_contiguous(), "b2: float [B]");
    const int64_t* __restrict pp = positions_of(positions);
    auto y = at::empty({n}, w1.options());
    auto act = at::empty({n, 2 * hidden}, w1.options());
    auto bucket = at::empty({n}, us.options());
    const float* __restrict w1p = w1.data_ptr<float>();
    const float* __restrict b1p = b1.data_ptr<float>();
    const float* __restrict w2p = w2.data_ptr<float>();
    const float* __restrict b2p = b2.data_ptr<float>();
    const int16_t* __restrict usp = us.data_ptr<int16_t>();
    const int16_t* __restrict themp = them.data_ptr<int16_t>();
    float* __restrict yp = y.data_ptr<float>();
    float* __restrict ap = act.data_ptr<float>();
    int16_t* __restrict bp = bucket.data_ptr<int16_t>();
    int fault = kNone;
#pragma omp parallel for num_threads(threads_of(threads)) schedule(static) reduction(| : fault)
    for (int64_t i = 0; i < n; ++i) {
        alignas(64) float acc[kMaxHidden];
        const int f = fault_of(pp[i], records, usp, themp, rows);
        if (f != kNone) {
            fault |= f;
            continue;
        }
        const int64_t b = bucket_of(usp + pp[i] * kSlots, pad, buckets);
        bp[i] = static_cast<int16_t>(b);
        // Lane-wise partial sums of the output, added up in a fixed order at the end.
        float part[kLanes] = {};
        for (int side = 0; side < 2; ++side) {
            const int16_t* features = (side == 0 ? usp : themp) + pp[i] * kSlots;
            std::copy(b1p, b1p + hidden, acc);
            for (int64_t k = 0; k < kSlots; ++k) {
                if (features[k] == pad) continue;
                const float* __restrict row = w1p + features[k] * hidden;
                for (int64_t c = 0; c < hidden; c += kLanes)
                    for (int64_t l = 0; l < kLanes; ++l) acc[c + l] += row[c + l];
            }
            const float* __restrict weights = w2p + b * 2 * hidden + side * hidden;
            float* __restrict a = ap + i * 2 * hidden + side * hidden;
            for (int64_t c = 0; c < hidden; c += kLanes) {
                for (int64_t l = 0; l < kLanes; ++l) {
                    const float v = std::min(std::max(acc[c + l], 0.0f), 1.0f);
                    a[c + l] = v;
                    part[l] += (screlu ? v * v : v) * weights[c + l];
                }
            }
        }
        float sum = b2p[b];
        for (float p : part) sum += p;
        yp[i] = sum;
    }
    refuse(fault);
    return {y, act, bucket};
}

// The gradients of W1 [R][H], b1 [H], W2 [B][2H] and b2 [B] from gy [N] (the padding row, W1's
// last, gets none).
std::vector<at::Tensor> backward(const at::Tensor& gy, const at::Tensor& act, const at::Tensor& bucket,
                                 const at::Tensor& w1, const at::Tensor& b1, const at::Tensor& w2, const at::Tensor& us,
                                 const at::Tensor& them, const at::Tensor& positions, bool screlu, int64_t threads) {
    check_shapes(w1, b1, w2, us, them);
    const int64_t n = positions.numel(), hidden = w1.size(1), rows = w1.size(0), buckets = w2.size(0);
    const int64_t pad = rows - 1, records = us.size(0);
    const int64_t* __restrict pp = positions_of(positions);
    TORCH_CHECK(gy.numel() == n && gy.scalar_type() == at::kFloat && gy.is_contiguous(), "gy: float [N]");
    TORCH_CHECK(act.dim() == 2 && act.size(0) == n && act.size(1) == 2 * hidden && act.is_contiguous() &&
                    act.scalar_type() == at::kFloat,
                "a: float [N][2H]");
    TORCH_CHECK(bucket.numel() == n && bucket.scalar_type() == at::kShort && bucket.is_contiguous(),
                "buckets: int16 [N]");
    const int16_t* __restrict bp = bucket.data_ptr<int16_t>();
    for (int64_t i = 0; i < n; ++i) TORCH_CHECK(bp[i] >= 0 && bp[i] < buckets, "bucket outside W2");
    auto gw1 = at::empty_like(w1);
    auto gb1 = at::empty_like(b1);
    auto gw2 = at::empty_like(w2);
    auto gb2 = at::zeros({buckets}, w1.options());
    const float* __restrict gyp = gy.data_ptr<float>();
    const float* __restrict ap = act.data_ptr<float>();
    const float* __restrict w2p = w2.data_ptr<float>();
    const int16_t* __restrict usp = us.data_ptr<int16_t>();
    const int16_t* __restrict themp = them.data_ptr<int16_t>();
    float* __restrict gw1p = gw1.data_ptr<float>();
    float* __restrict gb1p = gb1.data_ptr<float>();
    float* __restrict gw2p = gw2.data_ptr<float>();
    float* __restrict gb2p = gb2.data_ptr<float>();
    for (int64_t i = 0; i < n; ++i) gb2p[bp[i]] += gyp[i];
    const int team = threads_of(std::min<int64_t>(threads, std::max<int64_t>(n / 256, 1)));
    // Each thread sums the gradients of its share of the positions into a W1 of its own (in its
    // cache, whole rows at a time); the shares are then added up row by row in thread order.
    auto partial = at::empty({team, rows, hidden}, w1.options());
    auto partial_small = at::zeros({team, hidden + buckets * 2 * hidden}, w1.options().dtype(at::kDouble));
    float* __restrict pw1 = partial.data_ptr<float>();
    double* __restrict psmall = partial_small.data_ptr<double>();
    int fault = kNone;
#pragma omp parallel num_threads(team) reduction(| : fault)
    {
        const int64_t t = omp_get_thread_num(), count = omp_get_num_threads();
        const int64_t i0 = n * t / count, i1 = n * (t + 1) / count;
        float* __restrict own = pw1 + t * rows * hidden;
        std::fill(own, own + rows * hidden, 0.0f);
        // b1's and W2's gradients summed in double: thousands of positions add to each.
        double* __restrict b1_sum = psmall + t * (hidden + buckets * 2 * hidden);
        double* __restrict w2_sum = b1_sum + hidden;
        alignas(64) float grad[2 * kMaxHidden];
        for (int64_t i = i0; i < i1; ++i) {
            const int f = fault_of(pp[i], records, usp, themp, rows);
            if (f != kNone) {
                fault |= f;
                continue;
            }
            const float g = gyp[i];
            const int64_t b = bp[i];
            for (int side = 0; side < 2; ++side) {
                const float* __restrict a = ap + i * 2 * hidden + side * hidden;
                const float* __restrict weights = w2p + b * 2 * hidden + side * hidden;
                double* __restrict w2s = w2_sum + (b * 2 + side) * hidden;
                float* __restrict d = grad + side * hidden;
                for (int64_t j = 0; j < hidden; ++j) {
                    const float v = a[j];
                    // d f(clamp(acc)) / d acc: 2a (SCReLU) or 1 (CReLU) inside the clamp's range, else 0.
                    const float slope = v > 0.0f && v < 1.0f ? (screlu ? 2.0f * v : 1.0f) : 0.0f;
                    d[j] = g * weights[j] * slope;
                    w2s[j] += static_cast<double>(g) * (screlu ? v * v : v);
                }
            }
            for (int64_t j = 0; j < hidden; ++j) b1_sum[j] += static_cast<double>(grad[j]) + grad[hidden + j];
            for (int side = 0; side < 2; ++side) {
                const int16_t* features = (side == 0 ? usp : themp) + pp[i] * kSlots;
                const float* __restrict d = grad + side * hidden;
                for (int64_t k = 0; k < kSlots; ++k) {
                    if (features[k] == pad) continue;
                    float* __restrict row = own + features[k] * hidden;
                    for (int64_t c = 0; c < hidden; c += kLanes)
                        for (int64_t l = 0; l < kLanes; ++l) row[c + l] += d[c + l];
                }
            }
        }
#pragma omp barrier
        const int64_t r0 = rows * t / count, r1 = rows * (t + 1) / count;
        for (int64_t r = r0; r < r1; ++r) {
            float* __restrict out = gw1p + r * hidden;
            std::copy(pw1 + r * hidden, pw1 + (r + 1) * hidden, out);
            for (int64_t u = 1; u < count; ++u) {
                const float* __restrict add = pw1 + (u * rows + r) * hidden;
                for (int64_t j = 0; j < hidden; ++j) out[j] += add[j];
            }
        }
        const int64_t small = hidden + buckets * 2 * hidden;
        const int64_t s0 = small * t / count, s1 = small * (t + 1) / count;
        for (int64_t j = s0; j < s1; ++j) {
            double sum = 0.0;
            for (int64_t u = 0; u < count; ++u) sum += psmall[u * small + j];
            if (j < hidden)
                gb1p[j] = static_cast<float>(sum);
            else
                gw2p[j - hidden] = static_cast<float>(sum);
        }
    }
    refuse(fault);
    return {gw1, gb1, gw2, gb2};
}

// torch.ops.velloric_nnue.forward and .backward: a plain shared library, no Python headers.
TORCH_LIBRARY(velloric_nnue, m) {
    m.def("forward", &forward);
    m.def("backward", &backward);
}
