// The filterbank tables, each built once by its rule during the library's static initialisation.
#include "aac/filterbank_tables.h"

#include <cmath>

namespace zel {
namespace {

// Evaluates the window and twiddle formulas in double precision and rounds them to Q31 or Q30
// integers, while the FFT tables come from the shared fixed-FFT builders. Templates on the table
// length let the long and short sizes share one rule. The constants at the end run these builders
// during static initialisation, so a static initialiser in another source file cannot count on
// finding them filled.
constexpr double kPi = 3.141592653589793;
constexpr double kQ31 = 2147483648.0;
constexpr double kQ30 = 1073741824.0;

// The rounded value must fit 32 bits: the largest long sine entry is about 632 below 2^31.
int32_t RoundToInt32(double v) { return static_cast<int32_t>(std::llround(v)); }

template <size_t L>
std::array<int32_t, L> SineWindow() {
    std::array<int32_t, L> w{};
    for (size_t n = 0; n < L; ++n) w[n] = RoundToInt32(kQ31 * std::sin(kPi * (n + 0.5) / (2.0 * L)));
    return w;
}

// I0(x) = sum over k of ((x/2)^k / k!)^2, summed until the terms no longer change the sum.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    // Each term follows from the previous one by q / k^2; for x = 2, q is 1 and the terms run 1,
    // 1, 1/4, 1/36.
    for (int k = 1; k < 200; ++k) {
        term *= q / (double(k) * k);
        if (sum + term == sum) break;
        sum += term;
    }
    return sum;
}

template <size_t L>
std::array<int32_t, L> KbdWindow(double alpha) {
    const double quarter = L / 2.0;  // N/4 for N = 2L
    std::array<double, L + 1> cumulative{};
    double sum = 0.0;
    for (size_t j = 0; j <= L; ++j) {
        // r runs from -1 at j = 0 to 1 at j = L, so the square root never sees a negative value.
        const double r = (double(j) - quarter) / quarter;
        sum += BesselI0(kPi * alpha * std::sqrt(1.0 - r * r));
        cumulative[j] = sum;
    }
    std::array<int32_t, L> w{};
    // The total includes entry L, which no w[n] reaches, so the ratio stays below 1; a full 2^31
    // would not fit int32_t.
    for (size_t n = 0; n < L; ++n) w[n] = RoundToInt32(kQ31 * std::sqrt(cumulative[n] / sum));
    return w;
}

template <size_t L>
std::array<int32_t, L> DctIvTwiddles() {
    std::array<int32_t, L> t{};
    for (size_t i = 0; i < L / 2; ++i) {
        // The angles stay inside (0, pi/2), so both parts are non-negative, as the inverse core's
        // pre-twiddle requires of the sine.
        const double theta = 2.0 * kPi * (i + 0.125) / (2.0 * L);
        t[2 * i] = RoundToInt32(kQ30 * std::cos(theta));
        t[2 * i + 1] = RoundToInt32(kQ30 * std::sin(theta));
    }
    return t;
}

template <size_t L>
std::array<int32_t, L> FftTwiddles(int32_t order) {
    std::array<int32_t, L> t{};
    BuildFixedFftTwiddleTable(order, FixedTwiddleRounding::AddHalfTruncate, t.data());
    return t;
}

template <size_t L>
std::array<uint8_t, L> FftBitReversal(int32_t order) {
    std::array<uint8_t, kFixedFftBitReversalMaxBytes> full{};
    BuildFixedFftBitReversalTable(order, full.data());
    std::array<uint8_t, L> t{};
    // The builder gets a buffer of the maximum size, and only the first L bytes are kept.
    for (size_t i = 0; i < L; ++i) t[i] = full[i];
    return t;
}

}  // namespace

const std::array<int32_t, kAacLongHalf> AacSineWindowLong = SineWindow<kAacLongHalf>();
const std::array<int32_t, kAacShortHalf> AacSineWindowShort = SineWindow<kAacShortHalf>();
const std::array<int32_t, kAacLongHalf> AacKbdWindowLong = KbdWindow<kAacLongHalf>(4.0);
const std::array<int32_t, kAacShortHalf> AacKbdWindowShort = KbdWindow<kAacShortHalf>(6.0);

const std::array<int32_t, kAacLongHalf> AacDctIvTwiddleLong = DctIvTwiddles<kAacLongHalf>();
const std::array<int32_t, kAacShortHalf> AacDctIvTwiddleShort = DctIvTwiddles<kAacShortHalf>();

// Length and order derive from the same constant and must change together.
const std::array<int32_t, FixedFftTwiddleCount(kAacLongFftOrder)> AacFixedFftTwiddle512 =
    FftTwiddles<FixedFftTwiddleCount(kAacLongFftOrder)>(kAacLongFftOrder);
const std::array<int32_t, FixedFftTwiddleCount(kAacShortFftOrder)> AacFixedFftTwiddle64 =
    FftTwiddles<FixedFftTwiddleCount(kAacShortFftOrder)>(kAacShortFftOrder);
const std::array<uint8_t, kAacBitRevLongBytes> AacFixedFftBitReversal512 =
    FftBitReversal<kAacBitRevLongBytes>(kAacLongFftOrder);
const std::array<uint8_t, kAacBitRevShortBytes> AacFixedFftBitReversal64 =
    FftBitReversal<kAacBitRevShortBytes>(kAacShortFftOrder);

}  // namespace zel
