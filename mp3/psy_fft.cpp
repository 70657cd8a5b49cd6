// The psychoacoustic model's fixed-point FFTs (Sorensen's split-radix decimation in frequency)
// and their tables, built at load time.
#include "mp3/psy_fft.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "transform/fixed_arith.h"

namespace zel {
namespace {

// Computes complex FFTs of 512 and 128 points in place on 32-bit integers, and from them the
// spectra of 1024 and 256 real samples. RealFft packs even samples into the real array and odd
// ones into the imaginary array, SplitRadix runs the stages from the longest down to length 2,
// BitReverse puts the bins in natural order, and a last pass separates the two interleaved halves.
// Tables and windows are filled by dynamic initialisation, so initialisers of globals elsewhere
// must not rely on them.
constexpr double kPi = 3.141592653589793;

inline int32_t RoundQ14(double v) {
    return static_cast<int32_t>(std::lround(16384 * v));
}

template <int N>
std::array<int16_t, N> BuildHann() {
    std::array<int16_t, N> w{};
    for (int n = 0; n < N; ++n) {
        // The clamp matters at the peak of the 1024-point window: for n = 511 and 512 the value is
        // about 32767.92, which rounds to 32768 and does not fit int16_t.
        const long v = std::lround(32768 * 0.5 * (1 - std::cos(2 * kPi * (n + 0.5) / N)));
        w[n] = static_cast<int16_t>(std::min(32767L, v));
    }
    return w;
}

PsyFftTables BuildTables(int n) {
    // Zeroed first, because n = 128 fills just entries 1..15 of the twiddles and 1..63 of the
    // split tables.
    PsyFftTables t{};
    for (int k = 1; k < n / 8; ++k) {
        t.cos1[k] = RoundQ14(std::cos(2 * kPi * k / n));
        t.sin1[k] = RoundQ14(std::sin(2 * kPi * k / n));
        t.cos3[k] = RoundQ14(std::cos(6 * kPi * k / n));
        t.sin3[k] = RoundQ14(std::sin(6 * kPi * k / n));
    }
    for (int k = 1; k < n / 2; ++k) {
        t.splitSin[k] = RoundQ14(std::sin(kPi * k / n));
        t.splitCos[k] = RoundQ14(std::cos(kPi * k / n));
    }
    return t;
}

// (a x + b y + 8192) >> 14 over 64-bit products, kept to 32 bits.
inline int32_t Q14(int64_t a, int64_t x, int64_t b, int64_t y) {
    // Adding half of 2^14 before the flooring shift rounds to nearest, ties upward: a = 11585, x =
    // 3 gives 34755 + 8192 = 42947, and 42947 >> 14 = 2.
    return Wrap32(FloorShift64(a * x + b * y + 8192, 14));
}
inline int32_t Q14(int64_t a, int64_t x) {
    return Q14(a, x, 0, 0);
}

// The L-shaped butterfly at offset j of a group: points a, a + q, a + 2q, a + 3q (q = n/4).
// kind 0: j = 0; kind 1: j = n/8; kind 2: twiddles (cA, sA) of 2 pi j/n, (cB, sB) of 6 pi j/n.
inline void Butterfly(int32_t* x, int32_t* y, int a, int q, int kind, int32_t cA, int32_t sA,
                      int32_t cB, int32_t sB) {
    const int b = a + q, c = a + 2 * q, e = a + 3 * q;
    // The differences must be taken before the sums below overwrite points a and b.
    const int32_t r1 = WrapSub32(x[a], x[c]), r2 = WrapSub32(x[b], x[e]);
    const int32_t s1 = WrapSub32(y[a], y[c]), s2 = WrapSub32(y[b], y[e]);
    x[a] = WrapAdd32(x[a], x[c]);
    x[b] = WrapAdd32(x[b], x[e]);
    y[a] = WrapAdd32(y[a], y[c]);
    y[b] = WrapAdd32(y[b], y[e]);
    const int64_t p = int64_t{r1} + s2, m = int64_t{r2} - s1;  // r1 + s2, r2 - s1
    const int64_t u = int64_t{r1} - s2, v = int64_t{r2} + s1;  // r1 - s2, r2 + s1
    if (kind == 0) {
        x[c] = Wrap32(p);
        y[c] = Wrap32(-m);
        x[e] = Wrap32(u);
        y[e] = Wrap32(v);
    } else if (kind == 1) {
        // At this offset cosine and sine have one magnitude, 16384 cos(pi/4) rounded. Each product
        // is rounded before the sum, whereas the general case rounds the sum once, so merging the
        // two cases could change low bits.
        constexpr int64_t kC = 11585;
        const int32_t rp = Q14(kC, Wrap32(p)), rm = Q14(kC, Wrap32(-m));
        const int32_t ru = Q14(kC, Wrap32(-u)), rv = Q14(kC, Wrap32(v));
        x[c] = WrapAdd32(rp, rm);
        y[c] = WrapSub32(rm, rp);
        x[e] = WrapAdd32(ru, rv);
        y[e] = WrapSub32(ru, rv);
    } else {
        const int32_t p32 = Wrap32(p), m32 = Wrap32(m), u32 = Wrap32(u), v32 = Wrap32(v);
        x[c] = Q14(cA, p32, -int64_t{sA}, m32);
        y[c] = Q14(-int64_t{sA}, p32, -int64_t{cA}, m32);
        x[e] = Q14(cB, u32, sB, v32);
        y[e] = Q14(cB, v32, -int64_t{sB}, u32);
    }
}

// One stage of length n: groups at Sorensen's index recursion, offsets j = 0 .. n/4 - 1.
template <int N>
void Stage(int32_t* x, int32_t* y, int n, int step, const PsyFftTables& t) {
    const int q = n / 4;
    // With N = 512 and n = 128 the first pass gives groups at 0 and 256; then s = 2 * 256 - 128 =
    // 384 with d = 1024 adds the group at 384. s must be updated before d.
    for (int s = 0, d = 2 * n; s < N; s = 2 * d - n, d *= 4)
        for (int i0 = s; i0 < N; i0 += d) {
            Butterfly(x, y, i0, q, 0, 0, 0, 0, 0);
            // For n = 4 the offset n/8 is 0, which has just been done.
            if (n < 8) continue;
            Butterfly(x, y, i0 + n / 8, q, 1, 0, 0, 0, 0);
            for (int j = 1; j < n / 8; ++j) {
                // step is N/n, so entry k of the tables for N holds the angle 2 pi j/n.
                const int k = j * step;
                Butterfly(x, y, i0 + j, q, 2, t.cos1[k], t.sin1[k], t.cos3[k], t.sin3[k]);
                // n/4 - j: cos and sin swap; for 6 pi: both negated and swapped.
                Butterfly(x, y, i0 + q - j, q, 2, t.sin1[k], t.cos1[k], -t.sin3[k], -t.cos3[k]);
            }
        }
}

template <int N>
void SplitRadix(int32_t* x, int32_t* y, const PsyFftTables& t) {
    for (int n = N, step = 1; n >= 4; n /= 2, step *= 2) Stage<N>(x, y, n, step, t);
    // The same recursion for length 2: groups start at 0, 4, 8, ..., then at 6, 22, ..., then at
    // 30, 94, and so on.
    for (int s = 0, d = 4; s < N; s = 2 * d - 2, d *= 4)
        for (int i0 = s; i0 < N; i0 += d) {
            const int32_t x0 = x[i0], y0 = y[i0];
            x[i0] = WrapAdd32(x0, x[i0 + 1]);
            x[i0 + 1] = WrapSub32(x0, x[i0 + 1]);
            y[i0] = WrapAdd32(y0, y[i0 + 1]);
            y[i0 + 1] = WrapSub32(y0, y[i0 + 1]);
        }
}

template <int N>
void BitReverse(int32_t* x, int32_t* y) {
    int bits = 0;
    while ((1 << bits) < N) ++bits;
    for (int i = 0; i < N; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        // Each pair is swapped once, from its smaller index; without the test the second visit
        // would undo the first.
        if (r > i) {
            std::swap(x[i], x[r]);
            std::swap(y[i], y[r]);
        }
    }
}

// Real FFT of 2N samples through the N-point complex FFT: input scaled by 2^shift, output
// (v + 2^(shift - 1)) >> shift.
template <int N>
ZelStatus RealFft(const int16_t* src, int32_t* dst, int shift, const PsyFftTables& t) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    int32_t re[N], im[N];
    for (int n = 0; n < N; ++n) {
        re[n] = WrapShl32(src[2 * n], shift);
        im[n] = WrapShl32(src[2 * n + 1], shift);
    }
    SplitRadix<N>(re, im, t);
    BitReverse<N>(re, im);
    const int64_t half = int64_t{1} << (shift - 1);
    auto out = [&](int k, int64_t r, int64_t i) {
        dst[2 * k] = Wrap32(FloorShift64(r + half, shift));
        dst[2 * k + 1] = Wrap32(FloorShift64(i + half, shift));
    };
    // Bins 0 and N are purely real: the even-sample sum plus or minus the odd-sample sum. With bin
    // N included, dst needs 2N + 2 words.
    out(0, int64_t{re[0]} + im[0], 0);
    out(N, int64_t{re[0]} - im[0], 0);
    out(N / 2, re[N / 2], -int64_t{im[N / 2]});
    for (int k = 1; k < N / 2; ++k) {
        // (u, v) is the spectrum of the even samples and (p, -q) that of the odd ones; the 64-bit
        // sums cannot overflow before halving.
        const int64_t u = FloorShift64(int64_t{re[k]} + re[N - k], 1);
        const int64_t v = FloorShift64(int64_t{im[k]} - im[N - k], 1);
        const int64_t p = FloorShift64(int64_t{im[k]} + im[N - k], 1);
        const int64_t q = FloorShift64(int64_t{re[k]} - re[N - k], 1);
        // c takes the sine and s the cosine of pi k/N; the formulas for t1 and t2 depend on this
        // assignment.
        const int64_t c = t.splitSin[k], s = t.splitCos[k];
        const int64_t t1 = FloorShift64(c * p + s * q + 8192, 14);
        const int64_t t2 = FloorShift64(c * q - s * p + 8192, 14);
        out(k, u - t2, v - t1);
        out(N - k, u + t2, -(v + t1));
    }
    return StatusOk;
}

}  // namespace

const PsyFftTables PsyFftTables512 = BuildTables(512);
const PsyFftTables PsyFftTables128 = BuildTables(128);

const std::array<int16_t, 1024> PsyHannWindow1024 = BuildHann<1024>();
const std::array<int16_t, 256> PsyHannWindow256 = BuildHann<256>();

void PsyComplexFft512(int32_t* re, int32_t* im) {
    SplitRadix<512>(re, im, PsyFftTables512);
}
void PsyComplexFft128(int32_t* re, int32_t* im) {
    SplitRadix<128>(re, im, PsyFftTables128);
}

ZelStatus PsyRealFft1024(const int16_t* src, int32_t* dst) {
    // Shift 6 leaves headroom: 15 magnitude bits + 6 + 9 bits of growth over 512 points make 30.
    // The 256-sample version gets the same 30 from 15 + 8 + 7.
    return RealFft<512>(src, dst, 6, PsyFftTables512);
}
ZelStatus PsyRealFft256(const int16_t* src, int32_t* dst) {
    return RealFft<128>(src, dst, 8, PsyFftTables128);
}

}  // namespace zel
