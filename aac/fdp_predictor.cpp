// Lattice predictor lines: a scalar path and an SSE path over four lines whose lanes run the
// scalar path's operations in the same order (per-lane table lookups), so both give the same bits.
#include "aac/fdp_predictor.h"

#include <emmintrin.h>

#include "aac/fdp_tables.h"
#include "vector/unaligned.h"

namespace zel {
namespace {

// Predicts each spectral line from its own past with a two-stage lattice, then adapts that line's
// six state values. FdpRunLines sends lines in groups of four to RunFour and the remainder to
// RunLine. No line reads another line's state, so the grouping does not affect results. State
// persists in the record between calls, so running a line advances its predictor by one step, and
// encoder and decoder must advance theirs in step.
constexpr float kAlpha = 0.90625f;  // forgetting factor of correlations and variances
constexpr float kAtten = 0.953125f; // attenuation of the lattice states
constexpr float kHalf = 0.5f;
// Keeps the sign, the eight exponent bits and the top seven mantissa bits.
constexpr uint32_t kHighMask = 0xFFFF0000u;

inline uint32_t Bits(float x) { return LoadAt<uint32_t>(&x); }
inline float FromBits(uint32_t b) { return LoadAt<float>(&b); }

// b COR / VAR through the reciprocal tables; the exponent index keeps the eight exponent bits
// only, so a variance with its sign bit set (a negative NaN) stays inside the table.
inline float GainIndexMantissa(uint32_t varBits) { return FdpRecipMantissa[(varBits >> 16) & 127]; }
inline float GainIndexExponent(uint32_t varBits) { return FdpRecipExponent[(varBits >> 23) & 255]; }
// A stored variance has only seven mantissa bits left, so the two lookups see all of it: 1.5 is
// 0x3FC00000, giving mantissa index 64 and exponent index 127. Gain4 must multiply in this same
// order to give equal bits.
inline float Gain(float cor, float var) {
    const uint32_t b = Bits(var);
    return (GainIndexMantissa(b) * cor) * GainIndexExponent(b);
}

struct Line {
    float v[kFdpArrayCount];
};

inline void RunLine(const FdpArrays& a, int32_t i, const float* in, float* out, FdpDirection dir, bool apply) {
    Line s;
    // The whole state is copied before any of it is updated, because the new values are built from
    // the old ones.
    for (int j = 0; j < kFdpArrayCount; ++j) s.v[j] = LoadFloat(a.at[j], i);
    const float cor0 = s.v[kFdpCor0], cor1 = s.v[kFdpCor1], var0 = s.v[kFdpVar0], var1 = s.v[kFdpVar1];
    const float r0 = s.v[kFdpR0], r1 = s.v[kFdpR1];

    const float k1 = Gain(cor0, var0), k2 = Gain(cor1, var1);
    const float p1 = r0 * k1;
    // The product and the sum must round separately, as in RunFour; fusing them into one operation
    // could change the bits.
    const float pred = FdpRound16(k2 * r1 + p1);
    // Decode without apply leaves x as the input, so the predictor still learns from a line that
    // gets no prediction.
    float x = in[i];
    if (dir == FdpDirection::Encode) {
        out[i] = x - pred;
    } else if (apply) {
        x = x + pred;
        out[i] = x;
    }
    // What the first stage leaves unpredicted feeds the second stage's correlation and variance.
    const float e1 = x - p1;
    s.v[kFdpCor0] = cor0 * kAlpha + r0 * x;
    s.v[kFdpCor1] = cor1 * kAlpha + r1 * e1;
    // After a reset, x = 2 gives (4 + 0) * 0.5 + 0.90625 = 2.90625, which truncation leaves
    // unchanged.
    s.v[kFdpVar0] = (x * x + r0 * r0) * kHalf + var0 * kAlpha;
    s.v[kFdpVar1] = (e1 * e1 + r1 * r1) * kHalf + var1 * kAlpha;
    s.v[kFdpR1] = (r0 - k1 * x) * kAtten;
    s.v[kFdpR0] = x * kAtten;
    for (int j = 0; j < kFdpArrayCount; ++j) StoreFloat(a.at[j], i, FdpTrunc16(s.v[j]));
}

inline __m128 Load4(const unsigned char* p, int32_t i) { return _mm_loadu_ps(reinterpret_cast<const float*>(p) + i); }
inline void Store4Trunc(unsigned char* p, int32_t i, __m128 v) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(kHighMask)));
    _mm_storeu_ps(reinterpret_cast<float*>(p) + i, _mm_and_ps(v, mask));
}

// The table lookups go lane by lane through memory, since SSE2 has no gather; _mm_setr_ps puts
// b[0] back in lane 0.
inline __m128 Gain4(__m128 cor, __m128 var) {
    alignas(16) uint32_t b[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_castps_si128(var));
    const __m128 mant = _mm_setr_ps(GainIndexMantissa(b[0]), GainIndexMantissa(b[1]), GainIndexMantissa(b[2]),
                                    GainIndexMantissa(b[3]));
    const __m128 expo = _mm_setr_ps(GainIndexExponent(b[0]), GainIndexExponent(b[1]), GainIndexExponent(b[2]),
                                    GainIndexExponent(b[3]));
    return _mm_mul_ps(_mm_mul_ps(mant, cor), expo);
}

// Adds on the integer pattern, as FdpRound16 does, so a carry moves into the exponent in the same
// way.
inline __m128 Round16x4(__m128 v) {
    const __m128i r = _mm_add_epi32(_mm_castps_si128(v), _mm_set1_epi32(0x8000));
    return _mm_castsi128_ps(_mm_and_si128(r, _mm_set1_epi32(static_cast<int32_t>(kHighMask))));
}

// Lines i..i + 3, lane for lane the operations of RunLine.
inline void RunFour(const FdpArrays& a, int32_t i, const float* in, float* out, FdpDirection dir, bool apply) {
    const __m128 alpha = _mm_set1_ps(kAlpha), atten = _mm_set1_ps(kAtten), half = _mm_set1_ps(kHalf);
    const __m128 cor0 = Load4(a.at[kFdpCor0], i), cor1 = Load4(a.at[kFdpCor1], i);
    const __m128 var0 = Load4(a.at[kFdpVar0], i), var1 = Load4(a.at[kFdpVar1], i);
    const __m128 r0 = Load4(a.at[kFdpR0], i), r1 = Load4(a.at[kFdpR1], i);

    const __m128 k1 = Gain4(cor0, var0), k2 = Gain4(cor1, var1);
    const __m128 p1 = _mm_mul_ps(r0, k1);
    const __m128 pred = Round16x4(_mm_add_ps(_mm_mul_ps(k2, r1), p1));
    __m128 x = _mm_loadu_ps(in + i);
    if (dir == FdpDirection::Encode) {
        _mm_storeu_ps(out + i, _mm_sub_ps(x, pred));
    } else if (apply) {
        x = _mm_add_ps(x, pred);
        _mm_storeu_ps(out + i, x);
    }
    const __m128 e1 = _mm_sub_ps(x, p1);
    // The stores may overwrite the record directly because all six state vectors were loaded
    // above.
    Store4Trunc(a.at[kFdpCor0], i, _mm_add_ps(_mm_mul_ps(cor0, alpha), _mm_mul_ps(r0, x)));
    Store4Trunc(a.at[kFdpCor1], i, _mm_add_ps(_mm_mul_ps(cor1, alpha), _mm_mul_ps(r1, e1)));
    Store4Trunc(a.at[kFdpVar0], i,
                _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(r0, r0)), half), _mm_mul_ps(var0, alpha)));
    Store4Trunc(a.at[kFdpVar1], i,
                _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(e1, e1), _mm_mul_ps(r1, r1)), half), _mm_mul_ps(var1, alpha)));
    Store4Trunc(a.at[kFdpR1], i, _mm_mul_ps(_mm_sub_ps(r0, _mm_mul_ps(k1, x)), atten));
    Store4Trunc(a.at[kFdpR0], i, _mm_mul_ps(x, atten));
}

}  // namespace

float FdpTrunc16(float x) { return FromBits(Bits(x) & kHighMask); }
// A carry out of the mantissa raises the exponent correctly: 0x3FFF8000 (1.99609375) becomes
// 0x40000000 (2.0), where FdpTrunc16 gives 0x3FFF0000 (1.9921875).
float FdpRound16(float x) { return FromBits((Bits(x) + 0x8000u) & kHighMask); }

void FdpRunLinesScalar(const FdpArrays& a, int32_t begin, int32_t end, const float* in, float* out,
                       FdpDirection dir, bool apply) {
    for (int32_t i = begin; i < end; ++i) RunLine(a, i, in, out, dir, apply);
}

void FdpRunLines(const FdpArrays& a, int32_t begin, int32_t end, const float* in, float* out, FdpDirection dir,
                 bool apply) {
    int32_t i = begin;
    // Groups count from begin, so a band may start on any line; 10 lines run as two groups and two
    // single lines. Comparing end - i avoids overflow in i + 4.
    for (; end - i >= 4; i += 4) RunFour(a, i, in, out, dir, apply);
    for (; i < end; ++i) RunLine(a, i, in, out, dir, apply);
}

void FdpResetLines(const FdpArrays& a, int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
        // Zero correlations make both gains zero, so the first prediction after a reset is zero.
        for (int j = 0; j < kFdpArrayCount; ++j) StoreFloat(a.at[j], i, j == kFdpVar0 || j == kFdpVar1 ? 1.0f : 0.0f);
    }
}

}  // namespace zel
