// The psychoacoustic model piece by piece: parameter rows (typed lengths, generated spreading and
// masking level differences), unpredictability against its double formula, partition energies
// with the mid/side cross terms, threshold factors and band ratios.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "mp3/psy_model.h"
#include "mp3/psy_params.h"

namespace {

using zel::PsyParamRows_MP3;

// Feeds the psychoacoustic kernels synthetic spectra and compares their fixed-point results with
// floating-point or 128-bit references worked out beside them. The tests follow the data's path:
// parameter rows, unpredictability per line, energies per partition, thresholds per partition,
// then ratios per scale-factor band. Each test builds its own input instead of passing results on,
// so a failure points at one stage. The row checks come first because later tests take bounds,
// quiet thresholds and weights from the same rows. The long unpredictability and threshold calls
// carry history in a state record, which must start zeroed or be filled deliberately.
TEST(PsyParams, ColumnLengthsAndGeneratedFigures) {
    const int nLong[3] = {63, 62, 59}, nShort[3] = {39, 38, 42};
    const int longCount[3] = {699, 683, 650}, shortCount[3] = {321, 313, 361};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const zel::PsyParamRow_MP3& row = PsyParamRows_MP3[r];
        EXPECT_EQ(row.nLong, nLong[r]);
        EXPECT_EQ(row.nShort, nShort[r]);
        EXPECT_EQ(row.longBounds[0], 0);
        EXPECT_EQ(row.shortBounds[0], 0);
        // Strictly rising bounds mean no partition is empty; n partitions need n + 1 bounds, so
        // the last read here is bounds[nLong].
        for (int b = 0; b < row.nLong; ++b) EXPECT_LT(row.longBounds[b], row.longBounds[b + 1]);
        for (int b = 0; b < row.nShort; ++b) EXPECT_LT(row.shortBounds[b], row.shortBounds[b + 1]);
        EXPECT_LE(row.longBounds[row.nLong], 513);
        EXPECT_LE(row.shortBounds[row.nShort], 129);
        EXPECT_EQ(row.longSfbPart[0], 0);
        // The entry that closes the last band is itself a partition index that gets read, hence
        // strictly below nLong and not equal to it.
        EXPECT_LT(row.longSfbPart[21], row.nLong);
        EXPECT_LT(row.shortSfbPart[12], row.nShort);
        EXPECT_EQ(row.longSfbWeight[0], 2147483647);
        EXPECT_EQ(row.shortSmr[row.nShort - 1], 0);
        EXPECT_EQ(row.longSpreadCount, longCount[r]);
        EXPECT_EQ(row.shortSpreadCount, shortCount[r]);
        for (int kind = 0; kind < 2; ++kind) {
            const int n = kind ? row.nShort : row.nLong;
            const int16_t(*range)[2] = kind ? row.shortSpreadRange : row.longSpreadRange;
            const int32_t* coef = kind ? row.shortSpread : row.longSpread;
            const int32_t* mld = kind ? row.shortMld : row.longMld;
            // Coefficients lie back to back with no per-partition offset, so this index runs on
            // across partitions and is not reset inside the loop.
            int at = 0;
            for (int b = 0; b < n; ++b) {
                // Together with the next check this says that a partition's range, whose end is
                // exclusive, contains the partition itself.
                EXPECT_LE(range[b][0], b);
                EXPECT_GT(range[b][1], b);
                EXPECT_LE(range[b][1] - range[b][0], 14);
                int64_t sum = 0;
                for (int j = range[b][0]; j < range[b][1]; ++j) sum += coef[at++];
                // Each partition's Q31 coefficients add up to 1.0, so spreading is a weighted mean
                // that leaves a flat energy level unchanged. The sum needs 64 bits because 2^31
                // does not fit in int32_t.
                EXPECT_LE(std::llabs(sum - (int64_t{1} << 31)), 3) << b;
                if (b > 0) {
                    EXPECT_GE(mld[b], mld[b - 1]) << b;
                }
            }
            EXPECT_EQ(at, kind ? row.shortSpreadCount : row.longSpreadCount);
            // 2147483 is 0.001 in Q31 (2147483.648 truncated), or -30 dB; the long column climbs
            // from there to the largest Q31 value.
            EXPECT_EQ(mld[0], 2147483);
        }
        EXPECT_EQ(row.longMld[row.nLong - 1], 2147483647);
    }
    // Row 0, targets 0 and 1, within one unit of these values.
    const int64_t t0[] = {2024987635, 81759271, 38111388, 2466894, 149530, 8927};
    const int64_t t1[] = {672433505, 1390221797, 56427949, 26538500, 1746923, 108318, 6652};
    const zel::PsyParamRow_MP3& row = PsyParamRows_MP3[0];
    // The widths are asserted, not just expected: target 1's coefficients are found at offset 6
    // only if target 0 has exactly six.
    ASSERT_EQ(row.longSpreadRange[0][1] - row.longSpreadRange[0][0], 6);
    ASSERT_EQ(row.longSpreadRange[1][1] - row.longSpreadRange[1][0], 7);
    for (int j = 0; j < 6; ++j) EXPECT_LE(std::llabs(row.longSpread[j] - t0[j]), 1) << j;
    for (int j = 0; j < 7; ++j) EXPECT_LE(std::llabs(row.longSpread[6 + j] - t1[j]), 1) << j;
}

// Spectra are interleaved, real part then imaginary part, so line k sits at entries 2k and 2k + 1.
std::complex<double> Line(const int32_t* spec, int k) {
    return {double(spec[2 * k]), double(spec[2 * k + 1])};
}

// dist / (r + |rp|) with rp = 2 r1 - r2 and the predicted phase 2 phi1 - phi2.
double UnpredictabilityFormula(std::complex<double> x, std::complex<double> p1,
                               std::complex<double> p2) {
    const double r = std::abs(x), r1 = std::abs(p1), r2 = std::abs(p2);
    // Linear extrapolation of the magnitude: r1 = 3 and r2 = 2 predict 4, while r1 = 1 and r2 = 3
    // predict -1, which is why the denominator takes the absolute value.
    const double rp = 2 * r1 - r2;
    const double phase = (r1 > 0 ? 2 * std::arg(p1) : 0) - (r2 > 0 ? std::arg(p2) : 0);
    const double den = r + std::fabs(rp);
    // The distance cannot exceed r + |rp|, so the result stays within 0 to 1; a line silent now
    // and predicted silent gives 0 instead of 0 / 0.
    return den == 0 ? 0 : std::abs(x - std::polar(rp, phase)) / den;
}

TEST(PsyUnpredictability, LongLinesAgainstTheFormula) {
    std::mt19937 rng(81);
    std::uniform_real_distribution<double> mag(2000, 2e6), ph(-M_PI, M_PI);
    PsyChannelState_MP3 h{};
    std::vector<int32_t> prev1(1026, 0), prev2(1026, 0), spec(1026, 0), cw(513, -1);
    int checked = 0;
    for (int g = 0; g < 60; ++g) {
        for (int k = 0; k < 6; ++k) {
            const std::complex<double> v = std::polar(mag(rng), ph(rng));
            spec[2 * k] = static_cast<int32_t>(v.real());
            spec[2 * k + 1] = static_cast<int32_t>(v.imag());
        }
        // This call also moves the history in h forward, so it must run exactly once per pass to
        // stay in step with prev1 and prev2.
        zel::PsyUnpredLongMP3(spec.data(), &h, cw.data());
        for (int k = 0; k < 6; ++k) {
            const double expected = UnpredictabilityFormula(
                Line(spec.data(), k), Line(prev1.data(), k), Line(prev2.data(), k));
            const double got = cw[k] / 2147483648.0;
            if (g == 0) {
                EXPECT_NEAR(got, 1.0, 0.01) << k;  // no history: dist / r
            }
            // The tolerance is 3 % of the expected value but never under 0.003, so that nearly
            // predictable lines are not held to a vanishing margin.
            EXPECT_NEAR(got, expected, 0.03 * std::max(expected, 0.1)) << g << " " << k;
            ++checked;
        }
        // The older copy must be replaced first; in the other order both would hold the current
        // spectrum.
        prev2 = prev1;
        prev1 = spec;
    }
    EXPECT_EQ(checked, 360);
}

TEST(PsyUnpredictability, SteadyToneAndSilence) {
    PsyChannelState_MP3 h{};
    std::vector<int32_t> spec(1026, 0), cw(513, -1);
    for (int g = 0; g < 6; ++g) {
        // With a constant advance of 1.1 the prediction is exact: phases 0.3 and 1.4 give 2 x 1.4
        // - 0.3 = 2.5, the phase at g = 2. Two earlier spectra are needed, so the check starts
        // there.
        const std::complex<double> v = std::polar(1.5e6, 0.3 + 1.1 * g);  // steady advance
        spec[6] = static_cast<int32_t>(v.real());
        spec[7] = static_cast<int32_t>(v.imag());
        zel::PsyUnpredLongMP3(spec.data(), &h, cw.data());
        if (g >= 2) {
            EXPECT_LT(cw[3], 0.01 * 2147483648.0) << g;
        }
        EXPECT_EQ(cw[0], 0);  // silent line
    }
    std::vector<int32_t> silent(258, 0), shortCw(513, -1);
    zel::PsyUnpredShortMP3(silent.data(), silent.data(), silent.data(), shortCw.data());
    for (int line = 6; line < 206; ++line) EXPECT_EQ(shortCw[line], 0) << line;
    // 858993459 is 0.4 in Q31, the fixed value given to lines from 206 up even when the input is
    // silent.
    for (int line = 206; line < 513; ++line) EXPECT_EQ(shortCw[line], 858993459) << line;
    EXPECT_EQ(shortCw[5], -1);
}

// Joint-stereo energies: M and S of the lines (L +- R)/2 formed here, within the floors.
TEST(PsyEnergies, MidSideFromCrossTerms) {
    std::mt19937 rng(82);
    std::uniform_int_distribution<int32_t> d(-(1 << 22), 1 << 22);
    std::vector<int32_t> l(1026), r(1026), cwL(513), cwR(513);
    for (int i = 0; i < 1026; ++i) {
        l[i] = d(rng);
        // Equal values in both channels make the side component exactly zero; a stride of 7 is
        // odd, so it hits real and imaginary parts alike.
        r[i] = i % 7 == 0 ? l[i] : d(rng);
    }
    for (int i = 0; i < 513; ++i) {
        cwL[i] = static_cast<int32_t>(rng() % 2147483648u);
        cwR[i] = static_cast<int32_t>(rng() % 2147483648u);
    }
    const zel::PsyParamRow_MP3& row = PsyParamRows_MP3[1];
    // Four signals of 63 slots each, in the order L, R, M, S. The spacing stays 63 although this
    // row has 62 partitions, so M starts at 2 * 63 and not at 2 * nLong.
    std::vector<uint8_t> eBytes(8 * 4 * 63 + 4), cbBytes(8 * 4 * 63 + 4);
    const zel::U64Array e(eBytes.data() + 4), cb(cbBytes.data() + 4);  // 4 mod 8 on purpose
    const int32_t* spec[2] = {l.data(), r.data()};
    const int32_t* cw[2] = {cwL.data(), cwR.data()};
    zel::PsyLongEnergyMP3(spec, cw, e, cb, 2, true, row.longBounds, row.nLong);
    for (int b = 0; b < row.nLong; ++b) {
        long double em = 0, es = 0, el = 0, cbm = 0;
        for (int i = row.longBounds[b]; i < row.longBounds[b + 1]; ++i) {
            const long double mr = (l[2 * i] + (long double)r[2 * i]) / 2,
                              mi = (l[2 * i + 1] + (long double)r[2 * i + 1]) / 2;
            const long double sr = (l[2 * i] - (long double)r[2 * i]) / 2,
                              si = (l[2 * i + 1] - (long double)r[2 * i + 1]) / 2;
            em += mr * mr + mi * mi;
            es += sr * sr + si * si;
            el += (long double)l[2 * i] * l[2 * i] + (long double)l[2 * i + 1] * l[2 * i + 1];
            // The joint channels use the smaller unpredictability of left and right. The factor 4
            // here is undone by the division in the check below.
            cbm += 4 * (mr * mr + mi * mi) * std::min(cwL[i], cwR[i]) / 2147483648.0L;
        }
        // Left energy is a sum of integer squares and must match exactly; M and S involve halves,
        // whose squares are quarters, so those checks allow one unit.
        EXPECT_EQ(e[b], static_cast<uint64_t>(el)) << b;
        EXPECT_LE(std::fabs(e[2 * 63 + b] - em), 1.0L) << b;
        EXPECT_LE(std::fabs(e[3 * 63 + b] - es), 1.0L) << b;
        const int lines = row.longBounds[b + 1] - row.longBounds[b];
        // The weighted energy may lose a fraction on each line, so the allowance grows with the
        // number of lines in the partition.
        EXPECT_LE(std::fabs(cb[2 * 63 + b] - cbm / 4), lines) << b;
    }
}

// Tonality to threshold: a pure tone (cb = 0) gets g = 68070644, noise (cb = e) 1078847007;
// with a large history the pre-echo limit does not bind. A partition without spread energy gets
// threshold 1 before the pre-echo step and the quiet threshold after it.
TEST(PsyThresholds, ToneAndNoiseFactorsAndQuiet) {
    const zel::PsyParamRow_MP3& row = PsyParamRows_MP3[0];
    std::vector<uint8_t> bytes(8 * 5 * 4 * 63 + 4);
    auto arr = [&](int i) { return zel::U64Array(bytes.data() + 4 + 8 * 4 * 63 * i); };
    const zel::U64Array e = arr(0), cb = arr(1), ecb = arr(2), ct = arr(3), nb = arr(4);
    const int32_t pending[2] = {0, 0};
    for (int tonal = 0; tonal < 2; ++tonal) {
        PsyModelState_MP3 state{};
        for (int b = 0; b < 63; ++b) {
            state.block[0].nbPrev1[b] = state.block[0].nbPrev2[b] = uint64_t{1} << 50;
            e.Set(b, uint64_t{1} << 36);
            cb.Set(b, tonal ? 0 : e[b]);
        }
        zel::PsyLongThresholdMP3(e, cb, ecb, ct, nb, row, &state, pending, 1);
        // Q32 factors: 68070644 / 2^32 is about 0.0158 (-18 dB) and 1078847007 / 2^32 about 0.251
        // (-6 dB).
        const uint64_t g = tonal ? 68070644 : 1078847007;
        for (int b = 0; b < row.nLong; ++b) {
            // Spread energy near 2^36 times a factor near 2^30 reaches 2^66, so the product needs
            // 128 bits before the shift.
            const uint64_t expected = uint64_t((unsigned __int128)ecb[b] * g >> 32);
            // History keeps the threshold as it was before the quiet floor, while nb has the floor
            // applied; storing the floored value would alter the next pre-echo limit.
            EXPECT_EQ(state.block[0].nbPrev1[b], expected) << tonal << " " << b;
            EXPECT_EQ(nb[b], std::max(row.longQuiet[b], expected)) << tonal << " " << b;
        }
    }
    PsyModelState_MP3 fresh{};
    for (int b = 0; b < 63; ++b) {
        e.Set(b, 0);
        cb.Set(b, 0);
    }
    zel::PsyLongThresholdMP3(e, cb, ecb, ct, nb, row, &fresh, pending, 1);
    for (int b = 0; b < row.nLong; ++b) {
        EXPECT_EQ(nb[b], row.longQuiet[b]) << b;
        // The stored value is 1 although the history going in was zero, which shows that it is
        // recorded before the pre-echo limit acts.
        EXPECT_EQ(fresh.block[0].nbPrev1[b], 1u) << b;
    }
}

TEST(PsyThresholds, BandRatios) {
    const zel::PsyParamRow_MP3& row = PsyParamRows_MP3[0];
    std::vector<uint8_t> bytes(2 * 8 * 63);
    const zel::U64Array en(bytes.data()), thm(bytes.data() + 8 * 63);
    for (int b = 0; b < 63; ++b) {
        // Energy starts at partition 20 and the threshold jumps at 30, giving three zones: no
        // energy, 250000 / 1000000 = 0.25, and 5000000 / 1000000 = 5.
        en.Set(b, b < 20 ? 0 : uint64_t{1000000});
        thm.Set(b, b < 30 ? uint64_t{250000} : uint64_t{5000000});
    }
    int32_t out[21];
    zel::PsySfbRatioMP3(en, thm, out, row.longSfbWeight, row.longSfbPart, 21, 1);
    for (int k = 0; k < 21; ++k) {
        // Partition bo also contributes to band k, so a band counts as inside a zone only if bo is
        // too; bands that straddle 20 or 30 mix two zones and are not checked.
        const int bu = row.longSfbPart[k], bo = row.longSfbPart[k + 1];
        if (bo < 20) {
            EXPECT_EQ(out[k], 2147483647) << k;  // no energy: 1.0
        }
        if (bu >= 20 && bo < 30) {
            EXPECT_NEAR(out[k], 0.25 * 2147483648.0, 0.004 * 2147483648.0) << k;
        }
        if (bu >= 30) {
            EXPECT_EQ(out[k], 2147483647) << k;  // capped at 1.0
        }
    }
}

}  // namespace
