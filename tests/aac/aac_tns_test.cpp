// TNS: the coefficient table against MPFR, the coefficient conversion, both filters against
// double filters with the same quantised coefficients, the walk over windows and filters, and
// the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aac/aac_band_tables.h"
#include "aac/aac_tns.h"
#include "tests/vector/mpfr_reference.h"
#include "zelac.h"

namespace {

// Turns a coefficient index into a reflection coefficient. Positive and negative indices use
// different divisors, which keeps the magnitude below 1 at both ends of the range and so the
// all-pole filter stable. With 4 bits, index 1 gives sin(pi / 15) = 0.2079, index 7 gives sin(84
// degrees) = 0.9945.
double Reflection(int c, int res) {
    const double base = std::pow(2.0, res - 1);
    const double f = (c >= 0 ? base - 0.5 : base + 0.5) / (M_PI / 2);
    return std::sin(c / f);
}

// Direct-form coefficients a_1..a_p by the step-up recursion in double.
std::vector<double> LpcDouble(const std::vector<int8_t>& idx, int res) {
    // Starts empty, so an order of 0 yields no coefficients and the filters below pass their input
    // through.
    std::vector<double> a;
    for (size_t m = 0; m < idx.size(); ++m) {
        const double k = Reflection(idx[m], res);
        // Each old coefficient is used twice, once directly and once mirrored, so the new set
        // cannot be built in place.
        std::vector<double> next(a.size() + 1);
        // Reflection coefficients 0.5 and 0.25 give 0.5 after the first stage, then 0.5 + 0.25 x
        // 0.5 = 0.625 and 0.25.
        for (size_t i = 0; i < a.size(); ++i) next[i] = a[i] + k * a[a.size() - 1 - i];
        next[a.size()] = k;
        a = next;
    }
    return a;
}

// The sum of |h| over the first n samples of the all-pole filter's impulse response: how much
// a rounding error of at most one unit per output can grow to.
double ErrorGain(const std::vector<double>& a, int n) {
    std::vector<double> h(static_cast<size_t>(n), 0.0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        double v = i == 0 ? 1.0 : 0.0;
        // The second condition stops at the start of the response, where no earlier samples exist.
        // For the single coefficient 0.5 the samples are 1, -0.5, 0.25, and the sum over three is
        // 1.75.
        for (size_t j = 0; j < a.size() && j < size_t(i); ++j) v -= a[j] * h[i - 1 - j];
        h[i] = v;
        sum += std::fabs(v);
    }
    return sum;
}

// The filters in double over lines [start, end) in the direction.
void FilterDouble(std::vector<double>& x, int start, int end, int direction, const std::vector<double>& a,
                  bool allPole) {
    // Holds the latest samples, newest first. It starts at zero for each region, so nothing
    // carries over from neighbouring lines.
    std::vector<double> hist(a.size(), 0.0);
    const int n = end - start;
    for (int j = 0; j < n; ++j) {
        // A nonzero direction runs from the last line of the region down to the first.
        const int at = direction ? end - 1 - j : start + j;
        double acc = x[at];
        // Decoding subtracts past outputs, encoding adds past inputs. With the same coefficients
        // and direction, one undoes the other.
        for (size_t i = 0; i < a.size(); ++i) acc += (allPole ? -1 : 1) * a[i] * hist[i];
        // Runs from the oldest entry down, so that no value is overwritten before it has been
        // moved.
        for (size_t i = a.size(); i-- > 1;) hist[i] = hist[i - 1];
        // Must come before the line is stored, because the encoding filter has to remember the
        // input and not the result.
        if (!hist.empty()) hist[0] = allPole ? acc : x[at];
        x[at] = acc;
    }
}

TEST(TnsTables, CoefficientsAgainstMpfrAndSpotValues) {
    for (int res = 3; res <= 4; ++res) {
        // The table has 16 entries for both resolutions and is checked in full, although valid
        // 3-bit indices only run from -4 to 3.
        for (int c = -8; c < 8; ++c) {
            zeltest::Big pi, x;
            mpfr_const_pi(pi.get(), MPFR_RNDN);
            const long base = 1L << (res - 1);
            // sin(c pi / (2 base -+ 1)) exactly as sin(c / f).
            mpfr_mul_si(x.get(), pi.get(), c, MPFR_RNDN);
            // Multiplying numerator and denominator by 2 turns base -+ 0.5 into whole numbers.
            // Index 1 with 4 bits becomes pi / 15, index -1 becomes -pi / 17.
            mpfr_div_si(x.get(), x.get(), c >= 0 ? 2 * base - 1 : 2 * base + 1, MPFR_RNDN);
            mpfr_sin(x.get(), x.get(), MPFR_RNDN);
            // Scales the sine to Q31, the table's format, before it is rounded.
            mpfr_mul_2si(x.get(), x.get(), 31, MPFR_RNDN);
            EXPECT_EQ(zel::TnsCoefQ31.v[res - 3][c + 8], x.Round()) << res << " " << c;
        }
    }
    // Fixed values as a second check that does not depend on the formula above: 446486956 / 2^31 =
    // 0.2079 = sin(pi / 15).
    EXPECT_EQ(zel::TnsCoefQ31.v[1][1 + 8], 446486956);
    EXPECT_EQ(zel::TnsCoefQ31.v[1][-1 + 8], -394599085);
    EXPECT_EQ(zel::TnsCoefQ31.v[1][7 + 8], 2135719508);
    EXPECT_EQ(zel::TnsCoefQ31.v[1][0], -2138322861);
    EXPECT_EQ(zel::TnsCoefQ31.v[0][3 + 8], 2093641749);
    EXPECT_EQ(zel::TnsCoefQ31.v[0][-4 + 8], -2114858546);
    // First index: sampling frequency index. Second: 0 for long and 1 for short windows.
    EXPECT_EQ(zel::TnsMaxBands[3][0], 40);
    EXPECT_EQ(zel::TnsMaxBands[5][0], 51);
    EXPECT_EQ(zel::TnsMaxBands[0][1], 9);
}

TEST(TnsLpc, OrderOneIndexSeven) {
    const int8_t c[1] = {7};
    int32_t a[12], q;
    ASSERT_EQ(zel::AacTnsDecodeLpc(c, 1, 4, a, &q), StatusOk);
    // At order 1 the filter coefficient is the reflection coefficient itself, moved from Q31 to
    // Q26. The shift by 5 and the reported 26 belong together: 31 - 5.
    EXPECT_EQ(a[0], 2135719508 >> 5);
    EXPECT_EQ(q, 26);
}

TEST(TnsLpc, DecoderAndEncoderConversionsAgreeAndFollowTheDoubleRecursion) {
    std::mt19937 rng(4107);
    for (int order = 1; order <= 12; ++order) {
        for (int res = 3; res <= 4; ++res) {
            for (int trial = 0; trial < 50; ++trial) {
                std::vector<int8_t> idx(static_cast<size_t>(order));
                // The valid indices depend on the resolution: -8 to 7 with 4 bits, -4 to 3 with 3
                // bits.
                const int lo = res == 4 ? -8 : -4, hi = res == 4 ? 7 : 3;
                for (int8_t& v : idx) v = int8_t(lo + int(rng() % (hi - lo + 1)));
                int32_t a[12], b[12], q, r;
                ASSERT_EQ(zel::AacTnsDecodeLpc(idx.data(), order, res, a, &q), StatusOk);
                // Decoder and encoder must reach identical integers, since the decoder can only
                // undo the encoder's filter with the same coefficients.
                ASSERT_EQ(zel::AacTnsEncodeLpc(idx.data(), order, res, b, &r), StatusOk);
                ASSERT_EQ(q, r);
                ASSERT_EQ(std::vector<int32_t>(a, a + order), std::vector<int32_t>(b, b + order));
                const std::vector<double> d = LpcDouble(idx, res);
                for (int i = 0; i < order; ++i) {
                    // All coefficients of a filter share the exponent q. The bound allows a
                    // relative error that builds up over the recursion plus one unit of the
                    // integer format.
                    ASSERT_NEAR(a[i] / std::pow(2.0, q), d[i], 2e-5 * (1 + std::fabs(d[i])) + std::pow(2.0, -q))
                        << order << " " << i;
                }
            }
        }
    }
    // 8 is just above the 4-bit range and comes second, so checking only the first index would
    // miss it.
    const int8_t bad[2] = {3, 8};
    int32_t a[12], q;
    EXPECT_EQ(zel::AacTnsDecodeLpc(bad, 2, 4, a, &q), StatusAacBadTnsCoef);
}

struct Filter {
    // length counts bands downwards from where the filter before it ended, not lines. coef must
    // hold exactly order entries.
    int length, order, direction;
    std::vector<int8_t> coef;
};

// Runs the decoder or encoder export on one long window with the filters, and the double
// filters on the same regions.
void RunLong(const std::vector<Filter>& filters, int sfi, int maxSfb, bool decode, double* worst) {
    // The seed depends only on the arguments, so a failing combination can be repeated.
    std::mt19937 rng(uint32_t(filters.size() * 31 + sfi));
    std::vector<int32_t> spec(1024);
    for (int32_t& v : spec) v = int32_t(rng() % 20001) - 10000;
    std::vector<double> ref(spec.begin(), spec.end());
    // Lines outside all filters keep this bound; filtered ones get a wider one below.
    std::vector<double> tol(1024, 1.0);
    const int32_t nf[1] = {int32_t(filters.size())}, res[1] = {4};
    std::vector<int32_t> len, ord, dir;
    std::vector<int8_t> coef;
    const int16_t* swb = zel::AacSwbOffsetLong[sfi];
    const int numSwb = zel::AacNumSwbLong[sfi];
    // Filtering stops at the smaller of the bands in use and the TNS limit of the sampling rate.
    const int maxBand = std::min(maxSfb, zel::TnsMaxBands[sfi][0]);
    // The walk starts at the full band count, not at maxBand. Lengths are counted from there, and
    // only the resulting regions are limited.
    int top = numSwb;
    for (const Filter& f : filters) {
        len.push_back(f.length);
        ord.push_back(f.order);
        // A length reaching below band 0 is cut off there.
        const int bottom = std::max(top - f.length, 0);
        // Lengths and orders have an entry for each filter, but directions and coefficients only
        // for those with an order above 0. Adding a direction for an order-0 filter would shift
        // those of all later filters.
        if (f.order > 0) {
            dir.push_back(f.direction);
            coef.insert(coef.end(), f.coef.begin(), f.coef.end());
            // With 49 bands, a limit of 40 and a length of 20, the filter spans bands 29 to 48 and
            // works on 29 to 39. A filter entirely above the limit gets an empty region.
            const int start = swb[std::min(bottom, maxBand)], end = swb[std::min(top, maxBand)];
            const std::vector<double> a = LpcDouble(f.coef, 4);
            FilterDouble(ref, start, end, f.direction, a, decode);
            // Decoding: one unit of truncation per output, fed back through the filter.
            const double gain = decode ? ErrorGain(a, end - start) : 1.0;
            for (int i = start; i < end; ++i) tol[i] = gain + 1;
        }
        // Moves on for order-0 filters too, which is how a stream leaves upper bands unfiltered.
        top = bottom;
    }
    // Keeps both vectors non-empty when all filters have order 0; data() of an empty vector may be
    // null, and null pointers are refused.
    dir.push_back(0);
    coef.push_back(0);
    // The ninth argument is checked by the encoder only, which gets 1; the decoder gets 0.
    const ZelStatus s = decode ? zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len.data(), ord.data(), res,
                                                         coef.data(), dir.data(), maxSfb, 0, sfi, 1024)
                               : zelsEncodeTNS_AAC_32s_I(spec.data(), nf, len.data(), ord.data(), res,
                                                         coef.data(), dir.data(), maxSfb, 1, sfi, 1024);
    ASSERT_EQ(s, StatusOk);
    for (int i = 0; i < 1024; ++i) {
        // Plus the coefficients' quantisation, relative.
        const double err = std::fabs(spec[i] - ref[i]);
        const double allowed = tol[i] + 1e-4 * std::fabs(ref[i]);
        *worst = std::max(*worst, err / allowed);
        // A fatal failure leaves only this helper, and the calling test goes on with its next
        // combination.
        ASSERT_LE(err, allowed) << i << " " << spec[i] << " " << ref[i];
    }
}

TEST(TnsFilters, AgainstDoubleFilters) {
    double worst = 0;
    std::mt19937 rng(11);
    for (bool decode : {true, false}) {
        for (int sfi = 0; sfi < 12; ++sfi) {
            for (int trial = 0; trial < 8; ++trial) {
                std::vector<Filter> fs;
                const int nf = 1 + int(rng() % 3);
                for (int f = 0; f < nf; ++f) {
                    // Lengths 0 to 29, orders 0 to 12 and both directions. Three filters can
                    // exceed the band count, which exercises the clamping at band 0.
                    Filter x{int(rng() % 30), int(rng() % 13), int(rng() % 2), {}};
                    // Indices from -4 to 4 keep the reflection coefficients below 0.75, away from
                    // the strongly resonant end of the range.
                    for (int i = 0; i < x.order; ++i) x.coef.push_back(int8_t(int(rng() % 9) - 4));
                    fs.push_back(x);
                }
                // Passing the full band count leaves the TNS limit of the sampling rate as the one
                // that applies.
                RunLong(fs, sfi, zel::AacNumSwbLong[sfi], decode, &worst);
            }
        }
    }
    std::cout << "worst TNS filter error as a fraction of its bound: " << worst << "\n";
}

TEST(TnsFilters, EncodeThenDecodeRestores) {
    std::mt19937 rng(12);
    std::vector<int32_t> spec(1024), orig;
    for (int32_t& v : spec) v = int32_t(rng() % 200001) - 100000;
    orig = spec;
    // One count and one resolution per window. Windows 1 and 4 have no filter and use up no
    // entries of the lists below; the six others have one each.
    const int32_t nf[8] = {1, 0, 1, 1, 0, 1, 1, 1}, res[8] = {4, 3, 3, 4, 4, 4, 3, 4};
    const int32_t len[6] = {14, 10, 6, 14, 3, 9}, ord[6] = {7, 3, 5, 1, 7, 0};
    // The coefficients follow one another without gaps: the orders 7, 3, 5, 1, 7 and 0 add up to
    // 23. Those of windows 2 and 6 must stay within the 3-bit range.
    const int8_t coef[23] = {2, -1, 1, 0, -1, 1, -1, 1, 1, -2, 2, -1, 1, 1, 0, 3, -1, -2, 1, 1, -1, 0, 2};
    const int32_t dir[6] = {0, 1, 1, 0, 1, 0};
    ASSERT_EQ(zelsEncodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 14, 1, 3, 128), StatusOk);
    // Without this, two calls that did nothing would pass as a perfect round trip.
    EXPECT_NE(spec, orig);
    ASSERT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 14, 0, 3, 128), StatusOk);
    int worst = 0;
    for (int i = 0; i < 1024; ++i) worst = std::max(worst, std::abs(spec[i] - orig[i]));
    std::cout << "encode then decode: worst difference " << worst << "\n";
    // Exact equality cannot be expected, because both passes round each output and decoding feeds
    // its errors back.
    EXPECT_LE(worst, 4);
}

// The walk: empty windows, order-0 filters moving top, clamped and empty lengths, regions above
// maxBand, and per-filter failures after earlier regions are filtered.
TEST(TnsWalk, RegionsAndPerFilterChecks) {
    const int sfi = 3;
    const int16_t* swb = zel::AacSwbOffsetLong[sfi];
    std::vector<int32_t> base(1024);
    // Repeatable values between -1000 and 1000; the largest product is about 8 million and fits an
    // int.
    for (int i = 0; i < 1024; ++i) base[i] = (i * 7919) % 2001 - 1000;
    const int32_t res[1] = {4};
    const int8_t coef[16] = {5, -3, 2, 5, -3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Filter 1: order 0 over bands 39..48 (moves top), filter 2: length 45 (clamped to 0),
    // order 3 over bands 0..38, maxSfb 10: only bands 0..9 filtered.
    {
        std::vector<int32_t> spec = base;
        // The single direction belongs to the second filter, as the first has order 0 and takes
        // none.
        const int32_t nf[1] = {2}, len[2] = {10, 45}, ord[2] = {0, 3}, dir[1] = {0};
        ASSERT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 10, 0, sfi, 1024), StatusOk);
        // Although the second filter's bands reach up to 38, nothing from band 10 on may change.
        for (int i = swb[10]; i < 1024; ++i) ASSERT_EQ(spec[i], base[i]) << i;
        EXPECT_NE(std::vector<int32_t>(spec.begin(), spec.begin() + swb[10]),
                  std::vector<int32_t>(base.begin(), base.begin() + swb[10]));
    }
    // Regions above maxBand are empty: a filter over bands 20..48 with maxSfb 10 does nothing,
    // but still consumes its coefficients and direction; a length-0 filter likewise.
    {
        std::vector<int32_t> spec = base;
        // The first filter's region is limited to bands 10 to 10 and the second's length is 0, so
        // both are empty. They still consume 3 + 2 coefficients.
        const int32_t nf[1] = {2}, len[2] = {29, 0}, ord[2] = {3, 2}, dir[2] = {1, 0};
        ASSERT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 10, 0, sfi, 1024), StatusOk);
        EXPECT_EQ(spec, base);
        // The invalid direction belongs to the filter of length 0. Getting an error for it proves
        // that parameters are checked even when no line would be filtered.
        const int32_t badDir[2] = {1, 2};
        EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, badDir, 10, 0, sfi, 1024),
                  StatusAacBadTnsDirection);
    }
    // Failures of the second filter leave the first one's region filtered and its own untouched
    // (32 kHz: 51 bands, TNS up to band 51).
    const int16_t* swb5 = zel::AacSwbOffsetLong[5];
    // One row gives the values for the window and its second filter; the first filter is the same
    // in all rows.
    struct Bad {
        int32_t nf, len2, ord2, res, coef2, dir2;
        ZelStatus status;
    };
    // One invalid value per row, each just outside its range or a little beyond. In the order-13
    // row the coefficient array has only three entries, so the order must be refused before
    // coefficients are read.
    for (const Bad b : {Bad{4, 5, 1, 4, 1, 0, StatusAacBadTnsFilterCount},
                        Bad{2, 52, 1, 4, 1, 0, StatusAacBadTnsLength},
                        Bad{2, -1, 1, 4, 1, 0, StatusAacBadTnsLength},
                        Bad{2, 5, 13, 4, 1, 0, StatusAacBadTnsOrder},
                        Bad{2, 5, 1, 5, 1, 0, StatusAacBadTnsCoefRes},
                        Bad{2, 5, 1, 4, -9, 0, StatusAacBadTnsCoef},
                        Bad{2, 5, 1, 4, 1, -1, StatusAacBadTnsDirection}}) {
        std::vector<int32_t> spec = base;
        // The first filter has length 9 and order 2, so it covers bands 42 to 50 and takes the
        // first two coefficients. The third is for the second filter.
        const int32_t nf[1] = {b.nf}, len[2] = {9, b.len2}, ord[2] = {2, b.ord2}, rs[1] = {b.res};
        const int8_t cf[3] = {3, -2, int8_t(b.coef2)};
        const int32_t dir[2] = {0, b.dir2};
        // The filter count and the resolution are per window: they fail the first filter already.
        const bool failsFirst = b.res == 5 || b.nf == 4;
        EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, rs, cf, dir, 51, 0, 5, 1024), b.status);
        // Band 42 is where the first filter's region begins, so a difference from there on shows
        // that it ran.
        const bool firstFiltered = !std::equal(spec.begin() + swb5[42], spec.end(), base.begin() + swb5[42]);
        EXPECT_EQ(firstFiltered, !failsFirst) << b.status;
        // The second filter would start below band 42, and none of these lines may change in any
        // row.
        for (int i = 0; i < swb5[42]; ++i) ASSERT_EQ(spec[i], base[i]) << b.status;
    }
}

TEST(TnsChecks, InOrderBeforeAnyLineChanges) {
    std::vector<int32_t> spec(1024, 9);
    // Sized for the eight short windows, with one filter in the first and none in the others.
    const int32_t nf[8] = {1}, len[8] = {1}, ord[8] = {1}, res[8] = {4}, dir[8] = {0};
    const int8_t coef[8] = {1};
    EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, nullptr, dir, 1, 0, 3, 1024),
              StatusNullPointer);
    // Band count and sampling index are invalid too; the window length is reported first.
    EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 99, 0, 99, 512),
              StatusAacBadWindowLength);
    // The sampling index is reported although the band count 99 is also wrong, so here it is
    // checked first.
    EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 99, 0, 12, 1024),
              StatusAacBadSamplingIndex);
    // Sampling index 11 has only 40 long bands.
    EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 52, 0, 11, 1024),
              StatusAacBadMaxSfb);
    // 15 is one more than the 14 short bands of index 3.
    EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 15, 0, 3, 128),
              StatusAacBadMaxSfb);
    // Only the encoder checks the profile, and it does so before sampling index and band count.
    EXPECT_EQ(zelsEncodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 99, 2, 99, 1024),
              StatusAacBadProfile);
    // With the window length wrong as well, that one takes precedence over the profile.
    EXPECT_EQ(zelsEncodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 99, 2, 99, 100),
              StatusAacBadWindowLength);
    EXPECT_EQ(zelsEncodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, -1, 1, 3, 1024),
              StatusAacBadMaxSfb);
    EXPECT_EQ(spec, std::vector<int32_t>(1024, 9));
    // The decoder does not read its ninth argument.
    EXPECT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), nf, len, ord, res, coef, dir, 49, 12345, 3, 1024), StatusOk);
}

}  // namespace

#include "tests/common/aac_stream_blocks.h"

namespace {

// TNS of real LC streams: the library's decoding of the dequantised (and, for short windows,
// deinterleaved) spectrum against the double all-pole filter with the stream's coefficients.
TEST(TnsRealStreams, DecodingAgainstTheDoubleFilter) {
    // Count the filters with a non-empty region, since a stream whose filters all lie above the
    // band limit would test nothing.
    int64_t longFilters = 0, shortFilters = 0;
    double worst = 0;
    struct Case {
        int rate, channels, bitrate;
        std::vector<std::string> effects;
    };
    // White noise under a slow envelope: TNS on long windows now and then.
    const std::vector<std::string> pulsed = {"synth", "1", "whitenoise", "synth", "1", "sine", "amod", "5"};
    for (const Case& c : {Case{44100, 1, 96000, pulsed}, Case{48000, 2, 128000, zeltest::TransientSoxEffects(1.0)},
                          Case{32000, 1, 64000, pulsed}, Case{22050, 2, 64000, zeltest::TransientSoxEffects(1.0)}}) {
        zeltest::AacStreamOptions o;
        o.sampleRate = c.rate;
        o.channels = c.channels;
        o.bitrate = c.bitrate;
        o.soxEffects = c.effects;
        // With noise substitution, intensity and M/S off, TNS follows directly on the dequantised
        // spectrum, and no stereo step has to be reproduced in between.
        o.ffmpegArgs = {"-aac_pns", "0", "-aac_is", "0", "-aac_ms", "0"};
        // Every block decodes: no -155 either.
        const auto checkBlock = [&](size_t, const ADTSFrameHeader& h, zeltest::AacRawBlock& block) {
            const int sfi = h.sampling_frequency_index;
            for (zeltest::AacChannel& ch : block.channels) {
                // Without TNS data there are no filters to compare.
                if (!ch.info.tns_data_present) continue;
                const IcsInfo& ics = ch.ics;
                const bool isShort = ics.window_sequence == 2;
                const int winLen = isShort ? 128 : 1024;
                // Works in place on the block's own spectrum, which is still in grouped order for
                // short windows, and must therefore precede deinterleaving.
                ASSERT_EQ(zelsQuantInv_AAC_32s_I(ch.quantSpec, ch.scaleFactor, ics.num_window_groups,
                                                 ics.window_group_length, ics.max_sfb, ch.sfbCb, sfi, winLen),
                          StatusOk);
                std::vector<int32_t> spec(ch.quantSpec, ch.quantSpec + 1024);
                // A TNS filter runs along the frequency lines of a single window, so interleaved
                // windows have to be separated first.
                if (isShort) {
                    ASSERT_EQ(zelsDeinterleaveSpectrum_AAC_32s(ch.quantSpec, spec.data(), ics.num_window_groups,
                                                               ics.window_group_length, ics.max_sfb, sfi, 128),
                              StatusOk);
                }
                // Copied only now, so that the reference and the library filter start from the
                // same spectrum.
                std::vector<double> ref(spec.begin(), spec.end());
                std::vector<double> tol(1024, 1.0);
                const int16_t* swb = isShort ? zel::AacSwbOffsetShort[sfi] : zel::AacSwbOffsetLong[sfi];
                const int numSwb = isShort ? zel::AacNumSwbShort[sfi] : zel::AacNumSwbLong[sfi];
                const int maxBand = std::min<int>(ics.max_sfb, zel::TnsMaxBands[sfi][isShort]);
                const NoiselessChannelInfo& in = ch.info;
                // Three separate cursors, because filter advances for each filter while dirAt and
                // coefAt advance only for orders above 0. None is reset between windows.
                int filter = 0, dirAt = 0, coefAt = 0;
                for (int w = 0; w < (isShort ? 8 : 1); ++w) {
                    // Each window starts again from the full band count.
                    int top = numSwb;
                    for (int k = 0; k < in.tns_n_filt[w]; ++k, ++filter) {
                        const int bottom = std::max(top - in.tns_length[filter], 0);
                        const int order = in.tns_order[filter];
                        if (order > 0) {
                            // The coefficients have no stored offsets; where a filter's set begins
                            // follows from the orders before it.
                            std::vector<int8_t> idx(ch.tnsCoef + coefAt, ch.tnsCoef + coefAt + order);
                            coefAt += order;
                            const std::vector<double> a = LpcDouble(idx, in.tns_coef_res[w]);
                            const int start = 128 * w * isShort + swb[std::min(bottom, maxBand)];
                            const int end = 128 * w * isShort + swb[std::min(top, maxBand)];
                            FilterDouble(ref, start, end, in.tns_direction[dirAt++], a, true);
                            // Only the region's length matters for how far an error can build up,
                            // as the filter state is not carried beyond it.
                            const double gain = ErrorGain(a, std::max(end - start, 0));
                            for (int i = start; i < end; ++i) tol[i] = gain + 1;
                            (isShort ? shortFilters : longFilters) += end > start;
                        }
                        top = bottom;
                    }
                }
                // Receives the same lists the loop above has walked, so a different reading of
                // them would appear as filtered lines in the wrong place.
                ASSERT_EQ(zelsDecodeTNS_AAC_32s_I(spec.data(), in.tns_n_filt, in.tns_length, in.tns_order,
                                                  in.tns_coef_res, ch.tnsCoef, in.tns_direction, ics.max_sfb, 0,
                                                  sfi, winLen),
                          StatusOk);
                for (int i = 0; i < 1024; ++i) {
                    // The same bound as for the random filters: the accumulated truncation plus a
                    // share for the rounded coefficients.
                    const double allowed = tol[i] + 1e-4 * std::fabs(ref[i]);
                    worst = std::max(worst, std::fabs(spec[i] - ref[i]) / allowed);
                    ASSERT_LE(std::fabs(spec[i] - ref[i]), allowed) << "line " << i;
                }
            }
        };
        ASSERT_TRUE(zeltest::ForEachAacRawBlock(o, {}, checkBlock));
    }
    // Guards against the encoder choosing no TNS for long windows, which would let the comparison
    // pass without having checked them.
    EXPECT_GT(longFilters, 0);
    std::cout << "TNS filters checked: long " << longFilters << ", short " << shortFilters
              << "; worst error as a fraction of its bound " << worst << "\n";
}

}  // namespace
