/*
 * Turns the difference of two 16-bit positions into a Q15 gain using integer arithmetic at call
 * time. The difference is scaled to a Q23 distance, mapped to a level in decibels through a square
 * root, and converted to a linear gain by multiplying three table entries. The tables are shared
 * static storage, so BuildSpreadTables must have run before the first lookup. A distance out of
 * range yields 0 with StatusOk.
 */
#include "vector/spread.h"

#include <cmath>

#include "frame/export_impls.h"
#include "vector/exact_root.h"

namespace zel {

namespace {

// Q23 down to kLowerBound: the value in each comment times 2^23.
constexpr int64_t kHalf = 0x400000;           // 0.5
constexpr int64_t kPeakOffset = 3979066;       // c = sqrt(0.225)
constexpr int64_t kSlope = 62914560;           // 7.5
constexpr int64_t kRoot = 146800640;           // 17.5
constexpr int64_t kLevel = 132635538;          // 15.8113885
constexpr int64_t kUpperBound = 0x6000000;     // 12
constexpr int64_t kLowerBound = -0x3000000;    // -6
constexpr int64_t kSeedA = 1794115214;
constexpr int64_t kSeedB = 1109287981;
constexpr int64_t kSeedC = 1199343594;
constexpr int64_t kSqrt2Q30 = 1518500250;

// round(scale * 10^(num / den)), evaluated in extended precision (the tests check every entry
// against a correctly rounded reference).
int32_t RoundedPow10(long double scale, int num, int den) {
    return static_cast<int32_t>(std::llround(scale * std::pow(10.0L, static_cast<long double>(num) / den)));
}

// Zero until BuildSpreadTables fills them while the library loads; no dynamic initialisation.
struct Pow10Tables {
    int32_t coarse[64];
    int32_t mid[256];
    int32_t fine[256];
};
Pow10Tables gPow10;

// floor((a * b + 2^(n-1)) / 2^n): the product rounded half up.
inline int64_t MulRound(int64_t a, int64_t b, int n) {
    return FloorShift(a * b + (int64_t{1} << (n - 1)), n);
}

// The Q23 stretched distance, or false when it lies outside -6..12 bark.
bool StretchedDistance(int16_t src1, int16_t src2, int32_t inScaleFactor, int64_t* x) {
    const int64_t d3 = 3 * (int64_t{src2} - src1);
    // Upward distances scale by 3, downward ones by 1.5: at scale 0 a difference of 1 gives 3.0
    // and -1 gives -1.5.
    const int64_t sh = int64_t{inScaleFactor} + (src2 >= src1 ? 23 : 22);
    if (sh >= 0) {
        // Capping at 31 avoids overflow and changes no result: any nonzero d3 is already out of
        // range there, and zero stays zero.
        const int64_t stretched = d3 * (int64_t{1} << (sh < 31 ? sh : 31));
        if (stretched > kUpperBound || stretched < kLowerBound) return false;
        *x = stretched;
        return true;
    }
    // Rounded half up; shifts beyond 62 round every distance to 0, like the exact quotient.
    const int n = sh < -62 ? 62 : static_cast<int>(-sh);
    *x = FloorShift(d3 + (int64_t{1} << (n - 1)), n);
    return true;
}

}  // namespace

void BuildSpreadTables() {
    for (int k = 0; k < 64; ++k) gPow10.coarse[k] = RoundedPow10(0x1p31L, 2 * k - 128, 10);
    for (int j = 0; j < 256; ++j) gPow10.mid[j] = RoundedPow10(0x1p30L, j, 1280);
    for (int i = 0; i < 256; ++i) gPow10.fine[i] = RoundedPow10(0x1p30L, i, 327680);
}

const int32_t* SpreadPow10CoarseTable() { return gPow10.coarse; }
const int32_t* SpreadPow10MidTable() { return gPow10.mid; }
const int32_t* SpreadPow10FineTable() { return gPow10.fine; }

int64_t SpreadSqrtQ23(int64_t w) {
    int n = 0;
    while ((w << n) < (int64_t{1} << 30)) ++n;
    const int64_t ns = w << n;
    const int64_t nsq = FloorShift(ns * ns, 31);
    // r approximates 1/sqrt(ns / 2^31) in Q29; each Newton step drives t2 towards 2^29.
    int64_t r = FloorShift(kSeedA * nsq, 33) - FloorShift(kSeedB * ns, 31) + kSeedC;
    for (int step = 0; step < 2; ++step) {
        const int64_t s2 = FloorShift(r * r, 30);
        const int64_t t2 = FloorShift(s2 * ns, 30);
        r += FloorShift(r * ((int64_t{1} << 29) - t2), 30);
    }
    int64_t q = FloorShift(r * ns, 31);
    // w / 2^23 is (ns / 2^31) * 2^(8-n), so an odd exponent leaves a factor sqrt(2). For w = 2^25,
    // n = 5: the odd 3 applies it, and the shift by 5 gives 2.0.
    if ((8 - n) % 2 != 0) q = FloorShift(q * kSqrt2Q30, 30);
    return FloorShift(q, 6 - (8 - n) / 2);
}

int16_t SpreadValue(int64_t x) {
    const int64_t u = x - kHalf;
    const int64_t v = x + kPeakOffset;
    // Adding 1.0 keeps w at or above 2^23, as SpreadSqrtQ23 requires.
    const int64_t w = MulRound(v, v, 23) + (int64_t{1} << 23);
    const int64_t q = SpreadSqrtQ23(w);
    const int64_t a = MulRound(kSlope, v, 23);
    int64_t z = MulRound(u, u, 23) - 2 * u;
    // Leaves a dip only for x between 0.5 and 2.5.
    if (z >= 0) z = 0;
    const int64_t b = MulRound(kRoot, q, 23);
    const int64_t y = a + 8 * z - b + kLevel;
    if (y >= 0) return 32767;
    // y stays above -128 dB, so its low 30 bits identify it: 2 dB steps, then 1/128, then 1/32768.
    // For -1 dB, k = 63 gives -2 and j = 128 adds 1.
    const uint32_t bits = static_cast<uint32_t>(y);
    const int32_t* coarse = SpreadPow10CoarseTable();
    const int64_t p = (int64_t{coarse[(bits >> 24) & 63]} * SpreadPow10MidTable()[(bits >> 16) & 255]) >> 30;
    return static_cast<int16_t>((SpreadPow10FineTable()[(bits >> 8) & 255] * p) >> 46);
}

ZelStatus zelsSpread_16s_Sfs(int16_t src1, int16_t src2, int32_t inScaleFactor, int16_t* pDst) {
    if (!pDst) return StatusNullPointer;
    int64_t x = 0;
    *pDst = StretchedDistance(src1, src2, inScaleFactor, &x) ? SpreadValue(x) : 0;
    return StatusOk;
}

}  // namespace zel
