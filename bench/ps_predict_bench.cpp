// Parametric-stereo hybrid analysis per configuration against a plain 13-tap loop, and the SBR
// prediction coefficients (float, 32 bands over 38 slots; fixed point, one band) against plain
// scalar loops on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/paired_timing.h"
#include "qmf/ps_hybrid_prototypes.h"
#include "zelac.h"

namespace {

// Times the parametric-stereo hybrid filter and the SBR predictor kernels against scalar
// references, both sides reading the same random input. Each benchmark builds its data first and
// then passes two lambdas to TimeAgainstPeer, which runs 64 calls of the kernel and 64 of the
// reference per iteration, so that reading the clock weighs little. The predictor references share
// one scheme: sum covariances over the slots, solve for the coefficient of the older sample,
// derive the other from it, and zero both if either is too large. The fixed-point pair does this
// for a single band with integer sums.
constexpr int kBatch = 64;

// y_q(n) = sum_m g_q(m) x(n - m) with the 13 complex taps of each band precomputed.
struct PlainHybrid {
    // Must stay declared before the tap vectors: members are initialised in declaration order, and
    // the vector sizes are computed from it.
    int bands;
    std::vector<float> tapRe, tapIm;  // [q][m]
    explicit PlainHybrid(int config)
        : bands(zel::kPsHybridBands[config]), tapRe(bands * 13), tapIm(bands * 13) {
        for (int q = 0; q < bands; ++q) {
            for (int m = 0; m <= 12; ++m) {
                // Only seven values of the symmetric 13-tap prototype are read; the second half
                // mirrors the first, so m = 8 takes entry 4.
                const double g = zel::PsHybridPrototypes[config][m <= 6 ? m : 12 - m];
                // The phase is measured from the centre tap m = 6, where it is zero. Configuration
                // 0 has phases that are multiples of pi, so its taps are real: band 0 keeps the
                // prototype and band 1 flips the sign of every other tap. The other configurations
                // centre band q at (q + 0.5) / bands of the sampling rate.
                const double a = config == 0 ? 3.141592653589793 * q * (m - 6)
                                             : 2 * 3.141592653589793 * (q + 0.5) * (m - 6) / bands;
                tapRe[q * 13 + m] = float(g * std::cos(a));
                // Set to exactly zero for configuration 0, since sin of a rounded multiple of pi
                // would leave tiny residues.
                tapIm[q * 13 + m] = config == 0 ? 0.0f : float(g * std::sin(a));
            }
        }
    }
    void Run(const zelComplex32f* src, zelComplex32f* dst) const {
        for (int n = 0; n < 32; ++n) {
            for (int q = 0; q < bands; ++q) {
                float re = 0, im = 0;
                for (int m = 0; m <= 12; ++m) {
                    const float gr = tapRe[q * 13 + m], gi = tapIm[q * 13 + m];
                    // The index runs from src[0] (n = 0, m = 12) to src[43] (n = 31, m = 0), so
                    // the caller must supply 44 samples: 12 of history and 32 new ones.
                    const float xr = src[12 + n - m].re, xi = src[12 + n - m].im;
                    re += gr * xr - gi * xi;
                    im += gr * xi + gi * xr;
                }
                // Output rows are 12 apart whatever the band count, so 32 slots need 384 elements
                // and bands beyond the count are left untouched.
                dst[12 * n + q] = {re, im};
            }
        }
    }
};

void PsHybridVsPlain(benchmark::State& state) {
    const int config = static_cast<int>(state.range(0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<zelComplex32f> x(44), y(384), z(384);
    for (auto& v : x) v = {u(rng), u(rng)};
    // The taps are computed here, outside the timed lambdas, so the reference is charged for
    // filtering only.
    const PlainHybrid plain(config);
    zelbench::TimeAgainstPeer(
        state, kBatch, [&] { zelsAnalysisFilter_PS_32fc_D2(x.data(), y.data(), config); },
        [&] { plain.Run(x.data(), z.data()); });
    benchmark::DoNotOptimize(y.data());
    benchmark::DoNotOptimize(z.data());
}

// Band by band, one complex sample at a time, in plain float arithmetic.
void PlainPredictComplex(const zelComplex32f* const* rows, zelComplex32f* a0, zelComplex32f* a1,
                         int bands, int len) {
    for (int k = 0; k < bands; ++k) {
        float p01r = 0, p01i = 0, p02r = 0, p02i = 0, p12r = 0, p12i = 0, p11 = 0, p22 = 0;
        for (int n = 0; n < len; ++n) {
            // Three consecutive slots of one band, oldest first. Reading n + 2 means that rows
            // must hold len + 2 pointers.
            const zelComplex32f x0 = rows[n][k], x1 = rows[n + 1][k], x2 = rows[n + 2][k];
            // Each pair of sums is the product of the later sample with the conjugate of the
            // earlier one: p01 pairs x2 with x1, p02 pairs x2 with x0, and p12 pairs x1 with x0.
            // p11 and p22 are the energies of x1 and x0.
            p01r += x2.re * x1.re + x2.im * x1.im;
            p01i += x2.im * x1.re - x2.re * x1.im;
            p02r += x2.re * x0.re + x2.im * x0.im;
            p02i += x2.im * x0.re - x2.re * x0.im;
            p12r += x1.re * x0.re + x1.im * x0.im;
            p12i += x1.im * x0.re - x1.re * x0.im;
            p11 += x1.re * x1.re + x1.im * x1.im;
            p22 += x0.re * x0.re + x0.im * x0.im;
        }
        // Determinant of the two normal equations. The factor just below 1 keeps it above zero
        // when x1 and x0 are fully correlated: with p11, p22 and the squared magnitude of p12 all
        // 1, d is about 9.5e-7 instead of 0.
        const float d = p22 * p11 - 0.99999905f * (p12r * p12r + p12i * p12i);
        float b1r = 0, b1i = 0, b0r = 0, b0i = 0;
        // A silent band gives d = 0 and p11 = 0; both coefficients then keep their zero start
        // values and nothing is divided by zero.
        if (d != 0) {
            b1r = (p01r * p12r - p01i * p12i - p02r * p11) / d;
            b1i = (p01r * p12i + p01i * p12r - p02i * p11) / d;
        }
        if (p11 > 0) {
            // Uses b1, so it has to come after the block above. Together the two minimise the
            // energy of x2 + b0 * x1 + b1 * x0.
            b0r = -(p01r + b1r * p12r + b1i * p12i) / p11;
            b0i = -(p01i + b1i * p12r - b1r * p12i) / p11;
        }
        // A magnitude of 4 or more in either coefficient drops both: b1 = 3 + 3i has a squared
        // magnitude of 18, so a0 becomes zero as well.
        const bool bad = b0r * b0r + b0i * b0i >= 16 || b1r * b1r + b1i * b1i >= 16;
        a0[k] = bad ? zelComplex32f{0, 0} : zelComplex32f{b0r, b0i};
        a1[k] = bad ? zelComplex32f{0, 0} : zelComplex32f{b1r, b1i};
    }
}

// Real-valued form of the same solution. For one slot with samples 1, 2, 4 the sums are p01 = 8,
// p02 = 4, p12 = 2, p11 = 4 and p22 = 1. The numerator of b1 is 8 * 2 - 4 * 4 = 0, so b1 = 0 and
// b0 = -8 / 4 = -2, which predicts 4 as twice 2.
void PlainPredictReal(const float* const* rows, float* a0, float* a1, int bands, int len) {
    for (int k = 0; k < bands; ++k) {
        float p01 = 0, p02 = 0, p12 = 0, p11 = 0, p22 = 0;
        for (int n = 0; n < len; ++n) {
            const float x0 = rows[n][k], x1 = rows[n + 1][k], x2 = rows[n + 2][k];
            p01 += x2 * x1;
            p02 += x2 * x0;
            p12 += x1 * x0;
            p11 += x1 * x1;
            p22 += x0 * x0;
        }
        const float d = p22 * p11 - 0.99999905f * p12 * p12;
        const float b1 = d != 0 ? (p01 * p12 - p02 * p11) / d : 0.0f;
        const float b0 = p11 > 0 ? -(p01 + b1 * p12) / p11 : 0.0f;
        const bool bad = b0 * b0 >= 16 || b1 * b1 >= 16;
        a0[k] = bad ? 0 : b0;
        a1[k] = bad ? 0 : b1;
    }
}

struct FloatRows {
    static constexpr int kBands = 32, kLen = 38;
    // Two rows more than kLen, because the last slot still reads two rows ahead.
    std::vector<zelComplex32f> packed = std::vector<zelComplex32f>(kBands * (kLen + 2));
    std::vector<float> re = std::vector<float>(kBands * (kLen + 2));
    std::vector<float> im = std::vector<float>(kBands * (kLen + 2));
    // These tables point into the vectors above, so those must not be resized after construction,
    // and a copied object would still point at the buffers of its source.
    std::vector<const zelComplex32f*> packedRows;
    std::vector<const float*> reRows, imRows;
    FloatRows() {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1, 1);
        for (size_t i = 0; i < packed.size(); ++i) {
            // The packed and planar layouts receive identical samples, so the layouts can be
            // compared with each other as well as with the reference.
            packed[i] = {u(rng), u(rng)};
            re[i] = packed[i].re;
            im[i] = packed[i].im;
        }
        for (int j = 0; j < kLen + 2; ++j) {
            packedRows.push_back(packed.data() + j * kBands);
            reRows.push_back(re.data() + j * kBands);
            imRows.push_back(im.data() + j * kBands);
        }
    }
};

void PredictCoefInterleavedVsPlain(benchmark::State& state) {
    FloatRows r;
    std::vector<zelComplex32f> a0(32), a1(32), b0(32), b1(32);
    zelbench::TimeAgainstPeer(
        state, kBatch,
        [&] { zelsPredictCoef_SBR_C_32fc_D2L(r.packedRows.data(), a0.data(), a1.data(), 32, 38); },
        [&] { PlainPredictComplex(r.packedRows.data(), b0.data(), b1.data(), 32, 38); });
    benchmark::DoNotOptimize(a0.data());
    benchmark::DoNotOptimize(b0.data());
}

void PredictCoefPlanarVsPlain(benchmark::State& state) {
    FloatRows r;
    // One buffer cut into four runs of 32 floats, one for each output pointer of the planar call.
    std::vector<float> a(128);
    std::vector<zelComplex32f> b0(32), b1(32);
    zelbench::TimeAgainstPeer(
        state, kBatch,
        [&] {
            zelsPredictCoef_SBR_C_32f_D2L(r.reRows.data(), r.imRows.data(), a.data(), a.data() + 32,
                                          a.data() + 64, a.data() + 96, 32, 38);
        },
        [&] { PlainPredictComplex(r.packedRows.data(), b0.data(), b1.data(), 32, 38); });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b0.data());
}

void PredictCoefRealVsPlain(benchmark::State& state) {
    FloatRows r;
    std::vector<float> a(64), b(64);
    zelbench::TimeAgainstPeer(
        state, kBatch,
        [&] { zelsPredictCoef_SBR_R_32f_D2L(r.reRows.data(), a.data(), a.data() + 32, 32, 38); },
        [&] { PlainPredictReal(r.reRows.data(), b.data(), b.data() + 32, 32, 38); });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
}

// One band: exact 64-bit covariances of the raw samples, quotients in double, Q29 results.
void PlainOneBandHq(const zelComplex32s* const* rows, int k, int len, zelComplex32s* a0,
                    zelComplex32s* a1) {
    int64_t s[10] = {};
    for (int n = 0; n < len; ++n) {
        // Dropping two bits scales all samples alike, which cancels in the quotients apart from
        // the lost bits. It also leaves headroom: the benchmark's samples lie within 2^27, so
        // after the shift a sum of two products is at most 2^51 and 38 slots stay below 2^57.
        const int64_t x0r = rows[n][k].re >> 2, x0i = rows[n][k].im >> 2;
        const int64_t x1r = rows[n + 1][k].re >> 2, x1i = rows[n + 1][k].im >> 2;
        const int64_t x2r = rows[n + 2][k].re >> 2, x2i = rows[n + 2][k].im >> 2;
        s[0] += x2r * x1r + x2i * x1i, s[1] += x2i * x1r - x2r * x1i;
        s[2] += x2r * x0r + x2i * x0i, s[3] += x2i * x0r - x2r * x0i;
        s[4] += x1r * x1r + x1i * x1i;
        s[6] += x1r * x0r + x1i * x0i, s[7] += x1i * x0r - x1r * x0i;
        s[8] += x0r * x0r + x0i * x0i;
    }
    const double p01r = double(s[0]), p01i = double(s[1]), p02r = double(s[2]), p02i = double(s[3]);
    const double p12r = double(s[6]), p12i = double(s[7]), p11 = double(s[4]), p22 = double(s[8]);
    // No damping factor here, so a fully correlated band can give zero or, through rounding, a
    // negative value; the test d > 0 below then leaves b1 at zero.
    const double d = p22 * p11 - (p12r * p12r + p12i * p12i);
    double b1r = 0, b1i = 0, b0r = 0, b0i = 0;
    if (d > 0) {
        b1r = (p01r * p12r - p01i * p12i - p02r * p11) / d;
        b1i = (p01r * p12i + p01i * p12r - p02i * p11) / d;
    }
    if (p11 > 0) {
        b0r = -(p01r + b1r * p12r + b1i * p12i) / p11;
        b0i = -(p01i + b1i * p12r - b1r * p12i) / p11;
    }
    const bool bad = b0r * b0r + b0i * b0i >= 16 || b1r * b1r + b1i * b1i >= 16;
    // Q29 maps 1.0 to 536870912. The limit tested above keeps each part below 4 in magnitude, and
    // 4 * 2^29 = 2^31 is the first value that would overflow int32_t. It also has to be computed
    // before this lambda runs.
    auto q29 = [&](double v) { return bad ? 0 : int32_t(v * 536870912.0); };
    *a0 = {q29(b0r), q29(b0i)};
    *a1 = {q29(b1r), q29(b1i)};
}

void PlainOneBandLp(const int32_t* const* rows, int k, int len, int32_t* a0, int32_t* a1,
                    int32_t* refl) {
    int64_t p01 = 0, p02 = 0, p12 = 0, p11 = 0, p22 = 0;
    for (int n = 0; n < len; ++n) {
        const int64_t x0 = rows[n][k] >> 2, x1 = rows[n + 1][k] >> 2, x2 = rows[n + 2][k] >> 2;
        p01 += x2 * x1, p02 += x2 * x0, p12 += x1 * x0, p11 += x1 * x1, p22 += x0 * x0;
    }
    const double d = double(p22) * double(p11) - 0.99999905 * double(p12) * double(p12);
    const double b1 = d > 0 ? (double(p01) * double(p12) - double(p02) * double(p11)) / d : 0;
    const double b0 = p11 > 0 ? -(double(p01) + b1 * double(p12)) / double(p11) : 0;
    // First-order coefficient taken from p01 and p11 alone, clamped to [-1, 1]. It does not depend
    // on b1 or on the check below, so it is still written when a0 and a1 are zeroed.
    const double r = p11 > 0 ? std::max(-1.0, std::min(1.0, -double(p01) / double(p11))) : 0;
    const bool bad = b0 * b0 >= 16 || b1 * b1 >= 16;
    *a0 = bad ? 0 : int32_t(b0 * 536870912.0);
    *a1 = bad ? 0 : int32_t(b1 * 536870912.0);
    *refl = int32_t(r * 536870912.0);
}

struct FixedRows {
    std::vector<zelComplex32s> hq = std::vector<zelComplex32s>(40 * 8);
    std::vector<int32_t> lp = std::vector<int32_t>(40 * 8);
    std::vector<const zelComplex32s*> hqRows;
    std::vector<const int32_t*> lpRows;
    FixedRows() {
        std::mt19937 rng(9);
        for (int i = 0; i < 40 * 8; ++i) {
            // rng() >> 4 leaves 28 bits, and subtracting 2^27 centres them on zero.
            hq[i] = {int32_t(rng() >> 4) - (1 << 27), int32_t(rng() >> 4) - (1 << 27)};
            // The real-valued input reuses the real parts of the complex one.
            lp[i] = hq[i].re;
        }
        // 40 rows of 8 bands: the 38 slots that are timed plus the two read ahead.
        for (int j = 0; j < 40; ++j) {
            hqRows.push_back(hq.data() + 8 * j);
            lpRows.push_back(lp.data() + 8 * j);
        }
    }
};

void PredictOneCoefHqVsPlain(benchmark::State& state) {
    FixedRows r;
    zelComplex32s a0{}, a1{}, b0{}, b1{};
    // Band 5 of 8 is solved, so successive reads are a full row apart rather than adjacent.
    zelbench::TimeAgainstPeer(
        state, kBatch, [&] { zelsPredictOneCoef_SBRHQ_32sc_D2L(r.hqRows.data(), &a0, &a1, 5, 38); },
        [&] { PlainOneBandHq(r.hqRows.data(), 5, 38, &b0, &b1); });
    benchmark::DoNotOptimize(a0);
    benchmark::DoNotOptimize(b0);
}

void PredictOneCoefLpVsPlain(benchmark::State& state) {
    FixedRows r;
    int32_t a0 = 0, a1 = 0, rf = 0, b0 = 0, b1 = 0, rg = 0;
    zelbench::TimeAgainstPeer(
        state, kBatch,
        [&] { zelsPredictOneCoef_SBRLP_32s_D2L(r.lpRows.data(), &a0, &a1, &rf, 5, 38, 1); },
        [&] { PlainOneBandLp(r.lpRows.data(), 5, 38, &b0, &b1, &rg); });
    benchmark::DoNotOptimize(a0);
    benchmark::DoNotOptimize(b0);
}

// Runs configurations 0 to 4. Manual time is needed in all of these because TimeAgainstPeer
// reports the kernel's batch itself; the default timer would cover the reference too.
BENCHMARK(PsHybridVsPlain)->DenseRange(0, 4)->UseManualTime();
BENCHMARK(PredictCoefInterleavedVsPlain)->UseManualTime();
BENCHMARK(PredictCoefPlanarVsPlain)->UseManualTime();
BENCHMARK(PredictCoefRealVsPlain)->UseManualTime();
BENCHMARK(PredictOneCoefHqVsPlain)->UseManualTime();
BENCHMARK(PredictOneCoefLpVsPlain)->UseManualTime();

}  // namespace
