// Inverse quantisation, M/S and intensity stereo on real ffmpeg stereo streams, line by line
// against the double formulas with the streams' own scale factors, codebooks and masks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "aac/aac_band_tables.h"
#include "tests/common/aac_stream_blocks.h"
#include "zelac.h"

namespace {

// The reference value sign(q) * |q|^(4/3) * 2^((sf - 100) / 4), times 8 because the integer output
// has three fraction bits. For q = -8 and sf = 104 this is -(16 * 2 * 8) = -256.
double Dequantised(int32_t q, int sf) {
    const double a = std::fabs(double(q));
    return (q < 0 ? -1 : 1) * std::pow(a, 4.0 / 3.0) * std::pow(2.0, (sf - 100) / 4.0) * 8;
}

// Tallies of what the streams exercised, so that the test can fail if a tool did not occur.
// msIsBands counts intensity bands whose sign is turned by their M/S flag.
struct Counts {
    int64_t lines = 0, msBands = 0, isBands = 0, msIsBands = 0;
};

// Checks one channel pair with a common window; returns what it covered.
void CheckPair(zeltest::AacChannel& l, zeltest::AacChannel& r, int sfi, Counts* n) {
    const IcsInfo& ics = l.ics;
    const int winLen = l.info.window_length;
    const int maxSfb = ics.max_sfb;
    const int groups = ics.num_window_groups;
    const int32_t* len = ics.window_group_length;
    // The calls below work in place, so the quantised lines are copied first for the formulas.
    const std::vector<int32_t> qL(l.quantSpec, l.quantSpec + 1024), qR(r.quantSpec, r.quantSpec + 1024);
    const std::vector<uint8_t> cbR(r.sfbCb, r.sfbCb + 120);
    // Both channels are dequantised first, then M/S is undone, and intensity comes last because it
    // builds the right channel from the finished left one. The left channel's window layout serves
    // both, which needs a common window.
    ASSERT_EQ(zelsQuantInv_AAC_32s_I(l.quantSpec, l.scaleFactor, groups, len, maxSfb, l.sfbCb, sfi, winLen),
              StatusOk);
    ASSERT_EQ(zelsQuantInv_AAC_32s_I(r.quantSpec, r.scaleFactor, groups, len, maxSfb, r.sfbCb, sfi, winLen),
              StatusOk);
    const int mask = l.pair.ms_mask_present;
    if (mask == 1 || mask == 2) {
        ASSERT_EQ(zelsDecodeMsStereo_AAC_32s_I(l.quantSpec, r.quantSpec, mask, &l.pair.ms_used[0][0],
                                               r.sfbCb, groups, len, maxSfb, sfi, winLen),
                  StatusOk);
    }
    ASSERT_EQ(zelsDecodeIsStereo_AAC_32s(l.quantSpec, r.quantSpec, r.scaleFactor, r.sfbCb, groups, len,
                                         maxSfb, sfi, winLen),
              StatusOk);
    const int16_t* swb = winLen == 128 ? zel::AacSwbOffsetShort[sfi] : zel::AacSwbOffsetLong[sfi];
    int start = 0;
    for (int g = 0; g < groups; ++g) {
        const int w = winLen == 128 ? len[g] : 1;
        for (int sfb = 0; sfb < maxSfb; ++sfb) {
            // Scale factors and codebooks are packed maxSfb to a group, unlike the fixed rows of
            // ms_used.
            const int i = g * maxSfb + sfb;
            const int cbl = l.sfbCb[i], cbr = cbR[i];
            const bool flag = mask == 2 || (mask == 1 && l.pair.ms_used[g][sfb]);
            const bool isBand = cbr == 14 || cbr == 15;
            const bool ms = flag && !isBand && cbr != 13 && cbl != 13;
            n->msBands += ms;
            n->isBands += isBand;
            n->msIsBands += isBand && mask == 1 && flag;
            for (int k = start + swb[sfb] * w; k < start + swb[sfb + 1] * w; ++k) {
                // Codebook 13 marks noise bands, which carry no quantised lines to compare.
                if (cbl == 13 || cbr == 13) continue;
                const double dl = cbl == 0 ? 0 : Dequantised(qL[k], l.scaleFactor[i]);
                // In an intensity band the right scale factor is a stereo position, not a gain, so
                // it must not enter the dequantiser.
                const double dr = cbr == 0 || isBand ? 0 : Dequantised(qR[k], r.scaleFactor[i]);
                // Relative error of the dequantiser and one unit; sums double it.
                const double tl = 1e-7 * std::fabs(dl) + 1, tr = 1e-7 * std::fabs(dr) + 1;
                double el = dl, er = dr, tol = tl + tr;
                if (ms) {
                    el = dl + dr;
                    er = dl - dr;
                }
                if (isBand) {
                    // Codebook 15 copies the left channel in phase and 14 inverted. A band flag
                    // under mask 1 flips that sign; mask 2 does not.
                    int sign = cbr == 15 ? 1 : -1;
                    if (mask == 1 && flag) sign = -sign;
                    // Position 4 halves the left line and -4 doubles it. The tolerance grows with
                    // gains above 1, since the left error is scaled too.
                    er = sign * dl * std::pow(0.5, r.scaleFactor[i] / 4.0);
                    tol = (tl + 1) * std::max(1.0, std::pow(0.5, r.scaleFactor[i] / 4.0)) + 1;
                }
                ASSERT_NEAR(l.quantSpec[k], el, tol) << "line " << k;
                ASSERT_NEAR(r.quantSpec[k], er, tol) << "line " << k << " cb " << cbr;
                ++n->lines;
            }
        }
        // The next group starts after all lines of this one, including those above max_sfb: three
        // short windows advance by 384.
        start += winLen * w;
    }
}

TEST(DequantisedRealStreams, StereoToolsAgainstTheDoubleFormulas) {
    Counts n;
    struct Case {
        int rate, bitrate;
        bool transients;
    };
    for (const Case c : {Case{44100, 96000, false}, Case{48000, 128000, true}, Case{22050, 40000, false},
                         Case{32000, 64000, true}}) {
        zeltest::AacStreamOptions o;
        o.sampleRate = c.rate;
        o.bitrate = c.bitrate;
        o.seconds = 1.0;
        if (c.transients) o.soxEffects = zeltest::TransientSoxEffects(o.seconds);
        const auto checkPairs = [&](size_t, const ADTSFrameHeader& h, zeltest::AacRawBlock& block) {
            for (size_t i = 0; i + 1 < block.channels.size(); ++i) {
                zeltest::AacChannel& a = block.channels[i];
                // Takes the first channel of a pair with a common window; the loop bound ensures
                // that its partner at i + 1 exists.
                if (a.elementId != zeltest::kAacCpe || a.indexInPair != 0 || !a.commonWindow) continue;
                CheckPair(a, block.channels[i + 1], h.sampling_frequency_index, &n);
            }
        };
        ASSERT_TRUE(zeltest::ForEachAacRawBlock(o, {true, 2}, checkPairs));
    }
    // These minimums keep the test from passing on streams that gave it nothing to compare.
    EXPECT_GT(n.lines, 50000);
    EXPECT_GT(n.msBands, 0) << "M/S bands";
    EXPECT_GT(n.isBands, 0) << "intensity bands";
    std::cout << "lines " << n.lines << " M/S bands " << n.msBands << " intensity bands " << n.isBands
              << " (with M/S flag " << n.msIsBands << ")\n";
}

}  // namespace
