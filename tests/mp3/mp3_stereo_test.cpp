// Joint stereo of the requantiser against the standard's stereo formulas in long double: M/S,
// MPEG-1 and LSF intensity positions, illegal positions, the bands without a position of their
// own, and the bounds each channel gets back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/variant.h"
#include "tests/common/variant_agreement.h"
#include "tests/mp3/mp3_requant_reference.h"
#include "zelac.h"

namespace {

using zeltest::RefRequant;

FrameHeader_MP3 Stereo(int id, int ext, int sf = 0) {
    FrameHeader_MP3 h{};
    h.ID = id, h.layer = 1, h.sampling_frequency = sf, h.mode = 1, h.mode_extension = ext;
    return h;
}

struct Granule {
    FrameHeader_MP3 h;
    GranuleSideInfo_MP3 si[2] = {};
    int8_t sf[80] = {};
    std::vector<int32_t> xr = std::vector<int32_t>(1152, 0);
    int32_t bounds[2] = {0, 0};
    const int16_t* L() const { return zel::SfbTableLong_MP3[3 * h.ID + h.sampling_frequency]; }
};

Granule LongGranule(std::mt19937& rng, const FrameHeader_MP3& h, int bound0, int bound1) {
    Granule q;
    q.h = h;
    for (auto& g : q.si) {
        g.global_gain = 150 + static_cast<int32_t>(rng() % 40);
        g.scalefac_compress = static_cast<int32_t>(rng() % 512);
    }
    for (int i = 0; i < 40; ++i) q.sf[i] = static_cast<int8_t>(rng() % 8);
    q.bounds[0] = bound0, q.bounds[1] = bound1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < q.bounds[ch]; ++i)
            q.xr[576 * ch + i] = static_cast<int32_t>(rng() % 41) - 20;
    return q;
}

// The requantised value of one line of a long-block channel, unrounded, and its tolerance.
struct Ref {
    long double v;
    double tol;
};
Ref LongValue(const Granule& q, int ch, int line) {
    const auto layout = zeltest::RefLayout(q.h, q.si[ch], q.sf + 40 * ch);
    const int32_t x = q.xr[576 * ch + line];
    return {RefRequant(x, layout[line].A), x == 0 ? 0.0 : zeltest::RefTolerance(layout[line].A)};
}

int BandOf(const int16_t* L, int line) {
    int b = 0;
    while (L[b + 1] <= line) ++b;
    return b;
}

void Requantize(Granule& q, std::vector<int32_t>& out, int32_t* bounds) {
    out = q.xr;
    bounds[0] = q.bounds[0], bounds[1] = q.bounds[1];
    std::vector<int32_t> buffer(576);
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(out.data(), bounds, q.sf, q.si, &q.h, buffer.data()), StatusOk);
    for (int ch = 0; ch < 2; ++ch) {
        // Short blocks leave the positions from 18 * ceil(bound / 18) on undefined.
        const int defined = q.si[ch].block_type == 2 ? (bounds[ch] + 17) / 18 * 18 : 576;
        int last = 0;
        for (int i = 0; i < defined; ++i)
            if (out[576 * ch + i] != 0) last = i + 1;
        EXPECT_EQ(bounds[ch], last) << "channel " << ch;
    }
}

void ExpectNear(int32_t got, long double expect, double tol, const char* what, int line) {
    EXPECT_LE(std::fabs(static_cast<double>(got - expect)), tol + 1.0) << what << " line " << line;
}

TEST(Mp3Stereo, MidSideLong) {
    std::mt19937 rng(1);
    for (int id = 0; id <= 1; ++id)
        for (int trial = 0; trial < 20; ++trial) {
            Granule q = LongGranule(rng, Stereo(id, 2), static_cast<int>(rng() % 577), static_cast<int>(rng() % 577));
            std::vector<int32_t> out;
            int32_t bounds[2];
            Requantize(q, out, bounds);
            for (int i = 0; i < 576; ++i) {
                const Ref m = LongValue(q, 0, i), s = LongValue(q, 1, i);
                const double tol = (m.tol + s.tol) / std::sqrt(2.0);
                ExpectNear(out[i], (m.v + s.v) / std::sqrt(2.0L), tol, "L", i);
                ExpectNear(out[576 + i], (m.v - s.v) / std::sqrt(2.0L), tol, "R", i);
            }
        }
}

// Intensity bands from the right channel's bound up, with every MPEG-1 position; band 21 takes
// band 20's position.
TEST(Mp3Stereo, Mpeg1IntensityLong) {
    std::mt19937 rng(2);
    const long double pi = 3.14159265358979323846L;
    for (int ms = 0; ms <= 1; ++ms)
        for (int trial = 0; trial < 20; ++trial) {
            const int bound1 = static_cast<int>(rng() % 200);
            Granule q = LongGranule(rng, Stereo(1, 1 + 2 * ms), 576, bound1);
            for (int b = 0; b < 22; ++b) q.sf[40 + b] = static_cast<int8_t>(rng() % 8);
            q.sf[40 + 21] = 0;  // as the scale-factor reader leaves it
            std::vector<int32_t> out;
            int32_t bounds[2];
            Requantize(q, out, bounds);
            const int16_t* L = q.L();
            const int s0 = bound1 == 0 ? 0 : BandOf(L, bound1 - 1) + 1;
            for (int i = 0; i < 576; ++i) {
                const int b = BandOf(L, i);
                const Ref l = LongValue(q, 0, i), r = LongValue(q, 1, i);
                if (b < s0) {
                    if (ms) {
                        const double tol = (l.tol + r.tol) / std::sqrt(2.0);
                        ExpectNear(out[i], (l.v + r.v) / std::sqrt(2.0L), tol, "M/S L", i);
                        ExpectNear(out[576 + i], (l.v - r.v) / std::sqrt(2.0L), tol, "M/S R", i);
                    } else {
                        ExpectNear(out[i], l.v, l.tol, "L", i);
                        ExpectNear(out[576 + i], r.v, r.tol, "R", i);
                    }
                    continue;
                }
                const int p = q.sf[40 + (b == 21 ? 20 : b)];
                if (p == 7) {  // illegal: M/S with a zero side channel when on, else left alone
                    const long double v = ms ? l.v / std::sqrt(2.0L) : l.v;
                    ExpectNear(out[i], v, l.tol, "illegal L", i);
                    ExpectNear(out[576 + i], ms ? v : 0.0L, l.tol, "illegal R", i);
                    continue;
                }
                const long double t = std::tan(p * pi / 12);
                const long double kl = p == 6 ? 1.0L : t / (1 + t);
                ExpectNear(out[i], l.v * kl, l.tol, "intensity L", i);
                ExpectNear(out[576 + i], l.v * (1 - kl), l.tol, "intensity R", i);
            }
        }
}

// LSF positions with both intensity scales; negative (illegal) positions leave a long band alone
// or decode it as M/S.
TEST(Mp3Stereo, LsfIntensityLong) {
    std::mt19937 rng(3);
    for (int ms = 0; ms <= 1; ++ms)
        for (int es = 0; es <= 1; ++es)
            for (int trial = 0; trial < 10; ++trial) {
                const int bound1 = static_cast<int>(rng() % 150);
                Granule q = LongGranule(rng, Stereo(0, 1 + 2 * ms, trial % 3), 576, bound1);
                q.si[1].scalefac_compress = 2 * static_cast<int32_t>(rng() % 200) + es;
                for (int b = 0; b < 22; ++b) {
                    const int p = static_cast<int>(rng() % 9);
                    q.sf[40 + b] = static_cast<int8_t>(p == 8 ? -7 : p);
                }
                std::vector<int32_t> out;
                int32_t bounds[2];
                Requantize(q, out, bounds);
                const int16_t* L = q.L();
                const int s0 = bound1 == 0 ? 0 : BandOf(L, bound1 - 1) + 1;
                const long double io = std::exp2(-(es + 1) / 4.0L);
                for (int i = 0; i < 576; ++i) {
                    const int b = BandOf(L, i);
                    if (b < s0) continue;  // M/S and plain bands: as in the other tests
                    const Ref l = LongValue(q, 0, i);
                    const int p = q.sf[40 + (b == 21 ? 20 : b)];
                    long double el = l.v, er = l.v;
                    if (p < 0) {
                        el = ms ? l.v / std::sqrt(2.0L) : l.v;
                        er = ms ? el : 0.0L;
                    } else if (p % 2 == 0) {
                        er = l.v * std::pow(io, p / 2);
                    } else {
                        el = l.v * std::pow(io, (p + 1) / 2);
                    }
                    ExpectNear(out[i], el, l.tol, "L", i);
                    ExpectNear(out[576 + i], er, l.tol, "R", i);
                }
            }
}

// Exact corner cases of the fixed-point intensity step.
TEST(Mp3Stereo, IntensityCorners) {
    // MPEG-1 p = 6: a positive left value loses one unit and the right gets 1; a negative one
    // stays and the right gets 0.
    Granule q;
    q.h = Stereo(1, 1);
    q.si[0].global_gain = q.si[1].global_gain = 210;
    q.xr[0] = 1;   // band 0 of the left channel
    q.xr[4] = -1;  // band 1
    q.sf[40 + 0] = 6, q.sf[40 + 1] = 6;
    q.bounds[0] = 5, q.bounds[1] = 0;
    std::vector<int32_t> out;
    int32_t bounds[2];
    Requantize(q, out, bounds);
    EXPECT_EQ(out[0], 67108864 - 1);
    EXPECT_EQ(out[576], 1);
    EXPECT_EQ(out[4], -67108864);
    EXPECT_EQ(out[576 + 4], 0);

    // LSF, M/S on, a right channel without values: no band gets the M/S factor; position 0 puts
    // the left value into both channels (the right one unit below, by the Q31 factor).
    Granule z;
    z.h = Stereo(0, 3);
    z.si[0].global_gain = z.si[1].global_gain = 210;
    z.xr[7] = 1;
    z.bounds[0] = 8, z.bounds[1] = 0;
    Requantize(z, out, bounds);
    EXPECT_EQ(out[7], 67108864);
    EXPECT_EQ(out[576 + 7], 67108864 - 1);
    // 2L is taken in 32 bits: a left value of 2^30 wraps to -2^31 in the product.
    z.xr[7] = 8;
    Requantize(z, out, bounds);
    EXPECT_EQ(out[7], 1073741824);
    EXPECT_EQ(out[576 + 7], -1073741824);
}

// Short blocks: M/S on every window below the wider limit, MPEG-1 intensity with p = 7 and M/S
// off treated as p = 6, short band 12 taking band 11's position of its window.
TEST(Mp3Stereo, ShortWindows) {
    Granule q;
    q.h = Stereo(1, 1);
    for (auto& g : q.si) g.global_gain = 210, g.block_type = 2, g.window_switching_flag = 1;
    const int16_t* S = zel::SfbTableShort_MP3[3];
    // Left channel: a value in band 5 window 1, and in band 12 window 2.
    const int b5w1 = 3 * S[5] + 1 * (S[6] - S[5]);
    const int b12w2 = 3 * S[12] + 2 * (S[13] - S[12]) + 3;
    q.xr[b5w1] = 1, q.xr[b12w2] = 1;
    // Right channel: a value in band 2 of every window, so intensity starts at band 3.
    for (int w = 0; w < 3; ++w) q.xr[576 + 3 * S[2] + w * (S[3] - S[2])] = 1;
    q.sf[40 + 3 * 5 + 1] = 7;   // band 5 window 1: p = 7 with M/S off
    q.sf[40 + 3 * 11 + 2] = 3;  // band 11 window 2: p = 3, used by band 12 too
    q.bounds[0] = 576, q.bounds[1] = 3 * S[3];
    std::vector<int32_t> out;
    int32_t bounds[2];
    Requantize(q, out, bounds);
    const auto at = [](int k, int w) { return 18 * (k / 6) + 6 * w + k % 6; };
    EXPECT_EQ(out[at(S[5], 1)], 67108864 - 1);  // p = 6 treatment
    EXPECT_EQ(out[576 + at(S[5], 1)], 1);
    EXPECT_EQ(out[at(S[12] + 3, 2)], 67108864 / 2);
    EXPECT_EQ(out[576 + at(S[12] + 3, 2)], 67108864 / 2);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(out[576 + at(S[2], w)], 67108864) << w;

    // M/S only, random short windows: (M + S) / sqrt 2 and (M - S) / sqrt 2 in subband order.
    std::mt19937 rng(8);
    for (int mixed = 0; mixed <= 1; ++mixed)
        for (int trial = 0; trial < 10; ++trial) {
            Granule r;
            r.h = Stereo(trial & 1, 2, trial % 3);
            for (auto& g : r.si) {
                g.global_gain = 170, g.block_type = 2, g.window_switching_flag = 1, g.mixed_block_flag = mixed;
                for (int32_t& s : g.subblock_gain) s = static_cast<int32_t>(rng() % 8);
            }
            for (int8_t& s : r.sf) s = static_cast<int8_t>(rng() % 8);
            r.bounds[0] = static_cast<int>(rng() % 577), r.bounds[1] = static_cast<int>(rng() % 577);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < r.bounds[ch]; ++i) r.xr[576 * ch + i] = static_cast<int32_t>(rng() % 9) - 4;
            Requantize(r, out, bounds);
            const auto l0 = zeltest::RefLayout(r.h, r.si[0], r.sf), l1 = zeltest::RefLayout(r.h, r.si[1], r.sf + 40);
            for (int p = 0; p < bounds[0]; ++p) {
                if (l0[p].in < 0) continue;
                const int32_t xm = r.xr[l0[p].in], xs = r.xr[576 + l1[p].in];
                const long double m = RefRequant(xm, l0[p].A), s = RefRequant(xs, l1[p].A);
                const double tol = ((xm ? zeltest::RefTolerance(l0[p].A) : 0) + (xs ? zeltest::RefTolerance(l1[p].A) : 0)) / std::sqrt(2.0);
                ExpectNear(out[p], (m + s) / std::sqrt(2.0L), tol, "L", p);
                ExpectNear(out[576 + p], (m - s) / std::sqrt(2.0L), tol, "R", p);
            }
        }
}

// Where the requantiser has two implementations, both give the same bits.
TEST(Mp3Stereo, VariantsAgreeWhereTheyDiffer) {
    if (!zeltest::VariantsCanDiffer({"zelsReQuantizeSfb_MP3_32s_I"})) return;
    std::mt19937 rng(12);
    for (int trial = 0; trial < 40; ++trial) {
        Granule q = LongGranule(rng, Stereo(trial & 1, static_cast<int>(rng() % 4)), static_cast<int>(rng() % 577),
                                static_cast<int>(rng() % 300));
        for (int i = 40; i < 80; ++i) q.sf[i] = static_cast<int8_t>(rng() % 7);
        if (trial % 3 == 0)
            for (auto& g : q.si) g.block_type = 2, g.mixed_block_flag = trial % 2;
        std::vector<int32_t> out[2];
        int32_t bounds[2][2];
        for (uint32_t v = 0; v < 2; ++v) {
            zeltest::VariantScope scope(v);
            out[v] = q.xr;
            bounds[v][0] = q.bounds[0], bounds[v][1] = q.bounds[1];
            std::vector<int32_t> buffer(576);
            ASSERT_EQ(zelsReQuantizeSfb_MP3_32s_I(out[v].data(), bounds[v], q.sf, q.si, &q.h, buffer.data(),
                                                  &zel::SfbTableLong_MP3[0][0], &zel::SfbTableShort_MP3[0][0]),
                      StatusOk);
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(bounds[0][0], bounds[1][0]);
        EXPECT_EQ(bounds[0][1], bounds[1][1]);
    }
}

}  // namespace
