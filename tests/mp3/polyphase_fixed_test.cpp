// Fixed-point polyphase synthesis and analysis: the golden values, the rounded partial
// transforms against their formulas in long double, the filters against the standard's
// filterbank, argument checks, strides, saturation, and analysis followed by synthesis.
#include "mp3/polyphase_fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/mp3/polyphase_reference.h"
#include "vector/rounding_control.h"
#include "zelac.h"

namespace {

// Tests the fixed-point filterbank on three levels: whole calls against pinned numbers, the
// transforms alone against long-double formulas, and the filters against reference models.
// Synthesis keeps its history in a V buffer and a position owned by the caller, so a test has to
// pass the same pair from call to call; analysis takes a full 512-sample window, and the Analyser
// class does the sliding. Exact comparisons of rounded results depend on the MXCSR rounding field,
// which is switched around the call under test and then put back. Random input comes from fixed
// seeds, so failures repeat.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// History of one channel, silent at the start. Two independent streams need two of these.
struct VState {
    std::vector<int32_t> v = std::vector<int32_t>(512, 0);
    int32_t pos = 0;
};

std::vector<int16_t> Synth(VState& st, const std::vector<int32_t>& y) {
    std::vector<int16_t> out(32);
    // EXPECT rather than ASSERT, because ASSERT contains a bare return, which a function with a
    // result can't use. The final 1 is the output stride.
    EXPECT_EQ(zelsSynthPQMF_MP3_32s16s(y.data(), out.data(), st.v.data(), &st.pos, 1), StatusOk);
    return out;
}

TEST(PolyphaseFixedSynthesis, ImpulseGoldenValues) {
    VState st;
    std::vector<int32_t> y(32, 0);
    y[0] = 1 << 20;
    const std::vector<int16_t> out = Synth(st, y);
    // The position goes from 0 to 15, and the new values sit at 15 and at 15 + 256. 741455 is 2^20
    // times cos(pi/4), rounded, and -1048576 is -2^20.
    EXPECT_EQ(st.pos, 15);
    EXPECT_EQ(st.v[15], 741455);
    EXPECT_EQ(st.v[271], -1048576);
    for (int j = 0; j < 31; ++j) EXPECT_EQ(out[j], 0) << j;
    EXPECT_EQ(out[31], 1);
}

TEST(PolyphaseFixedSynthesis, SilenceStaysSilent) {
    VState st;
    // Twenty calls go through the 16 positions and wrap round.
    for (int call = 0; call < 20; ++call) {
        const std::vector<int16_t> out = Synth(st, std::vector<int32_t>(32, 0));
        for (int16_t s : out) EXPECT_EQ(s, 0);
    }
    for (int32_t w : st.v) EXPECT_EQ(w, 0);
}

// Arguments: nulls first, then mode, then the position (unsigned); nothing written on failure.
TEST(PolyphaseFixedSynthesis, ChecksWriteNothing) {
    // Recognisable fills: a stray write shows up as something other than 7 or 5.
    std::vector<int32_t> y(32, 1 << 20), v(512, 7);
    std::vector<int16_t> out(64, 5);
    int32_t pos = 3;
    // The row with a null source, mode 0 and position 16 breaks three rules at once and pins which
    // status wins. Position -1 counts as a large unsigned number and is refused like 16.
    struct Case {
        const int32_t* src;
        int16_t* dst;
        int32_t* vbuf;
        int32_t* vpos;
        int32_t mode, position;
        ZelStatus expected;
    } cases[] = {
        {nullptr, out.data(), v.data(), &pos, 1, 3, StatusNullPointer},
        {y.data(), nullptr, v.data(), &pos, 1, 3, StatusNullPointer},
        {y.data(), out.data(), nullptr, &pos, 1, 3, StatusNullPointer},
        {y.data(), out.data(), v.data(), nullptr, 1, 3, StatusNullPointer},
        {nullptr, out.data(), v.data(), &pos, 0, 16, StatusNullPointer},
        {y.data(), out.data(), v.data(), &pos, 0, 3, StatusBadArgument},
        {y.data(), out.data(), v.data(), &pos, 3, 3, StatusBadArgument},
        {y.data(), out.data(), v.data(), &pos, 1, 16, StatusBadArgument},
        {y.data(), out.data(), v.data(), &pos, 2, -1, StatusBadArgument},
    };
    for (const Case& c : cases) {
        pos = c.position;
        EXPECT_EQ(zelsSynthPQMF_MP3_32s16s(c.src, c.dst, c.vbuf, c.vpos, c.mode), c.expected);
        EXPECT_EQ(pos, c.position);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](int32_t w) { return w == 7; }));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 5; }));
    }
}

TEST(PolyphaseFixedSynthesis, PositionMovesDownAndWraps) {
    std::vector<int32_t> y(32, 0), v(512, 0);
    std::vector<int16_t> out(32);
    for (int32_t start : {15, 0, 7}) {
        int32_t pos = start;
        EXPECT_EQ(zelsSynthPQMF_MP3_32s16s(y.data(), out.data(), v.data(), &pos, 1), StatusOk);
        // One step down modulo 16, written as + 15 to stay non-negative: 15 gives 14, 0 gives 15,
        // 7 gives 6.
        EXPECT_EQ(pos, (start + 15) % 16);
    }
}

// Long-double references of the partial transforms: the two splits and the 8-point DCT-II.
std::vector<long double> PartialTransforms(const int32_t* y) {
    long double g[16], h[16], u[4][8];
    // First split of a 32-point DCT-II: sums of mirrored inputs lead to the even-numbered outputs,
    // scaled differences to the odd ones.
    for (int k = 0; k < 16; ++k) {
        g[k] = static_cast<long double>(y[k]) + y[31 - k];
        h[k] =
            (static_cast<long double>(y[k]) - y[31 - k]) / (2 * std::cos((2 * k + 1) * kPi / 64));
    }
    // The same split again on both halves, leaving four 8-point inputs.
    for (int k = 0; k < 8; ++k) {
        const long double c32 = 1 / (2 * std::cos((2 * k + 1) * kPi / 32));
        u[0][k] = g[k] + g[15 - k];
        u[1][k] = (g[k] - g[15 - k]) * c32;
        u[2][k] = h[k] + h[15 - k];
        u[3][k] = (h[k] - h[15 - k]) * c32;
    }
    // Block b fills t[8b] to t[8b + 7]. Block 0 already equals outputs 0, 4, ..., 28 of the
    // 32-point DCT; the other blocks would still need additions between terms, which is why the
    // transforms are partial.
    std::vector<long double> t(32, 0.0L);
    for (int b = 0; b < 4; ++b)
        for (int q = 0; q < 8; ++q)
            for (int k = 0; k < 8; ++k)
                t[8 * b + q] += u[b][k] * std::cos(q * (2 * k + 1) * kPi / 16);
    return t;
}

// R(x) under a rounding mode, and whether x is too close to a rounding boundary to judge.
long double RoundAs(long double x, uint32_t mode) {
    // nearbyint follows the rounding mode in force, so call this after UnderRoundingMode has put
    // the usual nearest mode back.
    switch (mode) {
        case zel::kMxcsrRoundDown:
            return std::floor(x);
        case zel::kMxcsrRoundUp:
            return std::ceil(x);
        case zel::kMxcsrRoundTowardZero:
            return std::trunc(x);
        default:
            return std::nearbyint(x);
    }
}
bool NearBoundary(long double x, uint32_t mode) {
    // The result jumps at halves when rounding to nearest and at whole numbers otherwise, and
    // there a tiny error in either calculation changes the integer. So 2.5000004 is skipped for
    // nearest, and 2.9999998 for the three directed modes.
    const long double f = x - std::floor(x);
    return mode == zel::kMxcsrRoundNearest ? std::fabs(f - 0.5L) < 1e-6L
                                           : (f < 1e-6L || f > 1 - 1e-6L);
}

// Runs body() with the MXCSR rounding field set to mode.
template <typename Body>
void UnderRoundingMode(uint32_t mode, Body body) {
    // Just the rounding field is replaced; the other bits are written back as read. An ASSERT
    // inside a lambda passed as body leaves that lambda alone, so the register is still restored.
    const uint32_t saved = zel::ReadMxcsr();
    zel::WriteMxcsr((saved & ~zel::kMxcsrRoundMask) | mode);
    body();
    zel::WriteMxcsr(saved);
}

constexpr uint32_t kModes[] = {zel::kMxcsrRoundNearest, zel::kMxcsrRoundDown, zel::kMxcsrRoundUp,
                               zel::kMxcsrRoundTowardZero};

TEST(PolyphaseFixedSynthesis, PartialTransformsAreTheirFormulasRounded) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int32_t> full(-(1 << 24), 1 << 24);
    int checked = 0;
    for (uint32_t mode : kModes) {
        for (int trial = 0; trial < 500; ++trial) {
            int32_t y[32], t[32];
            // Every fifth trial keeps the inputs below 1000 in magnitude, where rounding makes up
            // a larger share of the result.
            for (int32_t& v : y) v = trial % 5 == 0 ? full(rng) % 1000 : full(rng);
            UnderRoundingMode(mode, [&] { zel::SynthesisDct32MP3(y, t); });
            const std::vector<long double> ref = PartialTransforms(y);
            for (int i = 0; i < 32; ++i) {
                if (NearBoundary(ref[i], mode)) continue;
                ASSERT_EQ(t[i], static_cast<int32_t>(RoundAs(ref[i], mode))) << mode << " " << i;
                ++checked;
            }
        }
    }
    // Of 4 * 500 * 32 = 64000 possible comparisons, fewer than 4000 may be skipped, so the
    // boundary filter can't hollow out the test.
    EXPECT_GT(checked, 60000);
    // A partial transform beyond the int32 range becomes INT32_MIN.
    int32_t y[32], t[32];
    // t[0] is the plain sum of the inputs, here 32 * INT32_MAX, far past the range.
    for (int32_t& v : y) v = INT32_MAX;
    zel::SynthesisDct32MP3(y, t);
    EXPECT_EQ(t[0], INT32_MIN);
}

TEST(PolyphaseFixedAnalysis, MatrixIsItsFormulaRounded) {
    std::mt19937 rng(32);
    std::uniform_int_distribution<int32_t> full(-(1 << 25), 1 << 25);
    int checked = 0;
    for (uint32_t mode : kModes) {
        for (int trial = 0; trial < 500; ++trial) {
            int32_t f[32];
            for (int32_t& v : f) v = full(rng);
            std::vector<long double> ref(32, 0.0L);
            // The reference has to be computed before the call, because the matrixing overwrites f
            // in place.
            for (int i = 0; i < 32; ++i)
                for (int m = 0; m < 32; ++m) ref[i] += f[m] * std::cos((2 * i + 1) * m * kPi / 64);
            UnderRoundingMode(mode, [&] { zel::AnalysisMatrixMP3(f); });
            for (int i = 0; i < 32; ++i) {
                if (NearBoundary(ref[i], mode)) continue;
                const int64_t r = static_cast<int64_t>(RoundAs(ref[i], mode));
                // The sum is rounded in the mode under test and then halved with halves going up,
                // whatever the mode: 5 gives 3 and -3 gives -1.
                ASSERT_EQ(f[i], (r + 1) >> 1) << mode << " " << i;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 60000);
}

// The synthesis against the standard's filterbank: PCM = reference x 2^15 for subband samples
// y / 2^24, saturated, within one unit (the roundings of the partial transforms, the window
// products and the output shift). Full-scale random slots exceed the 16-bit range often.
TEST(PolyphaseFixedSynthesis, MatchesTheStandardFilterbankAndSaturates) {
    std::mt19937 rng(33);
    // The quiet run tests accuracy with subband values up to 2^-6; the loud one reaches full scale
    // and brings in saturation.
    for (int32_t amplitude : {1 << 18, 1 << 24}) {
        std::uniform_int_distribution<int32_t> dist(-amplitude, amplitude);
        VState st;
        zeltest::ReferenceSynthesis ref;
        int clamped = 0;
        for (int call = 0; call < 200; ++call) {
            std::vector<int32_t> y(32);
            long double s[32];
            for (int k = 0; k < 32; ++k) {
                y[k] = dist(rng);
                s[k] = y[k] / 16777216.0L;
            }
            // Both filters carry history, so they must be given the same slots in the same order.
            const std::vector<int16_t> out = Synth(st, y);
            const std::vector<long double> expect = ref.Run(s);
            for (int j = 0; j < 32; ++j) {
                // The reference is clamped before the comparison, so a saturated output is
                // measured against the 16-bit limit and not against the larger true value.
                const long double e = std::clamp(expect[j] * 32768.0L, -32768.0L, 32767.0L);
                ASSERT_LE(std::fabs(out[j] - e), 1.0L) << call << " " << j;
                clamped += out[j] == 32767 || out[j] == -32768;
            }
        }
        if (amplitude == 1 << 24) {
            // Makes sure that the loud run really exercised the clamping.
            EXPECT_GT(clamped, 100);
        }
    }
}

// The synthesis against its plain scalar form, bit for bit (PCM and V buffer), under every
// rounding mode, at every destination offset, V buffer and source word offset and both strides,
// for inputs within full scale and beyond it (wrapping sums, partial transforms out of the int32
// range, saturation).
TEST(PolyphaseFixedSynthesis, BitsOfThePlainForm) {
    std::mt19937 rng(38);
    for (uint32_t rounding : kModes) {
        for (int32_t amplitude : {1 << 10, 1 << 18, 1 << 24, INT32_MAX}) {
            std::uniform_int_distribution<int32_t> dist(-amplitude, amplitude);
            for (int offset = 0; offset < 8; ++offset) {
                for (int32_t mode : {1, 2}) {
                    // y starts at word 3 - shift, so source and V buffer sit at different word
                    // offsets: with shift 0 the V buffer is at 0 and y at 3, with shift 1 they are
                    // at 1 and 2.
                    const int shift = offset % 4;  // V buffer and source words off a boundary
                    std::vector<int32_t> vmem(512 + 4, 0);
                    int32_t* vbuf = vmem.data() + shift;
                    VState ref;
                    int32_t pos = offset % 16;
                    ref.pos = pos;
                    for (int call = 0; call < 20; ++call) {
                        std::vector<int32_t> ymem(32 + 4);
                        int32_t* y = ymem.data() + 3 - shift;
                        for (int k = 0; k < 32; ++k) y[k] = dist(rng);
                        // With offset 7 and stride 2 the last element looked at is 7 + 2 * 31 + 1
                        // = 70, so 72 are enough. 777 marks the elements that must stay untouched.
                        std::vector<int16_t> out(72, 777), want(32);
                        // Both forms run inside the same mode, since their exact bits depend on
                        // it.
                        UnderRoundingMode(rounding, [&] {
                            ASSERT_EQ(
                                zelsSynthPQMF_MP3_32s16s(y, out.data() + offset, vbuf, &pos, mode),
                                StatusOk);
                            zeltest::PlainFixedSynthesis(y, want.data(), ref.v.data(), &ref.pos);
                        });
                        for (int j = 0; j < 32; ++j)
                            ASSERT_EQ(out[offset + j * mode], want[j])
                                << rounding << " " << amplitude << " " << offset << " " << mode
                                << " call " << call << " j " << j;
                        if (mode == 2) {
                            for (int j = 0; j < 32; ++j) ASSERT_EQ(out[offset + 2 * j + 1], 777);
                        }
                        // The V buffer is compared after each call, because a wrong word there
                        // could take several calls to show in the PCM.
                        ASSERT_TRUE(std::equal(ref.v.begin(), ref.v.end(), vbuf)) << call;
                        ASSERT_EQ(pos, ref.pos);
                    }
                }
            }
        }
    }
}

TEST(PolyphaseFixedSynthesis, StrideTwoLeavesTheOtherChannel) {
    std::mt19937 rng(34);
    std::uniform_int_distribution<int32_t> dist(-(1 << 22), 1 << 22);
    // Separate states, so that both strides start from silence and go through identical histories.
    VState a, b;
    for (int call = 0; call < 20; ++call) {
        std::vector<int32_t> y(32);
        for (int32_t& v : y) v = dist(rng);
        std::vector<int16_t> wide(64, -1234);
        ASSERT_EQ(zelsSynthPQMF_MP3_32s16s(y.data(), wide.data(), b.v.data(), &b.pos, 2), StatusOk);
        const std::vector<int16_t> narrow = Synth(a, y);
        for (int j = 0; j < 32; ++j) {
            EXPECT_EQ(wide[2 * j], narrow[j]);
            EXPECT_EQ(wide[2 * j + 1], -1234);
        }
    }
}

// Analysis over a sliding 512-sample window (oldest first); 32 new samples per call.
class Analyser {
public:
    std::vector<int32_t> Push(const int16_t* in) {
        // Source and destination overlap; a forward copy is right because the destination starts
        // before the source.
        std::copy(window_.begin() + 32, window_.end(), window_.begin());
        std::copy(in, in + 32, window_.end() - 32);
        std::vector<int32_t> out(32);
        EXPECT_EQ(zelsAnalysisPQMF_MP3_16s32s(window_.data(), out.data(), 1), StatusOk);
        return out;
    }

private:
    std::vector<int16_t> window_ = std::vector<int16_t>(512, 0);
};

TEST(PolyphaseFixedAnalysis, GoldenValues) {
    std::vector<int16_t> x(512, 0);
    std::vector<int32_t> out(32, 99);
    // The newest sample meets the window's first coefficient, which is 0, so even a full-scale
    // value gives nothing yet.
    x[511] = 32767;
    ASSERT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), out.data(), 1), StatusOk);
    for (int32_t v : out) EXPECT_EQ(v, 0);

    x[511] = 0;
    x[256] = 32767;
    ASSERT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), out.data(), 1), StatusOk);
    EXPECT_EQ(out[0], 402880);
    EXPECT_EQ(out[1], -481858);
    EXPECT_EQ(out[31], -402880);

    // A constant input belongs to band 0 with a gain of about 2^9: 1000 * 512 = 512000 against the
    // pinned 512018. The other bands must stay within 3 of zero.
    std::fill(x.begin(), x.end(), 1000);
    ASSERT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), out.data(), 1), StatusOk);
    EXPECT_EQ(out[0], 512018);
    for (int i = 1; i < 32; ++i) EXPECT_LE(std::abs(out[i]), 3) << i;
}

TEST(PolyphaseFixedAnalysis, ChecksAndStride) {
    std::vector<int16_t> x(1024);
    std::vector<int32_t> out(32, 77);
    EXPECT_EQ(zelsAnalysisPQMF_MP3_16s32s(nullptr, out.data(), 1), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), nullptr, 1), StatusNullPointer);
    // A null pointer together with a bad stride still reports the null.
    EXPECT_EQ(zelsAnalysisPQMF_MP3_16s32s(nullptr, out.data(), 0), StatusNullPointer);
    EXPECT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), out.data(), 0), StatusBadArgument);
    EXPECT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), out.data(), 3), StatusBadArgument);
    for (int32_t v : out) EXPECT_EQ(v, 77);

    std::mt19937 rng(35);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> even(512);
    for (int i = 0; i < 512; ++i) {
        even[i] = static_cast<int16_t>(dist(rng));
        // The samples that stride 2 skips are random, so reading one of them would change the
        // result.
        x[2 * i] = even[i];
        x[2 * i + 1] = static_cast<int16_t>(dist(rng));
    }
    std::vector<int32_t> a(32), b(32);
    ASSERT_EQ(zelsAnalysisPQMF_MP3_16s32s(x.data(), a.data(), 2), StatusOk);
    ASSERT_EQ(zelsAnalysisPQMF_MP3_16s32s(even.data(), b.data(), 1), StatusOk);
    EXPECT_EQ(a, b);
}

// Q24 outputs: 2^9 times the standard's analysis of the 16-bit samples, within the roundings of
// the window sums (half a unit of Q10 each), the matrixing and the halving.
TEST(PolyphaseFixedAnalysis, MatchesTheStandardFilterbank) {
    std::mt19937 rng(36);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    Analyser an;
    zeltest::ReferenceAnalysis ref;
    long double worst = 0;
    for (int call = 0; call < 100; ++call) {
        int16_t in[32];
        long double s[32];
        // The reference gets the samples as integers, not as fractions of 32768, which leaves a
        // factor of 2^24 / 2^15 = 512 to the Q24 output.
        for (int k = 0; k < 32; ++k) s[k] = in[k] = static_cast<int16_t>(dist(rng));
        const std::vector<int32_t> out = an.Push(in);
        const std::vector<long double> expect = ref.Run(s);
        for (int i = 0; i < 32; ++i)
            worst = std::max(worst, std::fabs(out[i] - 512.0L * expect[i]));
    }
    EXPECT_LT(worst, 4.0L) << worst;  // measured 3.33
}

// Analysis then synthesis returns the input delayed by 481 samples; the SNR is pinned from a
// measurement (noise of the cascade and of the 16-bit output).
TEST(PolyphaseFixed, AnalysisThenSynthesisReconstructs) {
    constexpr int kBlocks = 400, kDelay = 481;
    std::mt19937 rng(37);
    std::uniform_int_distribution<int> noise(-12000, 12000);
    std::vector<int16_t> x(32 * kBlocks);
    // The peak is at most 8000 + 12000 = 20000, well inside 16 bits, which leaves headroom for the
    // reconstructed signal.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<int16_t>(8000 * std::sin(0.05 * n) + noise(rng));
    Analyser an;
    VState st;
    std::vector<int16_t> y;
    for (int b = 0; b < kBlocks; ++b) {
        // The Q24 subband values go into synthesis without rescaling, since it reads them on the
        // same scale.
        const std::vector<int16_t> out = Synth(st, an.Push(&x[32 * b]));
        y.insert(y.end(), out.begin(), out.end());
    }
    auto snrAt = [&](int delay) {
        long double sig = 0, err = 0;
        // Leaves out the first 1024 samples, where the histories are still filling, and stops
        // where the delayed output ends.
        for (size_t n = 1024; n + delay < y.size(); ++n) {
            sig += static_cast<long double>(x[n]) * x[n];
            const long double e = y[n + delay] - x[n];
            err += e * e;
        }
        // The floor keeps the division defined if the error comes out as zero.
        return 10 * std::log10(sig / std::max(err, 1e-30L));
    };
    // One sample to either side must match badly. The noise differs from sample to sample, so a
    // shift of one ruins the match and the delay is pinned exactly.
    for (int d : {kDelay - 1, kDelay + 1}) EXPECT_LT(snrAt(d), 10.0L) << d;
    EXPECT_GT(snrAt(kDelay), 82.5L);  // measured 83.2 dB
}

}  // namespace
